// Values of fields and expressions and the date arithmetic of the engine.
#include "db/engine/Value.h"

#include "db/engine/Settings.h"

#include <cctype>
#include <cstdio>

namespace engine {

const char* FieldTypeName(FieldType type) {
  switch (type) {
  case FieldType::Char: return "Char";
  case FieldType::Numeric: return "Numeric";
  case FieldType::Double: return "Double";
  case FieldType::Integer: return "Integer";
  case FieldType::AutoInc: return "AutoInc";
  case FieldType::Date: return "Date";
  case FieldType::Logical: return "Logical";
  case FieldType::Memo: return "Memo";
  case FieldType::Binary: return "Binary";
  case FieldType::TimeStamp: return "TimeStamp";
  }
  // Reached only by a value outside the enum.
  return "";
}

Value Value::OfText(std::string s) {
  Value v;
  v.type = Type::Text;
  // Both "" and "   " count as empty. The test must run before the move below takes the characters
  // out of s.
  v.empty = s.find_first_not_of(' ') == std::string::npos;
  v.text = std::move(s);
  return v;
}

void Value::SetText(std::string_view s) {
  type = Type::Text;
  empty = s.find_first_not_of(' ') == std::string_view::npos;
  text.assign(s);
  // The other members are reset so that a reused Value keeps nothing of the number, date or
  // logical it held before.
  number = 0;
  day = 0;
  logical = false;
}

Value Value::OfNumber(double n) {
  Value v;
  v.type = Type::Number;
  // Zero is a real number, not an empty one; likewise OfLogical(false) is not empty. Only dates
  // use a zero to mean empty.
  v.empty = false;
  v.number = n;
  return v;
}

Value Value::OfDate(int32_t dayNumber) {
  Value v;
  v.type = Type::Date;
  v.empty = dayNumber == 0;
  v.day = dayNumber;
  return v;
}

Value Value::OfLogical(bool b) {
  Value v;
  v.type = Type::Logical;
  v.empty = false;
  v.logical = b;
  return v;
}

namespace {
// Days since 1970-01-01 (H. Hinnant's civil calendar algorithms).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // falls at the very end. For 2024-02-29: y = 2023, era = 5, yoe = 23, doy = 365, doe = 8765, and
  // the result is 19782.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Added to the days since 1970, so 1970-01-01 itself has day number 719469 and 2024-02-29 has
// 739251.
constexpr int64_t kDayNumberOffset = 719468 + 1;  // day number 1 is 0000-03-01

bool LeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && LeapYear(y) ? 29 : days[m - 1];
}
} // namespace

int32_t DayNumber(int year, int month, int day) {
  // The month is tested before DaysInMonth is called, which uses it as an array index. A rejected
  // date gives 0, the empty date.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
    return 0;
  return static_cast<int32_t>(DaysFromCivil(year, month, day) + kDayNumberOffset);
}

void CivilFromDayNumber(int32_t dayNumber, int& year, int& month, int& day) {
  // This is dayNumber - 1, the days since 0000-03-01. The steps below undo DaysFromCivil: 739251
  // gives z = 739250, era = 5, doe = 8765, yoe = 23, doy = 365, mp = 11, hence 2024-02-29.
  int64_t z = static_cast<int64_t>(dayNumber) - kDayNumberOffset + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // The divisions take out the leap days passed so far in the 400-year era, so that dividing by
  // 365 gives the whole year even on a leap day.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(y + (month <= 2));
}

std::string DateToKeyText(int32_t dayNumber) {
  if (dayNumber <= 0) return std::string(8, ' ');
  int y, m, d;
  CivilFromDayNumber(dayNumber, y, m, d);
  char buf[16];
  // Zero padding to a fixed width makes the texts sort in date order.
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", y % 10000, m, d);
  return buf;
}

int32_t DateFromKeyText(const std::string& text) {
  if (text.size() != 8) return 0;
  // Blanks fail this test too, so an empty date's key text reads back as 0. It also guarantees
  // that std::stoi below gets digits only.
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return 0;
  return DayNumber(std::stoi(text.substr(0, 4)), std::stoi(text.substr(4, 2)), std::stoi(text.substr(6, 2)));
}

std::string DateToText(int32_t dayNumber) {
  if (dayNumber <= 0) return "";
  int y, m, d;
  CivilFromDayNumber(dayNumber, y, m, d);
  const std::string format = DateFormat();
  std::string out;
  char buf[8];
  for (size_t i = 0; i < format.size();) {
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(format[i])));
    // A run of the same letter, in either case, is one part: "MM/DD/YYYY" splits into MM, /, DD, /
    // and YYYY. Month and day take two digits whatever the run's length, and a year run shorter
    // than four gives two digits.
    size_t run = 1;
    while (i + run < format.size() &&
           std::toupper(static_cast<unsigned char>(format[i + run])) == c)
      ++run;
    if (c == 'M') { std::snprintf(buf, sizeof buf, "%02d", m); out += buf; }
    else if (c == 'D') { std::snprintf(buf, sizeof buf, "%02d", d); out += buf; }
    else if (c == 'Y' && run >= 4) { std::snprintf(buf, sizeof buf, "%04d", y % 10000); out += buf; }
    else if (c == 'Y') { std::snprintf(buf, sizeof buf, "%02d", y % 100); out += buf; }
    else out.append(format, i, run);
    i += run;
  }
  return out;
}

int32_t DateFromText(const std::string& text) {
  // The format gives the order of the parts; any non-digit separates them.
  const std::string format = DateFormat();
  std::string order;
  for (char f : format) {
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(f)));
    if ((c == 'M' || c == 'D' || c == 'Y') && order.find(c) == std::string::npos) order += c;
  }
  // A format that lacks the month, day or year cannot order the parts, so the default order is
  // used.
  if (order.size() != 3) order = "MDY";
  int parts[3] = {0, 0, 0};
  int digits[3] = {0, 0, 0};
  size_t n = 0;
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  while (i < text.size() && n < 3) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
      // A part has at most four digits, so undivided text such as "20240229" gives 0.
      if (digits[n] >= 4) return 0;
      parts[n] = parts[n] * 10 + (text[i] - '0');
      ++digits[n];
      ++i;
    }
    ++n;
    if (i < text.size()) {
      // A blank ends the date instead of separating parts; only more blanks may follow it.
      if (text[i] == ' ') break;
      ++i;  // one separator
    }
  }
  while (i < text.size() && text[i] == ' ') ++i;
  if (n != 3 || i != text.size()) return 0;
  int y = 0, m = 0, d = 0;
  for (size_t k = 0; k < 3; ++k) {
    if (order[k] == 'Y') {
      y = parts[k];
      // Years written with one or two digits fall in 1950 to 2049: 49 becomes 2049 and 50 becomes
      // 1950. Three or four digits are taken as they stand.
      if (digits[k] <= 2) y += y < 50 ? 2000 : 1900;
    } else if (order[k] == 'M') {
      m = parts[k];
    } else {
      d = parts[k];
    }
  }
  return DayNumber(y, m, d);
}

std::string RightTrim(std::string s) {
  const size_t end = s.find_last_not_of(' ');
  // An all-blank text has no last non-blank and is erased from 0, leaving "". Only spaces are
  // trimmed, not tabs.
  s.erase(end == std::string::npos ? 0 : end + 1);
  return s;
}

} // namespace engine
