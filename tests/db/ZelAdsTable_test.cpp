// The table base class: schema definitions, open-or-create and its repairs, restructure on a
// structure check, encryption on first open, index selection and the closed-table guard.
#include "db/ZelAdsTable.h"
#include "db/engine/DatabaseError.h"
#include "db/engine/Table.h"
#include "log/Reporting.h"
#include "platform/UserInterface.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace fs = std::filesystem;
using engine::Value;

namespace {

// Holds a fresh temporary directory for the life of one object. The destructor removes the tree
// through an error_code, so a failed removal does not throw out of a destructor.
class Folder {
public:
  Folder() {
    // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable string
    // and holds the real directory name afterwards.
    std::string pattern = (fs::temp_directory_path() / "qorv-db-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
    // The trailing slash is part of the path, because callers append file names to it directly.
    path_ = pattern + "/";
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const std::string& Path() const { return path_; }

private:
  std::string path_;
};

// A table class as the catalogue writes them; the fields come from a list the test may change.
class TTest_Table : public TZelAdsTable {
public:
  // The default layout. A test that assigns another function before Open plays the part of a newer
  // program version meeting an existing table.
  std::function<void(TTest_Table&)> fields = [](TTest_Table& t) {
    t.DefineField("Scribe", 'C', 10, 0);
    t.DefineField("Name", 'C', 30, 0);
    t.DefineField("Visits", 'N', 5, 0);
    t.DefineField("Notes", 'M', 10, 0);
    t.DefineField("Inactive", 'L', 1, 0);
  };
  bool withIndexes = true;
  std::string password;

  // Clearing first makes the call repeatable: a second run replaces the definitions instead of
  // appending the same fields again.
  void DefineFields() override {
    FieldDefinitions.clear();
    fields(*this);
  }
  // Runs the set-up in the order the table class needs: path and name, then indexes, then the
  // password, and OpenTable last, since that step creates, repairs, restructures or encrypts by
  // what was set before it.
  void Open(const std::string& folder, const std::string& name = "Users") {
    PrepareTable(0, true, folder, name, 512);
    if (withIndexes) {
      DefineIndex("PRIMARY", "SCRIBE", 2, "");
      DefineIndex("Name", "upper(NAME)", 0, "");
      DefineIndex("ACTIVE", "SCRIBE", 0, "INACTIVE=.F.");
    }
    TablePassword = password;
    OpenTable();
  }
  // Appends and posts one record. VISITS and NOTES are not set, so a field list used with Add
  // needs only SCRIBE, NAME and INACTIVE.
  void Add(const std::string& scribe, const std::string& name, bool inactive = false) {
    AppendRec();
    Engine().Set("SCRIBE", Value::OfText(scribe));
    Engine().Set("NAME", Value::OfText(name));
    Engine().Set("INACTIVE", Value::OfLogical(inactive));
    PostRec();
  }
  std::string Text(const char* field) { return Engine().GetText(Engine().FieldIndex(field)); }
};

// Gives each test its own folder and a headless user interface. Tables are locals of the test
// body, so they are destroyed before folder_ removes their files.
class ZelAdsTableTest : public ::testing::Test {
protected:
  void SetUp() override { previous_ = InstallUserInterface(std::make_unique<HeadlessUserInterface>()); }
  // The flags are globals shared by the whole program. Resetting them here also covers a test that
  // left early through a failed ASSERT or an exception while one was on.
  void TearDown() override {
    gAdsCheckStructure = false;
    gAdsDeleteSavedFiles = false;
    InstallUserInterface(std::move(previous_));
  }
  // Takes the name exactly as it is on disk; PrepareTable upper-cases table names, hence USERS.ADT
  // for a table opened as Users.
  std::string File(const std::string& name) const { return folder_.Path() + name; }

  Folder folder_;
  std::unique_ptr<UserInterface> previous_;
};

// The text of every dated error log in the folder.
std::string LogText(const std::string& folder) {
  std::string text;
  // Files are joined in directory order, which is unspecified, so the result suits a substring
  // search but not a comparison of the whole text.
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::ifstream in(entry.path());
    text += std::string(std::istreambuf_iterator<char>(in), {});
  }
  return text;
}

TEST_F(ZelAdsTableTest, MissingTableIsCreatedWithItsFieldsInOrderAndEveryIndex) {
  const std::string logs = folder_.Path() + "logs/";
  fs::create_directories(logs);
  SetErrorLogFolder(logs);
  TTest_Table t;
  t.Open(folder_.Path(), "Users");
  SetErrorLogFolder("");
  // Creating the table also builds its indexes, and that build leaves its mark in the error log.
  EXPECT_NE(LogText(logs).find("REINDEXED"), std::string::npos);
  EXPECT_EQ(t.TableName, "USERS.ADT");
  EXPECT_TRUE(fs::exists(File("USERS.ADT")));
  ASSERT_TRUE(t.Active());
  const auto& fields = t.Engine().Fields();
  // An ASSERT, because the lines below index into the vector and must not run on a shorter one.
  ASSERT_EQ(fields.size(), 5u);
  EXPECT_EQ(fields[0].name, "SCRIBE");
  EXPECT_EQ(fields[3].name, "NOTES");
  EXPECT_EQ(t.Engine().IndexCount(), 3u);
  EXPECT_EQ(t.CurrentIndexName, "PRIMARY");
  EXPECT_TRUE(t.IndexesMatch());
  EXPECT_TRUE(t.FieldsMatch());
  EXPECT_EQ(t.FieldCount, 5);
  t.Add("200", "Zed");
  t.Add("100", "adams");
  t.SetIndexName("NAME");
  // The index expression is upper(NAME), so ADAMS sorts before ZED and record 100 leads although
  // it was added second. Compared byte by byte, the lower-case a would come after Z.
  EXPECT_EQ(t.Text("SCRIBE"), "100");
  t.SetIndexName("");  // blank means the primary index
  EXPECT_EQ(t.CurrentIndexName, "PRIMARY");
  // The key is padded with spaces to the 10 characters of SCRIBE; other tests seek with the bare
  // value, so both forms have to work.
  EXPECT_TRUE(t.SeekKey("200       "));
}

TEST_F(ZelAdsTableTest, TableNamesGetTheTableExtensionAndUpperCase) {
  TTest_Table t;
  // The folder is passed without a trailing slash and does not exist yet: PrepareTable adds the
  // slash and creates both levels, sub and dir.
  t.PrepareTable(0, true, folder_.Path() + "sub/dir", "Users", 512);
  EXPECT_EQ(t.TableName, "USERS.ADT");
  EXPECT_EQ(t.TablePath, folder_.Path() + "sub/dir/");
  EXPECT_EQ(t.DatabaseName, t.TablePath);
  EXPECT_EQ(t.ExportFileName, t.TablePath + "USERS.exp");
  EXPECT_TRUE(fs::is_directory(t.TablePath));
  // A name that brings its own extension keeps it, upper-cased, instead of getting .ADT.
  t.PrepareTable(0, true, folder_.Path(), "reports.dat", 2048);
  EXPECT_EQ(t.TableName, "REPORTS.DAT");
  EXPECT_EQ(t.IndexPageSize, 2048);
  t.PrepareTable(2, true, folder_.Path(), "x", 512);
  EXPECT_EQ(t.ServerTypeCode, 4);
}

TEST_F(ZelAdsTableTest, FieldDefinitionsAndTheirLengthChecks) {
  TTest_Table t;
  t.DefineField("Amount", 'e', 0, 2);  // Double may have length 0
  EXPECT_EQ(t.FieldDefinitions.back(), "AMOUNT,Double,0,2");
  t.DefineField("xname", 'c', 30, 0);
  EXPECT_EQ(t.FieldDefinitions.back(), "XNAME,Char,30,0");
  // FAIL() records the failure and returns from the test; it is reached only if DefineField
  // accepts the zero length.
  try {
    t.DefineField("Code", 'C', 0, 0);
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.code(), 1);
    // The message carries the field name as the caller wrote it, not the upper-cased form that
    // goes into FieldDefinitions.
    EXPECT_STREQ(e.what(), "Field definition cannot have a Length of zero. Field=Code");
  }
  t.DefineIndex("primary", "domain;site", 2, "");
  EXPECT_EQ(t.IndexDefinitions.back().Name, "PRIMARY");
  EXPECT_EQ(t.IndexDefinitions.back().Expression, "DOMAIN;SITE");
  // The options went in as 2 and are stored as 18, so DefineIndex adds 16 to them here.
  EXPECT_EQ(t.IndexDefinitions.back().Options, 18);
}

// The first table lives in an inner block so that it is closed before its index file is deleted.
// The second open has to recreate all three indexes from the records alone.
TEST_F(ZelAdsTableTest, LostIndexFileIsRebuiltOnOpen) {
  {
    TTest_Table t;
    t.Open(folder_.Path());
    t.Add("100", "Adams");
    t.Add("200", "Baker", true);
  }
  fs::remove(File("USERS.ADI"));
  TTest_Table t;
  t.Open(folder_.Path());
  EXPECT_TRUE(fs::exists(File("USERS.ADI")));
  EXPECT_EQ(t.Engine().IndexCount(), 3u);
  t.SetIndexName("ACTIVE");  // the condition holds only for the active user
  int n = 0;
  // No First() is needed before the loop, since selecting an index leaves the table on the first
  // record of that order.
  for (; !t.Engine().Eof(); t.Engine().Next()) ++n;
  EXPECT_EQ(n, 1);
}

// The index file exists but holds 3000 filler characters, so a check for a missing file would not
// notice it. Finding key 100 afterwards shows that the index was filled again from the table.
TEST_F(ZelAdsTableTest, DamagedIndexFileIsRebuiltOnOpen) {
  {
    TTest_Table t;
    t.Open(folder_.Path());
    t.Add("100", "Adams");
  }
  { std::ofstream(File("USERS.ADI"), std::ios::trunc) << std::string(3000, '#'); }
  TTest_Table t;
  t.Open(folder_.Path());
  t.SetIndexName("PRIMARY");
  EXPECT_TRUE(t.SeekKey("100"));
}

TEST_F(ZelAdsTableTest, ReadOnlyTableIsMadeWritableAndOpened) {
  {
    TTest_Table t;
    t.Open(folder_.Path());
    t.Add("100", "Adams");
  }
  ::chmod(File("USERS.ADT").c_str(), 0444);
  TTest_Table t;
  t.Open(folder_.Path());
  struct stat st {};
  ::stat(File("USERS.ADT").c_str(), &st);
  // The mode bit is checked as well as the append, because a process running as root can write to
  // a 0444 file and would pass on the append alone.
  EXPECT_NE(st.st_mode & S_IWUSR, 0u);
  t.Add("200", "Baker");
}

// One altered field list. The name becomes the suffix of the generated test name, so it must be
// unique and made of characters GoogleTest accepts there.
struct StructureChange {
  const char* name;
  std::function<void(TTest_Table&)> fields;
};

class RestructureTest : public ZelAdsTableTest, public ::testing::WithParamInterface<StructureChange> {};

// Goes through three opens: one creates the table in the default layout, one uses the changed
// layout with the check off and must leave the file alone, and one has the check on and must
// rebuild it.
TEST_P(RestructureTest, CheckStructureRebuildsTheTableKeepingItsRecords) {
  {
    TTest_Table t;
    t.Open(folder_.Path());
    t.Add("100", "Adams");
    t.Add("200", "Baker");
    t.Engine().Edit();
    // A memo with a line break inside shows that the copy carries memo text over unaltered.
    t.Engine().Set("NOTES", Value::OfText("two\r\nlines"));
    t.PostRec();
  }
  {  // the same change with CheckStructure off opens the table unchanged
    TTest_Table t;
    t.fields = GetParam().fields;
    t.Open(folder_.Path());
    EXPECT_FALSE(t.FieldsMatch());
  }
  TTest_Table t;
  t.fields = GetParam().fields;
  gAdsCheckStructure = true;
  t.Open(folder_.Path());
  gAdsCheckStructure = false;
  EXPECT_TRUE(t.FieldsMatch());
  EXPECT_TRUE(t.IndexesMatch());
  EXPECT_EQ(t.Engine().RecordCount(), 2);
  // Stops here if the key is missing, as the checks below read fields of the record the seek lands
  // on.
  ASSERT_TRUE(t.SeekKey("200"));
  EXPECT_EQ(t.Text("NAME"), "Baker");
  // FieldIndex gives -1 for an absent field, so a layout without NOTES can be added to the list
  // without touching the test.
  if (t.Engine().FieldIndex("NOTES") >= 0) {
    EXPECT_EQ(t.Text("NOTES"), "two\r\nlines");
  }
  // A finished restructure must leave neither its saved originals nor its temporary copy behind; a
  // left-over saved file would block the next one.
  for (const auto& entry : fs::directory_iterator(folder_.Path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(name.find("_saved"), std::string::npos) << name;
    EXPECT_EQ(name.find("ADSTEMP."), std::string::npos) << name;
  }
}

// Each entry differs from the default layout in one point: ADDED appended, VISITS dropped, VISITS
// renamed to VISITCOUNT, or NAME widened from 30 to 40.
INSTANTIATE_TEST_SUITE_P(
    Changes, RestructureTest,
    ::testing::Values(
        StructureChange{"extra", [](TTest_Table& t) {
                          t.DefineField("Scribe", 'C', 10, 0);
                          t.DefineField("Name", 'C', 30, 0);
                          t.DefineField("Visits", 'N', 5, 0);
                          t.DefineField("Notes", 'M', 10, 0);
                          t.DefineField("Inactive", 'L', 1, 0);
                          t.DefineField("Added", 'D', 8, 0);
                        }},
        StructureChange{"missing", [](TTest_Table& t) {
                          t.DefineField("Scribe", 'C', 10, 0);
                          t.DefineField("Name", 'C', 30, 0);
                          t.DefineField("Notes", 'M', 10, 0);
                          t.DefineField("Inactive", 'L', 1, 0);
                        }},
        StructureChange{"renamed", [](TTest_Table& t) {
                          t.DefineField("Scribe", 'C', 10, 0);
                          t.DefineField("Name", 'C', 30, 0);
                          t.DefineField("VisitCount", 'N', 5, 0);
                          t.DefineField("Notes", 'M', 10, 0);
                          t.DefineField("Inactive", 'L', 1, 0);
                        }},
        StructureChange{"resized", [](TTest_Table& t) {
                          t.DefineField("Scribe", 'C', 10, 0);
                          t.DefineField("Name", 'C', 40, 0);
                          t.DefineField("Visits", 'N', 5, 0);
                          t.DefineField("Notes", 'M', 10, 0);
                          t.DefineField("Inactive", 'L', 1, 0);
                        }}),
    [](const auto& info) { return std::string(info.param.name); });

// A full disk while the copy is written: the restructure raises, swaps nothing and leaves the
// original table with every record.
TEST_F(ZelAdsTableTest, AFullDiskDuringARestructureKeepsTheOriginalTable) {
  constexpr int kRecords = 8000;
  {
    TTest_Table t;
    t.Open(folder_.Path());
    // Groups the 8000 appends into one batch, which is finished while the table is still open.
    engine::BulkBatch batch(t.Engine());
    for (int i = 0; i < kRecords; ++i) t.Add(std::to_string(100000 + i), "name " + std::to_string(i));
    batch.Finish();
  }
  const auto size = fs::file_size(File("USERS.ADT"));
  // The restructure runs in a child process because the file size limit applies to a whole
  // process, and a lowered hard limit cannot be raised again without privileges. The check flag is
  // also set only in the child, so the parent later opens with it off.
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // The limit applies to each file, not to their total. At half the size of the table, a copy of
    // all 8000 records cannot be completed. With SIGXFSZ ignored, the write that passes the limit
    // fails with an error instead of killing the process.
    const rlim_t most = static_cast<rlim_t>(size / 2);
    rlimit limit{most, most};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    int status = 1;  // reported as done
    try {
      TTest_Table t;
      t.fields = [](TTest_Table& u) {
        u.DefineField("Scribe", 'C', 10, 0);
        u.DefineField("Name", 'C', 30, 0);
        u.DefineField("Visits", 'N', 5, 0);
        u.DefineField("Notes", 'M', 10, 0);
        u.DefineField("Inactive", 'L', 1, 0);
        u.DefineField("Added", 'D', 8, 0);
      };
      gAdsCheckStructure = true;
      t.Open(folder_.Path());
    } catch (const std::exception&) {
      // Only an exception turns the status to 0. The child then leaves through _exit, which runs
      // no destructors; a normal return would let its copy of folder_ delete the files the parent
      // is about to check.
      status = 0;
    }
    ::_exit(status);
  }
  int status = -1;
  ::waitpid(pid, &status, 0);
  // Tells a child that exited from one killed by a signal, for which the exit status would mean
  // nothing.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the restructure reported success";
  TTest_Table t;
  t.Open(folder_.Path());
  EXPECT_EQ(t.Engine().RecordCount(), kRecords);
  // Keys run from 100000 to 107999, so 104321 is the record with i = 4321, well inside the table.
  EXPECT_TRUE(t.SeekKey("104321"));
  EXPECT_EQ(t.Engine().FieldIndex("ADDED"), -1);
}

// The same table object is opened twice: the first attempt must raise and leave it closed, the
// second must succeed once erasing saved files is allowed.
TEST_F(ZelAdsTableTest, LeftOverSavedFilesStopARestructureUnlessErased) {
  {
    TTest_Table t;
    t.Open(folder_.Path());
    t.Add("100", "Adams");
  }
  { std::ofstream(File("USERS_saved.ADT")) << "left over"; }
  TTest_Table t;
  t.fields = [](TTest_Table& x) {
    x.DefineField("Scribe", 'C', 10, 0);
    x.DefineField("Name", 'C', 31, 0);
    x.DefineField("Inactive", 'L', 1, 0);
  };
  gAdsCheckStructure = true;
  try {
    t.Open(folder_.Path());
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Restructure: Table has left over USERS_SAVED.* files from previous restructure.");
  }
  EXPECT_FALSE(t.Active());
  gAdsDeleteSavedFiles = true;
  t.Open(folder_.Path());
  gAdsDeleteSavedFiles = false;
  gAdsCheckStructure = false;
  // NAME is the second field, and its new length of 31 proves that the restructure took place on
  // the second attempt.
  EXPECT_EQ(t.Engine().Fields()[1].length, 31);
  EXPECT_FALSE(fs::exists(File("USERS_saved.ADT")));
}

TEST_F(ZelAdsTableTest, FieldsMatchRefusesACharFieldOfLengthZeroInTheDefinitions) {
  TTest_Table t;
  t.Open(folder_.Path());
  // Writes the definitions directly, since DefineField would already refuse a Char of length 0.
  // The list is swapped after Open, so the error also shows that FieldsMatch runs DefineFields
  // again rather than using the earlier result.
  t.fields = [](TTest_Table& x) {
    x.FieldDefinitions = {"SCRIBE,Char,0,0", "NAME,Char,30,0", "VISITS,Numeric,5,0", "NOTES,Memo,10,0",
                          "INACTIVE,Logical,1,0"};
  };
  try {
    t.FieldsMatch();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Field SCRIBE must have Length of 1 or greater");
  }
}

// The table is first written in the clear, then opened with a password. It must end up encrypted
// with its records kept and not be left in exclusive mode, or the second object could not open it.
TEST_F(ZelAdsTableTest, PasswordTableIsEncryptedInPlaceOnFirstOpenThenOpensShared) {
  {
    TTest_Table t;
    t.Open(folder_.Path());
    t.Add("100", "Adams");
  }
  TTest_Table t;
  t.password = "table pw";
  t.Open(folder_.Path());
  EXPECT_TRUE(t.Engine().IsEncrypted());
  EXPECT_FALSE(t.Exclusive);
  EXPECT_TRUE(t.SeekKey("100"));
  TTest_Table second;  // shared: a second open works
  second.password = "table pw";
  second.Open(folder_.Path());
  EXPECT_EQ(second.Text("NAME"), "Adams");
  TTest_Table without;
  EXPECT_THROW(without.Open(folder_.Path()), EDatabaseError);
  EXPECT_FALSE(without.Active());
}

// The first 16 bytes of a file: "SQLite format 3" for a file in the clear, the salt otherwise.
std::string Head(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::string head(16, '\0');
  in.read(head.data(), 16);
  // A file shorter than 16 bytes gives an empty string, so callers check for that before
  // comparing: an empty head would also differ from the clear one.
  return in.gcount() == 16 ? head : std::string();
}

TEST_F(ZelAdsTableTest, MissingPasswordTableIsCreatedEncryptedWithItsIndexFile) {
  // The explicit count keeps the closing NUL, the 16th byte of the header; built from the literal
  // alone, the string would stop at 15.
  const std::string plain("SQLite format 3\0", 16);
  // The engine makes the file encrypted from its first page, before any open.
  const std::vector<engine::FieldDef> fields = {{"SCRIBE", engine::FieldType::Char, 10, 0}};
  ASSERT_TRUE(engine::EmbeddedBackend().CreateEncrypted(File("BARE.ADT"), fields, "table pw"));
  ASSERT_FALSE(Head(File("BARE.ADT")).empty());
  EXPECT_NE(Head(File("BARE.ADT")), plain);
  engine::OpenOptions options;
  options.password = "table pw";
  EXPECT_TRUE(engine::EmbeddedBackend().Open(File("BARE.ADT"), options)->IsEncrypted());
  options.password = "other pw";
  EXPECT_THROW(engine::EmbeddedBackend().Open(File("BARE.ADT"), options), EDatabaseError);
  EXPECT_FALSE(engine::EmbeddedBackend().CreateEncrypted(File("NONE.ADT"), fields, ""));
  EXPECT_FALSE(fs::exists(File("NONE.ADT")));

  {
    TTest_Table t;
    t.password = "table pw";
    t.Open(folder_.Path());
    EXPECT_TRUE(t.Engine().IsEncrypted());
    EXPECT_FALSE(t.Exclusive);
    EXPECT_EQ(t.Engine().IndexCount(), 3u);
    t.Add("100", "Adams");
  }
  // Both files encrypted, the index file with the table file's salt.
  ASSERT_FALSE(Head(File("USERS.ADT")).empty());
  EXPECT_NE(Head(File("USERS.ADT")), plain);
  EXPECT_EQ(Head(File("USERS.ADI")), Head(File("USERS.ADT")));
  TTest_Table again;
  again.password = "table pw";
  again.Open(folder_.Path());
  EXPECT_TRUE(again.SeekKey("100"));
  EXPECT_EQ(again.Text("NAME"), "Adams");
  TTest_Table without;
  EXPECT_THROW(without.Open(folder_.Path()), EDatabaseError);
}

// Without indexes the records come in the order they were added, 300 before 100. Asking for
// PRIMARY is then ignored, whereas a table that has indexes raises for an unknown name.
TEST_F(ZelAdsTableTest, NoIndexDefinitionsMeansNaturalOrder) {
  TTest_Table t;
  t.withIndexes = false;
  t.Open(folder_.Path(), "PLAIN");
  EXPECT_EQ(t.Engine().IndexCount(), 0u);
  EXPECT_TRUE(t.IndexesMatch());
  t.Add("300", "c");
  t.Add("100", "a");
  t.SetIndexName("PRIMARY");  // nothing to select
  t.Engine().First();
  EXPECT_EQ(t.Text("SCRIBE"), "300");
  EXPECT_EQ(t.CurrentIndexName, "");
}

TEST_F(ZelAdsTableTest, SetIndexNameNaturalAndUnknownNames) {
  TTest_Table t;
  t.Open(folder_.Path());
  t.Add("200", "b");
  t.Add("100", "a");
  t.SetIndexName("natural");
  EXPECT_EQ(t.CurrentIndexName, "");
  // Natural order follows the order of adding, and the switch moves to its first record: 200,
  // although 100 was added last.
  EXPECT_EQ(t.Text("SCRIBE"), "200");
  t.SetIndexName("NAME");
  try {
    t.SetIndexName("NOPE");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(std::string(e.what()), "SetIndexName: Table " + folder_.Path() + "USERS.ADT does not have an index named: NOPE");
  }
  EXPECT_EQ(t.CurrentIndexName, "NAME");  // the previous index stays selected
  // The order counts from 0 in the sequence of the DefineIndex calls, so PRIMARY is 0, NAME is 1
  // and ACTIVE is 2. The lookup ignores case.
  EXPECT_EQ(t.GetIndexOrder("name"), 1);
  try {
    t.GetIndexOrder("Nope");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "GetIndexOrder: Indexname not found in IndexDefs: Nope");
  }
}

