// Tests of the settings memo reader: line splitting, key matching and the typed readers.
#include "tables/SettingsMemo.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Only the exact values 1 and 0 decide. Anything else, such as a blank before the digit, Y, true
// or nothing at all, gives the caller's default.
TEST(SettingsMemo, BoolMatchesKeyWithoutRegardToCaseAndValueExactly) {
  EXPECT_TRUE(SettingsMemo("debug=1").SettingBool("debug", false));
  EXPECT_TRUE(SettingsMemo("DEBUG=1").SettingBool("debug", false));
  // The same memo is read with both defaults: a result that follows the default proves that the
  // value was ignored, not read as false.
  EXPECT_FALSE(SettingsMemo("debug= 1").SettingBool("debug", false));  // default
  EXPECT_TRUE(SettingsMemo("debug= 1").SettingBool("debug", true));    // default
  EXPECT_FALSE(SettingsMemo("debug=0").SettingBool("debug", true));
  EXPECT_TRUE(SettingsMemo("debug=Y").SettingBool("debug", true));
  EXPECT_FALSE(SettingsMemo("debug=true").SettingBool("debug", false));
  EXPECT_TRUE(SettingsMemo("debug=").SettingBool("debug", true));
  EXPECT_FALSE(SettingsMemo("").SettingBool("debug", false));
}

// A missing key or an empty value gives the default 4, while text that is no number gives 0.
// Blanks around the number are allowed.
TEST(SettingsMemo, IntReadsInvalidValuesAsZeroAndEmptyAsDefault) {
  EXPECT_EQ(SettingsMemo("MaxScribeLength=abc").SettingInt("MaxScribeLength", 4), 0);
  EXPECT_EQ(SettingsMemo("Other=6").SettingInt("MaxScribeLength", 4), 4);
  EXPECT_EQ(SettingsMemo("MaxScribeLength=").SettingInt("MaxScribeLength", 4), 4);
  EXPECT_EQ(SettingsMemo("MaxScribeLength=6  ").SettingInt("MaxScribeLength", 4), 6);
  EXPECT_EQ(SettingsMemo("MaxScribeLength=  -6").SettingInt("MaxScribeLength", 4), -6);
  // A dollar sign marks a hexadecimal number: 1F is 1 * 16 + 15 = 31.
  EXPECT_EQ(SettingsMemo("MaxScribeLength=$1F").SettingInt("MaxScribeLength", 4), 31);
  EXPECT_EQ(SettingsMemo("MaxScribeLength=12x").SettingInt("MaxScribeLength", 4), 0);
  // Too large for a 32-bit int, so it counts as invalid and gives 0; it is not cut to the largest
  // value.
  EXPECT_EQ(SettingsMemo("MaxScribeLength=99999999999").SettingInt("MaxScribeLength", 4), 0);
}

struct FloatCase {
  const char* value;
  double expected;
};
class SettingFloatCases : public ::testing::TestWithParam<FloatCase> {};

TEST_P(SettingFloatCases, ReadsTheValue) {
  const std::string memo = std::string("DeliverySurcharge=") + GetParam().value;
  // The default 9.0 is expected for the empty value alone, so a row that fell back to it by
  // mistake would be noticed.
  EXPECT_DOUBLE_EQ(SettingsMemo(memo).SettingFloat("DeliverySurcharge", 9.0), GetParam().expected)
      << GetParam().value;
}

// A point may lack digits on either side and an exponent is accepted, but the whole text must be a
// finite number: 1.5x and inf both give 0.
INSTANTIATE_TEST_SUITE_P(Values, SettingFloatCases,
                         ::testing::Values(FloatCase{".5", 0.5}, FloatCase{"-.5", -0.5},
                                           FloatCase{"5.", 5.0}, FloatCase{"2.25  ", 2.25},
                                           FloatCase{"  3", 3.0}, FloatCase{"abc", 0.0},
                                           FloatCase{"1.5x", 0.0}, FloatCase{"inf", 0.0},
                                           FloatCase{"", 9.0}, FloatCase{"1e2", 100.0}));

// Further equals signs belong to the value, which expressions need. Blanks are kept here, unlike
// in the numeric readers.
TEST(SettingsMemo, StringIsTakenUntrimmedAfterTheFirstEquals) {
  SettingsMemo memo("Expr=a=b\r\nBlank=  x  ");
  EXPECT_EQ(memo.SettingStr("expr", "d"), "a=b");
  EXPECT_EQ(memo.SettingStr("blank", "d"), "  x  ");
  EXPECT_EQ(memo.SettingStr("missing", "d"), "d");
}

TEST(SettingsMemo, FirstOfTwoLinesWithTheSameKeyCounts) {
  EXPECT_EQ(SettingsMemo("Key=a\r\nkey=b").SettingStr("KEY", ""), "a");
}

// The first two lines contain the keys but no equals sign, so they are passed over and do not hide
// the valid third line.
TEST(SettingsMemo, LineWithoutEqualsNeverMatches) {
  SettingsMemo memo("debug\r\ndebug1\r\ndebug=1");
  EXPECT_TRUE(memo.SettingBool("debug", false));
  EXPECT_EQ(memo.SettingStr("debug1", "none"), "none");
}

// A line end closes a line and does not begin another, so a trailing one adds no empty entry,
// while a blank line in the middle is kept. Joining writes CR LF between lines only.
TEST(SettingsMemo, SplitsOnCrLfLfAndCr) {
  EXPECT_EQ(SplitMemoLines("a=1\nb=2\n"), (std::vector<std::string>{"a=1", "b=2"}));
  EXPECT_EQ(SplitMemoLines("a=1\r\nb=2\rc=3"), (std::vector<std::string>{"a=1", "b=2", "c=3"}));
  EXPECT_EQ(SplitMemoLines("a=1\r\n\r\nb=2"), (std::vector<std::string>{"a=1", "", "b=2"}));
  EXPECT_TRUE(SplitMemoLines("").empty());
  EXPECT_EQ(SettingsMemo("x=1\ny=2\n").SettingInt("y", 0), 2);
  EXPECT_EQ(JoinMemoLines({"a=1", "b=2"}), "a=1\r\nb=2");
}

TEST(SettingsMemo, UpperCasesWindows1252LettersAndTrimsControlCharacters) {
  // The second letter is why a fixed offset is not enough: E9 less 20 hex is C9, but FF maps to 9F
  // and not to DF.
  EXPECT_EQ(settings_text::Upper("hp laser \xe9\xff"), "HP LASER \xc9\x9f");
  EXPECT_EQ(settings_text::Trim("\t  c:\\ref \r"), "c:\\ref");
}

} // namespace
