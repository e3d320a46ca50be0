// Tests of the tag-text writers, value readers and element reader.
#include "util/TagText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// ---- writers ----

TEST(TagTextWrite, TagsAndElementsEndWithCrLf) {
  // Expected strings are spelled out in full because these tests fix the output byte for byte,
  // line end included.
  EXPECT_EQ(WriteOpenTag("FILE"), "<FILE>\r\n");
  EXPECT_EQ(WriteCloseTag("FILE"), "</FILE>\r\n");
  EXPECT_EQ(WriteIntegerElement("size", -42), "<size>-42</size>\r\n");
  // 5000000000 does not fit in 32 bits, so this fails if the writer ever narrows its argument to
  // int.
  EXPECT_EQ(WriteIntegerElement("size", 5000000000LL), "<size>5000000000</size>\r\n");
  EXPECT_EQ(WriteBooleanElement("ok", true), "<ok>TRUE</ok> \r\n");  // with the blank
  EXPECT_EQ(WriteBooleanElement("ok", false), "<ok>FALSE</ok>\r\n");
}

// The last argument asks for blank values to be left out. It decides only whether the element is
// written at all: a value with any other character keeps its outer blanks.
TEST(TagTextWrite, StringElementOmitsOnlyBlankValuesWhenAsked) {
  EXPECT_EQ(WriteStringElement("note", "   ", true), "");
  EXPECT_EQ(WriteStringElement("note", "", true), "");
  EXPECT_EQ(WriteStringElement("note", "   ", false), "<note>   </note>\r\n");
  EXPECT_EQ(WriteStringElement("note", " a ", true), "<note> a </note>\r\n");  // not trimmed
  EXPECT_EQ(WriteStringElement("note", "a<b & 'c' \"d\">", false),
            "<note>a&lt;b &amp; &apos;c&apos; &quot;d&quot;&gt;</note>\r\n");
}

// Text that already looks like an escape has to survive a round trip. "&lt;" is written as
// "&amp;lt;" and must come back as "&lt;"; an unescape that turned "&amp;" into "&" first and then
// looked for "&lt;" would return "<".
TEST(TagTextWrite, EscapeRoundTripsEscapeLookalikes) {
  EXPECT_EQ(XmlEscape("&lt;"), "&amp;lt;");
  for (const std::string value : {"&lt;", "&amp;", "a&b<c>d\"e'f", "&&;;<<>>", "&apos;&quot;"}) {
    const std::string message = "<H>" + WriteStringElement("V", value, false) + "</H>";
    EXPECT_EQ(ElementValue("V", message, "def"), value);
  }
  // One level only is removed: a second pass over the result would give a bare "&".
  EXPECT_EQ(XmlUnescape("&amp;amp;"), "&amp;");
  EXPECT_EQ(XmlUnescape("no escapes"), "no escapes");
}

// ---- value readers ----

TEST(TagTextValues, ElementTextFindsTheFirstPair) {
  EXPECT_EQ(ElementText("A", "<A>1</A>"), "1");
  EXPECT_EQ(ElementText("A", "x<A></A>y"), "");
  EXPECT_EQ(ElementText("A", "<A>1</A><A>2</A>"), "1");
  EXPECT_EQ(ElementText("A", "<A>1<A>2</A>3</A>"), "1<A>2");  // nesting not recognised
  EXPECT_EQ(ElementText("a", "<A>1</A>"), "");                 // names are case-sensitive
  EXPECT_EQ(ElementText("A", "</A><A>1"), "");                 // closing tag first
  // A complete pair follows here, yet the result is empty: a closing tag in front of the first
  // opening tag spoils the search and is not skipped.
  EXPECT_EQ(ElementText("A", "</A><A>1</A>"), "");
  EXPECT_EQ(ElementText("A", "<A>1"), "");
  EXPECT_EQ(ElementText("A", ""), "");
  EXPECT_EQ(ElementText("A", "<A>&lt;</A>"), "&lt;");  // raw
}

