// Record operations of the table base class: locks and their waits, searches, filters, typed
// field access and the settings memo.
#include "db/ZelAdsTable.h"
#include "db/engine/DatabaseError.h"

#include "platform/UserInterface.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <functional>

using engine::Value;

namespace {

// Table for testing single-record work: locking, searching, filtering, typed access and the
// settings memo. MISC holds the settings lines, RATE has two decimals for the real-number
// accessors, and the second index on NAME lets a test start from an order other than PRIMARY.
// Several objects of this class may open the same folder, in this process or in a child, and then
// compete for the same record locks.
class TRec_Table : public TZelAdsTable {
public:
  void DefineFields() override {
    FieldDefinitions.clear();
    DefineField("Scribe", 'C', 10, 0);
    DefineField("Name", 'C', 30, 0);
    DefineField("Visits", 'N', 5, 0);
    DefineField("Misc", 'M', 10, 0);
    DefineField("Inactive", 'L', 1, 0);
    DefineField("Rate", 'N', 8, 2);
  }
  void Open(const std::string& folder) {
    PrepareTable(0, true, folder, "Users", 512);
    DefineIndex("PRIMARY", "SCRIBE", 2, "");
    DefineIndex("Name", "upper(NAME)", 0, "");
    OpenTable();
  }
  void Add(const std::string& scribe, const std::string& name) {
    AppendRec();
    InitLogicalFields();
    // Values go straight to the engine, so preparing a record does not depend on the typed setters
    // that these tests examine.
    Engine().Set("SCRIBE", Value::OfText(scribe));
    Engine().Set("NAME", Value::OfText(name));
    PostRec();
  }
};

class RecordsTest : public ::testing::Test {
protected:
  void SetUp() override {
    auto ui = std::make_unique<HeadlessUserInterface>();
    // The raw pointer is kept for queuing answers after ownership has moved to the installed
    // interface. It may be used only until TearDown replaces that interface.
    ui_ = ui.get();
    previous_ = InstallUserInterface(std::move(ui));
    savedWaits_ = TableWaits();
    // The waits only count their calls, so a test can check how often the code would have slept
    // without taking that time.
    TableWaits().sleepSecond = [this] { ++sleeps_; };
    TableWaits().pauseSecond = [this] { ++pauses_; };
    t.Open(dir.Path());
  }
  void TearDown() override {
    t.CloseTable();
    TableWaits() = savedWaits_;
    InstallUserInterface(std::move(previous_));
  }

