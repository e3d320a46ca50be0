// The record export/import text format: markers, key handling, options, memo blocks, bad input
// and the record-array copies.
#include "db/ZelAdsTable.h"
#include "db/engine/DatabaseError.h"

#include "platform/UserInterface.h"
#include "tests/support/TempDir.h"
#include "util/DynArray.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;
using engine::Value;

namespace {

// Has text, number, memo, logical and date fields, so one import file can exercise the different
// conversions. The tests fill it through Add, write or export a USERS.exp file, import it and look
// the records up by key. Field names, order and widths show up in the expected export text and in
// the cut NAME value, so changing them here changes those results.
class TExp_Table : public TZelAdsTable {
public:
  void DefineFields() override {
    FieldDefinitions.clear();
    DefineField("Scribe", 'C', 10, 0);
    DefineField("Name", 'C', 30, 0);
    DefineField("Visits", 'N', 5, 0);
    DefineField("Notes", 'M', 10, 0);
    DefineField("Inactive", 'L', 1, 0);
    DefineField("Born", 'D', 8, 0);
  }
  void Open(const std::string& folder) {
    PrepareTable(0, true, folder, "Users", 512);
    DefineIndex("PRIMARY", "SCRIBE", 2, "");
    OpenTable();
  }
  // InitLogicalFields gives INACTIVE a value, which the export test reads back as N. VISITS is 3
  // in each record added here and BORN stays blank; the update and export tests count on both.
  void Add(const std::string& scribe, const std::string& name, const std::string& notes = "") {
    AppendRec();
    InitLogicalFields();
    sStr("SCRIBE", scribe);
    sStr("NAME", name);
    sStr("NOTES", notes);
    sInt("VISITS", 3);
    PostRec();
  }
  // A failed search gives "(missing)", which keeps a record that is not there apart from one whose
  // NAME is empty.
  std::string Name(const std::string& key) { return SeekKey(key) ? vStr("NAME") : "(missing)"; }
};

// Values start in column 27: "NAME" is padded with 22 blanks to 26 characters before the value is
// added. The resize would also cut a longer tag, so tags must stay within 26 characters.
std::string Tag(const std::string& tag, const std::string& value) {
  std::string line = tag;
  line.resize(26, ' ');
  return line + value + "\r\n";
}

// The field count is fixed at 2 whatever the caller passes. Some tests pass one line and one
// passes three, and they still expect the lines up to .ENDREC to be applied, so the count is no
// limit on what is read. The empty line after .ENDREC matches what the export writes.
std::string Block(const std::string& key, const std::string& fields, const std::string& file = "USERS.ADT") {
  return ".STARTREC\r\n" + Tag(".FILE", file) + Tag(".KEY", key) + Tag(".FIELDS", "2") + fields + ".ENDREC\r\n\r\n";
}

class ExportImportTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The headless interface and the empty waits go in before the table opens, so that no dialog
    // and no real second of waiting can hold up a test.
    previous_ = InstallUserInterface(std::make_unique<HeadlessUserInterface>());
    savedWaits_ = TableWaits();
    TableWaits().sleepSecond = [] {};
    TableWaits().pauseSecond = [] {};
    t.Open(dir.Path());
  }
  void TearDown() override {
    // The table closes first, while the interface and wait hooks it was opened with are still
    // installed; only then are the previous ones put back.
    t.CloseTable();
    TableWaits() = savedWaits_;
    InstallUserInterface(std::move(previous_));
  }
  // USERS.exp in the table's folder is the name the table exports to and imports from when a test
  // sets no ExportFileName.
  void WriteImport(const std::string& text) { dir.Write("USERS.exp", text); }

  // Declared before the table, so the table is destroyed first and its folder object outlives it.
  TempDir dir;
  TExp_Table t;
  std::unique_ptr<UserInterface> previous_;
  TTableWaits savedWaits_;
};

