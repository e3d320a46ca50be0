// The request message bytes and the response parse rules.
#include "host/XMLMessages.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The baseline for the default state. The request and errstr elements are written even when empty,
// direction starts as F, both record limits start at 20, and numbers and booleans appear with
// their zero or FALSE. Other empty texts, such as version or String1, leave no element at all, so
// a new field that is written when empty changes this text.
const std::string kEmptyRequest =
    "<quorvane_request>\r\n"
    "<header>\r\n"
    "<request></request>\r\n"
    "<errstr></errstr>\r\n"
    "<direction>F</direction>\r\n"
    "<filesize>0</filesize>\r\n"
    "<filecrc>0</filecrc>\r\n"
    "<numreports>20</numreports>\r\n"
    "<maxrecords>20</maxrecords>\r\n"
    "<nocheckout>FALSE</nocheckout>\r\n"
    "<sonavelhost>FALSE</sonavelhost>\r\n"
    "<encrypted>FALSE</encrypted>\r\n"
    "<ReportVersion>0</ReportVersion>\r\n"
    "<boolean1>FALSE</boolean1>\r\n"
    "<boolean2>FALSE</boolean2>\r\n"
    "<boolean3>FALSE</boolean3>\r\n"
    "<boolean4>FALSE</boolean4>\r\n"
    "<boolean5>FALSE</boolean5>\r\n"
    "</header>\r\n"
    "</quorvane_request>\r\n";

TEST(TXMLRequest, NothingFilled) {
  TXMLRequest request;
  EXPECT_EQ(request.ToText(), kEmptyRequest);
}

// Sets a sample of texts, numbers and a boolean, then compares the whole message instead of single
// fields. A String8 left over from before Clear would show up as an extra element, and direction
// must return to F and numreports to 20, not to empty or zero.
TEST(TXMLRequest, ClearRestoresEveryDefault) {
  TXMLRequest request;
  request.request = "Login";
  request.direction = "B";
  request.numreports = 3;
  request.maxrecords = 7;
  request.filesize = 99;
  request.filecrc = 5;
  request.ReportVersion = 2;
  request.boolean3 = true;
  request.String8 = "x";
  request.Clear();
  EXPECT_EQ(request.ToText(), kEmptyRequest);
}