  TempDir dir;
  TRec_Table t;
  HeadlessUserInterface* ui_ = nullptr;
  std::unique_ptr<UserInterface> previous_;
  TTableWaits savedWaits_;
  int sleeps_ = 0, pauses_ = 0;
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

// Runs `child` in a forked process that keeps running until the parent ends it; the pipe tells
// the parent when the child is ready.
class ChildProcess {
public:
  // The constructor returns only after the child has finished its preparation, so a lock taken in
  // the child is already held when the test continues.
  explicit ChildProcess(const std::function<void()>& child) {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      child();
      char c = 1;
      (void)!::write(fds[1], &c, 1);
      ::pause();
      ::_exit(0);
    }
    ::close(fds[1]);
    // Blocks until the child writes its byte. The parent has closed its own write end, so if the
    // child dies early the read ends instead of hanging.
    char c = 0;
    (void)!::read(fds[0], &c, 1);
    ::close(fds[0]);
  }
  // The child sits in pause and does not end by itself. Waiting for it after the kill means that
  // it is gone, and its locks with it, when the destructor returns.
  ~ChildProcess() {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }

private:
  pid_t pid_ = -1;
};

TEST_F(RecordsTest, SetterOnBrowsingTableEditsAndTakesTheLock) {
  t.Add("A1", "Alpha");
  ASSERT_TRUE(t.SeekKey("A1"));
  ASSERT_EQ(t.Engine().State(), engine::EditState::Browse);
  t.sStr("NAME", "Changed");
  // The setter started the edit by itself; no call to Edit was needed.
  EXPECT_EQ(t.Engine().State(), engine::EditState::Edit);
  // A second open of the table sees the record locked while it is edited.
  TRec_Table other;
  other.Open(dir.Path());
  ASSERT_TRUE(other.SeekKey("A1"));
  // The lock is seen by a second table object in the same process, so locks belong to an open
  // table and not to the process as a whole.
  EXPECT_TRUE(other.RecordIsLocked());
  t.PostRec();
  EXPECT_FALSE(other.RecordIsLocked());
  EXPECT_EQ(t.vStr("NAME"), "Changed");
  // Already editing: stored directly.
  t.AppendRec();
  t.sStr("SCRIBE", "B2");
  // A setter during an append leaves the state at Insert and does not turn it into an edit.
  EXPECT_EQ(t.Engine().State(), engine::EditState::Insert);
  t.PostRec();
}

TEST_F(RecordsTest, TypedSettersReportMissingFieldsWithTheirValue) {
  t.Add("A1", "Alpha");
  // The field name is reported in upper case and the value follows after a single CR. Reals are
  // shown with two decimals, so 2.5 becomes 2.50, and the logical setter adds no value.
  EXPECT_EQ(MessageOf([&] { t.sInt("Nope", 42); }), "Field NOPE not defined in USERS.ADT\rInteger Value=42");
  EXPECT_EQ(MessageOf([&] { t.sReal("Nope", 2.5); }), "Field NOPE not defined in USERS.ADT\rReal Value=2.50");
  EXPECT_EQ(MessageOf([&] { t.sStr("Nope", "x"); }), "Field NOPE not defined in USERS.ADT\rString Value=x");
  EXPECT_EQ(MessageOf([&] { t.sBool("Nope", true); }), "Field NOPE not defined in USERS.ADT");
  EXPECT_THROW(t.vStr("Nope"), EDatabaseError);
}

TEST_F(RecordsTest, TypedGettersAndSettersRoundTrip) {
  t.AppendRec();
  t.sStr("SCRIBE", "Z9");
  t.sInt("VISITS", 17);
  t.sReal("RATE", 12.25);
  t.sBool("INACTIVE", true);
  t.PostRec();
  ASSERT_TRUE(t.SeekKey("Z9"));
  EXPECT_EQ(t.vInt("VISITS"), 17);
  EXPECT_DOUBLE_EQ(t.vReal("RATE"), 12.25);
  EXPECT_TRUE(t.vBool("INACTIVE"));
  EXPECT_EQ(t.vStr("SCRIBE"), "Z9");
}

struct SettingCase {
  const char* line;
  int kind;  // 0 bool default true, 1 bool default false, 2 int default 7, 3 float default 1.5, 4 str
  const char* expected;
};

class SettingsTest : public RecordsTest, public ::testing::WithParamInterface<SettingCase> {};

TEST_P(SettingsTest, ReadsTheFirstMatchingLine) {
  const SettingCase& c = GetParam();
  // The case line stands between an unrelated key and a second KEY line. A line that does not
  // match falls through to "second", while a matching line with a blank value gives the default,
  // which tells the two apart.
  t.SettingsValues = {"Other=zzz", c.line, "KEY=second"};
  std::string got;
  switch (c.kind) {
  case 0: got = t.SettingBool("key", true) ? "true" : "false"; break;
  case 1: got = t.SettingBool("key", false) ? "true" : "false"; break;
  case 2: got = std::to_string(t.SettingInt("key", 7)); break;
  // to_string writes six decimals, which is why the expected texts look like -0.500000.
  case 3: got = std::to_string(t.SettingFloat("key", 1.5)); break;
  default: got = t.SettingStr("key", "dflt"); break;
  }
  EXPECT_EQ(got, c.expected) << c.line;
}

// For booleans exactly 0 or 1 decides, and other text such as Y or "1 " leaves the default.
// Numbers differ: a blank gives the default, but unreadable or overflowing text such as 12a or
// 99999999999 gives 0. A dollar sign marks hexadecimal, so $1F is 16 + 15 = 31. The value starts
// after the first equals sign, so Key=a=b yields a=b.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsTest,
    ::testing::Values(SettingCase{"Key=Y", 0, "true"}, SettingCase{"Key=Y", 1, "false"},
                      SettingCase{"Key=0", 0, "false"}, SettingCase{"Key=1", 1, "true"},
                      SettingCase{"Key=", 0, "true"}, SettingCase{"Key=12a", 2, "0"},
                      SettingCase{"Key=12 ", 2, "12"}, SettingCase{"Key=  ", 2, "7"},
                      SettingCase{"Key=-.5", 3, "-0.500000"}, SettingCase{"Key= ", 3, "1.500000"},
                      SettingCase{"key=first", 4, "first"}, SettingCase{"Nothing", 4, "second"},
                      SettingCase{"Key=  ", 4, "dflt"}, SettingCase{"Key= 1", 1, "false"},
                      SettingCase{"Key=1 ", 1, "false"}, SettingCase{"KEY=1", 1, "true"},
                      SettingCase{"Key=$1F", 2, "31"}, SettingCase{"Key=99999999999", 2, "0"},
                      SettingCase{"Key=5.", 3, "5.000000"}, SettingCase{"Key=inf", 3, "0.000000"},
                      SettingCase{"Key=a=b", 4, "a=b"}, SettingCase{"Key", 4, "second"}));

