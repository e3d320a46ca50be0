// Tests of the text helpers and the start-parameter reader.
#include "util/StrUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/Errors.h"
#include "platform/CommandLine.h"
#include "platform/InstallationSettings.h"

namespace {

// Fields are counted from 1. An empty expected text covers both a field that is there but empty
// and a number outside the text.
struct FieldCase {
  std::string text;
  int field;
  char delim;
  std::string expected;
};

class ExtractFieldTest : public ::testing::TestWithParam<FieldCase> {};

TEST_P(ExtractFieldTest, GivesTheField) {
  const FieldCase& c = GetParam();
  EXPECT_EQ(ExtractField(c.text, c.field, c.delim), c.expected);
}

// In "a,b,,d" field 3 is the empty text between two commas, and field 5 lies past the end. Quotes
// have no meaning: field 2 of a;"b;c" stops at the inner semicolon. An all-blank text gives an
// empty field, yet " a , b " keeps the blanks around its second field.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExtractFieldTest,
    ::testing::Values(FieldCase{"a,b,,d", 1, ',', "a"}, FieldCase{"a,b,,d", 2, ',', "b"},
                      FieldCase{"a,b,,d", 3, ',', ""}, FieldCase{"a,b,,d", 4, ',', "d"},
                      FieldCase{"a,b,,d", 5, ',', ""}, FieldCase{"a,b,,d", 0, ',', ""},
                      FieldCase{"a,b,,d", -3, ',', ""}, FieldCase{"a,b,,d", 1025, ',', ""},
                      FieldCase{"whole text", 1, ',', "whole text"},
                      FieldCase{"whole text", 2, ',', ""}, FieldCase{"", 1, ',', ""},
                      FieldCase{"   ", 1, ',', ""}, FieldCase{",", 1, ',', ""},
                      FieldCase{",", 2, ',', ""}, FieldCase{"a;\"b;c\"", 2, ';', "\"b"},
                      FieldCase{"x,", 2, ',', ""}, FieldCase{" a , b ", 2, ',', " b "}));

// The text reads "1|2|...|1100|", so each field holds its own number. Field 1025 is really there,
// which makes its empty result prove the limit and not the end of the text.
TEST(ExtractField, CountsUpToField1024) {
  std::string text;
  for (int i = 1; i <= 1100; ++i) text += std::to_string(i) + "|";
  EXPECT_EQ(ExtractField(text, 1024, '|'), "1024");
  EXPECT_EQ(ExtractField(text, 1, '|'), "1");
  EXPECT_EQ(ExtractField(text, 1025, '|'), "");
}

// Both directions cut from the right: RightJustify("abcdef", 3) gives "abc", not "def". Width 0
// leaves the text alone. ZeroPadInt cuts the same way, so 123456 in width 3 loses its low digits
// and becomes "123".
TEST(Justify, PadsOrCuts) {
  EXPECT_EQ(LeftJustify("abc", 5, '.'), "abc..");
  EXPECT_EQ(LeftJustify("abcdef", 3, '.'), "abc");
  EXPECT_EQ(LeftJustify("abc", 0, '.'), "abc");
  EXPECT_EQ(RightJustify("abc", 5, '.'), "..abc");
  EXPECT_EQ(RightJustify("abcdef", 3, '.'), "abc");
  EXPECT_EQ(RightJustify("abc", 0, '.'), "abc");
  EXPECT_EQ(RightJustify("", 2, ' '), "  ");
  EXPECT_EQ(ZeroPadInt(42, 5), "00042");
  EXPECT_EQ(ZeroPadInt(123456, 3), "123");
  EXPECT_EQ(ZeroPadInt(7, 0), "7");
}

// The mode letter is read without regard to case: A strips everywhere, B at both ends, L and R at
// one end. An unknown mode such as X returns the text unchanged.
TEST(StripChar, EveryMode) {
  EXPECT_EQ(StripChar('A', '-', "--a-b--"), "ab");
  EXPECT_EQ(StripChar('b', '-', "--a-b--"), "a-b");
  EXPECT_EQ(StripChar('L', '-', "--a-b--"), "a-b--");
  EXPECT_EQ(StripChar('r', '-', "--a-b--"), "--a-b");
  EXPECT_EQ(StripChar('X', '-', "--a-b--"), "--a-b--");
  // Blank text comes back empty even though the character to strip is a dash.
  EXPECT_EQ(StripChar('A', '-', "   "), "");
  EXPECT_EQ(StripChar('B', '-', "----"), "");
}

