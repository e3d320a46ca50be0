// Reading "key=value" settings lines and converting their values.
#include "tables/SettingsMemo.h"

#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>

// Splits a settings memo into lines, finds a key's value among them and converts it to text, a
// flag or a number. The SettingsMemo readers go through MemoValue, which gives an empty string for
// a missing key, and they then choose between the default and the converted value. The number
// converters return 0 for text they cannot read and do not throw for it.
std::vector<std::string> SplitMemoLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    // CR LF counts as one line end; without this skip "a\r\nb" would give an empty line between
    // "a" and "b".
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  // Only text after the last line end is added here, so "a\n" gives one line while "a\n\n" gives
  // "a" and an empty line.
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

std::string JoinMemoLines(const std::vector<std::string>& lines) {
  std::string s;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) s += "\r\n";
    s += lines[i];
  }
  return s;
}

namespace {

unsigned char UpperByte(unsigned char c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  // Windows-1252: à-þ except ÷ map 32 down; š œ ž ÿ have their own capitals.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
  switch (c) {
    case 0x9A: return 0x8A;
    case 0x9C: return 0x8C;
    case 0x9E: return 0x8E;
    case 0xFF: return 0x9F;
    default: return c;
  }
}

// Lengths can be compared first because upper-casing maps one byte to one byte.
bool SameKey(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (UpperByte(static_cast<unsigned char>(a[i])) != UpperByte(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// The cast matters where char is signed: letters above 0x7F would otherwise be negative and be
// stripped as blanks.
std::string_view TrimRightView(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

} // namespace

std::string MemoValue(const std::vector<std::string>& lines, std::string_view key) {
  for (const std::string& line : lines) {
    // The first "=" divides the line, so "path=a=b" has the value "a=b". Blanks before it belong
    // to the key, so "Key =1" does not match "Key".
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    // The first match ends the search even when its value is empty; a later line with the same key
    // is not reached.
    if (SameKey(std::string_view(line).substr(0, eq), key)) return line.substr(eq + 1);
  }
  return {};
}

std::string SettingsMemo::SettingStr(std::string_view key, const std::string& defaultValue) const {
  std::string value = MemoValue(lines_, key);
  return value.empty() ? defaultValue : value;
}

bool SettingsMemo::SettingBool(std::string_view key, bool defaultValue) const {
  const std::string value = MemoValue(lines_, key);
  // The text must match exactly: "1" followed by a blank gives the default.
  if (value == "1") return true;
  if (value == "0") return false;
  return defaultValue;
}

int SettingsMemo::SettingInt(std::string_view key, int defaultValue) const {
  const std::string value = MemoValue(lines_, key);
  // The default covers only an empty value; a value such as "abc" gives 0.
  return value.empty() ? defaultValue : settings_text::ToInt(value);
}

double SettingsMemo::SettingFloat(std::string_view key, double defaultValue) const {
  const std::string value = MemoValue(lines_, key);
  return value.empty() ? defaultValue : settings_text::ToFloat(value);
}

namespace settings_text {

int ToInt(std::string_view text) {
  const std::string_view s = TrimRightView(text);
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool negative = false;
  // The sign comes before the "$", so "-$10" is read as -16.
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  int base = 10;
  if (i < s.size() && s[i] == '$') {
    base = 16;
    ++i;
  }
  // Nothing is left after a sign or "$" alone, or in blank text.
  if (i >= s.size()) return 0;
  long long magnitude = 0;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return 0;
    magnitude = magnitude * base + digit;
    // Checking after each digit keeps the sum far from overflowing. The limit is one above INT_MAX
    // so that -2147483648 can pass; the range test below then refuses the same digits without a
    // minus.
    if (magnitude > static_cast<long long>(INT_MAX) + 1) return 0;
  }
  const long long value = negative ? -magnitude : magnitude;
  if (value > INT_MAX || value < INT_MIN) return 0;
  return static_cast<int>(value);
}

double ToFloat(std::string_view text) {
  std::string s(TrimRightView(text));
  if (s.empty()) return 0;
  if (s[0] == '.') s.insert(0, "0");
  else if (s.size() >= 2 && s[0] == '-' && s[1] == '.') s.insert(1, "0");
  // Runs after the zero is inserted, so "." becomes "0." and then "0".
  if (s.back() == '.') s.pop_back();
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  // std::from_chars accepts no leading plus, so it is skipped here. "+-5" is refused, as it would
  // otherwise be read as -5.
  if (i < s.size() && s[i] == '+') {
    ++i;
    if (i < s.size() && s[i] == '-') return 0;
  }
  if (i >= s.size()) return 0;
  // Only plain decimal numbers with an optional exponent: no "inf", "nan" or hexadecimal.
  for (std::size_t k = i; k < s.size(); ++k) {
    const char c = s[k];
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' ||
          c == 'e' || c == 'E'))
      return 0;
  }
  double value = 0;
  const char* first = s.data() + i;
  const char* last = s.data() + s.size();
  auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
  // The whole text must be used up: "1.5-2" stops at the second sign and gives 0, and so does
  // "1e999", which is out of range.
  if (ec != std::errc() || ptr != last || !std::isfinite(value)) return 0;
  return value;
}

std::string Upper(std::string_view text) {
  std::string s(text);
  for (char& c : s) c = static_cast<char>(UpperByte(static_cast<unsigned char>(c)));
  return s;
}

std::string Trim(std::string_view text) {
  // For text of blanks only, b runs up to e and the second loop does not start, so the result is
  // empty.
  std::size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  return std::string(text.substr(b, e - b));
}

} // namespace settings_text
