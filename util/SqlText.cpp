// SQL string literals.
#include "util/SqlText.h"

// Copies the value between apostrophes and doubles each one inside: O'Neil becomes 'O''Neil'.
std::string SqlStringLiteral(std::string_view value) {
  std::string result = "'";
  result.reserve(value.size() + 2);
  for (char c : value) {
    if (c == '\'') result += '\'';
    result += c;
  }
  result += '\'';
  return result;
}
