// Table maintenance: reindex status texts, restructure with its leftover files, pack with its
// backups, zap, backup copies, and processes killed in the middle of an import, pack or
// restructure.
#include "db/ZelAdsTable.h"
#include "db/engine/DatabaseError.h"
#include "log/TableProgress.h"
#include "platform/UserInterface.h"
#include "tests/support/TempDir.h"
#include "util/FileUtils.h"
#include "util/StrUtils.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

namespace fs = std::filesystem;
using engine::Value;

namespace {

// Table whose structure and file name a test can change before opening it. With withExtra set, the
// definition has one field more than a file made without it, which gives Restructure something to
// do, and name allows two different tables in one folder. Both are read when the table is prepared
// or its fields are defined, so they must be set before Open. The three indexes give Reindex its
// three steps.
class TMnt_Table : public TZelAdsTable {
public:
  bool withExtra = false;
  std::string name = "Users";
  void DefineFields() override {
    FieldDefinitions.clear();
    DefineField("Scribe", 'C', 10, 0);
    DefineField("Name", 'C', 30, 0);
    DefineField("Notes", 'M', 10, 0);
    if (withExtra) DefineField("Extra", 'C', 12, 0);
  }
  void Open(const std::string& folder) {
    PrepareTable(0, true, folder, name, 512);
    DefineIndex("PRIMARY", "SCRIBE", 2, "");
    DefineIndex("Name", "upper(NAME)", 0, "");
    DefineIndex("Both", "SCRIBE;NAME", 0, "");
    OpenTable();
  }
  void Add(const std::string& scribe, const std::string& nm) {
    AppendRec();
    sStr("SCRIBE", scribe);
    sStr("NAME", nm);
    // The memo text contains the key, so a record that ends up with another record's memo after a
    // restructure is noticed.
    sStr("NOTES", "notes of " + scribe);
    PostRec();
  }
};

class MaintenanceTest : public ::testing::Test {
protected:
  void SetUp() override {
    previous_ = InstallUserInterface(std::make_unique<HeadlessUserInterface>());
    TableWaits().sleepSecond = [] {};
    TableWaits().pauseSecond = [] {};
  }
  void TearDown() override {
    // These are globals, and the progress hook may refer to variables of the test that just ended,
    // so both are reset before the next test runs.
    gAdsDeleteSavedFiles = false;
    TableProgress().operationName = nullptr;
    InstallUserInterface(std::move(previous_));
  }
  // Takes regular files only, which leaves out subfolders such as PackBackup. The names are sorted
  // because a directory is listed in no particular order.
  std::vector<std::string> Files(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
      if (e.is_regular_file()) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir dir;
  std::unique_ptr<UserInterface> previous_;
};

template <typename F>
std::string MessageOf(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

TEST_F(MaintenanceTest, ReindexWritesItsStatusForEachIndexAndEndsShared) {
  TMnt_Table t;
  t.Open(dir.Path());
  std::vector<std::string> steps;
  TableProgress().operationName = [&](const std::string& s) {
    // Empty texts clear the status display and are not steps, so they are left out of the
    // comparison.
    if (!s.empty()) steps.push_back(s);
  };
  t.Reindex();
  EXPECT_EQ(steps, (std::vector<std::string>{"Reindexing Table=USERS.ADT  Index=PRIMARY (1 of 3)",
                                             "Reindexing Table=USERS.ADT  Index=NAME (2 of 3)",
                                             "Reindexing Table=USERS.ADT  Index=BOTH (3 of 3)"}));
  EXPECT_TRUE(t.Active());
  // Reindexing has to give the table back in shared mode, or other users would stay locked out.
  EXPECT_FALSE(t.Exclusive);
}

TEST_F(MaintenanceTest, RestructureKeepsRecordsAndValuesWhenAFieldIsAdded) {
  {
    TMnt_Table t;
    t.Open(dir.Path());
    // Fifty records are written with the three-field structure. The table goes out of scope before
    // the one with the extra field opens the same file.
    for (int i = 0; i < 50; ++i) t.Add("S" + std::to_string(i), "name " + std::to_string(i));
  }
  TMnt_Table t;
  t.withExtra = true;
  t.Open(dir.Path());
  t.DefineFields();  // callers define the fields first, as the structure check does
  t.Restructure();
  // The index is selected again after the restructure so that SeekKey searches by SCRIBE.
  t.SetIndexName("PRIMARY");
  ASSERT_EQ(t.Engine().Fields().size(), 4u);
  EXPECT_EQ(t.Engine().RecordCount(), 50);
  ASSERT_TRUE(t.SeekKey("S17"));
  EXPECT_EQ(t.vStr("NAME"), "name 17");
  EXPECT_EQ(t.vStr("NOTES"), "notes of S17");
  EXPECT_EQ(t.vStr("EXTRA"), "");
  for (const std::string& f : Files(dir.Path())) {
    // A finished restructure leaves neither the files it set aside nor its temporary copy.
    EXPECT_EQ(f.find("_saved"), std::string::npos) << f;
    EXPECT_EQ(f.find("ADSTEMP"), std::string::npos) << f;
  }
}

TEST_F(MaintenanceTest, RestructureLeftoverRuleBothWays) {
  TMnt_Table t;
  t.Open(dir.Path());
  t.Add("A", "kept");
  // The content does not matter: the mere presence of these names makes Restructure refuse, or
  // delete them first when the flag is on.
  dir.Write("USERS_saved.ADT", "old");
  dir.Write("USERS_saved.ADI", "old");
  EXPECT_EQ(MessageOf([&] { t.Restructure(); }),
            "Restructure: Table has left over USERS_SAVED.* files from previous restructure.");
  gAdsDeleteSavedFiles = true;
  t.Restructure();
  t.SetIndexName("PRIMARY");
  EXPECT_FALSE(fs::exists(dir.File("USERS_saved.ADT")));
  EXPECT_FALSE(fs::exists(dir.File("USERS_saved.ADI")));
  ASSERT_TRUE(t.SeekKey("A"));
  EXPECT_EQ(t.vStr("NAME"), "kept");
}

TEST_F(MaintenanceTest, BackupOfStatsTakesStatssumWithTheStamp) {
  TMnt_Table stats;
  stats.name = "Stats";
  stats.Open(dir.Path());
  TMnt_Table sum;
  sum.name = "StatsSum";
  sum.Open(dir.Path());
  stats.Add("A", "x");
  // Neither folder level exists yet, so the backup has to create both.
  const std::string backup = dir.Path() + "back/deeper";
  stats.BackupTable(backup, true);
  const auto copies = Files(backup + "/");
  std::vector<std::string> sources;
  // Names are compared in upper case, and lock files are left out because they hold no table data.
  for (const std::string& f : Files(dir.Path()))
    if (AnsiUpperCase(f).rfind("STATS", 0) == 0 && f.find(".lck") == std::string::npos) sources.push_back(f);
  ASSERT_FALSE(sources.empty());
  bool sawSum = false;
  for (const std::string& copy : copies) {
    // name + "_" + yyyymmdd + "_" + hhmmss
    ASSERT_GT(copy.size(), 16u);
    // The stamp is 1 + 8 + 1 + 6 = 16 characters long, which puts the underscores at positions 0
    // and 9.
    const std::string stamp = copy.substr(copy.size() - 16);
    EXPECT_EQ(stamp[0], '_');
    EXPECT_EQ(stamp[9], '_');
    // The backup was asked of Stats alone, so a STATSSUM copy shows that the companion table was
    // taken along.
    sawSum = sawSum || copy.rfind("STATSSUM.ADT_", 0) == 0;
  }
  EXPECT_TRUE(sawSum);
  EXPECT_EQ(MessageOf([&] { stats.BackupTable("  ", false); }), "BackupTable: Must specify a backup path");
  EXPECT_EQ(MessageOf([&] { stats.BackupTable(dir.Path(), false); }),
            "BackupTable: Cannot backup to the same folder as the live table");
}

TEST_F(MaintenanceTest, PackRemovesDeletedRecordsAndKeepsABackup) {
  TMnt_Table t;
  t.Open(dir.Path());
  for (int i = 0; i < 10; ++i) t.Add("K" + std::to_string(i), "n");
  // Deletes K0, K2, K4, K6 and K8, leaving five records.
  for (int i = 0; i < 10; i += 2) {
    ASSERT_TRUE(t.SeekKey("K" + std::to_string(i)));
    t.DeleteRec();
  }
  t.PackTable(true);
  EXPECT_TRUE(t.Active());
  EXPECT_FALSE(t.Exclusive);
  EXPECT_EQ(t.Engine().RecordCount(), 5);
  EXPECT_FALSE(Files(dir.Path() + "PackBackup/").empty());
  // Another open keeps pack and zap out.
  TMnt_Table other;
  // Even a shared open that does nothing is enough to make the exclusive open fail. Both calls
  // raise, and t must remain usable, since the zap after the close runs on it.
  other.Open(dir.Path());
  EXPECT_EQ(MessageOf([&] { t.PackTable(false); }), "Unable to pack table USERS.ADT. Could not open exclusive.");
  EXPECT_EQ(MessageOf([&] { t.ZapTable(); }),
            "Could not open table " + dir.Path() + "USERS.ADT exclusive for ZAP");
  other.CloseTable();
  t.ZapTable();
  EXPECT_EQ(t.Engine().RecordCount(), 0);
  EXPECT_FALSE(t.Exclusive);
}

// Runs `work` in a child process and kills it once `ready` holds in the parent or a time runs out.
void KillDuring(const std::function<void()>& work, const std::function<bool()>& ready) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    try {
      // Exceptions end here and the child leaves through _exit, so it cannot go on to run the rest
      // of the tests.
      work();
    } catch (...) {
    }
    ::_exit(0);
  }
  // Polls about once a millisecond, up to 4000 times, so roughly four seconds at most. SIGKILL
  // gives the child no chance to clean up, and a child that has already finished is simply
  // collected by waitpid.
  for (int i = 0; i < 4000 && !ready(); ++i) ::usleep(1000);
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

// The keys R0, R1 and so on are all different, and the memo has two lines, so a record cut off in
// the middle would show in its NOTES.
std::string BigImport(int records) {
  std::string text;
  for (int i = 0; i < records; ++i) {
    std::string key = "R" + std::to_string(i);
    text += ".STARTREC\r\n.FILE                     USERS.ADT\r\n.KEY                      " + key +
            "\r\n.FIELDS                   3\r\nSCRIBE                    " + key +
            "\r\nNAME                      imported\r\nNOTES\r\nline one\r\nline two\r\n.ENDMEMO\r\n.ENDREC\r\n\r\n";
  }
  return text;
}

TEST_F(MaintenanceTest, KilledImportLeavesTheTableOpenableWithWholeRecords) {
  { TMnt_Table t; t.Open(dir.Path()); }
  dir.Write("USERS.exp", BigImport(4000));
  const std::string marker = dir.File("started");
  KillDuring(
      [&] {
        TMnt_Table t;
        t.Open(dir.Path());
        // The marker is created once the table is open, so the kill comes during or just before
        // the import and not while the table is being opened.
        std::FILE* f = std::fopen(marker.c_str(), "w");
        std::fclose(f);
        t.Import(true, 60, false, false);
      },
      [&] { return fs::exists(marker); });
  ::usleep(50000);
  TMnt_Table t;
  t.Open(dir.Path());
  t.Engine().First();
  int64_t n = 0;
  // HasRecord covers the case where nothing was committed before the kill: the loop is skipped and
  // n stays 0, which must equal the record count.
  while (t.Engine().HasRecord() && !t.Engine().Eof()) {
    EXPECT_EQ(t.vStr("NAME"), "imported");
    EXPECT_EQ(t.vStr("NOTES"), "line one\r\nline two");
    ++n;
    t.Engine().Next();
  }
  EXPECT_EQ(n, t.Engine().RecordCount());
  // Whatever was committed, the import can be run again to completion.
  t.Import(true, 60, false, false);
  // Blocks whose key is already in the table update that record, so running the import again adds
  // no duplicates.
  EXPECT_EQ(t.Engine().RecordCount(), 4000);
}

TEST_F(MaintenanceTest, KilledPackLeavesTheTableOpenable) {
  {
    TMnt_Table t;
    t.Open(dir.Path());
    { engine::BulkBatch batch(t.Engine());
      for (int i = 0; i < 3000; ++i) t.Add("P" + std::to_string(i), "n");
      // Deletes every third record, P0 to P2997, which is 1000 of the 3000. P1 is not among them
      // and serves as the probe at the end.
      for (int i = 0; i < 3000; i += 3) {
        ASSERT_TRUE(t.SeekKey("P" + std::to_string(i)));
        t.DeleteRec();
      } }
  }
  KillDuring(
      [&] {
        TMnt_Table t;
        t.Open(dir.Path());
        t.PackTable(false);
      },
      [] { return false; });
  TMnt_Table t;
  t.Open(dir.Path());
  const int64_t count = t.Engine().RecordCount();
  // Deleted records are not counted even before they are packed away, so 2000 is right whether the
  // pack finished or not.
  EXPECT_EQ(count, 3000 - 1000);
  ASSERT_TRUE(t.SeekKey("P1"));
  EXPECT_EQ(t.vStr("NAME"), "n");
}

// Another process posts once the copy is done and before the files are swapped: the restructure
// must keep it out (its exclusive open) rather than let the post land in the file it discards.
TEST_F(MaintenanceTest, RestructureKeepsOutAPostFromAnotherProcessUntilTheSwap) {
  {
    TMnt_Table t;
    t.Open(dir.Path());
    for (int i = 0; i < 20; ++i) t.Add("S" + std::to_string(i), "n");
  }
  TMnt_Table t;
  t.withExtra = true;
  t.Open(dir.Path());
  t.DefineFields();
  const std::string file = dir.Path() + "USERS.ADT";
  int childStatus = -1;
  bool copying = false;
  TableProgress().operationName = [&](const std::string& s) {
    if (s.rfind("Restructuring Table=", 0) == 0) copying = true;
    // The first empty text after the restructure message marks the end of the copy. The check on
    // childStatus makes sure that only one child is started, however many empty texts follow.
    if (!s.empty() || !copying || childStatus != -1) return;
    const pid_t pid = ::fork();
    if (pid == 0) {
      int status = 3;
      try {
        // Opens the file through the engine rather than the table class, so no waits or retries
        // come between the attempt and its result.
        auto other = engine::EmbeddedBackend().Open(file);
        other->Append();
        other->Set("SCRIBE", Value::OfText("LATE"));
        other->Post();
        status = 0;
      } catch (const EDatabaseError& e) {
        // Exit codes: 0 the post was accepted, 2 the table was in use, 4 another database error, 3
        // any other exception.
        status = e.code() == engine::code::kTableInUse ? 2 : 4;
      } catch (...) {
      }
      ::_exit(status);
    }
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    // The value -2 stands for a child ended by a signal, so it cannot be mistaken for an exit code
    // or for -1, which means not run yet.
    childStatus = WIFEXITED(raw) ? WEXITSTATUS(raw) : -2;
  };
  t.Restructure();
  // The hook refers to local variables, so it is removed as soon as the restructure is over.
  TableProgress().operationName = nullptr;
  ASSERT_TRUE(childStatus == 0 || childStatus == 2) << childStatus;
  t.SetIndexName("PRIMARY");
  // A post that was accepted is in the table; with the exclusive open held it is refused.
  EXPECT_EQ(t.Engine().RecordCount(), 20 + (childStatus == 0 ? 1 : 0));
  EXPECT_EQ(childStatus, 2) << "another process could open the table in the middle of the restructure";
}

TEST_F(MaintenanceTest, RestructureKilledBetweenTheRenamesIsRecoveredByTheNextOpen) {
  {
    TMnt_Table t;
    t.Open(dir.Path());
    t.Add("A", "before");
  }
  // The state a restructure leaves when killed after moving the old files aside.
  for (const std::string& f : Files(dir.Path())) {
    // The part from the dot on is kept: USERS.ADT becomes USERS_saved.ADT. The list of names was
    // complete before the first rename, so moving files does not disturb the loop.
    if (f.rfind("USERS.", 0) == 0) fs::rename(dir.File(f), dir.File("USERS_saved" + f.substr(5)));
  }
  gAdsDeleteSavedFiles = false;
  TMnt_Table t;
  t.withExtra = true;
  // With the check on, Open compares the file with the definition; the extra field makes them
  // differ, which starts the restructure.
  gAdsCheckStructure = true;
  // The next open moves the old files back and restructures again.
  gAdsDeleteSavedFiles = true;
  t.Open(dir.Path());
  // TearDown does not reset this flag, so it is cleared before an ASSERT can leave the test.
  gAdsCheckStructure = false;
  ASSERT_EQ(t.Engine().Fields().size(), 4u);
  ASSERT_TRUE(t.SeekKey("A"));
  EXPECT_EQ(t.vStr("NAME"), "before");
}

} // namespace