// Turns an exception into its text so that one EXPECT_EQ checks both that something was raised and
// what it said. When nothing is raised the comparison fails with "(no error)" in the output.
template <typename F>
std::string MessageOf(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

// Both readers must behave the same, so every case runs through each.
class ImportModes : public ExportImportTest, public ::testing::WithParamInterface<bool> {
protected:
  // The parameter picks the reader: true runs ImportFromList, false runs Import. The defaults look
  // records up by key, and a test passes false for usePrimary to turn that off.
  void RunImport(bool usePrimary = true, bool noKeyMode = false, bool skipBlank = false) {
    if (GetParam()) t.ImportFromList(usePrimary, 60, noKeyMode, skipBlank);
    else t.Import(usePrimary, 60, noKeyMode, skipBlank);
  }
};

TEST_P(ImportModes, ZapOnlyFileEmptiesTheTable) {
  t.Add("A", "one");
  t.Add("B", "two");
  WriteImport(".ZAP\r\n");
  RunImport();
  EXPECT_EQ(t.Engine().RecordCount(), 0);
  EXPECT_EQ(t.ImportCount, 0);
  // A run that ends without an error removes its file, even when it held no record block.
  EXPECT_FALSE(fs::exists(dir.File("USERS.exp")));
}

TEST_P(ImportModes, ZapIsIgnoredWithNoZapOrUpdateOnly) {
  t.Add("A", "one");
  WriteImport(".ZAP\r\n");
  t.ImportNoZap = true;
  RunImport();
  EXPECT_EQ(t.Engine().RecordCount(), 1);
  // The first flag is cleared before the second is set so that each is shown to block the .ZAP
  // alone. The file has to be written again because the first run erased it.
  t.ImportNoZap = false;
  t.ImportUpdateOnly = true;
  WriteImport(".ZAP\r\n");
  RunImport();
  EXPECT_EQ(t.Engine().RecordCount(), 1);
}

TEST_P(ImportModes, KeyBlockUpdatesOnlyTheFieldsItLists) {
  t.Add("A", "one", "note");
  WriteImport(Block("A", Tag("NAME", "changed")));
  RunImport();
  ASSERT_TRUE(t.SeekKey("A"));
  EXPECT_EQ(t.vStr("NAME"), "changed");
  // NOTES and VISITS are not in the block, so they must keep what Add stored; a reader that
  // cleared the record first would lose them.
  EXPECT_EQ(t.vStr("NOTES"), "note");
  EXPECT_EQ(t.vInt("VISITS"), 3);
  EXPECT_EQ(t.Engine().RecordCount(), 1);
  EXPECT_EQ(t.ImportCount, 1);
}

TEST_P(ImportModes, BlankAndUnderscoreKeysAreAppended) {
  // This record would be the match if a key of underscores were searched for. Keys made only of
  // blanks and underscores count as no key, so both blocks are appended and the count goes from 1
  // to 3.
  t.Add("_", "exists");
  WriteImport(Block("", Tag("SCRIBE", "N1") + Tag("NAME", "first")) +
              Block("__ _", Tag("SCRIBE", "N2") + Tag("NAME", "second")));
  RunImport();
  EXPECT_EQ(t.Engine().RecordCount(), 3);
  EXPECT_EQ(t.Name("N1"), "first");
  EXPECT_EQ(t.Name("N2"), "second");
  EXPECT_EQ(t.Name("_"), "exists");
}

TEST_P(ImportModes, UpdateOnlySkipsAWholeUnknownBlock) {
  t.Add("A", "one");
  t.ImportUpdateOnly = true;
  // The unknown block comes first, and its lines must be passed over up to .ENDREC. If they were
  // stored in the record at hand, A would become ZZ and the lookup below would fail.
  WriteImport(Block("ZZ", Tag("SCRIBE", "ZZ") + Tag("NAME", "new")) + Block("A", Tag("NAME", "updated")));
  RunImport();
  EXPECT_EQ(t.Engine().RecordCount(), 1);
  EXPECT_EQ(t.Name("A"), "updated");
  // Skipped blocks are not counted: two blocks were read and one was applied.
  EXPECT_EQ(t.ImportCount, 1);
}

TEST_P(ImportModes, KeyThenDeleteDeletesOnlyAFoundRecord) {
  t.Add("A", "one");
  t.Add("B", "two");
  // The second block asks for a key that does not exist. Its .DELETE must do nothing, since B is
  // the record left in the table and would be the one lost.
  WriteImport(".STARTREC\r\n" + Tag(".FILE", "USERS.ADT") + Tag(".KEY", "A") + ".DELETE\r\n.ENDREC\r\n\r\n" +
              ".STARTREC\r\n" + Tag(".FILE", "USERS.ADT") + Tag(".KEY", "Q") + ".DELETE\r\n.ENDREC\r\n");
  RunImport();
  EXPECT_EQ(t.Engine().RecordCount(), 1);
  EXPECT_EQ(t.Name("A"), "(missing)");
  EXPECT_EQ(t.Name("B"), "two");
}

struct LogicalCase {
  const char* text;
  bool expected;
};
class LogicalImport : public ExportImportTest, public ::testing::WithParamInterface<LogicalCase> {};

// The key L is not in the table, so each case appends a record. Letter case and trailing blanks do
// not matter, but 1 and T are stored as false. This suite runs through ImportFromList alone.
TEST_P(LogicalImport, OnlyYImportsAsTrue) {
  WriteImport(Block("L", Tag("SCRIBE", "L") + Tag("INACTIVE", GetParam().text)));
  t.ImportFromList(true, 60, false, false);
  ASSERT_TRUE(t.SeekKey("L"));
  EXPECT_EQ(t.vBool("INACTIVE"), GetParam().expected) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Values, LogicalImport,
                         ::testing::Values(LogicalCase{"Y", true}, LogicalCase{"y", true}, LogicalCase{"Y  ", true},
                                           LogicalCase{"1", false}, LogicalCase{"T", false},
                                           LogicalCase{"", false}));

TEST_P(ImportModes, MemoBlocksRoundTripThroughExport) {
  const std::string three = "line one\r\nline two\r\nline three";
  // A memo that begins with an empty line: the reader must take that line as content and not as
  // the end of the memo.
  const std::string emptyFirst = "\r\nafter an empty line";
  t.Add("M3", "three", three);
  t.Add("M1", "empty first", emptyFirst);
  t.Add("M0", "none", "");
  // With true as the last argument the export begins with .ZAP, so this file also shows that the
  // records after the marker are still imported.
  t.ExportRec(true, "", true);
  t.Engine().First();
  t.DeleteAllRecords();
  ASSERT_EQ(t.Engine().RecordCount(), 0);
  RunImport();
  EXPECT_EQ(t.ImportCount, 3);
  ASSERT_TRUE(t.SeekKey("M3"));
  EXPECT_EQ(t.vStr("NOTES"), three);
  ASSERT_TRUE(t.SeekKey("M1"));
  EXPECT_EQ(t.vStr("NOTES"), emptyFirst);
  ASSERT_TRUE(t.SeekKey("M0"));
  EXPECT_EQ(t.vStr("NOTES"), "");
}

TEST_P(ImportModes, MemoLinesLongerThanAReadBlockRoundTrip) {
  // Line ends fall on and around the 64 KiB read blocks of the streaming reader.
  std::string notes;
  // The lengths sit one below, at and one below twice 65536, with a one-character line in between,
  // so a CR LF pair can be split between two blocks.
  for (size_t length : {65535, 65536, 1, 131071, 100000}) {
    if (!notes.empty()) notes += "\r\n";
    // The letter follows from the length so far, giving a, r, j, m and t for the five lines, so a
    // line that is lost, repeated or swapped changes the text. For the second line, 65537 % 26 is
    // 17, which is r.
    notes += std::string(length, static_cast<char>('a' + notes.size() % 26));
  }
  t.Add("L", "long memo", notes);
  t.ExportRec(true, "", false);
  t.Engine().First();
  t.DeleteAllRecords();
  RunImport();
  ASSERT_TRUE(t.SeekKey("L"));
  EXPECT_EQ(t.vStr("NOTES"), notes);
}

TEST_P(ImportModes, UnknownFieldsAreIgnoredAndLongValuesCut) {
  const std::string longName(300, 'x');
  // NAME comes after the unknown field, so the test also shows that reading goes on past it.
  WriteImport(Block("U", Tag("SCRIBE", "U") + Tag("NOSUCH", "v") + Tag("NAME", longName)));
  RunImport();
  ASSERT_TRUE(t.SeekKey("U"));
  EXPECT_EQ(t.vStr("NAME"), std::string(30, 'x'));  // the field keeps its own width
}

TEST_P(ImportModes, ZeroByteFileIsErased) {
  WriteImport("");
  RunImport();
  EXPECT_FALSE(fs::exists(dir.File("USERS.exp")));
  EXPECT_EQ(t.Engine().RecordCount(), 0);
}

TEST_P(ImportModes, FileOfAnotherTableIsRefused) {
  WriteImport(Block("A", Tag("NAME", "x"), "OTHER.ADT"));
  EXPECT_EQ(MessageOf([&] { RunImport(); }), "Import: File name does not match table name- OTHER.ADT");
  EXPECT_TRUE(fs::exists(dir.File("USERS.exp")));  // left in place after a failure
  // The refused file was kept, so the same text can be imported again once the name check is off.
  t.ImportNoNameCheck = true;
  RunImport();
  EXPECT_EQ(t.Engine().RecordCount(), 1);
}

TEST_P(ImportModes, BadDateNamesFileAndLineAndKeepsEarlierRecords) {
  WriteImport(Block("A", Tag("SCRIBE", "A") + Tag("BORN", "02/29/2020")) +
              Block("B", Tag("SCRIBE", "B") + Tag("BORN", "13/45/2020")));
  const std::string message = MessageOf([&] { RunImport(); });
  EXPECT_EQ(message, "Import: Field BORN cannot take the value \"13/45/2020\" in line 14 of file " + dir.File("USERS.exp"));
  t.Engine().First();
  // The record being filled when the date failed is not kept; only the finished block before it
  // is.
  EXPECT_EQ(t.Engine().RecordCount(), 1);
  ASSERT_TRUE(t.SeekKey("A"));
  EXPECT_EQ(t.Engine().Get("BORN").day, engine::DayNumber(2020, 2, 29));
}

TEST_P(ImportModes, MalformedBlocksApplyWhatTheyCan) {
  // A lying field count, a block without its end, an endless memo, then a truncated file.
  WriteImport(".STARTREC\r\n" + Tag(".FILE", "USERS.ADT") + Tag(".KEY", "A") + Tag(".FIELDS", "99") +
              Tag("SCRIBE", "A") + Tag("NAME", "no end") + ".STARTREC\r\n" + Tag(".FILE", "USERS.ADT") +
              Tag(".KEY", "B") + Tag(".FIELDS", "1") + Tag("SCRIBE", "B") + "NOTES\r\nendless\r\nmemo\r\n" +
              ".ENDREC\r\n" + ".STARTREC\r\n" + Tag(".KEY", "C") + Tag(".FIELDS", "2") + Tag("SCRIBE", "C") +
              Tag("NAME", "trunc"));
  // A is closed by the next .STARTREC, the memo of B by .ENDREC instead of .ENDMEMO, and C by the
  // end of the file. C also has no .FILE line, which is accepted.
  RunImport();
  EXPECT_EQ(t.Name("A"), "no end");
  ASSERT_TRUE(t.SeekKey("B"));
  EXPECT_EQ(t.vStr("NOTES"), "endless\r\nmemo");
  EXPECT_EQ(t.Name("C"), "trunc");
}

TEST_P(ImportModes, BinaryGarbageDoesNothingHarmful) {
  std::string garbage;
  // 7919 is odd, so each run of 256 bytes holds every byte value once, with NUL, CR and LF among
  // them. The input is the same on each run, so a failure can be repeated.
  for (int i = 0; i < 5000; ++i) garbage.push_back(static_cast<char>((i * 7919) % 256));
  WriteImport(garbage);
  RunImport();
  EXPECT_EQ(t.ImportCount, 0);
  EXPECT_TRUE(t.Active());
}

TEST_P(ImportModes, NaturalOrderAppendsEveryBlock) {
  t.Add("A", "one");
  WriteImport(Block("A", Tag("SCRIBE", "A2") + Tag("NAME", "again")));
  // Without the primary index the .KEY line is not searched for, so A stays and the block becomes
  // a second record.
  RunImport(false);
  EXPECT_EQ(t.Engine().RecordCount(), 2);
}

TEST_P(ImportModes, FileIsFoundWithoutRegardToCase) {
  WriteImport(Block("A", Tag("SCRIBE", "A") + Tag("NAME", "one")));
  t.ExportFileName = dir.File("USERS.EXP");  // on disk as "USERS.exp"
  RunImport();
  EXPECT_EQ(t.Name("A"), "one");
  EXPECT_FALSE(fs::exists(dir.File("USERS.exp")));
}

// A table whose identity field (the file name + "_ID") finds records for ".KEY_VALUE".
class TIdent_Table : public TZelAdsTable {
public:
  void DefineFields() override {
    FieldDefinitions.clear();
    DefineField("Scribe", 'C', 10, 0);
    DefineField("Name", 'C', 30, 0);
    DefineField("Users_ID", 'N', 8, 0);
  }
  void Open(const std::string& folder) {
    PrepareTable(0, true, folder, "Users", 512);
    DefineIndex("PRIMARY", "SCRIBE", 2, "");
    OpenTable();
  }
};

TEST_P(ImportModes, KeyValueFindsTheIdentityFieldAndAppendsWhatNoRecordHas) {
  TempDir other;
  TIdent_Table ident;
  ident.Open(other.Path());
  ident.AppendRec();
  ident.sStr("SCRIBE", "S5");
  ident.sInt("USERS_ID", 5);
  ident.PostRec();
  // The blocks do not list USERS_ID, so a 5 found there afterwards can only be the value the
  // record already had.
  auto block = [](const std::string& id, const std::string& name) {
    return ".STARTREC\r\n" + Tag(".FILE", "USERS.ADT") + Tag(".KEY_VALUE", id) + Tag(".FIELDS", "2") +
           Tag("SCRIBE", "S" + name) + Tag("NAME", name) + ".ENDREC\r\n\r\n";
  };
  // Found, not found, not a number the field could hold, blank.
  other.Write("USERS.exp", block("5", "five") + block("6", "six") + block("x7", "letters") + block("", "blank"));
  if (GetParam()) ident.ImportFromList(true, 60, false, false);
  else ident.Import(true, 60, false, false);
  // All four blocks count as imported, but only three add a record: 5 is found and updated, while
  // 6, x7 and the blank one are appended, giving 1 + 3 = 4.
  EXPECT_EQ(ident.ImportCount, 4);
  EXPECT_EQ(ident.Engine().RecordCount(), 4);
  ASSERT_TRUE(ident.SeekKey("Sfive"));  // the record found took the block's fields
  EXPECT_EQ(ident.vInt("USERS_ID"), 5);
  EXPECT_FALSE(ident.SeekKey("S5"));
}

// The names replace the 0 and 1 that would otherwise end each test name. The ImportModes tests
// defined further down are covered as well, since the framework combines tests and values at
// start-up.
INSTANTIATE_TEST_SUITE_P(Readers, ImportModes, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "FromList" : "Streaming"; });

