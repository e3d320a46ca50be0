// Field values of the engine's tables: their text form and conversion to a field's type, the
// same for every backend.
#include "db/engine/FieldValues.h"

#include "db/engine/DatabaseError.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace engine {

using VT = Value::Type;

namespace {

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Goes through to_chars, so the decimal point does not depend on the locale. Whole-number fields
// are rounded first, Numeric shows its fixed count of decimals, and the rest get up to 15
// significant digits, which hides binary noise: 0.1 + 0.2 reads 0.3.
std::string FormatNumber(double n, const FieldDef& f) {
  char buf[400];  // room for the widest fixed form of a double
  std::to_chars_result r{};
  if (f.type == FieldType::Integer || f.type == FieldType::AutoInc)
    r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(std::llround(n)));
  else if (f.type == FieldType::Numeric)
    r = std::to_chars(buf, buf + sizeof buf, n, std::chars_format::fixed, f.decimals);
  else
    r = std::to_chars(buf, buf + sizeof buf, n, std::chars_format::general, 15);
  // to_chars reports a buffer that is too small in ec; the text is then empty, not cut short.
  return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string();
}

// A number with blanks around it and nothing else, with a decimal point whatever the locale.
bool ParseNumber(const std::string& text, double& out) {
  const size_t b = text.find_first_not_of(' ');
  if (b == std::string::npos) return false;
  const char* p = text.data() + b;
  const char* end = text.data() + text.find_last_not_of(' ') + 1;
  // from_chars refuses a leading plus, so it is skipped here, but not before a minus: "+-5" must
  // stay invalid.
  if (*p == '+' && p + 1 < end && p[1] != '-') ++p;
  const auto r = std::from_chars(p, end, out);
  // Requiring the scan to end at the last non-blank refuses "12abc"; the finite test is needed
  // because from_chars accepts "inf" and "nan".
  return r.ec == std::errc() && r.ptr == end && std::isfinite(out);
}

// The whole part of days is the day and the fraction is the time: .75 gives 64800 seconds, shown
// as 18:00:00.
std::string TimeStampText(double days) {
  const int32_t day = static_cast<int32_t>(std::floor(days));
  long secs = std::lround((days - day) * 86400.0);
  // Rounding can reach 86400 just before midnight; holding it at 86399 shows 23:59:59 instead of
  // 24:00:00.
  if (secs >= 86400) secs = 86399;
  char buf[64];
  std::snprintf(buf, sizeof buf, " %02ld:%02ld:%02ld", secs / 3600, (secs / 60) % 60, secs % 60);
  return DateToText(day) + buf;
}

bool ParseTimeStamp(const std::string& text, double& out) {
  const std::string t = RightTrim(text);
  const size_t space = t.find(' ');
  const int32_t day = DateFromText(t.substr(0, space));
  if (!day) return false;
  int h = 0, m = 0, s = 0;
  // A date alone means midnight. Once a blank follows the date, hours and minutes are required and
  // seconds optional: "06:30" adds 23400 / 86400 of a day.
  if (space != std::string::npos && std::sscanf(t.c_str() + space, " %d:%d:%d", &h, &m, &s) < 2) return false;
  out = day + (h * 3600 + m * 60 + s) / 86400.0;
  return true;
}


} // namespace

std::string FieldText(const FieldDef& f, const Value& v) {
  if (v.type == VT::Null) return "";
  switch (f.type) {
  case FieldType::Char: return RightTrim(v.text);
  case FieldType::Memo: case FieldType::Binary: return v.text;
  case FieldType::Date: return DateToText(v.day);
  case FieldType::Logical: return v.logical ? "T" : "F";
  case FieldType::TimeStamp: return TimeStampText(v.number);
  default: return FormatNumber(v.number, f);
  }
}

