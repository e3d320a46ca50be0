// Tests of the settings of the ten configuration tables: the definition lists and the readers
// with their keys, built-in defaults and transformations.
#include "tables/Address0.h"
#include "tables/Calcs0.h"
#include "tables/Device0.h"
#include "tables/Doctors0.h"
#include "tables/Forms0.h"
#include "tables/Sites0.h"
#include "tables/Sys0.h"
#include "tables/UserGrp0.h"
#include "tables/Users0.h"
#include "tables/VoiceIm0.h"
#include "util/StrUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

namespace {

// The table layer's readers over the lines of a memo text (lines end in CR LF).
void LoadMemo(TZelAdsTable& reader, const std::string& memo) {
  // ReadTwice loads the same reader again, so lines of the first memo must not stay behind.
  reader.SettingsValues.clear();
  for (size_t start = 0; start < memo.size();) {
    // The last line may lack a line end; find then returns npos, which min cuts to the memo's
    // size. With "debug=1\r\nX=2" the lines end at 7 and 12, start goes from 0 to 9 to 14, and the
    // loop stops. An empty memo adds no line.
    const size_t end = std::min(memo.find("\r\n", start), memo.size());
    reader.SettingsValues.push_back(memo.substr(start, end - start));
    start = end + 2;
  }
}

template <class Settings>
Settings Read(const std::string& memo) {
  // A bare reader is enough, as the setting readers work on SettingsValues and need no open table.
  TZelAdsTable reader;
  LoadMemo(reader, memo);
  Settings s;
  s.ReadSettings(reader);
  return s;
}

// Settings read earlier must not survive a reading of a record without them.
template <class Settings>
Settings ReadTwice(const std::string& first, const std::string& second) {
  // One settings object goes through both readings, so any field that ReadSettings leaves
  // unassigned when its key is missing would still show the first value.
  Settings s;
  TZelAdsTable reader;
  LoadMemo(reader, first);
  s.ReadSettings(reader);
  LoadMemo(reader, second);
  s.ReadSettings(reader);
  return s;
}

// ---- definition lists ----

struct ListCase {
  // Also becomes the last part of the test's name, so it must be unique and consist of letters,
  // digits or underscores, as GoogleTest demands.
  const char* name;
  // A function rather than the list itself, called only when the test runs.
  std::span<const SettingSpec> (*specs)();
  size_t settings;
  size_t headings;
};

class DefinitionLists : public ::testing::TestWithParam<ListCase> {};

// Checks the form of each definition as the editor's text, heading or setting, and counts both
// kinds. The counts catch an entry lost or added by accident, the form checks one with a field
// missing or out of place.
TEST_P(DefinitionLists, HaveTheirCountsAndWellFormedEntries) {
  const auto strings = SettingDefinitionStrings(GetParam().specs());
  size_t settings = 0, headings = 0;
  std::set<std::string> keys;
  for (const std::string& d : strings) {
    if (IsSettingHeading(d)) {
      ++headings;
      EXPECT_EQ(d.back(), ':') << d;
      // A heading must not pass as a setting, because other code tells the two apart by whether
      // parsing yields a result.
      EXPECT_FALSE(ParseSettingDefinition(d).has_value());
      continue;
    }
    ++settings;
    const auto f = ParseSettingDefinition(d);
    // Stops the test here, since all checks below read the parsed definition.
    ASSERT_TRUE(f.has_value()) << d;
    // Compared in upper case because memo keys match without regard to case: of two keys that
    // differ only in case, the readers could not tell which was meant.
    EXPECT_TRUE(keys.insert(AnsiUpperCase(f->key)).second) << "duplicate " << f->key;
    EXPECT_TRUE(f->type == "b" || f->type == "c" || f->type == "n") << d;
    if (f->type == "b") {
      EXPECT_EQ(f->length, "1") << d;
      // A switch may leave its default open; otherwise only 0 and 1 are allowed, the two values
      // the reader of switches accepts.
      EXPECT_TRUE(f->defaultValue.empty() || f->defaultValue == "0" || f->defaultValue == "1") << d;
    }
    // Needed beside the digit check, which is true for an empty text as well.
    EXPECT_FALSE(f->length.empty()) << d;
    EXPECT_TRUE(std::all_of(f->length.begin(), f->length.end(), ::isdigit)) << d;
    EXPECT_EQ(f->flag1, "n") << d;
    EXPECT_TRUE(f->flag2 == "y" || f->flag2 == "Y" || f->flag2 == "n") << d;
    // A memo line is split at its first equals sign, so a key containing one could not be found
    // again.
    EXPECT_EQ(f->key.find('='), std::string::npos) << d;
    EXPECT_FALSE(f->help.empty()) << d;
  }
  EXPECT_EQ(settings, GetParam().settings);
  EXPECT_EQ(headings, GetParam().headings);
}

// The two numbers are settings and headings. Whoever adds or removes a definition has to change
// the number here too; only Sites and Forms are divided by headings.
INSTANTIATE_TEST_SUITE_P(
    Classes, DefinitionLists,
    ::testing::Values(ListCase{"Sys", SysSettingSpecs, 12, 0},
                      ListCase{"Sites", SitesSettingSpecs, 47, 7},
                      ListCase{"Calcs", CalcsSettingSpecs, 5, 0},
                      ListCase{"Users", UsersSettingSpecs, 9, 0},
                      ListCase{"UserGrp", UserGrpSettingSpecs, 15, 0},
                      ListCase{"Forms", FormsSettingSpecs, 43, 6},
                      ListCase{"Device", DeviceSettingSpecs, 25, 0},
                      ListCase{"Doctors", DoctorsSettingSpecs, 9, 0},
                      ListCase{"Address", AddressSettingSpecs, 10, 0},
                      ListCase{"VoiceImport", VoiceImportSettingSpecs, 10, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Fixes the text form exactly: key, caption, type, length, two flags, default and help, joined by
// semicolons. Headings keep their place in the list, so positions such as sites[1] count them.
TEST(DefinitionStrings, AreBuiltFieldByFieldWithHeadingsInPlace) {
  const auto sites = SettingDefinitionStrings(SitesSettingSpecs());
  ASSERT_GE(sites.size(), 4u);
  EXPECT_EQ(sites[0], "#Report Data Options:");
  EXPECT_EQ(sites[1], "NoCheckMPIFields;No check of MPI fields in RDS;b;1;n;y;0;Do not check MRUN "
                      "and ACCTNO against MPI file when saving data in RDS");
  EXPECT_EQ(sites[3], "InvalidOrdersExpr;Invalid orders expression;c;50;n;y;(STATUS=\"CA\") OR "
                      "(STATUS=\"DC\");Orders logical expression. If evaluates True, then do not let "
                      "user select the order");
  // This setting has no default, which leaves two semicolons side by side; the empty field must
  // stay, or the help text would move into its place.
  EXPECT_EQ(sites.back(), "EncryptVoiceFiles;Encrypt Voice Files for ZTClient;b;1;n;y;;Encrypt Voice "
                          "Files. Requires New Voice Player.");
  const auto sys = SettingDefinitionStrings(SysSettingSpecs());
  EXPECT_EQ(sys[0], "MaxScribeLength;Max user internal ID length;c;1;n;n;;Maximum length of the user "
                    "internal ID.  Default is 4");
  EXPECT_EQ(sys[2], "debug;Turn on debugging (ztrans);b;1;n;y;0;Tells ztrans to create a debug log "
                    "file by scribe (e.g. c:\\qorv\\999.log)");
  // The default joins a display name and an address with a caret. Only its beginning and end are
  // compared; the closing semicolon in the next check shows that the default ends right after
  // %word%.
  EXPECT_EQ(sys[3].rfind("WordSearchWebSite1;WordSearch web site #1;c;200;n;n;RxList^", 0), 0u);
  EXPECT_NE(sys[3].find("drug=%word%;"), std::string::npos);
  EXPECT_EQ(sys[4].rfind("WordSearchWebSite2;WordSearch web site #2;c;200;n;n;Google^", 0), 0u);
  EXPECT_NE(sys[4].find("/search?hl=en&ie=UTF&oe=UTF&lr=lang_en&q=%word%;"), std::string::npos);
  const auto address = SettingDefinitionStrings(AddressSettingSpecs());
  EXPECT_EQ(address[3], "FaxCopies;Number of fax copies;n;1;n;n;1;Number of copies of the report to fax");
}

// Help is the last field, so only the first seven semicolons separate and the rest are text. In
// the short example the parser takes k, c, b, 1, n, y and 0, and leaves "one; two;three" whole.
TEST(DefinitionStrings, HelpTextKeepsItsSemicolons) {
  const auto forms = SettingDefinitionStrings(FormsSettingSpecs());
  const auto it = std::find_if(forms.begin(), forms.end(), [](const std::string& d) {
    return d.rfind("NoCCDocTypeList;", 0) == 0;
  });
  ASSERT_NE(it, forms.end());
  const auto f = ParseSettingDefinition(*it);
  ASSERT_TRUE(f.has_value());
  // The second flag occurs in both cases and is handed on as written, so code that compares it
  // must allow for Y and y.
  EXPECT_EQ(f->flag2, "Y");
  EXPECT_EQ(f->help, "No CC if doctor is: D=Dictating; A=Attending; R=Referring; C=Consulting; "
                     "O=Ordering; M=Admitting; S=Surgeon; 1=Doctor1; 2=Doctor2)");
  EXPECT_EQ(ParseSettingDefinition("k;c;b;1;n;y;0;one; two;three")->help, "one; two;three");
}

TEST(DefinitionStrings, FormsHeadingsStandBeforeTheirSettings) {
  const auto forms = SettingDefinitionStrings(FormsSettingSpecs());
  std::vector<std::string> headings;
  for (const auto& d : forms)
    if (IsSettingHeading(d)) headings.push_back(d);
  EXPECT_EQ(headings, (std::vector<std::string>{
                          "#Formatting Options:", "#Report Data Screen Options:",
                          "#Billing and Payroll Calculation Options:", "#Distribution Options:",
                          "#E-Sign Options:", "#Misc Options:"}));
  // With a heading at the very front, no form setting stands outside a group.
  EXPECT_EQ(forms.front(), "#Formatting Options:");
}

// ---- readers ----

TEST(SysSettingsReader, ValuesAndDefaults) {
  // Covers a key in another case, a number, a value with its own special characters and an empty
  // value, which counts as not set and so gives the reader's default.
  auto s = Read<SysSettings>("DEBUG=1\r\nMaxScribeLength=6\r\nWordSearchWebSite3=X^http://x/%word%\r\n"
                             "ZeroFillScribe=\r\nUseNewVoicePlayer=1");
  EXPECT_TRUE(s.debug);
  EXPECT_EQ(s.MaxScribeLength, 6);
  EXPECT_EQ(s.WordSearchWebSite3, "X^http://x/%word%");
  EXPECT_TRUE(s.ZeroFillScribe);  // reader default true
  EXPECT_TRUE(s.UseNewVoicePlayer);
  EXPECT_EQ(s.WordSearchWebSite1, "");  // the definition default is the editor's, not the reader's
  EXPECT_FALSE(s.AllowUserPasswordReset);
  // The second memo is empty, so all three values must return to their defaults: false, 4 and
  // true.
  auto e = ReadTwice<SysSettings>("debug=1\r\nMaxScribeLength=6\r\nZeroFillScribe=0", "");
  EXPECT_FALSE(e.debug);
  EXPECT_EQ(e.MaxScribeLength, 4);
  EXPECT_TRUE(e.ZeroFillScribe);
  // Text that is no number gives 0 and not the default 4; the default applies only when the value
  // is missing or empty.
  EXPECT_EQ(Read<SysSettings>("MaxScribeLength=abc").MaxScribeLength, 0);
}

TEST(SitesSettingsReader, ValuesDefaultsAndUpperCasedCcType) {
  // Mixes an upper-cased code, a fraction without a leading zero and an invalid number, while the
  // keys left out show the defaults of the same reading.
  auto s = Read<SitesSettings>("DefaultCCType=fax\r\nDeliverySurcharge=.5\r\nAMPVersion=2\r\n"
                               "MobileScheduleDaysBack=3\r\nBoldIncMarkers=0\r\nNoDST=1\r\n"
                               "ESignRDSEditDays=x");
  EXPECT_EQ(s.DefaultCCType, "FAX");
  EXPECT_DOUBLE_EQ(s.DeliverySurcharge, 0.5);
  EXPECT_EQ(s.AmpVersion, "2");
  EXPECT_EQ(s.MobileScheduleDaysBack, 3);
  EXPECT_FALSE(s.BoldIncMarkers);
  EXPECT_TRUE(s.NoDST);
  // An x is no number, so the result is 0, as for every integer setting.
  EXPECT_EQ(s.ESignRDSEditDays, 0);
  // defaults
  EXPECT_EQ(s.InvalidOrdersExpr, "(STATUS=\"CA\") OR (STATUS=\"DC\")");
  EXPECT_EQ(s.Dictionary, "0");
  EXPECT_TRUE(s.AllowBlanks);
  EXPECT_TRUE(s.SilverLightAutoSave);
  EXPECT_FALSE(s.EncryptVoiceFiles);
  EXPECT_EQ(s.DeliveryMethod, "");
  auto d = Read<SitesSettings>("");
  // Seven is the default that the value 3 replaced above, so both sources are shown for the same
  // setting.
  EXPECT_EQ(d.MobileScheduleDaysBack, 7);
  EXPECT_DOUBLE_EQ(d.DeliverySurcharge, 0.0);
  EXPECT_TRUE(d.BoldIncMarkers);
  EXPECT_EQ(d.DefaultCCType, "");
}

TEST(CalcsSettingsReader, ValuesAndDefaults) {
  auto s = Read<CalcsSettings>("charexpr=LEN(X)\r\nLatePenaltyRatePerLine=0.25\r\nNoCalculations=1");
  EXPECT_EQ(s.charexpr, "LEN(X)");
  EXPECT_EQ(s.lineexpr, "");
  EXPECT_DOUBLE_EQ(s.LatePenaltyRatePerLine, 0.25);
  EXPECT_DOUBLE_EQ(s.LatePenaltyRatePerReport, 0.0);
  EXPECT_TRUE(s.NoCalculations);
}

TEST(UsersSettingsReader, ValuesAndDefaults) {
  // The filter contains an equals sign of its own; the value runs from the first one to the end of
  // the line, quotes included.
  auto s = Read<UsersSettings>("NoAdsInternet=1\r\nReportSearchFilter=SITE=\"A\"");
  EXPECT_TRUE(s.NoAdsInternet);
  EXPECT_EQ(s.ReportSearchFilter, "SITE=\"A\"");
  EXPECT_EQ(s.VoiceSearchFilter, "");
  EXPECT_FALSE(s.FeedBackRequired);
  EXPECT_FALSE(s.UseNewVoicePlayerUser);
}

TEST(UserGrpSettingsReader, ValuesAndDefaults) {
  // The key is spelt with a different case than the field, which makes no difference to the match.
  auto s = Read<UserGrpSettings>("NoComRegistration=1\r\nUserTypesFilter=MT\r\nAllowSinglePassword=0");
  EXPECT_TRUE(s.NoCOMRegistration);
  EXPECT_EQ(s.UserTypesFilter, "MT");
  EXPECT_FALSE(s.AllowSinglePassword);
  EXPECT_FALSE(s.AllowMultipleInstances);
  EXPECT_EQ(s.DefaultDashboard, "");
}

TEST(FormsSettingsReader, EmptyMemoGivesReaderDefaults) {
  auto s = Read<FormsSettings>("");
  // Some switches are on unless turned off, so an empty memo does not mean false everywhere.
  EXPECT_TRUE(s.CheckOrders);
  EXPECT_EQ(s.FitToPageMinSize, 8);
  EXPECT_EQ(s.HeaderLines, 0);
  EXPECT_FALSE(s.AllowDifferentFonts);
  EXPECT_DOUBLE_EQ(s.LineSurcharge, 0.0);
  EXPECT_EQ(s.EmailTypeNS, "");  // the definition offers "3"; the reader's default is empty
}

TEST(FormsSettingsReader, ValuesAndUpperCasedCodes) {
  // Template name and external codes are turned to upper case on reading, so later comparisons see
  // one spelling whatever was typed. Other texts stay as entered, as BodyHeader shows.
  auto s = Read<FormsSettings>("CheckOrders=0\r\nFitToPageMinSize=10\r\nInsertTemplate=hdr1\r\n"
                               "ExtSiteCode=ab\r\nExtFormCode=frm\r\nExtScribeCode=s1\r\n"
                               "TATLatePenalty=-.5\r\nBodyHeader=bh\r\nHeaderLines=2");
  EXPECT_FALSE(s.CheckOrders);
  EXPECT_EQ(s.FitToPageMinSize, 10);
  EXPECT_EQ(s.InsertTemplate, "HDR1");
  EXPECT_EQ(s.ExtSiteCode, "AB");
  EXPECT_EQ(s.ExtFormCode, "FRM");
  EXPECT_EQ(s.ExtScribeCode, "S1");
  EXPECT_DOUBLE_EQ(s.TATLatePenalty, -0.5);
  EXPECT_EQ(s.BodyHeader, "bh");  // not upper-cased on forms
  EXPECT_EQ(s.HeaderLines, 2);
}

TEST(DeviceSettingsReader, ValuesTransformationsAndDefaults) {
  // Three treatments side by side: printer and field names are upper-cased, the path loses its
  // surrounding blanks but keeps its case, and the value to compare stays as typed.
  auto s = Read<DeviceSettings>("Printer=hp laser\r\nRefFilePath=  c:\\ref  \r\nfield=doctor\r\n"
                                "value=abc\r\nSENDONCE=1\r\nbodyheader=bh\r\nPrinterCCEnv=env cc");
  EXPECT_EQ(s.Printer, "HP LASER");
  EXPECT_EQ(s.RefFilePath, "c:\\ref");
  EXPECT_EQ(s.Field, "DOCTOR");
  EXPECT_EQ(s.Value, "abc");  // not upper-cased
  EXPECT_TRUE(s.SendOnce);
  // The device reader upper-cases this setting while the forms reader leaves the setting of the
  // same name alone, so the two cannot share one rule.
  EXPECT_EQ(s.BodyHeader, "BH");
  EXPECT_EQ(s.PrinterCCEnv, "ENV CC");
  EXPECT_EQ(s.DocDeviceField, "doctor");  // default
  EXPECT_EQ(s.Filter, "");
  EXPECT_FALSE(s.MakeNameUnique);
}

TEST(DoctorsSettingsReader, ValuesAndDefaults) {
  auto s = Read<DoctorsSettings>("Epicare=2\r\nAttendingRequired=1");
  EXPECT_EQ(s.Epicare, 2);
  EXPECT_TRUE(s.AttendingRequired);
  // A text setting although it looks like a number: its default is the string "0", while Epicare
  // beside it is an integer.
  EXPECT_EQ(s.SonavelWorkType, "0");
  EXPECT_FALSE(s.RerouteORVEX);
  EXPECT_EQ(Read<DoctorsSettings>("").Epicare, 0);
}

TEST(AddressSettingsReader, ValuesAndDefaults) {
  auto s = Read<AddressSettings>("no_cc=1\r\nFaxCopies=3\r\nFaxServer=FX1");
  EXPECT_TRUE(s.No_CC);
  EXPECT_EQ(s.FaxCopies, 3);
  EXPECT_EQ(s.FaxServer, "FX1");
  // The priority is kept as text, unlike the number of copies.
  EXPECT_EQ(s.FaxPriority, "2");
  EXPECT_EQ(s.ReportsInFaxBatch, 0);
  // The key is there but its value is empty, which gives the default of one copy and not 0.
  auto d = Read<AddressSettings>("FaxCopies=");
  EXPECT_EQ(d.FaxCopies, 1);
}

TEST(VoiceImportSettingsReader, ValuesAndDefaults) {
  // The two field numbers have different defaults, 1 and 2; setting the first to 3 must leave the
  // second at its own.
  auto s = Read<VoiceImportSettings>("DictaphoneWorkTypeField=3\r\nConvertDSStoWav=1");
  EXPECT_EQ(s.DictaphoneWorktypeField, 3);
  EXPECT_EQ(s.DictaphoneSubjectField, 2);
  EXPECT_TRUE(s.ConvertDSStoWav);
  EXPECT_FALSE(s.ConvertWavFrom11to8);
  EXPECT_EQ(Read<VoiceImportSettings>("").DictaphoneWorktypeField, 1);
}

// A reader that records the calls, to check every key is read with its declared type once.
struct RecordingReader {
  // One entry for each call, a type letter, a colon and the key as the reader was asked for it,
  // for example B:AllowDifferentFonts. The order of the calls is kept.
  std::vector<std::string> calls;
  // The comma notes the call first and then gives the result. It answers as if no key were set,
  // except that a text comes back empty instead of as its default, which these tests do not look
  // at.
  std::string SettingStr(std::string_view k, const std::string&) { return Note("S", k), ""; }
  bool SettingBool(std::string_view k, bool d) { return Note("B", k), d; }
  int SettingInt(std::string_view k, int d) { return Note("I", k), d; }
  double SettingFloat(std::string_view k, double d) { return Note("F", k), d; }
  void Note(const char* t, std::string_view k) { calls.push_back(std::string(t) + ":" + std::string(k)); }
};

TEST(SettingsReaders, ReadEveryDefinedSettingOnceExceptTheFormsExceptions) {
  RecordingReader r;
  FormsSettings forms;
  forms.ReadSettings(r);
  std::set<std::string> read;
  // Cutting two characters removes the type letter and the colon, leaving the key. Upper case
  // makes it comparable with the definitions, whose spelling may differ.
  for (const auto& c : r.calls) read.insert(AnsiUpperCase(c.substr(2)));
  // A set drops repeated keys, so equal sizes mean that no setting was read twice.
  EXPECT_EQ(read.size(), r.calls.size());
  std::set<std::string> defined;
  for (const auto& d : SettingDefinitionStrings(FormsSettingSpecs()))
    if (auto f = ParseSettingDefinition(d)) defined.insert(AnsiUpperCase(f->key));
  std::set<std::string> unread;
  // set_difference needs both ranges sorted, which std::set guarantees, and yields the keys that
  // are defined but not read.
  std::set_difference(defined.begin(), defined.end(), read.begin(), read.end(),
                      std::inserter(unread, unread.end()));
  // These three are offered for editing but are not read by the forms class. A new definition
  // without a reader would appear here as a fourth name.
  EXPECT_EQ(unread, (std::set<std::string>{"FOOTERONLYONFIRST", "NOFOOTERONFIRST", "VOICEFIELD"}));
  // The first and last calls fix the ends of the reading order as well as the type asked for.
  EXPECT_EQ(r.calls.front(), "B:AllowDifferentFonts");
  EXPECT_EQ(r.calls.back(), "S:Watermark2");
}

// Compares both directions at once: a key defined but not read and a key read but not defined each
// make the sets differ. The size check then finds a key that was read twice, which the sets alone
// would hide.
template <class Settings>
void ExpectReadsExactlyTheDefinedKeys(std::span<const SettingSpec> specs) {
  RecordingReader r;
  Settings s;
  s.ReadSettings(r);
  std::set<std::string> read, defined;
  for (const auto& c : r.calls) read.insert(AnsiUpperCase(c.substr(2)));
  for (const auto& d : SettingDefinitionStrings(specs))
    if (auto f = ParseSettingDefinition(d)) defined.insert(AnsiUpperCase(f->key));
  EXPECT_EQ(read, defined);
  EXPECT_EQ(read.size(), r.calls.size());
}

// The nine classes without exceptions. A new settings class has to be added here, as nothing finds
// it by itself; Forms is left to the test above because of its three unread keys.
TEST(SettingsReaders, EveryOtherClassReadsExactlyTheSettingsItDefines) {
  ExpectReadsExactlyTheDefinedKeys<SysSettings>(SysSettingSpecs());
  ExpectReadsExactlyTheDefinedKeys<SitesSettings>(SitesSettingSpecs());
  ExpectReadsExactlyTheDefinedKeys<CalcsSettings>(CalcsSettingSpecs());
  ExpectReadsExactlyTheDefinedKeys<UsersSettings>(UsersSettingSpecs());
  ExpectReadsExactlyTheDefinedKeys<UserGrpSettings>(UserGrpSettingSpecs());
  ExpectReadsExactlyTheDefinedKeys<DeviceSettings>(DeviceSettingSpecs());
  ExpectReadsExactlyTheDefinedKeys<DoctorsSettings>(DoctorsSettingSpecs());
  ExpectReadsExactlyTheDefinedKeys<AddressSettings>(AddressSettingSpecs());
  ExpectReadsExactlyTheDefinedKeys<VoiceImportSettings>(VoiceImportSettingSpecs());
}

} // namespace