// In these rows an expected 0 is the answer to text that is not accepted as a number, so the
// result alone does not show a failure.
struct FloatCase {
  std::string text;
  double expected;
};

class StrToFloatSafeTest : public ::testing::TestWithParam<FloatCase> {};

TEST_P(StrToFloatSafeTest, Converts) {
  EXPECT_DOUBLE_EQ(StrToFloatSafe(GetParam().text), GetParam().expected);
}

// A plain std::strtod would break several rows: it accepts "inf", "nan" and "0x10" and reads 12
// from "12abc", while all of these must give 0 here. "1e999" is beyond the range of double and
// gives 0, not infinity. A second point after the number is tolerated, so "3.." is still 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, StrToFloatSafeTest,
    ::testing::Values(FloatCase{".5", 0.5}, FloatCase{"-.5", -0.5}, FloatCase{"3.", 3},
                      FloatCase{"abc", 0}, FloatCase{"", 0}, FloatCase{"  ", 0},
                      FloatCase{"12.25  ", 12.25}, FloatCase{"  7", 7}, FloatCase{"1e3", 1000},
                      FloatCase{"+2.5", 2.5}, FloatCase{"1,5", 0}, FloatCase{"3..", 3},
                      FloatCase{".", 0}, FloatCase{"-", 0}, FloatCase{"-.", 0},
                      FloatCase{"inf", 0}, FloatCase{"nan", 0}, FloatCase{"1e999", 0},
                      FloatCase{"+-1", 0}, FloatCase{"0x10", 0}, FloatCase{"12abc", 0}));

// 255 decimals means as many digits as the value needs: 100.0 gives "100". Smaller counts are
// fixed and filled with zeros, as in "-1.500".
TEST(FloatToStrDec, FixedAndAsNeeded) {
  EXPECT_EQ(FloatToStrDec(3.14159, 2), "3.14");
  EXPECT_EQ(FloatToStrDec(2.75, 0), "3");
  EXPECT_EQ(FloatToStrDec(-1.5, 3), "-1.500");
  EXPECT_EQ(FloatToStrDec(1.25, 255), "1.25");
  EXPECT_EQ(FloatToStrDec(100.0, 255), "100");
  EXPECT_EQ(FloatToStrDec(0.1, 255), "0.1");
  EXPECT_EQ(FloatToStrDec(1e20, 2), "100000000000000000000.00");
  // Exact halves go away from zero; a value just below a half stays below.
  EXPECT_EQ(FloatToStrDec(0.125, 2), "0.13");
  // Rounding halves to the even digit would give "2" here. 2.5 has an exact binary form, so it is
  // a true half.
  EXPECT_EQ(FloatToStrDec(2.5, 0), "3");
  EXPECT_EQ(FloatToStrDec(-0.5, 0), "-1");
  EXPECT_EQ(FloatToStrDec(1.005, 2), "1.00");  // 1.00499999999999989...
  EXPECT_EQ(FloatToStrDec(9.995, 2), "9.99");  // 9.99499999999999921...
  EXPECT_EQ(FloatToStrDec(99.5, 0), "100");
  // The minus sign is dropped when all digits left after rounding are zero.
  EXPECT_EQ(FloatToStrDec(-0.001, 2), "0.00");
  EXPECT_EQ(FloatToStrDec(std::nan(""), 2), "NAN");
}