Value ConvertToField(const FieldDef& f, Value v, const std::string& table) {
  auto bad = [&](const std::string& what) {
    Raise(code::kInvalidArgument, "SetField", table, "field " + f.name + " cannot take " + what);
  };
  // Null passes for every field type. Blank text becomes Null too, except in Char, Memo and Binary
  // fields.
  if (v.type == VT::Null) return Value::Null();
  switch (f.type) {
  case FieldType::Char: {
    std::string s;
    switch (v.type) {
    case VT::Text: s = std::move(v.text); break;
    case VT::Number: s = FormatNumber(v.number, FieldDef{f.name, FieldType::Double, 0, 0}); break;
    case VT::Date: s = DateToText(v.day); break;
    case VT::Logical: s.assign(1, v.logical ? 'T' : 'F'); break;
    default: break;
    }
    // Longer text is cut without an error. Trimming follows the cut, which may expose a blank: "ab
    // cd" at length 3 ends as "ab".
    if (s.size() > static_cast<size_t>(f.length)) s.resize(static_cast<size_t>(f.length));
    return Value::OfText(RightTrim(std::move(s)));
  }
  case FieldType::Memo: case FieldType::Binary:
    if (v.type != VT::Text) bad("a value that is not text");
    return v;
  case FieldType::Numeric: case FieldType::Double: case FieldType::Integer: case FieldType::AutoInc: {
    double n = 0;
    if (v.type == VT::Number) n = v.number;
    else if (v.type == VT::Text) {
      if (RightTrim(v.text).find_first_not_of(' ') == std::string::npos) return Value::Null();
      if (!ParseNumber(v.text, n)) bad("\"" + v.text + "\"");
    } else if (v.type == VT::Logical) n = v.logical ? 1 : 0;
    else bad("a date");
    if (!std::isfinite(n)) bad("a number that is not finite");
    if (f.type == FieldType::Numeric) {
      // With two decimals 3.14159 becomes 314.159, then 314, then 3.14.
      const double scale = std::pow(10.0, f.decimals);
      n = std::round(n * scale) / scale;
    } else if (f.type == FieldType::Integer || f.type == FieldType::AutoInc) {
      // llround has no defined result beyond the 64-bit range, so this test must come first.
      if (std::fabs(n) > 9.2e18) bad("a number out of the integer range");
      n = static_cast<double>(std::llround(n));
    }
    return Value::OfNumber(n);
  }
  case FieldType::Date: {
    if (v.type == VT::Date) return v.day ? v : Value::Null();
    if (v.type == VT::Text) {
      if (RightTrim(v.text).find_first_not_of(' ') == std::string::npos) return Value::Null();
      int32_t day = DateFromText(v.text);
      if (!day) day = DateFromKeyText(RightTrim(v.text));
      if (!day) bad("\"" + v.text + "\" as a date");
      return Value::OfDate(day);
    }
    if (v.type == VT::Number) {
      // Written as a negated range so that NaN, which fails both comparisons, is refused too; the
      // upper bound keeps the cast to int32_t in range.
      if (!(v.number >= 1 && v.number < 1e7)) bad("a number as a date");
      return Value::OfDate(static_cast<int32_t>(std::floor(v.number)));
    }
    bad("a logical value");
    return Value::Null();
  }
  case FieldType::Logical: {
    if (v.type == VT::Logical) return v;
    if (v.type == VT::Number) return Value::OfLogical(v.number != 0);
    if (v.type == VT::Text) {
      std::string t = RightTrim(v.text);
      for (char& c : t) c = Upper(c);
      if (t.empty()) return Value::Null();
      // Text outside this list, such as "N", becomes false without an error.
      return Value::OfLogical(t == "T" || t == "Y" || t == "TRUE" || t == ".T." || t == "1" || t == "YES");
    }
    bad("a date");
    return Value::Null();
  }
  case FieldType::TimeStamp: {
    if (v.type == VT::Number) {
      if (!(v.number >= 0 && v.number < 1e7)) bad("a number as a time stamp");
      return v;
    }
    // A date becomes midnight of its day; day 0, the empty date, becomes Null.
    if (v.type == VT::Date) return v.day ? Value::OfNumber(v.day) : Value::Null();
    if (v.type == VT::Text) {
      if (RightTrim(v.text).empty()) return Value::Null();
      double days = 0;
      if (!ParseTimeStamp(v.text, days)) bad("\"" + v.text + "\" as a time stamp");
      return Value::OfNumber(days);
    }
    bad("a logical value");
    return Value::Null();
  }
  }
  return Value::Null();
}

} // namespace engine
