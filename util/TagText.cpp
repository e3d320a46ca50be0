// Tag-text messages: element writers, value readers and the element reader.
#include "util/TagText.h"

#include <cctype>
#include <limits>
#include <string_view>
#include <vector>

namespace {

// Writes and reads messages made of named tags, without building a tree. The writers return text
// pieces that the caller joins. The value readers search a text for one element by its exact name
// and fall back on a default. ReadElement instead walks the tags in order through NextTag, which
// moves a position along, and splits off the first complete element. Content stays escaped until
// ElementValue undoes it, so markup inside a value is not mistaken for tags.
const char* const CRLF = "\r\n";

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

// Returns a view into the caller's text, not a copy, so that text must outlive the result.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::string Upper(std::string_view s) {
  std::string out(s);
  // The cast matters: toupper is undefined for negative values, which a signed char above 127
  // would give.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

void ReplaceAll(std::string& s, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(s.size());
  size_t start = 0;
  // One pass that does not look again at what it inserted. The text to find must not be empty, or
  // start would never move on.
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, start)) {
    out.append(s, start, at - start);
    out.append(to);
    start = at + from.size();
  }
  // Since a match moves start past zero, zero here means nothing was found and the text can stay
  // as it is.
  if (start == 0) return;
  out.append(s, start, std::string::npos);
  s = std::move(out);
}

// A whole-text integer of the int range: leading blanks, an optional sign, digits.
bool ParseInt(std::string_view s, int& value) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  if (i == s.size()) return false;
  long long v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
    // Stops before the long long can overflow, yet lets 2147483648 through so that the smallest
    // int can be read; the final range test refuses it without a minus. A failure leaves value
    // untouched.
    if (v > static_cast<long long>(std::numeric_limits<int>::max()) + 1) return false;
  }
  if (negative) v = -v;
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return false;
  value = static_cast<int>(v);
  return true;
}

}  // namespace

// ---- writing ----

std::string XmlEscape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  // Each source character is seen once, so the ampersands of the entities written are not escaped
  // again.
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c; break;
    }
  }
  return out;
}

std::string XmlUnescape(const std::string& text) {
  std::string out = text;
  ReplaceAll(out, "&apos;", "'");
  ReplaceAll(out, "&quot;", "\"");
  ReplaceAll(out, "&gt;", ">");
  ReplaceAll(out, "&lt;", "<");
  // The ampersand must come last: "&amp;lt;" stands for the text "&lt;", and undoing it first
  // would let the step above turn it into "<".
  ReplaceAll(out, "&amp;", "&");
  return out;
}

std::string WriteOpenTag(const std::string& name) { return "<" + name + ">" + CRLF; }

std::string WriteCloseTag(const std::string& name) { return "</" + name + ">" + CRLF; }

std::string WriteStringElement(const std::string& name, const std::string& value,
                               bool omitWhenBlank) {
  // Blanks only decide whether the element is left out; a value that is written keeps its blanks.
  if (omitWhenBlank && Trim(value).empty()) return {};
  return "<" + name + ">" + XmlEscape(value) + "</" + name + ">" + CRLF;
}

std::string WriteIntegerElement(const std::string& name, long long value) {
  return "<" + name + ">" + std::to_string(value) + "</" + name + ">" + CRLF;
}

std::string WriteBooleanElement(const std::string& name, bool value) {
  if (value) return "<" + name + ">TRUE</" + name + "> " + CRLF;
  return "<" + name + ">FALSE</" + name + ">" + CRLF;
}

// ---- reading values ----

std::string ElementText(const std::string& name, const std::string& text) {
  const std::string open = "<" + name + ">";
  const std::string close = "</" + name + ">";
  // Both searches start at the beginning and match case exactly. In "<A>12</A>" the value starts
  // at 3 and the close at 5, giving "12". An element holding another of the same name would end at
  // the inner close.
  const size_t start = text.find(open);
  const size_t end = text.find(close);
  if (start == std::string::npos || end == std::string::npos) return {};
  const size_t valueStart = start + open.size();
  // A closing tag ahead of the opening one would make the length below wrap round.
  if (end < valueStart) return {};
  return text.substr(valueStart, end - valueStart);
}

std::string ElementValue(const std::string& name, const std::string& text,
                         const std::string& defaultValue) {
  const std::string raw = ElementText(name, text);
  // A missing element and an empty one both give the default, which is returned as passed, without
  // unescaping.
  return raw.empty() ? defaultValue : XmlUnescape(raw);
}

int ElementInteger(const std::string& name, const std::string& text, int defaultValue) {
  int value = 0;
  // Anything that is not wholly an integer gives the default, even a blank after the digits.
  return ParseInt(ElementText(name, text), value) ? value : defaultValue;
}

bool ElementBoolean(const std::string& name, const std::string& text, bool defaultValue) {
  const std::string raw = ElementText(name, text);
  // The default covers only a missing or empty element; text that IsTrueText does not know, such
  // as "maybe", gives false.
  return raw.empty() ? defaultValue : IsTrueText(raw);
}

