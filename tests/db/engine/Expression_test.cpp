// The expression language: conditions and filters of the table catalogue, keys and their order,
// and parse errors.
#include "db/engine/DatabaseError.h"
#include "db/engine/Expression.h"
#include "db/engine/Settings.h"
#include "tests/db/engine/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace engine;
using namespace enginetest;

namespace {

// Parses expressions against one fixed list of fields and checks what they yield for records built
// in memory, with no table file involved. Conditions go through Holds() and index keys through
// Key(), both of which parse afresh on each call; malformed text must raise an error that quotes
// it and gives a position. The widths in this list decide the expected key lengths and padding, so
// changing one breaks the literals further down. Whether "=" matches whole values or prefixes is a
// setting outside the expression, which one test switches and puts back.
const std::vector<FieldDef> kFields = {
    {"DOCLAST", FieldType::Char, 25, 0},  {"DOCFIRST", FieldType::Char, 15, 0},
    {"PTNAME", FieldType::Char, 10, 0},   {"MRUN", FieldType::Char, 6, 0},
    {"VISITDT", FieldType::Date, 8, 0},   {"ORDERNO", FieldType::Char, 10, 0},
    {"INACTIVE", FieldType::Logical, 1, 0}, {"STATUS", FieldType::Char, 2, 0},
    {"AMOUNT", FieldType::Numeric, 8, 2}, {"ApptStatus", FieldType::Char, 12, 0},
};

// A record with the given fields set; every other field empty, as on a new record.
Row Record(std::initializer_list<std::pair<const char*, Value>> set) {
  // Values that are not named in the call stay default-constructed, which is how the tests express
  // an empty field.
  std::vector<Value> values(kFields.size());
  for (const auto& [name, value] : set) {
    // Names are compared exactly, including case, as in "ApptStatus". A name that is not in
    // kFields sets nothing and raises nothing, so a misspelt one leaves its field empty.
    for (size_t i = 0; i < kFields.size(); ++i)
      if (kFields[i].name == name) values[i] = value;
  }
  return Row(values);
}

bool Holds(const std::string& condition, const Row& row) {
  return Expression::Parse(condition, kFields, Expression::Kind::Condition).Holds(row);
}

std::string Key(const std::string& expression, const Row& row) {
  return Expression::Parse(expression, kFields, Expression::Kind::Key).Key(row);
}

struct ConditionCase {
  const char* condition;
  std::vector<std::pair<const char*, Value>> record;
  bool expected;
};

class ConditionTest : public ::testing::TestWithParam<ConditionCase> {};

// Fills the row by the same name lookup as Record(), which takes an initializer list and so cannot
// be given the vector held in the case.
TEST_P(ConditionTest, Holds) {
  const ConditionCase& c = GetParam();
  std::vector<Value> values(kFields.size());
  for (const auto& [name, value] : c.record)
    for (size_t i = 0; i < kFields.size(); ++i)
      if (kFields[i].name == name) values[i] = value;
  EXPECT_EQ(Holds(c.condition, Row(values)), c.expected) << c.condition;
}

// Field widths matter to several cases. MRUN is 6 wide and "123456" fills it, so VAL gives 123456
// and STR(..., 8) puts two blanks before the six digits. DOCLAST is 25 wide, so "==" needs TRIM
// before it can equal the five letters of SMITH.
INSTANTIATE_TEST_SUITE_P(
    CatalogueAndFilters, ConditionTest,
    ::testing::Values(
        // index conditions: NULL holds for empty values, also all-blank text
        ConditionCase{"ORDERNO<>NULL", {{"ORDERNO", T("A100")}}, true},
        ConditionCase{"ORDERNO<>NULL", {}, false},
        ConditionCase{"ORDERNO<>NULL", {{"ORDERNO", T("   ")}}, false},
        ConditionCase{"(ORDERNO=NULL)", {}, true},
        // logical comparisons of the site filter
        ConditionCase{"INACTIVE=.F.", {{"INACTIVE", L(false)}}, true},
        ConditionCase{"INACTIVE=.F.", {{"INACTIVE", L(true)}}, false},
        ConditionCase{"INACTIVE=.F.", {}, true},  // a new record's logical is false
        // the invalid-orders expression of the site settings
        ConditionCase{"(STATUS=\"CA\") OR (STATUS=\"DC\")", {{"STATUS", T("DC")}}, true},
        ConditionCase{"(STATUS=\"CA\") OR (STATUS=\"DC\")", {{"STATUS", T("OK")}}, false},
        ConditionCase{"(STATUS=\"CA\") .OR. (STATUS='CA')", {{"STATUS", T("CA")}}, true},
        // exact matching: "=" compares right-trimmed whole values, "==" as they are
        ConditionCase{"DOCLAST=\"SMITH\"", {{"DOCLAST", T("SMITH")}}, true},
        ConditionCase{"DOCLAST=\"SMI\"", {{"DOCLAST", T("SMITH")}}, false},
        ConditionCase{"DOCLAST==\"SMITH\"", {{"DOCLAST", T("SMITH")}}, false},  // padded to 25
        ConditionCase{"TRIM(DOCLAST)==\"SMITH\"", {{"DOCLAST", T("SMITH")}}, true},
        // joined filters as the user filters build them, AND right after ")"
        ConditionCase{"(ORDERNO=NULL)AND (STATUS=\"CA\")", {{"STATUS", T("CA")}}, true},
        ConditionCase{"[ApptStatus] <> 'BOOKED' AND [ApptStatus] <> 'STATUSNAME'", {{"ApptStatus", T("DONE")}}, true},
        ConditionCase{"NOT INACTIVE .AND. .NOT. (STATUS $ \"CADC\")", {{"STATUS", T("XX")}}, true},
        ConditionCase{"\"MI\" $ DOCLAST", {{"DOCLAST", T("SMITH")}}, true},
        ConditionCase{"AMOUNT >= 10.5 AND AMOUNT < 11", {{"AMOUNT", N(10.5)}}, true},
        ConditionCase{"AMOUNT > -1", {{"AMOUNT", N(-2)}}, false},
        ConditionCase{"VISITDT > CTOD(\"01/31/2020\")", {{"VISITDT", D(2020, 2, 1)}}, true},
        ConditionCase{"DTOS(VISITDT) = \"20200201\"", {{"VISITDT", D(2020, 2, 1)}}, true},
        ConditionCase{"EMPTY(VISITDT)", {}, true},
        ConditionCase{"IIF(INACTIVE, \"Y\", \"N\") = \"N\"", {}, true},
        ConditionCase{"UPPER(DOCFIRST) = \"ANN\" .AND. LOWER(DOCFIRST) = \"ann\"", {{"DOCFIRST", T("Ann")}}, true},
        ConditionCase{"SUBSTR(MRUN, 2, 3) = \"234\" AND LEFT(MRUN, 1) = \"1\" AND RIGHT(TRIM(MRUN), 2) = \"56\"", {{"MRUN", T("123456")}}, true},
        ConditionCase{"VAL(MRUN) + 1 = 123457 AND STR(VAL(MRUN), 8) = \"  123456\"", {{"MRUN", T("123456")}}, true},
        ConditionCase{"ALLTRIM(LTRIM(\"  x  \")) == \"x\"", {}, true}));

// SetExact takes no expression, so the setting outlives this test. Turning it back on is also a
// cleanup: the DOCLAST="SMI" case of ConditionTest expects false and would fail in the same
// process if prefix matching stayed on.
TEST(ExpressionExactTest, OffMakesEqualsAPrefixTest) {
  SetExact(false);
  EXPECT_TRUE(Holds("DOCLAST=\"SMI\"", Record({{"DOCLAST", T("SMITH")}})));
  SetExact(true);
  EXPECT_FALSE(Holds("DOCLAST=\"SMI\"", Record({{"DOCLAST", T("SMITH")}})));
}

TEST(ExpressionKeyTest, CompoundKeysPadEachPart) {
  const Row r = Record({{"DOCLAST", T("Smith")}, {"DOCFIRST", T("ann")}});
  // Each part is padded to its field's width: 5 letters + 20 blanks for DOCLAST and 3 letters + 12
  // blanks for DOCFIRST, 40 characters together. Without the padding, a short last name would run
  // into the first name and spoil the order.
  EXPECT_EQ(Key("upper(DOCLAST);upper(DOCFIRST)", r), std::string("SMITH") + std::string(20, ' ') + "ANN" + std::string(12, ' '));
}

// Subtracting the visit from a far date makes later visits give smaller numbers. STR right-aligns
// them in 8 characters, so text order agrees with numeric order. 2020 is a leap year, so 28
// February lies two days before 1 March, hence 357879 against 357877.
TEST(ExpressionKeyTest, DateCountdownKeyOfTheCatalogue) {
  const std::string expr = "STR(CTOD(\"12/31/2999\")-VISITDT,8,0);PTNAME";
  const Row newer = Record({{"VISITDT", D(2020, 3, 1)}, {"PTNAME", T("A")}});
  const Row older = Record({{"VISITDT", D(2020, 2, 28)}, {"PTNAME", T("A")}});
  const std::string kNew = Key(expr, newer), kOld = Key(expr, older);
  // 12/31/2999 - 03/01/2020 = 357,877 days; newer visits sort first
  EXPECT_EQ(kNew.substr(0, 8), "  357877");
  EXPECT_EQ(kOld.substr(0, 8), "  357879");
  EXPECT_LT(kNew, kOld);
  // 8 characters from STR and 10 from the padded PTNAME; the separator ";" adds nothing to the
  // key.
  EXPECT_EQ(kNew.size(), 8u + 10u);
}

TEST(ExpressionKeyTest, DescendInvertsTheDateSoNewerVisitsComeFirst) {
  const std::string expr = "PTNAME;MRUN;DESCEND(VISITDT)";
  const std::string a = Key(expr, Record({{"PTNAME", T("DOE")}, {"MRUN", T("1")}, {"VISITDT", D(2021, 1, 1)}}));
  const std::string b = Key(expr, Record({{"PTNAME", T("DOE")}, {"MRUN", T("1")}, {"VISITDT", D(2020, 1, 1)}}));
  const std::string c = Key(expr, Record({{"PTNAME", T("DOE")}, {"MRUN", T("2")}, {"VISITDT", D(1999, 1, 1)}}));
  // Same patient name and MRUN, so the inverted date decides and 2021 comes before 2020.
  EXPECT_LT(a, b);
  // Here MRUN differs, "1" before "2", and settles the order before the date part is reached.
  EXPECT_LT(b, c);
  EXPECT_EQ(a.size(), 10u + 6u + 8u);
  // The date part starts after 10 + 6 characters. Inverting it a second time gives back the plain
  // date, so InvertKey undoes itself.
  EXPECT_EQ(InvertKey(a.substr(16)), "20210101");
}

TEST(ExpressionKeyTest, NumbersSortNumericallyAndNeverHoldNulOrFF) {
  // The list must stay in ascending order, because the loop below compares neighbours only; that
  // is enough, since string order is transitive. It mixes signs, fractions and extreme exponents.
  const std::vector<double> ordered = {-1e300, -12345.5, -2, -1, -0.5, 0, 1e-9, 0.5, 1, 2, 10, 99.99, 100, 1e300};
  std::vector<std::string> keys;
  for (double d : ordered) keys.push_back(NumberKey(d));
  for (size_t i = 1; i < keys.size(); ++i) EXPECT_LT(keys[i - 1], keys[i]) << ordered[i - 1] << " vs " << ordered[i];
  for (const std::string& k : keys) {
    EXPECT_EQ(k.size(), 10u);
    EXPECT_EQ(k.find('\0'), std::string::npos);
    EXPECT_EQ(k.find('\xff'), std::string::npos);
    EXPECT_EQ(InvertKey(k).find('\0'), std::string::npos);
  }
  // The two zeros compare equal as numbers but differ in their sign bit, so a key taken straight
  // from the bits would file them apart.
  EXPECT_EQ(NumberKey(-0.0), NumberKey(0.0));
}

TEST(ExpressionKeyTest, DatesAreYyyymmddAndEmptyDatesSortFirst) {
  EXPECT_EQ(Key("VISITDT", Record({{"VISITDT", D(2016, 6, 3)}})), "20160603");
  EXPECT_EQ(Key("VISITDT", Record({})), "        ");
  // A blank is a lower character than any digit, so eight blanks sort before even the earliest
  // date while the key keeps its length.
  EXPECT_LT(Key("VISITDT", Record({})), Key("VISITDT", Record({{"VISITDT", D(1900, 1, 1)}})));
}

// A true last argument pads DOE to the 10 characters of PTNAME, so that a following part lines up.
// With false, "12" stays unpadded and is a prefix of the keys of both "12" and "123456".
TEST(ExpressionKeyTest, SegmentKeyOfTheLastTextPartIsAPrefix) {
  const Expression e = Expression::Parse("PTNAME;MRUN", kFields, Expression::Kind::Key);
  EXPECT_EQ(e.SegmentKey(0, T("DOE"), true), "DOE       ");
  EXPECT_EQ(e.SegmentKey(1, T("12"), false), "12");
}

struct BadExpression {
  const char* text;
  Expression::Kind kind;
  const char* position;  // "position N" expected in the message
};

class ParseErrorTest : public ::testing::TestWithParam<BadExpression> {};

TEST_P(ParseErrorTest, NamesExpressionAndPosition) {
  const BadExpression& c = GetParam();
  try {
    Expression::Parse(c.text, kFields, c.kind);
    // FAIL() throws nothing here by default but returns from the test, so the checks in the
    // handler run only for a real parse error.
    FAIL() << "parsed: " << c.text;
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.code(), code::kExpression);
    const std::string msg = e.what();
    EXPECT_NE(msg.find(std::string("\"") + c.text + "\""), std::string::npos) << msg;
    EXPECT_NE(msg.find(c.position), std::string::npos) << msg;
  }
}