// Hexadecimal is accepted with either prefix, $ or 0x, unlike in StrToFloatSafe, where "0x10"
// gives 0.
TEST(StrToIntSafe, ConvertsOrGivesZero) {
  EXPECT_EQ(StrToIntSafe("42"), 42);
  EXPECT_EQ(StrToIntSafe("-17  "), -17);
  EXPECT_EQ(StrToIntSafe("  8"), 8);
  EXPECT_EQ(StrToIntSafe("$1F"), 31);
  EXPECT_EQ(StrToIntSafe("0x10"), 16);
  EXPECT_EQ(StrToIntSafe("12a"), 0);
  EXPECT_EQ(StrToIntSafe(""), 0);
  EXPECT_EQ(StrToIntSafe("-"), 0);
  EXPECT_EQ(StrToIntSafe("2147483647"), 2147483647);
  // Written as a subtraction because 2147483648 does not fit in a 32-bit int, so the minimum
  // cannot be formed by negating an int literal.
  EXPECT_EQ(StrToIntSafe("-2147483648"), -2147483647 - 1);
  // One above the maximum gives 0; the value is neither clamped nor wrapped to a negative number.
  EXPECT_EQ(StrToIntSafe("2147483648"), 0);
  EXPECT_EQ(StrToIntSafe("99999999999999999999999"), 0);
  EXPECT_EQ(StrToIntSafe("1.5"), 0);
}

TEST(CharacterTests, Classes) {
  EXPECT_TRUE(IsUpperLetter('Q'));
  EXPECT_FALSE(IsUpperLetter('q'));
  EXPECT_FALSE(IsUpperLetter('\xC9'));  // accented capitals are not A-Z
  EXPECT_TRUE(IsLowerLetter('z'));
  EXPECT_FALSE(IsLowerLetter('Z'));
  EXPECT_TRUE(IsDigitChar('0'));
  EXPECT_FALSE(IsDigitChar('a'));
  EXPECT_TRUE(IsWordChar('\''));
  EXPECT_TRUE(IsWordChar('-'));
  EXPECT_FALSE(IsWordChar('_'));
  EXPECT_FALSE(IsWordChar('5'));
}

TEST(SmallHelpers, Behave) {
  std::string text = "a.b.c";
  ReplaceChar(text, '.', '/');
  EXPECT_EQ(text, "a/b/c");
  EXPECT_EQ(BoolToYN(true), "Y");
  EXPECT_EQ(BoolToYN(false), "N");
  // Case and trailing blanks are ignored, but a leading blank or a longer word makes the answer
  // false.
  EXPECT_TRUE(YNToBool("y  "));
  EXPECT_FALSE(YNToBool(" Y"));
  EXPECT_FALSE(YNToBool("Yes"));
  // Underscores count as blank here, just like spaces.
  EXPECT_TRUE(IsBlank("__ _ "));
  EXPECT_FALSE(IsBlank("_a_"));
  EXPECT_TRUE(IsBlank(""));
  EXPECT_EQ(RepeatChar('x', 3), "xxx");
  EXPECT_EQ(RepeatChar('x', 0), "");
  EXPECT_EQ(RepeatChar('x', -4), "");
  EXPECT_EQ(Parenthesize("a=1"), "(a=1)");
  EXPECT_EQ(Parenthesize("a=1", true), " (a=1)");
  // A blank condition yields nothing at all, not even the leading space or an empty pair of
  // brackets.
  EXPECT_EQ(Parenthesize("  ", true), "");
  EXPECT_EQ(RightStr("abcdef", 2), "ef");
  EXPECT_EQ(RightStr("ab", 5), "ab");
  EXPECT_EQ(RightStr("ab", 0), "");
  // These two helpers only wrap the text. Quotes inside stay single, whereas SqlStringLiteral
  // doubles apostrophes.
  EXPECT_EQ(DoubleQuoted("a\"b"), "\"a\"b\"");
  EXPECT_EQ(SingleQuoted("it's"), "'it's'");
}

TEST(Trims, RemoveControlCharactersAndBlanks) {
  EXPECT_EQ(TrimRight(" a \t\r\n"), " a");
  EXPECT_EQ(TrimLeft("\x01 a "), "a ");
  EXPECT_EQ(Trim("  a b  "), "a b");
  // Where char is signed, \xA0 is -96, so the comparison with 32 must use the unsigned value or
  // these bytes would be trimmed.
  EXPECT_EQ(Trim("\xA0x\xA0"), "\xA0x\xA0");  // code 160 is above 32
  EXPECT_EQ(Trim(""), "");
}