// The lambdas fill a field and append the element it should produce in the same call, so the order
// of the calls below is the expected order of the elements. Moving a call moves the expected
// element with it, and a field added to the request needs its call at the matching place.
TEST(TXMLRequest, EveryElementInTheTablesOrder) {
  TXMLRequest r;
  std::string expected = "<quorvane_request>\r\n<header>\r\n";
  auto text = [&expected](std::string& field, const char* name) {
    // The value is derived from the element name, for example request-v, so two fields written
    // under each other's names cannot pass unnoticed.
    field = std::string(name) + "-v";
    expected += "<" + std::string(name) + ">" + name + "-v</" + name + ">\r\n";
  };
  auto integer = [&expected](auto& field, const char* name, long long value) {
    // The parameter is a reference, so decltype gives a reference type. The reference is removed
    // to cast to the field's own integer type, which lets one lambda serve fields of different
    // widths.
    field = static_cast<std::remove_reference_t<decltype(field)>>(value);
    expected += "<" + std::string(name) + ">" + std::to_string(value) + "</" + name + ">\r\n";
  };
  auto boolean = [&expected](bool& field, const char* name) {
    field = true;
    expected += "<" + std::string(name) + ">TRUE</" + name + "> \r\n";
  };
  text(r.request, "request");
  text(r.errstr, "errstr");
  text(r.version, "version");
  text(r.build, "build");
  text(r.serialno, "serialno");
  text(r.domain, "domain");
  text(r.loginid, "loginid");
  text(r.scribe, "scribe");
  text(r.password, "password");
  text(r.qorvjob, "qorvjob");
  text(r.workpool, "workpool");
  text(r.compdate, "compdate");
  text(r.comptime, "comptime");
  text(r.site, "site");
  text(r.searchstr, "searchstr");
  text(r.startkey, "startkey");
  text(r.direction, "direction");
  text(r.tablename, "tablename");
  text(r.tablefilter, "tablefilter");
  text(r.expression, "expression");
  text(r.key, "key");
  text(r.filename, "filename");
  text(r.filemask, "filemask");
  text(r.filepath, "filepath");
  // 3000000000 is above 2147483647, so the test fails if the size goes through a signed 32-bit
  // integer on its way to the text.
  integer(r.filesize, "filesize", 3000000000LL);
  // A negative checksum must come out as a decimal with its minus sign.
  integer(r.filecrc, "filecrc", -873187034);
  text(r.hosturl, "hosturl");
  // 21, like 500 for maxrecords below, differs from the default of 20, so a writer that ignored
  // the field would be noticed.
  integer(r.numreports, "numreports", 21);
  text(r.indexname, "indexname");
  integer(r.maxrecords, "maxrecords", 500);
  boolean(r.nocheckout, "nocheckout");
  text(r.sitecodeforusers, "sitecodeforusers");
  text(r.trans_date, "trans_date");
  text(r.trans_time, "trans_time");
  text(r.addendum, "addendum");
  boolean(r.sonavelhost, "sonavelhost");
  text(r.facility, "facility");
  text(r.String1, "String1");
  text(r.String2, "String2");
  text(r.String3, "String3");
  text(r.String4, "String4");
  text(r.String5, "String5");
  text(r.String6, "String6");
  text(r.String7, "String7");
  text(r.String8, "String8");
  text(r.report_id, "report_id");
  boolean(r.encrypted, "encrypted");
  text(r.beginrange, "beginrange");
  text(r.endrange, "endrange");
  text(r.sql, "sql");
  text(r.sqlconnectionpath, "sqlconnectionpath");
  integer(r.ReportVersion, "ReportVersion", 4);
  boolean(r.boolean1, "boolean1");
  boolean(r.boolean2, "boolean2");
  boolean(r.boolean3, "boolean3");
  boolean(r.boolean4, "boolean4");
  boolean(r.boolean5, "boolean5");
  expected += "</header>\r\n</quorvane_request>\r\n";
  EXPECT_EQ(r.ToText(), expected);
}

// A text of blanks or tabs counts as empty and its element is dropped, even for direction, which
// has a default. The request element is the exception: it is written with its two blanks
// unchanged. Values that are written keep their leading and trailing blanks, and the five XML
// special characters become entities.
TEST(TXMLRequest, BlankValuesOmittedOthersEscapedUntrimmed) {
  TXMLRequest r;
  r.String1 = "   ";
  r.String2 = " R&D <1> \"x\" 'y' ";
  r.direction = "\t";
  r.request = "  ";
  const std::string text = r.ToText();
  EXPECT_EQ(text.find("<String1>"), std::string::npos);
  EXPECT_EQ(text.find("<direction>"), std::string::npos);
  EXPECT_NE(text.find("<request>  </request>\r\n"), std::string::npos);
  EXPECT_NE(text.find("<String2> R&amp;D &lt;1&gt; &quot;x&quot; &apos;y&apos; </String2>\r\n"),
            std::string::npos);
}

// Puts the files text after the closing header tag, the usual place of the list. A test that wants
// the list inside the header passes it as part of the first argument.
std::string Message(const std::string& header, const std::string& files = "") {
  return "<quorvane_response>\r\n<header>\r\n" + header + "</header>\r\n" + files +
         "</quorvane_response>\r\n";
}

// The name goes in unescaped, both as file name and at the end of the url, so a caller who needs
// an ampersand must pass it as an entity. The extra elements land inside the same FILE element.
std::string Entry(const std::string& name, const std::string& extra = "") {
  return "<FILE><filename>" + name + "</filename><url>https://h/" + name + "</url>" + extra +
         "</FILE>\r\n";
}