// An empty element and a missing one both give the default, so a caller cannot tell them apart
// through this function.
TEST(TagTextValues, ElementValueUnescapesOrDefaults) {
  EXPECT_EQ(ElementValue("A", "<A>a&lt;b&gt;&amp;&quot;&apos;</A>", "d"), "a<b>&\"'");
  EXPECT_EQ(ElementValue("A", "<A></A>", "d"), "d");
  EXPECT_EQ(ElementValue("B", "<A>x</A>", "d"), "d");
}

TEST(TagTextValues, ElementIntegerNeedsAWholeNumber) {
  // A leading blank or sign is accepted, but anything after the digits, even a blank, gives the
  // default. The two limits of int are read exactly and one beyond gives the default instead of
  // wrapping round. The lowest value is written as a subtraction because 2147483648 is not an int
  // literal.
  const std::pair<const char*, int> cases[] = {
      {"<N>42</N>", 42},          {"<N>-7</N>", -7},       {"<N>+7</N>", 7},
      {"<N> 12</N>", 12},         {"<N>12a</N>", -1},      {"<N>12 </N>", -1},
      {"<N></N>", -1},            {"<N>-</N>", -1},        {"<N>x</N>", -1},
      {"<N>2147483647</N>", 2147483647}, {"<N>-2147483648</N>", -2147483647 - 1},
      {"<N>2147483648</N>", -1},  {"<N>99999999999999999999999</N>", -1}, {"", -1}};
  for (const auto& [text, value] : cases) EXPECT_EQ(ElementInteger("N", text, -1), value) << text;
}

// Case and outer blanks do not matter, but the word has to match as a whole: "1" and "YESS" are
// not true.
TEST(TagTextValues, ElementBooleanAndIsTrueText) {
  EXPECT_TRUE(IsTrueText("  yes  "));
  EXPECT_TRUE(IsTrueText("Y"));
  EXPECT_TRUE(IsTrueText("true"));
  EXPECT_FALSE(IsTrueText("1"));
  EXPECT_FALSE(IsTrueText("YESS"));
  EXPECT_FALSE(IsTrueText(""));
  EXPECT_TRUE(ElementBoolean("B", "<B>TRUE</B>", false));
  // A value that is present but not a true word gives false, even when the default is true.
  EXPECT_FALSE(ElementBoolean("B", "<B>no</B>", true));
  EXPECT_TRUE(ElementBoolean("B", "<B></B>", true));  // empty: the default
  EXPECT_FALSE(ElementBoolean("B", "", false));
  // The blank that the writer adds for TRUE stands after the closing tag, so it does not reach the
  // value.
  EXPECT_TRUE(ElementBoolean("B", WriteBooleanElement("B", true), false));
}

// ---- NextTag ----

TEST(TagTextNextTag, KindsNamesAndPositions) {
  // Positions count from 1, and pos is both input and output: each call starts there and leaves it
  // behind the tag it read. In this text "<" is character 3 and ">" character 14, so the next
  // search starts at 15.
  size_t pos = 1;
  const std::string text = "ab< file x=1 >val</File>";
  TagInfo t = NextTag(text, pos);
  EXPECT_EQ(t.kind, TagKind::Opening);
  EXPECT_EQ(t.name, "FILE X=1");  // attributes belong to the name
  EXPECT_EQ(t.left, 3u);
  EXPECT_EQ(t.right, 14u);
  EXPECT_EQ(pos, 15u);
  t = NextTag(text, pos);
  EXPECT_EQ(t.kind, TagKind::Closing);
  EXPECT_EQ(t.name, "FILE");
  EXPECT_EQ(pos, text.size() + 1);
  EXPECT_EQ(NextTag(text, pos).kind, TagKind::EndOfText);

  pos = 1;
  EXPECT_EQ(NextTag("", pos).kind, TagKind::Empty);
  pos = 1;
  // For a misplaced bracket pos is left on the bracket itself, the third character in both texts,
  // and not behind it.
  EXPECT_EQ(NextTag("ab>c<d>", pos).kind, TagKind::RightBeforeLeft);
  EXPECT_EQ(pos, 3u);
  pos = 1;
  EXPECT_EQ(NextTag("<a<b>", pos).kind, TagKind::LeftBeforeRight);
  EXPECT_EQ(pos, 3u);
  pos = 1;
  EXPECT_EQ(NextTag("<abc", pos).kind, TagKind::EndOfText);
  pos = 100;
  EXPECT_EQ(NextTag("<a>", pos).kind, TagKind::EndOfText);
}