// A blank condition changes nothing, and the first real one is added without a connective. Each
// condition is trimmed and bracketed, but the filter built so far is not: SQL binds AND before OR,
// so the last result means A=1 OR (B=2 AND C=3).
TEST(Conditions, AppendAndOr) {
  std::string filter;
  AppendAndCondition(filter, "  ");
  EXPECT_EQ(filter, "");
  AppendAndCondition(filter, " A=1 ");
  EXPECT_EQ(filter, "(A=1)");
  AppendOrCondition(filter, "B=2");
  EXPECT_EQ(filter, "(A=1) OR (B=2)");
  AppendAndCondition(filter, "C=3");
  EXPECT_EQ(filter, "(A=1) OR (B=2) AND (C=3)");
}

struct ReplaceCase {
  std::string text, oldText, newText, expected;
};

class ReplaceAllTextTest : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceAllTextTest, Replaces) {
  // ReplaceAllText edits its argument in place, so each case works on a copy of the constant
  // parameter.
  std::string text = GetParam().text;
  ReplaceAllText(text, GetParam().oldText, GetParam().newText);
  EXPECT_EQ(text, GetParam().expected);
}

// Matching ignores case, also for Windows-1252 letters: \xC9 finds \xE9 too. Whether the new text
// contains the old one, again ignoring case, decides between one pass and repeated passes. "aaaa"
// goes to "aa" and then to "a". An empty old text leaves the text unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceAllTextTest,
    ::testing::Values(ReplaceCase{"Hello hello HELLO", "hello", "bye", "bye bye bye"},
                      // New text holds the old one: exactly one pass, no endless growth.
                      ReplaceCase{"a-a", "a", "aa", "aa-aa"},
                      ReplaceCase{"x", "X", "[x]", "[x]"},
                      // Repeated passes until the old text is gone.
                      ReplaceCase{"aaaa", "aa", "a", "a"},
                      ReplaceCase{"a  b    c", "  ", " ", "a b c"},
                      ReplaceCase{"abc", "", "x", "abc"}, ReplaceCase{"", "a", "b", ""},
                      ReplaceCase{"\xE9t\xC9", "\xC9", "e", "ete"}));

TEST(ReplaceAllText, StopsAfter1001Passes) {
  // Every pass turns "ab" into "b" + "a" + ... : "aab" -> "ab" pattern keeps reappearing.
  std::string text(3000, 'a');
  // With a single b at the end, each pass finds just one match and removes one a. Without the
  // limit the text would shrink to "b"; with it, 3000 - 1001 = 1999 a's remain.
  text += 'b';
  ReplaceAllText(text, "ab", "b");
  // Each pass moves the match one place left; 1001 passes leave 1999 a's before the b.
  EXPECT_EQ(text, std::string(1999, 'a') + "b");
}

TEST(HexEncode, TwoLowerCaseDigitsPerByte) {
  EXPECT_EQ(HexEncode("abc"), "616263");
  // The explicit length is needed because the first byte is zero and would end a plain literal.
  // Bytes must be treated as unsigned, so that \xFF gives "ff".
  EXPECT_EQ(HexEncode(std::string("\x00\xFF\x7F", 3)), "00ff7f");
  EXPECT_EQ(HexEncode(""), "");
}

TEST(EscapeUrlChars, EscapesTheEightCharactersOnce) {
  EXPECT_EQ(EscapeUrlChars("a b"), "a b");
  EXPECT_EQ(EscapeUrlChars("%"), "%25");
  EXPECT_EQ(EscapeUrlChars("%#@&=+$,"), "%25%23%40%26%3d%2b%24%2c");
  // The percent signs added by escaping must not be escaped again. Replacing = first and %
  // afterwards would turn "=" into "%253d".
  EXPECT_EQ(EscapeUrlChars("100%=x"), "100%25%3dx");
  EXPECT_EQ(EscapeUrlChars("?/:"), "?/:");
}

