// Numbers and text convert the same under a comma-decimal locale as under "C": typed values,
// expressions, filters and index keys never depend on the user's locale.
#include "db/engine/DatabaseError.h"
#include "db/engine/Table.h"
#include "tests/db/engine/Backends.h"
#include "tests/db/engine/TestSupport.h"
#include "tests/support/CommaLocale.h"

#include <gtest/gtest.h>

using namespace engine;
using namespace enginetest;

namespace {

const std::vector<FieldDef> kFields = {{"NAME", FieldType::Char, 10, 0}, {"N", FieldType::Numeric, 8, 2}};

// Each test starts on the same four records, positioned on the first, with the comma locale held
// by the fixture from before the table is created.
class CommaLocaleTable : public BackendTest {
protected:
  void SetUp() override {
    QORV_REQUIRE_COMMA_LOCALE(locale_);
    B().Create(dir_ / "AMOUNTS.ADT", kFields);
    OpenOptions exclusive;
    exclusive.exclusive = true;
    table_ = B().Open(dir_ / "AMOUNTS.ADT", exclusive);
    // 1.3 and 1.31 differ only in the second decimal, so a number cut short at the decimal point
    // changes which records a filter or a key finds.
    for (double n : {1.2, 1.3, 1.31, 2.5}) {
      table_->Append();
      table_->Set("NAME", T("R"));
      table_->Set("N", N(n));
      table_->Post();
    }
    table_->First();
  }

  CommaLocale locale_;
  TempFolder dir_;
  std::unique_ptr<Table> table_;
};

// Blanks around the number and a leading plus are accepted. The text goes into an appended record
// that is never posted, so the four records stay as they were.
TEST_P(CommaLocaleTable, TypedTextIsReadWithADecimalPoint) {
  table_->Append();
  table_->Set("N", T("1.5"));
  EXPECT_EQ(table_->Get("N").number, 1.5);
  table_->Set("N", T(" +7.25 "));
  EXPECT_EQ(table_->Get("N").number, 7.25);
  EXPECT_EQ(table_->GetText(1), "7.25");
  // A comma, a trailing letter, a thousands separator and a point without digits must each be
  // refused as a whole. The failure line runs only if Set returns instead of throwing.
  for (const char* text : {"2,5", "1.5x", "1,000.5", "."}) {
    try {
      table_->Set("N", T(text));
      ADD_FAILURE() << "\"" << text << "\" was taken as " << table_->Get("N").number;
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(e.code(), code::kInvalidArgument) << text;
    }
  }
  table_->Cancel();
}

struct ExpressionCase {
  const char* expression;
  Value::Type type;
  const char* text;  // for text results
  double number;     // for number results
};

// The expected results are for N = 2.50. In STR(N*10000,4) the value 25000 needs five places and
// gets four, so the field fills with asterisks. VAL reads as far as the text is a number: "2,75"
// stops at the comma and gives 2, and "x" gives 0.
const ExpressionCase kExpressions[] = {
    {"STR(N,10,2)", Value::Type::Text, "      2.50", 0},
    {"STR(N+0.125,6,3)", Value::Type::Text, " 2.625", 0},
    {"STR(-N,5,1)", Value::Type::Text, " -2.5", 0},
    {"STR(N*10000,4)", Value::Type::Text, "****", 0},
    {"VAL(\"2.75\")", Value::Type::Number, "", 2.75},
    {"VAL(\"  +3.5abc\")", Value::Type::Number, "", 3.5},
    {"VAL(\"2,75\")", Value::Type::Number, "", 2},
    {"VAL(\"x\")", Value::Type::Number, "", 0},
    {"N + 1.25", Value::Type::Number, "", 3.75},
};

TEST_P(CommaLocaleTable, ExpressionsGiveTheResultsOfTheCLocale) {
  ASSERT_TRUE(table_->GoTo(4));  // N = 2.50
  for (const ExpressionCase& c : kExpressions) {
    const Value v = table_->Evaluate(c.expression);
    ASSERT_EQ(v.type, c.type) << c.expression;
    // Numbers can be compared exactly here because 2.75, 3.5 and 3.75 have exact binary forms.
    if (c.type == Value::Type::Text) EXPECT_EQ(v.text, c.text) << c.expression;
    else EXPECT_EQ(v.number, c.number) << c.expression;
  }
}

// Were the literal cut to 1 at its decimal point, 1.2 and 1.3 would pass the filter too.
TEST_P(CommaLocaleTable, FilterLiteralKeepsItsDecimals) {
  table_->SetFilter("N > 1.3");
  std::vector<double> seen;
  for (table_->First(); table_->HasRecord() && !table_->Eof(); table_->Next()) seen.push_back(table_->Get("N").number);
  EXPECT_EQ(seen, (std::vector<double>{1.31, 2.5}));
}

TEST_P(CommaLocaleTable, IndexKeysOrderByTheDecimals) {
  table_->CreateIndex(IndexDef{"BYSTR", "STR(N,8,2)", "", 0});
  table_->SelectIndex("BYSTR");
  // STR(N,8,2) pads to eight characters, so 1.31 is sought with four leading blanks. A key written
  // with a comma would not match.
  EXPECT_TRUE(table_->Seek("    1.31"));
  EXPECT_EQ(table_->Get("N").number, 1.31);
}

QORV_ALL_BACKENDS(CommaLocaleTable);

} // namespace