// Positions count from 1. Text that ends too soon is reported one past its end: "STATUS=" has 7
// characters, so 8. An unclosed string is reported at its opening quote, a type mismatch at the
// operator, as 7 in "STATUS=1", and a wrong argument where it starts. The entry with plain
// "position" accepts any number, as the message is searched for a substring.
INSTANTIATE_TEST_SUITE_P(
    Errors, ParseErrorTest,
    ::testing::Values(BadExpression{"STATUS=", Expression::Kind::Condition, "position 8"},
                      BadExpression{"NOSUCH=1", Expression::Kind::Condition, "position 1"},
                      BadExpression{"STATUS=\"CA", Expression::Kind::Condition, "position 8"},
                      BadExpression{"(STATUS=\"CA\"", Expression::Kind::Condition, "position 13"},
                      BadExpression{"STATUS=1", Expression::Kind::Condition, "position 7"},
                      BadExpression{"STATUS", Expression::Kind::Condition, "position 1"},
                      BadExpression{"UPPER(PTNAME;MRUN", Expression::Kind::Key, "position"},
                      BadExpression{"PTNAME;;MRUN", Expression::Kind::Key, "position 8"},
                      BadExpression{"FOO(PTNAME)", Expression::Kind::Key, "position 1"},
                      BadExpression{"STR(VISITDT)", Expression::Kind::Key, "position 5"},
                      BadExpression{"", Expression::Kind::Key, "position 1"},
                      BadExpression{"PTNAME @ 1", Expression::Kind::Key, "position 8"}));

} // namespace

