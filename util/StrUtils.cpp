// Text helpers used everywhere: justification, trimming, fields, conversions and quoting.
#include "util/StrUtils.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/Errors.h"
#include "platform/CommandLine.h"
#include "platform/InstallationSettings.h"

namespace {

// Turns single-byte text into trimmed, padded, quoted, numeric or encoded forms. Byte turns a
// char, which may be signed, into a code from 0 to 255 for case mapping, ordering and table
// lookups. Comparison, search and replacement all rest on AnsiUpperChar, so a change there shifts
// what they treat as equal. The conversions from text to numbers answer 0 for input they cannot
// read, which a caller cannot tell from a real zero. Nothing is remembered between calls: the
// scramble key and the start parameters are asked for each time they are needed.
unsigned char Byte(char c) { return static_cast<unsigned char>(c); }

// Goes through Byte because a signed char above 127 would be negative and pass for a blank.
bool IsTrimmed(char c) { return Byte(c) <= 32; }

// One pass of case-insensitive replace-all.
std::string ReplaceOnce(std::string_view text, std::string_view oldText,
                        std::string_view newText) {
  // The old text must not be empty: AnsiFindText would then match at the same place for ever. The
  // search resumes after each match in the original text, so inserted text is not searched in this
  // pass.
  std::string result;
  result.reserve(text.size());
  std::size_t from = 0;
  for (;;) {
    std::size_t at = AnsiFindText(text, oldText, from);
    if (at == std::string_view::npos) break;
    result.append(text.substr(from, at - from));
    result.append(newText);
    from = at + oldText.size();
  }
  result.append(text.substr(from));
  return result;
}

void AppendCondition(std::string& filter, std::string_view condition, const char* joiner) {
  // Blank conditions leave the filter untouched, so callers can pass optional parts unchecked.
  // Starting empty, A=1 gives (A=1), and adding B=2 with " AND " gives (A=1) AND (B=2).
  std::string trimmed = Trim(condition);
  if (trimmed.empty()) return;
  if (filter.empty()) {
    filter = Parenthesize(trimmed);
  } else {
    filter += joiner;
    filter += Parenthesize(trimmed);
  }
}

}  // namespace

char AnsiUpperChar(char c) {
  unsigned char b = Byte(c);
  if (b >= 'a' && b <= 'z') return static_cast<char>(b - 32);
  // The accented capitals lie 0x20 below their small letters: 0xE9 becomes 0xC9. 0xF7 is the
  // division sign in the middle of that range and has no capital.
  if (b >= 0xE0 && b <= 0xFE && b != 0xF7) return static_cast<char>(b - 0x20);
  // These four pairs lie outside the regular ranges, so each is mapped by hand; AnsiLowerChar
  // holds the same pairs reversed and must be kept in step.
  switch (b) {
    case 0x9A: return static_cast<char>(0x8A);
    case 0x9C: return static_cast<char>(0x8C);
    case 0x9E: return static_cast<char>(0x8E);
    case 0xFF: return static_cast<char>(0x9F);
    default: return c;
  }
}

char AnsiLowerChar(char c) {
  unsigned char b = Byte(c);
  if (b >= 'A' && b <= 'Z') return static_cast<char>(b + 32);
  // 0xD7 is the multiplication sign, not a letter. The range stops at 0xDE because 0xDF, the sharp
  // s, is already a small letter.
  if (b >= 0xC0 && b <= 0xDE && b != 0xD7) return static_cast<char>(b + 0x20);
  switch (b) {
    case 0x8A: return static_cast<char>(0x9A);
    case 0x8C: return static_cast<char>(0x9C);
    case 0x8E: return static_cast<char>(0x9E);
    case 0x9F: return static_cast<char>(0xFF);
    default: return c;
  }
}

std::string AnsiUpperCase(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = AnsiUpperChar(c);
  return result;
}

std::string AnsiLowerCase(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = AnsiLowerChar(c);
  return result;
}

// Orders by the code of the upper-case byte, not by dictionary rules. When one text is the start
// of the other, the shorter comes first: "abc" against "ABCD" gives -1.
int AnsiCompareText(std::string_view a, std::string_view b) {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char ca = Byte(AnsiUpperChar(a[i]));
    unsigned char cb = Byte(AnsiUpperChar(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool AnsiSameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && AnsiCompareText(a, b) == 0;
}

std::size_t AnsiFindText(std::string_view text, std::string_view what, std::size_t from) {
  // Testing from first keeps the unsigned subtraction from wrapping round. An empty search text
  // passes this test and matches at from itself.
  if (from > text.size() || what.size() > text.size() - from) return std::string_view::npos;
  for (std::size_t i = from; i + what.size() <= text.size(); ++i) {
    std::size_t k = 0;
    while (k < what.size() && AnsiUpperChar(text[i + k]) == AnsiUpperChar(what[k])) ++k;
    if (k == what.size()) return i;
  }
  return std::string_view::npos;
}

std::string TrimRight(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && IsTrimmed(text[end - 1])) --end;
  return std::string(text.substr(0, end));
}

std::string TrimLeft(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size() && IsTrimmed(text[start])) ++start;
  return std::string(text.substr(start));
}