TEST_F(RecordsTest, SettingsMemoRoundTripsThroughTheMemoField) {
  t.AppendRec();
  t.sStr("SCRIBE", "S1");
  // Load writes the given lines into the field, and Save below reads the field into
  // SettingsValues. The lines are joined with CR LF and none is added after the last.
  t.LoadMemoFromStrings("MISC", {"Alpha=1", "Beta=two"});
  t.PostRec();
  ASSERT_TRUE(t.SeekKey("S1"));
  EXPECT_EQ(t.Engine().Get("MISC").text, "Alpha=1\r\nBeta=two");
  t.SaveMemoToStrings("MISC");
  EXPECT_EQ(t.SettingsValues, (std::vector<std::string>{"Alpha=1", "Beta=two"}));
  EXPECT_EQ(t.SettingStr("BETA", ""), "two");
  // The record was only found, not opened for editing, and this call raises where sStr would start
  // an edit.
  EXPECT_EQ(MessageOf([&] { t.LoadMemoFromStrings("MISC", {}); }),
            "Dataset not in edit mode. Routine=LOADMEMOFROMSTRINGS Field=MISC Table=" + dir.Path() + "USERS.ADT");
}

TEST_F(RecordsTest, FindPriKeySwitchesToThePrimaryIndex) {
  t.Add("B", "zulu");
  t.Add("A", "yankee");
  t.SetIndexName("Name");
  ASSERT_EQ(t.CurrentIndexName, "NAME");
  EXPECT_TRUE(t.FindPriKey({Value::OfText("B")}));
  EXPECT_EQ(t.CurrentIndexName, "PRIMARY");
  EXPECT_EQ(t.vStr("NAME"), "zulu");
  // A failed search also leaves PRIMARY selected, so the FindKey that follows, which uses the
  // current index, still searches by SCRIBE.
  EXPECT_FALSE(t.FindPriKey({Value::OfText("C")}));
  EXPECT_TRUE(t.FindKey({Value::OfText("A")}));
  EXPECT_EQ(t.vStr("NAME"), "yankee");
}

TEST_F(RecordsTest, RLockWithPromptAnsweredNoAbortsWithoutWaiting) {
  t.Add("A1", "Alpha");
  ChildProcess holder([&] {
    // Static, so it is not destroyed when the lambda returns; a local table would be gone before
    // the parent tried the lock.
    static TRec_Table other;  // keeps its lock until the process ends
    other.Open(dir.Path());
    other.SeekKey("A1");
    other.RLock(false);
  });
  ASSERT_TRUE(t.SeekKey("A1"));
  ui_->QueueAnswers({false});
  EXPECT_EQ(MessageOf([&] { t.RLock(true); }), "RLock: User aborted attempt to lock record in table: USERS.ADT");
  EXPECT_EQ(sleeps_, 0);
  // Yes first, then No: asked twice, still no waiting.
  ui_->QueueAnswers({true, false});
  EXPECT_THROW(t.RLock(true), EDatabaseError);
  EXPECT_EQ(sleeps_, 0);
}