// The parse only dirties the object, so its result is not checked. After Clear the status is OK,
// unlike after parsing a header without a status element, which leaves it empty. File takes
// positions from 1 to 500 and gives an empty entry for an unused one, while 0 and 501 throw.
TEST(TXMLResponse, ClearedState) {
  TXMLResponse r;
  r.Parse(Message("<error>TRUE</error><string1>a</string1>", "<files><numfiles>1</numfiles>" +
                                                                  Entry("a") + "</files>"));
  r.Clear();
  EXPECT_EQ(r.status, "OK");
  EXPECT_FALSE(r.error);
  EXPECT_EQ(r.string1, "");
  EXPECT_EQ(r.numfiles, 0);
  EXPECT_FALSE(r.File(1).present);
  EXPECT_EQ(r.File(1).filename, "");
  EXPECT_EQ(r.File(500).size, 0);
  EXPECT_THROW(r.File(501), std::out_of_range);
  EXPECT_THROW(r.File(0), std::out_of_range);
}

// The spelling is mixed on purpose of the format: string1 to string4 are lower case, String5 to
// String10 start with a capital. The status is raised to upper case, so ok is read as OK, and
// entities in the message are decoded.
TEST(TXMLResponse, HeaderFieldsWithTheirExactNames) {
  TXMLResponse r;
  ASSERT_TRUE(r.Parse(Message(
      "<request>Login</request><status>ok</status><errormsg>a &amp; b</errormsg>"
      "<key>k</key><date>d</date><site>s</site><qorvjob>j</qorvjob>"
      "<string1>01/02/2026</string1><string2>10:11:12</string2><string3>3</string3>"
      "<string4>4</string4><String5>RESET</String5><String6>6</String6><String7>7</String7>"
      "<String8>8</String8><String9>9</String9><String10>10</String10>"
      "<integer1>123</integer1><integer2>-5</integer2><serialno>sn</serialno>"
      "<remversion>rv</remversion><rembuild>rb</rembuild><remfolder>rf</remfolder>"
      "<installurl>iu</installurl><filecount>4</filecount>")));
  // Without a files element parseStatus stays empty. It becomes OK only when a file list has been
  // read, as the FileEntries test shows.
  EXPECT_EQ(r.parseStatus, "");
  EXPECT_EQ(r.request, "Login");
  EXPECT_EQ(r.status, "OK");
  EXPECT_FALSE(r.error);
  EXPECT_EQ(r.errormsg, "a & b");
  // Joining the fields checks them in one comparison, and as the values differ, two swapped fields
  // change the joined text.
  EXPECT_EQ(r.key + r.date + r.site + r.qorvjob, "kdsj");
  EXPECT_EQ(r.string1, "01/02/2026");
  EXPECT_EQ(r.string2, "10:11:12");
  EXPECT_EQ(r.string3 + r.string4, "34");
  EXPECT_EQ(r.String5, "RESET");
  EXPECT_EQ(r.String6 + r.String7 + r.String8 + r.String9 + r.String10, "678910");
  EXPECT_EQ(r.integer1, 123);
  EXPECT_EQ(r.integer2, -5);
  EXPECT_EQ(r.serialno + r.remversion + r.rembuild + r.remfolder + r.installurl, "snrvrbrfiu");
  EXPECT_EQ(r.filecount, 4);
}

// Elements whose names differ only in case are ignored, so the Error element here does not set the
// error flag. A number with trailing characters is read as 0, not as its leading digits: 12x does
// not give 12.
TEST(TXMLResponse, NamesMatchWithTheirCase) {
  TXMLResponse r;
  ASSERT_TRUE(r.Parse(Message("<String1>no</String1><string5>no</string5><Error>TRUE</Error>"
                              "<integer1>12x</integer1>")));
  EXPECT_EQ(r.string1, "");
  EXPECT_EQ(r.String5, "");
  EXPECT_FALSE(r.error);
  EXPECT_EQ(r.integer1, 0);
  // Without a request element the field holds the word request instead of an empty text, unlike
  // the status next to it.
  EXPECT_EQ(r.request, "request");
  EXPECT_EQ(r.status, "");  // a response without the element leaves it empty
}