// The distance between the cases varies: \xE9 to \xC9 is 0x20, \xFF to \x9F is 0x60 and \x9A to
// \x8A is 0x10. Subtracting 0x20 throughout would also turn the division sign \xF7 into \xD7.
TEST(AnsiCase, Windows1252Letters) {
  EXPECT_EQ(AnsiUpperCase("abc\xE9\xFF\x9A"), "ABC\xC9\x9F\x8A");
  EXPECT_EQ(AnsiLowerCase("ABC\xC9\x9F\x8A"), "abc\xE9\xFF\x9A");
  EXPECT_EQ(AnsiUpperCase("\xF7\xDF"), "\xF7\xDF");  // division sign and sharp s stay
  EXPECT_TRUE(AnsiSameText("Site", "SITE"));
  // A plain byte comparison would put "B" (66) before "a" (97).
  EXPECT_LT(AnsiCompareText("a", "B"), 0);
  EXPECT_GT(AnsiCompareText("ab", "A"), 0);
  EXPECT_EQ(AnsiFindText("xxHeLLo", "hello"), 2u);
  EXPECT_EQ(AnsiFindText("ab", "abc"), std::string::npos);
  // A start position past the end gives npos and does not throw.
  EXPECT_EQ(AnsiFindText("ab", "b", 5), std::string::npos);
}

// ScrambleText takes its key from the shared installation settings. The fixture therefore saves
// them, changes only the key, and puts the saved copy back after each test, including the one that
// clears the key.
class ScrambleTextTest : public ::testing::Test {
protected:
  void SetUp() override {
    saved_ = Installation();
    InstallationSettings settings = saved_;
    settings.scrambleKey = kKey;
    SetInstallation(settings);
  }
  void TearDown() override { SetInstallation(saved_); }

  static constexpr const char* kKey =
      "k3Y-for+Tests_only~0123456789abcdefghijklmnopqrstuvwxyzABCDEFGH";
  InstallationSettings saved_;
};

// The index checks in UsesTheKeyFromItsSecondByteOn rest on this length: the key index is the
// position modulo 63.
TEST_F(ScrambleTextTest, KeyIs63Characters) { EXPECT_EQ(std::string(kKey).size(), 63u); }

// Each byte is XORed with an inverted key byte, so a second run cancels the first. The 300-byte
// text holds every byte value and runs through the key more than four times; lengths 63 and 64 sit
// on either side of the wrap.
TEST_F(ScrambleTextTest, TwiceGivesTheTextBack) {
  std::string longText;
  for (int i = 0; i < 300; ++i) longText += static_cast<char>(i % 256);
  for (const std::string& text : {std::string(""), std::string("secret"), longText,
                                  std::string("\x00\xFF", 2), std::string(63, 'x'),
                                  std::string(64, 'x')}) {
    std::string once = ScrambleText(text);
    EXPECT_EQ(once.size(), text.size());
    EXPECT_EQ(ScrambleText(once), text);
  }
}

// For the first byte, key[1] is '3' (0x33), inverted 0xCC, and XOR with 'A' (0x41) gives 0x8D. The
// ~ works on int, so the casts cut both sides to one byte before comparing.
TEST_F(ScrambleTextTest, UsesTheKeyFromItsSecondByteOn) {
  std::string key = kKey;
  std::string text(64, 'A');
  std::string scrambled = ScrambleText(text);
  // Position 1 uses key byte index 1, position 63 key byte index 0, position 64 index 1 again.
  EXPECT_EQ(static_cast<unsigned char>(scrambled[0]),
            static_cast<unsigned char>(~key[1] ^ 'A'));
  EXPECT_EQ(static_cast<unsigned char>(scrambled[62]),
            static_cast<unsigned char>(~key[0] ^ 'A'));
  EXPECT_EQ(static_cast<unsigned char>(scrambled[63]),
            static_cast<unsigned char>(~key[1] ^ 'A'));
  EXPECT_NE(scrambled, text);
}

TEST_F(ScrambleTextTest, MissingKeyRaisesInsteadOfStoringClearText) {
  InstallationSettings settings = Installation();
  settings.scrambleKey.clear();
  SetInstallation(settings);
  EXPECT_THROW(ScrambleText("password"), EQorvError);
}