// A port whose message pumping fails after a number of calls, as a failing window would.
class FailingPump : public HeadlessUserInterface {
public:
  explicit FailingPump(int calls) : left_(calls) {}
  void ProcessMessages(PumpMode mode) override {
    HeadlessUserInterface::ProcessMessages(mode);
    // Once the count is used up, each further call throws too.
    if (--left_ <= 0) throw std::runtime_error("pump failed");
  }

private:
  int left_;
};

TEST_F(ExportImportTest, FailedExportKeepsEveryRecordWrittenBeforeTheFailure) {
  for (int i = 0; i < 25; ++i) t.Add("K" + std::to_string(100 + i), "name");
  // Installed after the records are added, so that only the export uses up the two calls. The
  // second call falls on record 20, so the export pumps messages once every ten records.
  auto saved = InstallUserInterface(std::make_unique<FailingPump>(2));  // fails at the 20th record
  EXPECT_THROW(t.ExportRec(true, "", false), std::runtime_error);
  InstallUserInterface(std::move(saved));
  const std::string text = ReadWholeFile(t.ExportFileName);
  size_t blocks = 0;
  for (size_t at = text.find(".STARTREC"); at != std::string::npos; at = text.find(".STARTREC", at + 1)) ++blocks;
  EXPECT_EQ(blocks, 20u);
  // The text must end on a complete block, 11 characters with both line ends, so that the partial
  // file can still be imported.
  EXPECT_EQ(text.substr(text.size() - 11), ".ENDREC\r\n\r\n");
}

