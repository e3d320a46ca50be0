// Tag-text messages exchanged with the host: element lines written by concatenation, values
// found by their tags, and a small reader that walks a list of elements. Not a general XML
// parser: no declaration, attributes, comments or namespaces, and only the five escapes.
#pragma once

#include <cstddef>
#include <string>

// ---- Writing ----

// "&", "<", ">", the double quote and the apostrophe as their five escapes.
std::string XmlEscape(const std::string& text);
// The five escapes undone ("&amp;" last, so "&amp;lt;" gives "&lt;").
std::string XmlUnescape(const std::string& text);

// "<name>" CR LF.
std::string WriteOpenTag(const std::string& name);
// "</name>" CR LF.
std::string WriteCloseTag(const std::string& name);
// "<name>" + escaped value + "</name>" CR LF; nothing when omitWhenBlank is set and the value
// is blank.
std::string WriteStringElement(const std::string& name, const std::string& value,
                               bool omitWhenBlank);
std::string WriteIntegerElement(const std::string& name, long long value);
// "<name>TRUE</name> " CR LF (with the blank) or "<name>FALSE</name>" CR LF.
std::string WriteBooleanElement(const std::string& name, bool value);

// ---- Reading values (names match exactly) ----

// The raw text between the first "<name>" and the first "</name>"; empty when the opening tag
// is missing or does not come before the closing tag.
std::string ElementText(const std::string& name, const std::string& text);
// ElementText unescaped, or the default when it is empty.
std::string ElementValue(const std::string& name, const std::string& text,
                         const std::string& defaultValue);
// The integer value, or the default when the element is empty or not an integer.
int ElementInteger(const std::string& name, const std::string& text, int defaultValue);
// IsTrueText of the element, or the default when it is empty.
bool ElementBoolean(const std::string& name, const std::string& text, bool defaultValue);
// "Y", "YES" or "TRUE", trimmed and in any case.
bool IsTrueText(const std::string& text);

// ---- Reading a sequence of elements ----

enum class TagKind {
  Empty,            // the text is empty
  EndOfText,        // the text ended before a complete tag
  RightBeforeLeft,  // a ">" came before any "<"
  LeftBeforeRight,  // a second "<" came before the ">"
  NameTooLong,      // more than 256 characters between "<" and ">"
  Opening,
  Closing,
};

inline constexpr std::size_t MaxTagNameLength = 255;
inline constexpr std::size_t MaxTagLength = 256;
inline constexpr std::size_t MaxOpenElements = 100;
inline constexpr int MaxTagsPerElement = 50000;

struct TagInfo {
  TagKind kind = TagKind::Empty;
  std::string name;      // trimmed, upper case, at most 255 characters
  std::size_t left = 0;  // position of "<", from 1; 0 when none
  std::size_t right = 0; // position of ">", from 1; 0 when none
};

// The next tag from position (counted from 1). On a complete tag, position moves past its
// ">"; on a ">" before any "<" it is left on that ">"; on a "<" before the ">" it is left on
// that second "<"; at the end of the text it is one past the end.
TagInfo NextTag(const std::string& text, std::size_t& position);

struct TagElement {
  std::string name;     // upper case
  std::string content;  // raw text between the element's tags
  std::string status;   // "OK" or what went wrong
  std::string rest;     // the text after the element's closing tag
};

// The first complete element of the text. Never raises: the status says what went wrong
// ("No Opening ATag", "Un Matched Tags, Open:A Close:B", "AXML End Of File ", ...).
TagElement ReadElement(const std::string& text);