// The string made by TrimLeft lives until the full expression ends, long enough for TrimRight to
// copy what it keeps.
std::string Trim(std::string_view text) { return TrimRight(TrimLeft(text)); }

bool IsBlankText(std::string_view text) {
  for (char c : text)
    if (!IsTrimmed(c)) return false;
  return true;
}

// Fills on the right or cuts the end off: "abc" gives "abc  " at width 5 and "ab" at width 2.
std::string LeftJustify(std::string_view text, int width, char fill) {
  if (width <= 0) return std::string(text);
  std::size_t w = static_cast<std::size_t>(width);
  if (text.size() >= w) return std::string(text.substr(0, w));
  std::string result(text);
  result.append(w - text.size(), fill);
  return result;
}

std::string RightJustify(std::string_view text, int width, char fill) {
  if (width <= 0) return std::string(text);
  std::size_t w = static_cast<std::size_t>(width);
  if (text.size() >= w) return std::string(text.substr(0, w));
  std::string result(w - text.size(), fill);
  result.append(text);
  return result;
}

// Pads with zeros on the left: 42 at width 5 gives "00042".
std::string ZeroPadInt(long long value, int width) {
  return RightJustify(std::to_string(value), width, '0');
}

std::string StripChar(char mode, char ch, std::string_view text) {
  // A text of blanks alone gives an empty result in every mode, even one that otherwise changes
  // nothing.
  if (IsBlankText(text)) return "";
  std::size_t start = 0;
  std::size_t end = text.size();
  switch (AnsiUpperChar(mode)) {
    case 'A': {
      std::string result;
      for (char c : text)
        if (c != ch) result += c;
      return result;
    }
    // The second loop stops at start, so a text made only of ch ends as an empty range and the
    // length below cannot go negative.
    case 'B':
      while (start < end && text[start] == ch) ++start;
      while (end > start && text[end - 1] == ch) --end;
      break;
    case 'L':
      while (start < end && text[start] == ch) ++start;
      break;
    case 'R':
      while (end > start && text[end - 1] == ch) --end;
      break;
    default:
      break;
  }
  return std::string(text.substr(start, end - start));
}

double StrToFloatSafe(std::string_view text) {
  std::string s = TrimRight(text);
  if (s.empty()) return 0;
  // Puts a digit before a leading point: ".5" becomes "0.5" and "-.5" becomes "-0.5". A lone "."
  // becomes "0." here and "0" once the closing point is dropped.
  if (s[0] == '.') {
    s.insert(0, "0");
  } else if (s.size() >= 2 && s[0] == '-' && s[1] == '.') {
    s.insert(1, "0");
  }
  if (s.back() == '.') s.pop_back();
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  // from_chars accepts a minus but no plus, so the plus is stepped over by hand. Without the check
  // after it, "+-5" would be read as -5.
  if (i < s.size() && s[i] == '+') {
    ++i;
    if (i < s.size() && s[i] == '-') return 0;
  }
  if (i >= s.size()) return 0;
  double value = 0;
  const char* first = s.data() + i;
  const char* last = s.data() + s.size();
  auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
  // The whole rest must be used up, so "12abc" gives 0 rather than 12. from_chars also reads words
  // such as "inf" and "nan", which the finite test turns into 0.
  if (ec != std::errc() || ptr != last || !std::isfinite(value)) return 0;
  return value;
}

