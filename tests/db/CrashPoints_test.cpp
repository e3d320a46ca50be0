// Processes killed at every step of an import and of a restructure made through the table base:
// the next normal open finds the table usable with every committed record whole.
#include "db/ZelAdsTable.h"
#include "db/engine/Settings.h"
#include "log/TableProgress.h"
#include "platform/UserInterface.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

namespace fs = std::filesystem;

namespace {

class TKill_Table : public TZelAdsTable {
public:
  bool withExtra = false;
  void DefineFields() override {
    FieldDefinitions.clear();
    DefineField("Scribe", 'C', 10, 0);
    DefineField("Name", 'C', 30, 0);
    DefineField("Notes", 'M', 10, 0);
    if (withExtra) DefineField("Extra", 'C', 12, 0);
  }
  void Open(const std::string& folder) {
    PrepareTable(0, true, folder, "Users", 512);
    DefineIndex("PRIMARY", "SCRIBE", 2, "");
    DefineIndex("Name", "upper(NAME)", 0, "");
    OpenTable();
  }
};

std::string Key(int i) { return "R" + std::to_string(i); }
std::string Notes(int i) { return "notes of " + Key(i) + "\r\nsecond line"; }

std::string ImportText(int records) {
  std::string text;
  for (int i = 0; i < records; ++i)
    text += ".STARTREC\r\n.FILE                     USERS.ADT\r\n.KEY                      " + Key(i) +
            "\r\n.FIELDS                   3\r\nSCRIBE                    " + Key(i) +
            "\r\nNAME                      imported\r\nNOTES\r\nnotes of " + Key(i) + "\r\nsecond line\r\n.ENDMEMO\r\n.ENDREC\r\n\r\n";
  return text;
}

// Runs `work` in a child process that kills itself when it reaches its `killAt`-th step (a
// commit begun or done, a file moved), or its `killAtPost`-th imported record. True when it was
// killed; false when the work ended first.
bool KilledAtStep(int killAt, const std::function<void()>& work, int killAtPost = 0) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    int steps = 0, posts = 0;
    engine::SetStepCallback([&](std::string_view) {
      if (++steps == killAt) ::kill(::getpid(), SIGKILL);
    });
    gAdsProgressLabel = [&](const std::string&) {
      if (++posts == killAtPost) ::kill(::getpid(), SIGKILL);
    };
    int status = 0;
    try {
      work();
    } catch (...) {
      status = 1;
    }
    ::_exit(status);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFSIGNALED(status)) return true;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the work failed without being killed";
  return false;
}

class CrashPointsTest : public ::testing::Test {
protected:
  void SetUp() override {
    previous_ = InstallUserInterface(std::make_unique<HeadlessUserInterface>());
    TableWaits().sleepSecond = [] {};
    TableWaits().pauseSecond = [] {};
  }
  void TearDown() override {
    gAdsDeleteSavedFiles = false;
    gAdsCheckStructure = false;
    InstallUserInterface(std::move(previous_));
  }
  void Clear() {
    for (const auto& e : fs::directory_iterator(dir.Path())) fs::remove(e.path());
  }
  // A normal open finds records R0.. of the import, each whole and found by its key, and no
  // other record; answers how many there are.
  int64_t ExpectWholePrefix(TKill_Table& t) {
    const int64_t count = t.Engine().RecordCount();
    t.SetIndexName("PRIMARY");
    for (int64_t i = 0; i < count; ++i) {
      SCOPED_TRACE(Key(static_cast<int>(i)));
      if (!t.SeekKey(Key(static_cast<int>(i)))) {
        ADD_FAILURE() << "a committed record cannot be found by its key";
        break;
      }
      EXPECT_EQ(t.vStr("NAME"), "imported");
      EXPECT_EQ(t.vStr("NOTES"), Notes(static_cast<int>(i)));
    }
    return count;
  }

  TempDir dir;
  std::unique_ptr<UserInterface> previous_;
};

// Imports commit every 2,000 posts: a kill keeps the whole groups committed before it, loses the
// rest, and leaves the import file for a run that completes the table.
TEST_F(CrashPointsTest, AnImportKilledAtEveryStepKeepsItsCommittedRecordsAndItsFile) {
  constexpr int kRecords = 5000;
  // Every step (kill at step n, no post), then records in the middle of and around the groups.
  std::vector<std::pair<int, int>> points;
  for (int step = 1; step < 100; ++step) points.emplace_back(step, 0);
  for (int post : {1, 1999, 2001, 3500, 4001, 4999}) points.emplace_back(0, post);
  int killedPoints = 0;
  bool finished = false;
  for (const auto& [step, post] : points) {
    if (step > 0 && finished) continue;
    SCOPED_TRACE("killed at step " + std::to_string(step) + ", record " + std::to_string(post));
    Clear();
    { TKill_Table t; t.Open(dir.Path()); }
    dir.Write("USERS.exp", ImportText(kRecords));
    const bool killed = KilledAtStep(step, [&] {
      TKill_Table t;
      t.Open(dir.Path());
      t.Import(true, 60, false, false);
    }, post);
    TKill_Table t;
    t.Open(dir.Path());
    const int64_t count = ExpectWholePrefix(t);
    if (!killed) {
      EXPECT_EQ(count, kRecords);
      EXPECT_GT(step, 0) << "an import of " << kRecords << " records ended before record " << post;
      finished = true;
      continue;
    }
    ++killedPoints;
    EXPECT_TRUE(count % 2000 == 0 || count == kRecords) << count;
    if (post > 0) {
      EXPECT_EQ(count, post / 2000 * 2000);
    }
    if (count < kRecords) {
      ASSERT_TRUE(fs::exists(dir.File("USERS.exp"))) << "the import file went with records missing";
      t.Import(true, 60, false, false);
      EXPECT_EQ(ExpectWholePrefix(t), kRecords);
    }
  }
  RecordProperty("points", killedPoints);
  EXPECT_TRUE(finished);
  EXPECT_GE(killedPoints, 12);
}

// A restructure copies into a new file and swaps the files: killed anywhere, the next open finds
// every record in the old or the new form, and an open that checks the structure finishes it.
TEST_F(CrashPointsTest, ARestructureKilledAtEveryStepLosesNoRecord) {
  constexpr int kRecords = 3000;
  int points = 0;
  for (int killAt = 1;; ++killAt) {
    SCOPED_TRACE("killed at step " + std::to_string(killAt));
    Clear();
    {
      TKill_Table t;
      t.Open(dir.Path());
      dir.Write("USERS.exp", ImportText(kRecords));
      t.Import(true, 60, false, false);
    }
    const bool killed = KilledAtStep(killAt, [&] {
      TKill_Table t;
      t.withExtra = true;
      t.Open(dir.Path());
      t.DefineFields();  // as the structure check does
      t.Restructure();
    });
    {
      TKill_Table t;
      t.withExtra = true;
      t.Open(dir.Path());
      EXPECT_EQ(ExpectWholePrefix(t), kRecords);
      if (!killed) {
        EXPECT_EQ(t.Engine().Fields().size(), 4u);
        break;
      }
    }
    ++points;
    gAdsDeleteSavedFiles = true;
    gAdsCheckStructure = true;
    TKill_Table t;
    t.withExtra = true;
    t.Open(dir.Path());
    gAdsCheckStructure = false;
    gAdsDeleteSavedFiles = false;
    EXPECT_EQ(t.Engine().Fields().size(), 4u);
    EXPECT_EQ(ExpectWholePrefix(t), kRecords);
    ASSERT_LT(killAt, 100);
  }
  RecordProperty("points", points);
  EXPECT_GE(points, 6);
}

} // namespace