TEST_F(ZelAdsTableTest, ClosedTableGuardAndGetRec) {
  TTest_Table t;
  try {
    t.CheckActive("GetRec");
    FAIL();
  } catch (const EDatabaseError& e) {
    // Before PrepareTable there is no file to name, so the message falls back to the class name;
    // the later one gives the full path.
    EXPECT_STREQ(e.what(), "Cannot perform this operation (GetRec) on a closed dataset (TZelAdsTable)");
  }
  t.Open(folder_.Path());
  t.Add("100", "a");
  t.Add("200", "b");
  t.CloseTable();
  try {
    t.GetRec(1);
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot perform this operation (GetRec) on a closed dataset (" + folder_.Path() + "USERS.ADT)");
    EXPECT_EQ(e.code(), 1);
  }
  // Reopens without PrepareTable or DefineIndex: the path, name and definitions stay in the object
  // after CloseTable.
  t.OpenTable();
  // Record numbers start at 1, so 2 is the second record added.
  t.GetRec(2);
  EXPECT_EQ(t.Text("SCRIBE"), "200");
  t.GetRec(99);  // a failed move is ignored
  EXPECT_EQ(t.Text("SCRIBE"), "200");
}

TEST_F(ZelAdsTableTest, DeactivateAndReactivateKeepIndexFilterAndRecord) {
  TTest_Table t;
  t.Open(folder_.Path());
  t.Add("100", "Carol");
  t.Add("200", "Adams");
  t.Add("300", "Baker", true);
  t.SetIndexName("NAME");
  t.Filter = "INACTIVE=.F.";
  t.Filtered = true;
  t.Engine().SetFilter(t.Filter);
  // By NAME the order is Adams, Baker, Carol. Baker is inactive and filtered out, so one step from
  // Adams lands on Carol, who was added first.
  t.Engine().Next();  // Carol
  const int64_t recno = t.Engine().RecNo();
  t.Deactivate();
  EXPECT_FALSE(t.Active());
  t.Reactivate();
  ASSERT_TRUE(t.Active());
  EXPECT_EQ(t.CurrentIndexName, "NAME");
  EXPECT_EQ(t.Engine().RecNo(), recno);
  EXPECT_EQ(t.Engine().Filter(), "INACTIVE=.F.");
  t.Engine().Next();
  EXPECT_TRUE(t.Engine().Eof());  // Baker is filtered out
}