std::string FloatToStrDec(double value, int decimals) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (decimals == 255) {
    char buffer[400];
    // Without a precision, to_chars writes the shortest digits that read back as the same double:
    // 0.1 stays "0.1". The fixed form can run to over 300 characters, hence the large buffer.
    auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (ec != std::errc()) return "0";
    std::string result(buffer, ptr);
    if (result.find('.') != std::string::npos) {
      while (result.back() == '0') result.pop_back();
      if (result.back() == '.') result.pop_back();
    }
    return result;
  }
  if (decimals < 0) decimals = 0;
  // A point whatever the locale, and a half rounded away from zero (0.125 gives "0.13"): the
  // digits well past the last kept one tell a true half from a value just below it.
  std::vector<char> buffer(360 + static_cast<std::size_t>(decimals));
  // Works on the absolute value so that rounding only ever moves digits up; the sign is put back
  // at the end. The 20 extra decimals also ensure there is a point and a digit after the last one
  // kept.
  const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::fabs(value),
                                       std::chars_format::fixed, decimals + 20);
  if (ec != std::errc()) return "0";
  std::string digits(buffer.data(), end);
  const std::size_t point = digits.find('.');
  // Looks at the first digit to be dropped. For 0.125 with 2 decimals the point is at index 1, so
  // index 4 holds the 5 and "0.12" is rounded up.
  const bool roundUp = digits[point + static_cast<std::size_t>(decimals) + 1] >= '5';
  digits.resize(decimals > 0 ? point + 1 + static_cast<std::size_t>(decimals) : point);
  if (roundUp) {
    // Carries leftwards over the nines, skipping the point. 9.5 with no decimals is cut to "9",
    // which turns to "0" and gets a new leading 1, giving "10".
    std::size_t i = digits.size();
    while (i > 0) {
      char& c = digits[--i];
      if (c == '.') continue;
      if (c != '9') {
        ++c;
        break;
      }
      c = '0';
      if (i == 0) digits.insert(digits.begin(), '1');
    }
  }
  // A value that rounds to nothing loses its sign: -0.004 with 2 decimals gives "0.00", not
  // "-0.00".
  const bool zero = digits.find_first_not_of("0.") == std::string::npos;
  return value < 0 && !zero ? "-" + digits : digits;
}

