// The few text helpers the platform layer needs below the utilities.
#pragma once

#include <algorithm>
#include <cctype>
#include <string>

inline std::string AsciiUpper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

// The text without the given characters at either end.
inline std::string TrimChars(const std::string& text, const char* chars = " \t") {
  const auto first = text.find_first_not_of(chars);
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(chars) - first + 1);
}