// The limit applies to the text between the brackets, which may have 256 characters, while the
// name keeps 255. In a closing tag the slash uses one of the 256, so a name of 255 comes through
// whole.
TEST(TagTextNextTag, LongNames) {
  size_t pos = 1;
  TagInfo t = NextTag("<" + std::string(256, 'x') + ">", pos);
  EXPECT_EQ(t.kind, TagKind::Opening);
  EXPECT_EQ(t.name, std::string(255, 'X'));  // cut to 255
  pos = 1;
  t = NextTag("</" + std::string(255, 'y') + ">", pos);
  EXPECT_EQ(t.kind, TagKind::Closing);
  EXPECT_EQ(t.name, std::string(255, 'Y'));
  pos = 1;
  EXPECT_EQ(NextTag("<" + std::string(257, 'x') + ">", pos).kind, TagKind::NameTooLong);
  EXPECT_EQ(pos, 260u);
}

// ---- ReadElement ----

TEST(TagTextReadElement, CompleteElementWithRest) {
  // The rest begins directly behind the closing tag, line end included, so it can be handed to
  // ReadElement again.
  const TagElement e = ReadElement("<FILE><A>1</A></FILE>\r\n<FILE>next</FILE>");
  EXPECT_EQ(e.status, "OK");
  EXPECT_EQ(e.name, "FILE");
  EXPECT_EQ(e.content, "<A>1</A>");
  EXPECT_EQ(e.rest, "\r\n<FILE>next</FILE>");
}

TEST(TagTextReadElement, NamesUpperCasedContentRaw) {
  const TagElement e = ReadElement("  <file>a &amp; b</FILE>");
  EXPECT_EQ(e.status, "OK");
  EXPECT_EQ(e.name, "FILE");
  EXPECT_EQ(e.content, "a &amp; b");
  EXPECT_EQ(e.rest, "");
  const TagElement empty = ReadElement("<E></E>");
  EXPECT_EQ(empty.status, "OK");
  EXPECT_EQ(empty.content, "");
}

struct StatusCase {
  const char* text;
  const char* status;
};

class ReadElementStatus : public ::testing::TestWithParam<StatusCase> {};

// After any failure the other three fields are empty, so no half-read element reaches a caller
// that forgets the status.
TEST_P(ReadElementStatus, SaysWhatWentWrong) {
  const TagElement e = ReadElement(GetParam().text);
  EXPECT_EQ(e.status, GetParam().status) << GetParam().text;
  EXPECT_EQ(e.name, "");
  EXPECT_EQ(e.content, "");
  EXPECT_EQ(e.rest, "");
}

// The texts are compared exactly, trailing blank included. Positions count from 1: in "<A>1>2</A>"
// the stray ">" is character 5, and in "<A>1<2</A>" the error is noticed at the second "<",
// character 7.
INSTANTIATE_TEST_SUITE_P(
    Texts, ReadElementStatus,
    ::testing::Values(StatusCase{"", "No Opening ATag"},
                      StatusCase{"plain text", "No Opening ATag"},
                      StatusCase{"</A>", "No Opening ATag"},
                      StatusCase{"x>", "No Opening ATag"},
                      StatusCase{"<A><B></A>", "Un Matched Tags, Open:B Close:A"},
                      StatusCase{"<A>1</a2>", "Un Matched Tags, Open:A Close:A2"},
                      StatusCase{"<A><B>1</B>", "AXML End Of File "},
                      StatusCase{"<A>1</A", "AXML End Of File "},
                      StatusCase{"<A>1>2</A>", "AXML Right Before Left Error at 5"},
                      StatusCase{"<A>1<2</A>", "AXML Left Before Right 7"}));