TEST_F(RecordsTest, RLockGivesUpAfterRetrySecondsWhenAnotherProcessHoldsTheLock) {
  t.Add("A1", "Alpha");
  ChildProcess holder([&] {
    static TRec_Table other;
    other.Open(dir.Path());
    other.SeekKey("A1");
    // Edit takes the same record lock as the RLock call in the test before.
    other.Edit();
  });
  ASSERT_TRUE(t.SeekKey("A1"));
  EXPECT_TRUE(t.RecordIsLocked());
  t.RetrySeconds = 3;
  // The key in the message has the full index width, A1 followed by eight blanks.
  EXPECT_EQ(MessageOf([&] { t.RLock(false); }),
            "RLock: Unable to lock record for table: USERS.ADT after 3 seconds. Key=A1        ");
  EXPECT_EQ(sleeps_, 4);  // tries at 0..3 wait, the fifth failure gives up
  // Edit falls back to RLock and gives up the same way.
  sleeps_ = 0;
  EXPECT_THROW(t.Edit(), EDatabaseError);
  EXPECT_EQ(sleeps_, 4);
}

TEST_F(RecordsTest, KeyWithNulByteRoundTripsThroughGetKeyValueAndSeekKey) {
  t.AppendRec();
  // The length is given because a string built from the literal alone would stop at the NUL and
  // hold just A.
  t.sStr("SCRIBE", std::string("A\0B", 3));
  t.PostRec();
  t.Add("C", "other");
  ASSERT_TRUE(t.FindKey({Value::OfText(std::string("A\0B", 3))}));
  const std::string key = t.GetKeyValue();
  // The NUL comes back as byte 255, which keeps the key usable as ordinary text. The literal is
  // split because B is a hexadecimal digit and would otherwise be read as part of the escape.
  EXPECT_EQ(key.substr(0, 3), "A\xff" "B");
  EXPECT_EQ(key.find('\0'), std::string::npos);
  t.Engine().First();
  // Moves to another record first, so that the SeekKey below has to find the key and cannot
  // succeed by already standing on it.
  t.Engine().Last();
  ASSERT_TRUE(t.SeekKey(key));
  EXPECT_EQ(t.GetKeyValue(), key);
}

TEST_F(RecordsTest, GotoSavedRecRaisesWhenTheSavedRecordWasDeleted) {
  t.Add("A", "first");
  t.Add("B", "second");
  ASSERT_TRUE(t.SeekKey("B"));
  t.SaveBookmark();
  t.Engine().First();
  t.GotoSavedRec();
  EXPECT_EQ(t.vStr("SCRIBE"), "B");
  // The bookmark outlives its first use, so the second GotoSavedRec tries the same record and
  // finds it gone.
  t.DeleteRec();
  EXPECT_EQ(MessageOf([&] { t.GotoSavedRec(); }), "Could not go to bookmark for table " + t.TableName);
}

TEST_F(RecordsTest, DeleteAllRecordsDeletesEachRecord) {
  t.DeleteAllRecords();  // empty: nothing happens
  for (int i = 0; i < 5; ++i) t.Add("K" + std::to_string(i), "n");
  t.DeleteAllRecords();
  EXPECT_EQ(t.Engine().RecordCount(), 0);
}

TEST_F(RecordsTest, FilterSuspendAndRestore) {
  t.Add("A", "one");
  t.Add("B", "two");
  t.SetFilter("SCRIBE = 'B'   ");
  // Trailing blanks are cut from the stored filter. Setting it also moves to a matching record,
  // since B is read without a call to First.
  EXPECT_EQ(t.Filter, "SCRIBE = 'B'");
  EXPECT_TRUE(t.Filtered);
  EXPECT_EQ(t.vStr("SCRIBE"), "B");
  t.SuspendFilter();
  EXPECT_FALSE(t.Filtered);
  // Suspending does not lose the filter text, which RestoreFilter uses again. First is called
  // after each switch so that the position reflects the new set of records.
  t.Engine().First();
  EXPECT_EQ(t.vStr("SCRIBE"), "A");
  t.RestoreFilter();
  EXPECT_TRUE(t.Filtered);
  t.Engine().First();
  EXPECT_EQ(t.vStr("SCRIBE"), "B");
}

TEST_F(RecordsTest, LoadFromTable3CopiesFieldsOfTheSameName) {
  t.Add("A", "source");
  ASSERT_TRUE(t.SeekKey("A"));
  TRec_Table copy;
  TempDir other;
  copy.Open(other.Path());
  copy.AppendRec();
  // Copies from the record t stands on into the one being appended, so t must be positioned and
  // copy must be in an append beforehand.
  copy.LoadFromTable3(t);
  copy.PostRec();
  copy.Engine().First();
  EXPECT_EQ(copy.vStr("NAME"), "source");
}

} // namespace
