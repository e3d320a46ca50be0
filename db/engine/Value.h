// Field types of the table engine, the values that fields and expressions hold, and the date
// arithmetic they share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

enum class FieldType { Char, Numeric, Double, Integer, AutoInc, Date, Logical, Memo, Binary, TimeStamp };

// The type name the table layer writes in field definitions ("Char", "Numeric", ...).
const char* FieldTypeName(FieldType type);

// One field or expression value. Types follow the expression language: text, number, date,
// logical; `empty` marks a value never set (a new record's fields) or an all-blank text, so
// that a comparison with NULL holds for it.
struct Value {
  enum class Type { Null, Text, Number, Date, Logical };
  Type type = Type::Null;
  bool empty = true;
  std::string text;   // Text
  double number = 0;  // Number; also the time stamp as days (day number plus day fraction)
  int32_t day = 0;    // Date: day number (0 = empty date)
  bool logical = false;

  static Value Null() { return {}; }
  static Value OfText(std::string s);
  static Value OfNumber(double n);
  static Value OfDate(int32_t dayNumber);  // 0 gives the empty date
  static Value OfLogical(bool b);
  // Makes this the text, reusing the text's buffer.
  void SetText(std::string_view s);
};

// Day numbers: days since 1 January of year 0 of the proleptic Gregorian calendar, plus one,
// so that 0 is free for the empty date. 0 when the date is not valid.
int32_t DayNumber(int year, int month, int day);
void CivilFromDayNumber(int32_t dayNumber, int& year, int& month, int& day);

// "yyyymmdd" of the date; eight blanks for the empty date.
std::string DateToKeyText(int32_t dayNumber);
// The day number of "yyyymmdd"; 0 when blank or not a valid date.
int32_t DateFromKeyText(const std::string& text);
// The date written in the engine's date format (default "MM/DD/YYYY"); empty for the empty date.
std::string DateToText(int32_t dayNumber);
// The date read in the engine's date format; 0 when blank or not a valid date.
int32_t DateFromText(const std::string& text);

// The text with trailing blanks removed.
std::string RightTrim(std::string s);

} // namespace engine