TEST_F(ExportImportTest, ExportOfAllWithZapStartsWithZapAndEndsBlocksWithEmptyLines) {
  t.Add("A", "one");
  t.Add("B", "two");
  // The second argument names fields to leave out, in any letter case. VISITS is missing from the
  // blocks, yet .FIELDS still says 6, the number of fields defined.
  t.ExportRec(true, "visits", true);
  const std::string text = ReadWholeFile(dir.File("USERS.exp"));
  // The key is written at its full index width of 10, while field values lose their trailing
  // blanks. An empty memo still gets its .ENDMEMO, and a blank date gives a tag with no value.
  const std::string first = ".ZAP\r\n.STARTREC\r\n" + Tag(".FILE", "USERS.ADT") + Tag(".KEY", "A         ") +
                            Tag(".FIELDS", "6") + Tag("SCRIBE", "A") + Tag("NAME", "one") +
                            "NOTES\r\n.ENDMEMO\r\n" + Tag("INACTIVE", "N") + Tag("BORN", "") + ".ENDREC\r\n\r\n";
  EXPECT_EQ(text.substr(0, first.size()), first);
  EXPECT_EQ(text.substr(text.size() - 11), ".ENDREC\r\n\r\n" + std::string());
  EXPECT_EQ(MessageOf([&] {
              t.ExportFileName = " ";
              t.ExportRec(false, "", false);
            }),
            "ExportRec: Missing Export filename");
}