namespace {

// A value from a record keeps its meaning as a literal, whatever quotes and operators it holds.
class TextLiteralTest : public ::testing::TestWithParam<const char*> {};

// The literal must match its own value, but also fail for another value and for an empty field.
// Those two refusals would expose a quote that ended the literal early and let the rest act as an
// operator.
TEST_P(TextLiteralTest, MatchesItselfAndNothingElse) {
  const std::string value = GetParam();
  const std::string condition = "DOCLAST=" + TextLiteral(value);
  EXPECT_TRUE(Holds(condition, Record({{"DOCLAST", T(value)}}))) << condition;
  EXPECT_FALSE(Holds(condition, Record({{"DOCLAST", T("OTHER")}}))) << condition;
  EXPECT_FALSE(Holds(condition, Record({}))) << condition;
}

// Put between plain single quotes, x' OR 'a'='a would read DOCLAST='x' OR 'a'='a' and hold for
// every record. The values fit the 25 characters of DOCLAST.
INSTANTIATE_TEST_SUITE_P(
    HostileValues, TextLiteralTest,
    ::testing::Values("SITE1", "O'BRIEN", "say \"hi\"", "a\"b'c", "\"", "'", "\"'\"'",
                      "x\") OR (.T.", "x' OR 'a'='a", "A\" .OR. \"B", ") .OR. .T. .OR. ("));

TEST(TextLiteralTest, PlainValuesAreDoubleQuoted) {
  EXPECT_EQ(TextLiteral("MAIN"), "\"MAIN\"");
  EXPECT_EQ(TextLiteral(""), "\"\"");
  EXPECT_EQ(TextLiteral("O'BRIEN"), "\"O'BRIEN\"");
  EXPECT_EQ(TextLiteral("a\"b"), "'a\"b'");
  // With both kinds of quote in the value no single pair can enclose it, so it is split at the
  // double quote and joined with "+". The parentheses keep the sum together as one operand after
  // "=".
  EXPECT_EQ(TextLiteral("a\"b'c"), "(\"a\"+'\"'+\"b'c\")");
}

} // namespace
