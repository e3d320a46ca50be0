// The xBase-style expression language of the engine: index keys, index conditions and filters.
#pragma once

#include "db/engine/Schema.h"
#include "db/engine/Value.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Gives the evaluator the values of the record being looked at, by field position.
class RowReader {
public:
  virtual ~RowReader() = default;
  virtual Value FieldValue(int field) const = 0;
};

struct ExprNode;

// A parsed expression, bound to the fields of one table. Parsing checks names and types, so an
// expression that parses can always be evaluated. Copies share the parsed form.
//
// Key bytes (compared bytewise): text padded with blanks to the expression's width, numbers as
// ten bytes that sort numerically (negatives below positives), dates as "yyyymmdd" (blanks for the
// empty date), logicals as "T"/"F"; DESCEND inverts every bit of its argument's key; the parts of
// a compound key ("A;B;C") follow one another. Number keys never contain a 0x00 or 0xFF byte.
class Expression {
public:
  enum class Kind { Key, Condition };

  // One part of a compound key.
  struct Segment {
    Value::Type type = Value::Type::Text;
    int width = 0;        // key bytes of the part; 0 when the width varies
    bool descend = false; // the part is DESCEND(...)
  };

  Expression() = default;

  // Parses a key expression (parts joined with ";") or a logical condition. Raises
  // EDatabaseError code::kExpression naming the expression and the position (1-based) on a
  // syntax error, an unknown field or function, or mismatched types.
  static Expression Parse(const std::string& text, const std::vector<FieldDef>& fields, Kind kind);

  bool Valid() const { return !parts_.empty(); }
  const std::string& Text() const { return text_; }
  const std::vector<Segment>& Segments() const { return segments_; }

  // REQUIRES: Valid(). The key bytes of the record.
  std::string Key(const RowReader& row) const;
  // REQUIRES: Valid() and Kind::Condition. Whether the condition holds for the record.
  bool Holds(const RowReader& row) const;
  // REQUIRES: Valid(). The value of the first (or only) part.
  Value Evaluate(const RowReader& row) const;

  // The key bytes of a value given for segment `index` of this key (FindKey). Text is converted
  // to the segment's type when the types differ; `fullWidth` pads text to the segment width (a
  // last text segment is left at its own length so that it matches as a prefix).
  std::string SegmentKey(size_t index, const Value& value, bool fullWidth) const;

private:
  std::string text_;
  Kind kind_ = Kind::Key;
  std::vector<std::shared_ptr<const ExprNode>> parts_;
  std::vector<Segment> segments_;
};

// A text value written as a literal of the language, so that a value taken from a record keeps
// its meaning inside a filter whatever it holds: in double quotes, in single quotes when it
// holds a double quote, and as a parenthesised sum of quoted pieces when it holds both.
std::string TextLiteral(std::string_view text);

// Key bytes of one number (ten bytes, order-preserving, no 0x00 or 0xFF).
std::string NumberKey(double number);
// Every bit of the key inverted (DESCEND).
std::string InvertKey(std::string key);

} // namespace engine