TEST(TagTextReadElement, NameTooLongReportsThePosition) {
  const TagElement e = ReadElement("<A><" + std::string(257, 'B') + ">x</A>");
  EXPECT_EQ(e.status, "AXML Name To Long " + std::to_string(4 + 257 + 2));
  // "/" counts: a closing tag of a 255-character name is the longest that fits.
  EXPECT_EQ(ReadElement("<A><" + std::string(255, 'B') + "></" + std::string(255, 'B') + "></A>").status,
            "OK");
  // The opening tag with 256 characters passes, but the slash makes the closing one 257. The
  // position is the one behind it: 3 + 258 + 259 characters, plus 1.
  EXPECT_EQ(ReadElement("<A><" + std::string(256, 'B') + "></" + std::string(256, 'B') + "></A>").status,
            "AXML Name To Long " + std::to_string(3 + 258 + 259 + 1));
  EXPECT_EQ(ReadElement("<" + std::string(300, 'B') + ">").status, "No Opening ATag");
}

TEST(TagTextReadElement, NestingIsLimitedToTheNameStack) {
  std::string ok, deep;
  for (size_t i = 0; i < MaxOpenElements; ++i) ok += "<E>";
  for (size_t i = 0; i < MaxOpenElements; ++i) ok += "</E>";
  EXPECT_EQ(ReadElement(ok).status, "OK");

  for (size_t i = 0; i < 100000; ++i) deep += "<E>";
  const TagElement e = ReadElement(deep);
  // The tag that exceeds the limit is reported by the position behind it. With a limit of 10, the
  // eleventh "<E>" would end at 33 and the message would say 34.
  EXPECT_EQ(e.status, "AXML Parse Error at " + std::to_string(3 * (MaxOpenElements + 1) + 1));
  EXPECT_EQ(e.content, "");
}

TEST(TagTextReadElement, StopsAfterFiftyThousandTags) {
  // The outer pair counts too. With a limit of 50000 this text has 50004 tags, while the one below
  // has 2 * 24999 + 2 = 50000 and is still read.
  std::string text = "<LIST>";
  for (int i = 0; i < MaxTagsPerElement / 2 + 1; ++i) text += "<F>x</F>";
  text += "</LIST>";
  EXPECT_EQ(ReadElement(text).status, "Infinite Loop:50000");

  std::string fits = "<LIST>";
  for (int i = 0; i < MaxTagsPerElement / 2 - 1; ++i) fits += "<F>x</F>";
  fits += "</LIST>rest";
  const TagElement e = ReadElement(fits);
  EXPECT_EQ(e.status, "OK");
  EXPECT_EQ(e.rest, "rest");
}

TEST(TagTextReadElement, WalksAListOfElements) {
  std::string message;
  for (const char* name : {"a.txt", "b.txt", "c.txt"})
    message += WriteOpenTag("FILE") + WriteStringElement("name", name, false) + WriteCloseTag("FILE");
  std::string names;
  // The loop ends because the last rest is only a line end, which has no opening tag and so gives
  // a status other than OK.
  for (TagElement e = ReadElement(message); e.status == "OK"; e = ReadElement(e.rest))
    names += ElementValue("name", e.content, "?") + ";";
  EXPECT_EQ(names, "a.txt;b.txt;c.txt;");
}

TEST(TagTextReadElement, BytesOfEveryValueAreSafe) {
  std::string text = "<A>";
  // Angle brackets are replaced since they would be read as tags. The zero byte stays in, so a
  // reader that stopped at a terminator would fail here.
  for (int c = 0; c < 256; ++c) text += static_cast<char>(c == '<' || c == '>' ? 'x' : c);
  text += "</A>";
  const TagElement e = ReadElement(text);
  EXPECT_EQ(e.status, "OK");
  EXPECT_EQ(e.content.size(), 256u);
}

}  // namespace