TEST_F(ExportImportTest, ExportOnChangeWritesPostsAndDeletionsThatReplayElsewhere) {
  t.ExportOnChange = true;
  t.Add("A", "one");
  t.Add("B", "two");
  ASSERT_TRUE(t.SeekKey("A"));
  t.DeleteRec();
  // Logging stops here, so the file holds the two posts and then the deletion. Replay depends on
  // that order: A has to be added before its deletion can find it.
  t.ExportOnChange = false;
  // Replaying the changes on an empty copy gives the same table.
  TempDir other;
  TExp_Table copy;
  copy.Open(other.Path());
  copy.ExportFileName = t.ExportFileName;
  // Keeps the file, which belongs to the other table's folder.
  copy.ImportKeepFile = true;
  copy.ImportFromList(true, 60, false, false);
  EXPECT_EQ(copy.Engine().RecordCount(), 1);
  EXPECT_EQ(copy.Name("B"), "two");
  EXPECT_EQ(copy.Name("A"), "(missing)");
}

TEST_F(ExportImportTest, DynArrayCopiesOutAndBack) {
  t.Add("A", "one", "memo");
  ASSERT_TRUE(t.SeekKey("A"));
  STDynArray values;
  t.SaveToDynArray(values, true);
  EXPECT_EQ(values.GetValue("NAME").AsString(), "one");
  // Logical fields travel as the text Y or N, and the same text is read back when loading.
  EXPECT_EQ(values.GetValue("INACTIVE").AsString(), "N");
  values.SetValue("INACTIVE", Variant(std::string("Y")));
  values.SetValue("NAME", Variant(std::string("two")));
  values.SetValue("NOSUCH", Variant(std::string("ignored")));
  // Unlike sStr, this call does not start an edit by itself; the caller has to.
  EXPECT_THROW(t.LoadFromDynArray(values, false), EDatabaseError);  // not editing
  t.Edit();
  t.LoadFromDynArray(values, true);
  t.PostRec();
  ASSERT_TRUE(t.SeekKey("A"));
  EXPECT_EQ(t.vStr("NAME"), "two");
  EXPECT_TRUE(t.vBool("INACTIVE"));
  EXPECT_EQ(t.vStr("NOTES"), "memo");
}