bool IsTrueText(const std::string& text) {
  const std::string t = Upper(Trim(text));
  return t == "Y" || t == "YES" || t == "TRUE";
}

// ---- reading a sequence of elements ----

TagInfo NextTag(const std::string& text, std::size_t& position) {
  TagInfo tag;
  if (text.empty()) return tag;
  const size_t n = text.size();
  // Positions count from 1 while the scan counts from 0; position 0 is treated as 1.
  size_t i = position < 1 ? 0 : position - 1;  // 0-based scan index

  // Find the "<".
  for (;; ++i) {
    if (i >= n) {
      tag.kind = TagKind::EndOfText;
      position = n + 1;
      return tag;
    }
    if (text[i] == '>') {
      tag.kind = TagKind::RightBeforeLeft;
      // On a misplaced bracket the position names that bracket itself, not the character after it,
      // so another call would start there again.
      position = i + 1;
      return tag;
    }
    if (text[i] == '<') break;
  }
  tag.left = i + 1;

  // Find its ">".
  for (++i;; ++i) {
    if (i >= n) {
      tag.kind = TagKind::EndOfText;
      position = n + 1;
      return tag;
    }
    if (text[i] == '<') {
      tag.kind = TagKind::LeftBeforeRight;
      position = i + 1;
      return tag;
    }
    if (text[i] == '>') break;
  }
  // Counted from 1, this is also the 0-based index just after the ">". For "<AB>" left is 1, right
  // is 4 and the next position is 5, leaving 2 characters inside.
  tag.right = i + 1;
  position = tag.right + 1;

  const size_t inside = tag.right - tag.left - 1;  // characters between "<" and ">"
  // The position has already moved past the tag here, but the name stays empty.
  if (inside > MaxTagLength) {
    tag.kind = TagKind::NameTooLong;
    return tag;
  }
  const bool closing = inside >= 1 && text[tag.left] == '/';
  tag.kind = closing ? TagKind::Closing : TagKind::Opening;
  const size_t nameStart = tag.left + (closing ? 1 : 0);  // 0-based index after "<" or "</"
  const size_t nameLength = tag.right - 1 - nameStart;
  std::string_view name(text.data() + nameStart, nameLength);
  // All the text between the brackets is the name, so "<A x=1>" is called "A X=1". Overlong names
  // are cut in opening and closing tags alike, so a pair still matches.
  if (name.size() > MaxTagNameLength) name = name.substr(0, MaxTagNameLength);
  tag.name = Upper(Trim(name));
  return tag;
}

TagElement ReadElement(const std::string& text) {
  TagElement element;
  size_t position = 1;

  const TagInfo first = NextTag(text, position);
  // Text before the first tag is skipped without an error, unless it holds a ">".
  if (first.kind != TagKind::Opening) {
    element.status = "No Opening ATag";
    return element;
  }
  std::vector<std::string> open;
  open.reserve(MaxOpenElements);
  open.push_back(first.name);
  const size_t contentStart = first.right;  // 0-based index just after the ">"

  // Counts the tags after the first one, nested ones included, so a very long message ends with an
  // error status.
  for (int count = 0; count < MaxTagsPerElement; ++count) {
    const TagInfo tag = NextTag(text, position);
    const std::string at = std::to_string(position);
    switch (tag.kind) {
      case TagKind::Opening:
        // The name stack has a fixed depth; deeper nesting is a malformed message.
        if (open.size() >= MaxOpenElements) {
          element.status = "AXML Parse Error at " + at;
          return element;
        }
        open.push_back(tag.name);
        break;
      case TagKind::Closing:
        // NextTag gives names in upper case, so "<a>" is closed by "</A>". The stack cannot be
        // empty here, because emptying it returns at once.
        if (tag.name != open.back()) {
          element.status = "Un Matched Tags, Open:" + open.back() + " Close:" + tag.name;
          return element;
        }
        open.pop_back();
        if (open.empty()) {
          element.name = tag.name;
          // In "<A>x</A>rest" the content starts at 3 and the closing tag's left is 5, so its
          // length is 1. The rest starts at index 8 and can be passed to ReadElement for the next
          // element.
          element.content = text.substr(contentStart, tag.left - 1 - contentStart);
          element.rest = text.substr(tag.right);
          element.status = "OK";
          return element;
        }
        break;
      case TagKind::EndOfText:
        element.status = "AXML End Of File ";
        return element;
      case TagKind::RightBeforeLeft:
        element.status = "AXML Right Before Left Error at " + at;
        return element;
      case TagKind::LeftBeforeRight:
        element.status = "AXML Left Before Right " + at;
        return element;
      case TagKind::NameTooLong:
        element.status = "AXML Name To Long " + at;
        return element;
      default:
        element.status = "AXML Parse Error at " + at;
        return element;
    }
  }
  element.status = "Infinite Loop:" + std::to_string(MaxTagsPerElement);
  return element;
}