int StrToIntSafe(std::string_view text) {
  std::string s = TrimRight(text);
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  int base = 10;
  // Hexadecimal may be written with $ or 0x, after the sign if there is one: "$FF" gives 255 and
  // "-0x10" gives -16.
  if (i < s.size() && s[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i >= s.size()) return 0;
  long long magnitude = 0;
  for (; i < s.size(); ++i) {
    unsigned char c = Byte(s[i]);
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return 0;
    magnitude = magnitude * base + digit;
    // Checked after each digit so that long input cannot overflow the long long. One more than
    // INT_MAX is let through because -2147483648 needs that magnitude; the range test below
    // refuses it without a minus.
    if (magnitude > static_cast<long long>(INT_MAX) + 1) return 0;
  }
  long long value = negative ? -magnitude : magnitude;
  if (value > INT_MAX || value < INT_MIN) return 0;
  return static_cast<int>(value);
}

std::string ExtractField(std::string_view text, int fieldNo, char delim) {
  // A text of blanks alone has no fields, even when the delimiter is itself a blank or a tab.
  if (IsBlankText(text) || fieldNo < 1 || fieldNo > 1024) return "";
  std::size_t start = 0;
  int field = 1;
  // Stops just after the delimiter in front of the wanted field. For field 2 of "a;b;c" start
  // becomes 2 and the next delimiter is at 3, giving "b". A field that is not there gives the same
  // empty result as an empty one.
  for (std::size_t i = 0; i < text.size() && field < fieldNo; ++i) {
    if (text[i] == delim) {
      ++field;
      start = i + 1;
    }
  }
  if (field < fieldNo) return "";
  std::size_t end = text.find(delim, start);
  if (end == std::string_view::npos) end = text.size();
  return std::string(text.substr(start, end - start));
}

// Plain ASCII ranges: accented letters, which AnsiUpperChar does map, count as neither upper nor
// lower here.
bool IsUpperLetter(char c) { return c >= 'A' && c <= 'Z'; }
bool IsLowerLetter(char c) { return c >= 'a' && c <= 'z'; }
bool IsDigitChar(char c) { return c >= '0' && c <= '9'; }
bool IsWordChar(char c) { return IsUpperLetter(c) || IsLowerLetter(c) || c == '\'' || c == '-'; }

void ReplaceChar(std::string& text, char oldChar, char newChar) {
  for (char& c : text)
    if (c == oldChar) c = newChar;
}

std::string BoolToYN(bool value) { return value ? "Y" : "N"; }

// Only trailing blanks are ignored: "y " is true, while " Y" and "YES" are false.
bool YNToBool(std::string_view text) { return AnsiUpperCase(TrimRight(text)) == "Y"; }

bool IsBlank(std::string_view text) {
  for (char c : text)
    if (c != '_' && !IsTrimmed(c)) return false;
  return true;
}

void ReplaceAllText(std::string& text, std::string_view oldText, std::string_view newText) {
  // An empty old text would match everywhere and never go away.
  if (oldText.empty()) return;
  // Repeating would never get rid of an old text that the new one brings back, and the text would
  // grow with each pass, so one pass is made.
  if (AnsiFindText(newText, oldText) != std::string_view::npos) {
    text = ReplaceOnce(text, oldText, newText);
    return;
  }
  // Later passes catch matches formed by earlier ones: with two blanks replaced by one, four
  // blanks become two and then one. The cap bounds replacements that keep forming new matches.
  int passes = 0;
  do {
    text = ReplaceOnce(text, oldText, newText);
    ++passes;
  } while (passes < 1001 && text.find(oldText) != std::string::npos);
}

std::string RepeatChar(char c, int count) {
  if (count <= 0) return "";
  return std::string(static_cast<std::size_t>(count), c);
}

std::string Parenthesize(std::string_view text, bool leadingBlank) {
  // Blank text gives nothing at all, so no empty pair of parentheses gets into an expression.
  if (IsBlankText(text)) return "";
  std::string result = leadingBlank ? " (" : "(";
  result.append(text);
  result += ')';
  return result;
}

void AppendAndCondition(std::string& filter, std::string_view condition) {
  AppendCondition(filter, condition, " AND ");
}

void AppendOrCondition(std::string& filter, std::string_view condition) {
  AppendCondition(filter, condition, " OR ");
}

std::string RightStr(std::string_view text, int count) {
  if (count <= 0) return "";
  std::size_t n = static_cast<std::size_t>(count);
  // Returning short texts whole keeps the subtraction below from wrapping round.
  if (text.size() <= n) return std::string(text);
  return std::string(text.substr(text.size() - n));
}

std::string HexEncode(std::string_view text) {
  static const char digits[] = "0123456789abcdef";
  std::string result;
  result.reserve(text.size() * 2);
  for (char c : text) {
    // High half first, so byte 0xE9 gives "e9". Byte keeps the index within 0 to 15 where a
    // negative char would reach before the table.
    result += digits[Byte(c) >> 4];
    result += digits[Byte(c) & 0x0F];
  }
  return result;
}

std::string DoubleQuoted(std::string_view text) {
  std::string result = "\"";
  result.append(text);
  result += '"';
  return result;
}

std::string SingleQuoted(std::string_view text) {
  std::string result = "'";
  result.append(text);
  result += '\'';
  return result;
}

std::string EscapeUrlChars(std::string_view text) {
  // Each character is looked at once, so the escapes made are never escaped again.
  static const std::string_view escaped = "%#@&=+$,";
  static const char digits[] = "0123456789abcdef";
  std::string result;
  result.reserve(text.size());
  for (char c : text) {
    if (escaped.find(c) == std::string_view::npos) {
      result += c;
    } else {
      result += '%';
      result += digits[Byte(c) >> 4];
      result += digits[Byte(c) & 0x0F];
    }
  }
  return result;
}

std::string ScrambleText(std::string_view text, std::string_view key) {
  // An empty key would make the remainder below a division by zero.
  if (key.empty()) RaiseError("ScrambleText: no scramble key");
  std::string result(text);
  for (std::size_t i = 0; i < result.size(); ++i) {
    // Position i + 1 (counted from 1) uses the key byte at (i + 1) mod K.
    unsigned char k = Byte(key[(i + 1) % key.size()]);
    // Each byte is XORed with the complement of its key byte, so the same call undoes it. With a
    // 3-byte key the first characters use key indexes 1, 2, 0. The length is kept, but the result
    // may hold any byte, zero included, so it must not be handled as a zero-terminated string.
    result[i] = static_cast<char>(static_cast<unsigned char>(~k) ^ Byte(result[i]));
  }
  return result;
}

std::string ScrambleText(std::string_view text) {
  const std::string& key = Installation().scrambleKey;
  if (key.empty()) RaiseError("ScrambleText: the installation settings hold no scramble key");
  return ScrambleText(text, key);
}

bool GetCommandParam(std::string_view key, std::string& value) {
  value.clear();
  for (const std::string& parameter : ProgramArguments()) {
    // The key may stand anywhere in the parameter: "db=" in "/DB=test" is found at index 1 and
    // gives "test". The first match wins, so a short key can be caught by an earlier parameter
    // that happens to contain it.
    std::size_t at = AnsiFindText(parameter, key);
    if (at == std::string::npos) continue;
    value = parameter.substr(at + key.size(), 99);
    return true;
  }
  return false;
}