TEST_F(ExportImportTest, ImportWaitsForALockedFileAndGivesUp) {
  WriteImport(Block("A", Tag("SCRIBE", "A")));
  // An open handle is enough for the import to treat the file as in use, even one opened for
  // reading.
  std::FILE* holder = std::fopen(dir.File("USERS.exp").c_str(), "rb");
  int pauses = 0;
  TableWaits().pauseSecond = [&] { ++pauses; };
  EXPECT_EQ(MessageOf([&] { t.Import(true, 60, false, false); }),
            "Import File in use after 120 seconds: " + dir.File("USERS.exp"));
  EXPECT_EQ(pauses, 120);
  std::fclose(holder);
  // Giving up left the file alone, so the same import succeeds once the handle is closed.
  t.Import(true, 60, false, false);
  EXPECT_EQ(t.Engine().RecordCount(), 1);
}

// A full disk part-way through a large import: the import raises and its file stays for another
// run, since not every record landed; the table keeps only whole, committed records.
TEST_P(ImportModes, AFullDiskKeepsTheImportFileAndRaises) {
  // The names alone come to 30000 * 28 = 840000 bytes, about twice the 409600 bytes of growth
  // allowed below, so the import cannot fit.
  std::string text;
  for (int i = 0; i < 30000; ++i)
    text += Block("K" + std::to_string(i), Tag("SCRIBE", "K" + std::to_string(i)) + Tag("NAME", std::string(28, 'n')));
  WriteImport(text);
  const auto tableSize = fs::file_size(dir.File("USERS.ADT"));
  // The limit is set in a child because it holds for the whole process and would otherwise reach
  // the later tests.
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write past this size fails with an error the table can raise; by
    // default the signal would end the child.
    const rlim_t most = static_cast<rlim_t>(tableSize + 400 * 1024);
    rlimit limit{most, most};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    int status = 1;  // reported as done
    try {
      RunImport();
    } catch (const std::exception&) {
      // Zero means the import raised, which is the result wanted. The child leaves through _exit,
      // so it runs no destructors and none of the remaining tests.
      status = 0;
    }
    ::_exit(status);
  }
  int status = -1;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the import reported success";
  EXPECT_TRUE(fs::exists(dir.File("USERS.exp")));
  // The parent's table was open while the child wrote, so it is opened afresh to read what is on
  // disk.
  t.CloseTable();
  t.OpenTable();
  const int64_t landed = t.Engine().RecordCount();
  EXPECT_LT(landed, 30000);
  int64_t walked = 0;
  // Walking the records and comparing with the stored count shows that no record was counted
  // without being readable.
  for (t.Engine().First(); !t.Engine().Eof(); t.Engine().Next()) ++walked;
  EXPECT_EQ(walked, landed);
}

} // namespace