// While one object holds the table exclusively, another cannot open it; once the mode is lifted,
// the same second object opens it normally.
TEST_F(ZelAdsTableTest, ExclusiveModeAndOpenAs) {
  TTest_Table t;
  t.Open(folder_.Path());
  t.Add("100", "a");
  t.SetExclusiveMode(true);
  TTest_Table other;
  EXPECT_THROW(other.Open(folder_.Path()), EDatabaseError);
  t.SetExclusiveMode(false);
  other.Open(folder_.Path());
  // The index file is copied along with the table, so the copy has its indexes under the new name
  // when OpenAs selects PRIMARY.
  fs::copy_file(File("USERS.ADT"), File("USERS2.ADT"));
  fs::copy_file(File("USERS.ADI"), File("USERS2.ADI"));
  other.OpenAs(File("USERS2.ADT"), nullptr);
  EXPECT_EQ(other.CurrentIndexName, "PRIMARY");
  EXPECT_TRUE(other.SeekKey("100"));
}

TEST_F(ZelAdsTableTest, CreateDBWithoutFieldsRaises) {
  TTest_Table t;
  // An empty list passes PrepareTable without an error; it is CreateDB that refuses to make a
  // table with no fields.
  t.fields = [](TTest_Table&) {};
  t.PrepareTable(0, true, folder_.Path(), "EMPTY", 512);
  try {
    t.CreateDB();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "CreateDB: No fields defined");
  }
}

} // namespace
