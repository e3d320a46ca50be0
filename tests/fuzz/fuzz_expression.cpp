// Fuzz target: the expression parser and evaluator of the table engine on arbitrary text.
#include "db/engine/DatabaseError.h"
#include "db/engine/Expression.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The first byte selects the kind of expression and the rest is parsed as its text against the
// fixed field list. A refused text ends the run once its error has been checked; an accepted one
// is evaluated on a row of default values and on a filled row, and then its segments are asked for
// keys from unrelated values. Check aborts on a broken property.
void Check(bool promise) {
  if (!promise) std::abort();
}

using namespace engine;

const std::vector<FieldDef> kFields = {
    {"NAME", FieldType::Char, 12, 0},   {"CODE", FieldType::Char, 1, 0},
    {"AMOUNT", FieldType::Numeric, 9, 2}, {"COUNT", FieldType::Integer, 8, 0},
    {"VISITDT", FieldType::Date, 8, 0}, {"STAMP", FieldType::TimeStamp, 8, 0},
    {"ACTIVE", FieldType::Logical, 1, 0}, {"NOTES", FieldType::Memo, 10, 0},
};

class Values : public RowReader {
public:
  explicit Values(std::vector<Value> v) : v_(std::move(v)) {}
  // The index is the position in kFields, so a row needs one value per field in that order; at()
  // throws on any other index.
  Value FieldValue(int field) const override { return v_.at(static_cast<size_t>(field)); }

private:
  std::vector<Value> v_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // Bit 0 decides: an odd byte parses a condition, an even one a key.
  const auto kind = data[0] & 1 ? Expression::Kind::Condition : Expression::Kind::Key;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  Expression e;
  try {
    e = Expression::Parse(text, kFields, kind);
  } catch (const EDatabaseError& error) {
    // A refusal names the expression's position.
    Check(error.code() == code::kExpression);
    Check(std::string(error.what()).find("position ") != std::string::npos);
    return 0;
  }
  Check(e.Valid() && !e.Segments().empty());

  const Values empty(std::vector<Value>(kFields.size()));
  const Values full({Value::OfText("Smith"), Value::OfText("A"), Value::OfNumber(-12.5),
                     Value::OfNumber(42), Value::OfDate(DayNumber(2020, 2, 29)),
                     Value::OfNumber(DayNumber(2021, 1, 1) + 0.5), Value::OfLogical(true),
                     Value::OfText(std::string("line\r\nline\0x", 13))});
  for (const Values* row : {&empty, &full}) {
    const std::string key = e.Key(*row);
    // Parts of a fixed width give keys of exactly that width.
    size_t width = 0;
    bool fixed = true;
    for (const auto& seg : e.Segments()) {
      width += static_cast<size_t>(seg.width);
      fixed = fixed && seg.width > 0;
    }
    // One segment without a positive width makes the total meaningless, so the length is compared
    // only when all widths are positive. Widths 12 and 8 must give 20 bytes.
    if (fixed) Check(key.size() == width);
    Check(e.Key(*row) == key);  // evaluation is deterministic
    if (kind == Expression::Kind::Condition) (void)e.Holds(*row);
    (void)e.Evaluate(*row);
  }
  // Text and number are given to each segment whatever its own type is, so mismatched values are
  // tried as well.
  for (size_t i = 0; i < e.Segments().size(); ++i) {
    (void)e.SegmentKey(i, Value::OfText(text.substr(0, 20)), i + 1 < e.Segments().size());
    (void)e.SegmentKey(i, Value::OfNumber(static_cast<double>(size)), true);
  }
  return 0;
}