// Program arguments are shared by the whole process, so each test ends by resetting them to the
// program name alone.
class GetCommandParamTest : public ::testing::Test {
protected:
  void TearDown() override { SetArguments({}); }
  // The pointers in argv are valid only during this call, so the tests rely on SetProgramArguments
  // keeping its own copy of the texts.
  void SetArguments(const std::vector<std::string>& arguments) {
    std::vector<const char*> argv{"qvorvex"};
    for (const std::string& a : arguments) argv.push_back(a.c_str());
    SetProgramArguments(static_cast<int>(argv.size()), argv.data());
  }
};

TEST_F(GetCommandParamTest, NoParametersGivesFalse) {
  SetArguments({});
  // The old content shows that the output is cleared even when the key is not found.
  std::string value = "stale";
  EXPECT_FALSE(GetCommandParam("/SiteForUsers=", value));
  EXPECT_EQ(value, "");
}

TEST_F(GetCommandParamTest, FindsTheKeyInsideALongerParameterWithoutRegardToCase) {
  // The key may start anywhere in a parameter, and the value is what follows it. The second and
  // third entries both match; the first match wins, so "Other" is not returned.
  SetArguments({"/LoginID=bob", "xx/siteforusers=MainSite", "/SiteForUsers=Other"});
  std::string value;
  EXPECT_TRUE(GetCommandParam("/SiteForUsers=", value));
  EXPECT_EQ(value, "MainSite");
  EXPECT_TRUE(GetCommandParam("/LOGINID=", value));
  EXPECT_EQ(value, "bob");
}

// The value is empty in both outcomes, so only the return value tells a key without a value from a
// missing key.
TEST_F(GetCommandParamTest, EmptyValueAndNoMatch) {
  SetArguments({"/Source="});
  std::string value = "stale";
  EXPECT_TRUE(GetCommandParam("/Source=", value));
  EXPECT_EQ(value, "");
  value = "stale";
  EXPECT_FALSE(GetCommandParam("/HostURL=", value));
  EXPECT_EQ(value, "");
}

TEST_F(GetCommandParamTest, ValueCutTo99Characters) {
  std::string longValue(150, 'v');
  // Index 98 is the 99th character, so finding L at the back proves that the first 99 characters
  // are kept.
  longValue[98] = 'L';
  SetArguments({"/Password=" + longValue});
  std::string value;
  EXPECT_TRUE(GetCommandParam("/password=", value));
  EXPECT_EQ(value.size(), 99u);
  EXPECT_EQ(value.back(), 'L');
}

// "/a" is only the beginning of the key, which must not count as a match.
TEST_F(GetCommandParamTest, KeyLongerThanEveryParameter) {
  SetArguments({"/a", "b"});
  std::string value;
  EXPECT_FALSE(GetCommandParam("/a-much-longer-key=", value));
}

// Nasty inputs: nothing may crash or read out of bounds (checked under the sanitizers).
TEST(NastyText, NoCrashOnEdgeInputs) {
  // The length 8 is given because the text starts with a zero byte. Its three commas make four
  // fields, so the loop below asks for numbers on both sides of the valid range.
  std::string nasty("\x00\xFF\x80,\x01,,\x1A", 8);
  for (int field = -2; field < 10; ++field) (void)ExtractField(nasty, field, ',');
  (void)ExtractField(nasty, 3, '\0');
  (void)StrToFloatSafe(nasty);
  (void)StrToIntSafe(nasty);
  (void)StripChar('B', '\0', nasty);
  (void)EscapeUrlChars(nasty);
  (void)HexEncode(nasty);
  std::string text = nasty;
  // The one-byte string is needed: a plain "\0" would become an empty old text, which replaces
  // nothing.
  ReplaceAllText(text, std::string("\0", 1), "");
  EXPECT_EQ(text.find('\0'), std::string::npos);
  // 100000 nines exceed the range of double as well as int, and both readers answer 0.
  EXPECT_EQ(StrToFloatSafe(std::string(100000, '9')), 0);
  EXPECT_EQ(StrToIntSafe(std::string(100000, '9')), 0);
}

}  // namespace