// The name becomes part of the test's name, so it must be unique and made of letters and digits.
// The message is expected as sent, even where the error flag stays false.
struct FailureCase {
  const char* name;
  std::string header;
  bool error;
  std::string errormsg;
};

class ResponseFailureTest : public ::testing::TestWithParam<FailureCase> {};

// Parse returns true for a response that reports a failure: its result tells whether the message
// could be read, and the error flag tells what the host answered.
TEST_P(ResponseFailureTest, ErrorFlagAndMessage) {
  TXMLResponse r;
  ASSERT_TRUE(r.Parse(Message(GetParam().header)));
  EXPECT_EQ(r.error, GetParam().error);
  EXPECT_EQ(r.errormsg, GetParam().errormsg);
}

// Two elements can raise the error flag: a status equal to error in whatever case, or an error
// element holding TRUE or yes with blanks around it ignored. The value 1 does not count as true,
// and ERRORS shows that the status is compared as a whole, not by its beginning.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResponseFailureTest,
    ::testing::Values(
        FailureCase{"StatusErrorLower", "<status>error</status><errormsg>m</errormsg>", true, "m"},
        FailureCase{"StatusErrorMixed", "<status>ErRoR</status>", true, ""},
        FailureCase{"ErrorTrueEmptyMessage", "<error>TRUE</error><errormsg></errormsg>", true, ""},
        FailureCase{"ErrorYesBlanks", "<error>  yes </error><errormsg>x</errormsg>", true, "x"},
        FailureCase{"ErrorOne", "<error>1</error><errormsg>x</errormsg>", false, "x"},
        FailureCase{"StatusErrors", "<status>ERRORS</status>", false, ""},
        FailureCase{"StatusOk", "<status>OK</status><error>FALSE</error>", false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty header, one in capitals and a closing tag ahead of the opening one are handled like a
// header that is absent: Parse returns false with the same parseStatus.
TEST(TXMLResponse, HeaderMissingOrClosedFirst) {
  for (const std::string& text :
       {std::string(""), std::string("<quorvane_response></quorvane_response>"),
        std::string("</header><header><error>TRUE</error></header>"),
        std::string("<header></header>"), std::string("<HEADER>x</HEADER>")}) {
    TXMLResponse r;
    r.string1 = "kept";
    EXPECT_FALSE(r.Parse(text)) << text;
    EXPECT_EQ(r.parseStatus, "Response HEADER tag not found") << text;
  }
}

// A missing list, a missing count, a count of 0 and an unreadable count all give zero files, and
// Parse still succeeds. The announced number decides: with a count of 0 the entry that follows is
// not read.
TEST(TXMLResponse, NoFilesOrNoneAnnounced) {
  for (const std::string& files :
       {std::string(""), std::string("<files><numfiles>0</numfiles>" + Entry("a") + "</files>"),
        std::string("<files></files>"), std::string("<files><numfiles>x</numfiles></files>")}) {
    TXMLResponse r;
    EXPECT_TRUE(r.Parse(Message("<status>OK</status>", files))) << files;
    EXPECT_EQ(r.numfiles, 0);
    EXPECT_FALSE(r.File(1).present);
  }
}

// The flags are read as words, so TRUE and Y are true and no is false. A size of -1 is kept as
// sent, and the position after the last entry reports that nothing is present.
TEST(TXMLResponse, FileEntries) {
  TXMLResponse r;
  ASSERT_TRUE(r.Parse(Message(
      "", "<files>\r\n<numfiles>2</numfiles>\r\n" +
              Entry("a.ini", "<path>\\sites\\</path><size>12</size><encrypted>TRUE</encrypted>"
                             "<zipped>no</zipped><site>S1</site><reportkey>rk</reportkey>"
                             "<trans_date>01/02/2026</trans_date>") +
              Entry("b &amp; c.zip", "<zipped>Y</zipped><size>-1</size>") + "</files>")));
  EXPECT_EQ(r.parseStatus, "OK");
  EXPECT_EQ(r.numfiles, 2);
  const TXMLFileEntry& a = r.File(1);
  EXPECT_TRUE(a.present);
  EXPECT_EQ(a.filename, "a.ini");
  EXPECT_EQ(a.path, "\\sites\\");
  EXPECT_EQ(a.size, 12);
  EXPECT_EQ(a.url, "https://h/a.ini");
  EXPECT_TRUE(a.encrypted);
  EXPECT_FALSE(a.zipped);
  EXPECT_EQ(a.site + a.reportkey + a.trans_date, "S1rk01/02/2026");
  const TXMLFileEntry& b = r.File(2);
  EXPECT_EQ(b.filename, "b & c.zip");
  EXPECT_TRUE(b.zipped);
  EXPECT_EQ(b.size, -1);
  EXPECT_FALSE(r.File(3).present);
}

TEST(TXMLResponse, FilesElementMayStandInsideTheHeader) {
  TXMLResponse r;
  ASSERT_TRUE(r.Parse(Message("<files><numfiles>1</numfiles>" + Entry("in.txt") + "</files>")));
  EXPECT_EQ(r.File(1).filename, "in.txt");
}

// The unclosed B element spoils the second entry. Reading stops there, so the well-formed third
// entry stays empty too, while the first is kept and numfiles still says 3. Parse returns true, so
// only parseStatus and the present flags reveal the loss; a caller must not rely on numfiles
// alone.
TEST(TXMLResponse, MalformedSecondEntryKeepsTheFirst) {
  TXMLResponse r;
  ASSERT_TRUE(r.Parse(Message("", "<files><numfiles>3</numfiles>" + Entry("one") +
                                      "<FILE><filename>two</filename><B></FILE>" +
                                      Entry("three") + "</files>")));
  EXPECT_EQ(r.numfiles, 3);
  EXPECT_TRUE(r.File(1).present);
  EXPECT_EQ(r.File(1).filename, "one");
  EXPECT_FALSE(r.File(2).present);
  EXPECT_FALSE(r.File(3).present);
  EXPECT_EQ(r.File(3).filename, "");
  EXPECT_NE(r.parseStatus, "OK");
}

// A list that ends early is no failure, so callers have to look at the present flag of an entry
// before using it.
TEST(TXMLResponse, FewerEntriesThanAnnounced) {
  TXMLResponse r;
  ASSERT_TRUE(r.Parse(Message("", "<files><numfiles>4</numfiles>" + Entry("one") + "</files>")));
  EXPECT_TRUE(r.File(1).present);
  EXPECT_FALSE(r.File(2).present);
}

// A foreign element between the entries makes Parse return false, which a malformed entry does
// not. Entries read before it stay filled, and the message names the tag in upper case.
TEST(TXMLResponse, OtherTagInTheListFails) {
  TXMLResponse r;
  EXPECT_FALSE(r.Parse(Message("", "<files><numfiles>2</numfiles>" + Entry("one") +
                                       "<folder>x</folder></files>")));
  EXPECT_EQ(r.parseStatus, "Invalid tag found: FOLDER");
  EXPECT_TRUE(r.File(1).present);
}

// Tags inside the file list match whatever their case, here file in place of FILE, whereas header
// names must match exactly.
TEST(TXMLResponse, FileNamesAreUpperCasedByTheReader) {
  TXMLResponse r;
  ASSERT_TRUE(r.Parse(Message("", "<files><numfiles>1</numfiles><file><filename>x</filename>"
                                  "</file></files>")));
  EXPECT_EQ(r.File(1).filename, "x");
}

// 256 is the first length that has to be cut, and 300 lies well beyond it. Both end at 255
// characters without failing the parse.
TEST(TXMLResponse, LongTextsAreCutTo255) {
  TXMLResponse r;
  std::string longName(300, 'n');
  ASSERT_TRUE(r.Parse(Message("", "<files><numfiles>1</numfiles>" +
                                      Entry(longName, "<site>" + std::string(256, 's') +
                                                          "</site>") +
                                      "</files>")));
  EXPECT_EQ(r.File(1).filename, std::string(255, 'n'));
  EXPECT_EQ(r.File(1).site, std::string(255, 's'));
}

// The announced count and the number of entries are independent, so a list can promise more or
// fewer than it holds. Names count from f1, which makes File(n) expect the name f followed by n.
std::string ManyEntries(int announced, int present) {
  std::string files = "<files><numfiles>" + std::to_string(announced) + "</numfiles>";
  for (int i = 1; i <= present; ++i) files += Entry("f" + std::to_string(i));
  return files + "</files>";
}

TEST(TXMLResponse, FiveHundredEntriesFit) {
  TXMLResponse r;
  ASSERT_TRUE(r.Parse(Message("", ManyEntries(500, 500))));
  EXPECT_EQ(r.File(500).filename, "f500");
}

// The announced count is refused as such: 501 is the first value over the limit, and 2147483647 is
// the largest 32-bit integer, which no array may be sized or indexed by.
TEST(TXMLResponse, MoreThanFiveHundredAnnouncedIsRefused) {
  for (int announced : {501, 2147483647}) {
    TXMLResponse r;
    EXPECT_FALSE(r.Parse(Message("", ManyEntries(announced, 600))));
    EXPECT_EQ(r.parseStatus, "Too many files in the response: " + std::to_string(announced) +
                                 " (at most 500)");
  }
}

// The negative count stays visible in numfiles, and the two entries that follow it are not read.
TEST(TXMLResponse, NegativeCountReadsNothing) {
  TXMLResponse r;
  ASSERT_TRUE(r.Parse(Message("", ManyEntries(-3, 2))));
  EXPECT_EQ(r.numfiles, -3);
  EXPECT_FALSE(r.File(1).present);
}

// Parse's result is left open here, as these inputs may or may not count as readable. What matters
// is that the call returns and that no second entry appears.
TEST(TXMLResponse, GarbageEndsWithoutHarm) {
  std::string binary;
  // As 37 is odd, each run of 256 steps yields every byte value once, so the data holds zero bytes
  // as well as angle brackets.
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>(i * 37 % 256);
  std::string deep;
  for (int i = 0; i < 200; ++i) deep += "<a" + std::to_string(i) + ">";
  for (const std::string& files :
       {"<files><numfiles>3</numfiles>" + binary + "</files>",
        "<files><numfiles>3</numfiles><FILE>" + deep + "</FILE></files>",
        std::string("<files><numfiles>3</numfiles><FILE><filename>x</filename>"),
        std::string("<files><numfiles>2</numfiles><FILE>>>><<<</FILE></files>"),
        "<files><numfiles>1</numfiles><" + std::string(300, 'F') + ">x</files>"}) {
    TXMLResponse r;
    r.Parse(Message("<string1>" + binary + "</string1>", files));
    EXPECT_FALSE(r.File(2).present);
  }
}

TEST(TXMLResponse, ManyMegabytes) {
  // Two mebibytes, or 2097152 characters. The header text must come back at full length, since the
  // cut to 255 seen above applies to texts of file entries.
  std::string junk(2u << 20, 'x');
  TXMLResponse r;
  ASSERT_TRUE(r.Parse(Message("<string1>" + junk + "</string1>",
                              [&junk] {
                                std::string files = ManyEntries(500, 400);
                                // The closing files tag has 8 characters, so the junk lands
                                // between the last entry and that tag. If the end of ManyEntries
                                // changes, this offset must follow.
                                return files.insert(files.size() - 8, junk);
                              }())));
  EXPECT_EQ(r.string1.size(), junk.size());
  EXPECT_EQ(r.File(400).filename, "f400");
  EXPECT_FALSE(r.File(401).present);
}

}  // namespace
