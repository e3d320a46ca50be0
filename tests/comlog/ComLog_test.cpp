// The communication log on a real log table: message rules, one-shot values, context sources,
// purge by age, the dated error-log line and the quiet routine that logs with context.
#include "comlog/ComLog.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "core/Global.h"
#include "log/Reporting.h"
#include "platform/InstallationSettings.h"
#include "platform/UserInterface.h"
#include "tables/DataModule.h"
#include "tests/support/TempDir.h"
#include "util/DateUtils.h"

namespace {

// The date text of the day that many days before today.
std::string DaysAgo(int days) {
  std::time_t now = std::time(nullptr);
  std::tm t{};
  ::localtime_r(&now, &t);
  // The day may drop to zero or below here, and mktime carries it into the month before. Five days
  // before 3 March gives day -2, which comes out as 26 February in an ordinary year.
  t.tm_mday -= days;
  // Noon leaves room for a daylight-saving change between the two days: the flag in t is today's,
  // and an hour's correction made at midnight could land on the day before.
  t.tm_hour = 12;
  std::mktime(&t);
  return MakeDateStr(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
}

class ComLogTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The user interface, the table waits and the error folder are shared by the whole process, so
    // the old ones are kept here for TearDown to put back.
    previousUI_ = InstallUserInterface(std::make_unique<HeadlessUserInterface>());
    savedWaits_ = TableWaits();
    TableWaits().sleepSecond = [] {};
    TableWaits().pauseSecond = [] {};
    savedErrorFolder_ = ErrorLogFolder();
    SetErrorLogFolder(dir_.Path() + "errors/");
    gSource = "2";
    gProcessID = "4242";
    gProgramName = "QVORVEX";
    log_.Reset();
  }
  void TearDown() override {
    log_.Close();
    SetErrorLogFolder(savedErrorFolder_);
    TableWaits() = savedWaits_;
    InstallUserInterface(std::move(previousUI_));
    gSource = "4";
    gScribeCode.clear();
  }
  void Start() { log_.Start(dir_.Path() + "JDOE", "log", "local", false); }

  // The entries in file order, one field of each.
  std::vector<std::string> Column(const std::string& name) {
    std::vector<std::string> values;
    // Reads through the log's own open table, so the log need not be closed first; the table's
    // position is left at the end. HasRecord covers the empty table.
    CommLog_Table& t = *log_.Table();
    for (t.Engine().First(); t.Engine().HasRecord() && !t.Engine().Eof(); t.Engine().Next())
      values.push_back(t.vStr(name));
    return values;
  }

  // Declared before log_ and so destroyed after it: the folder has to outlast the table inside it.
  TempDir dir_;
  TComLog log_;
  std::unique_ptr<UserInterface> previousUI_;
  TTableWaits savedWaits_;
  std::string savedErrorFolder_;
};

// A carriage return becomes a period and a space, a line feed a single space, so the pair gives a
// period and two spaces. The accented letter is one byte, E9 to C9, and 250 characters are cut to
// 200.
TEST(ComLogMessage, LineBreaksUpperCaseAndWidth) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"line one\r\nline two", "LINE ONE.  LINE TWO"},
      {"a\nb\rc", "A B. C"},
      {"caf\xe9", "CAF\xc9"},
      {std::string(250, 'x'), std::string(200, 'X')},
  };
  for (const auto& c : cases) EXPECT_EQ(ComLogMessage(c.in), c.out) << c.in;
}

TEST_F(ComLogTest, NothingIsWrittenBeforeStart) {
  EXPECT_NO_THROW(log_.Log("x", "early"));
  EXPECT_FALSE(log_.IsOpen());
  EXPECT_FALSE(std::filesystem::exists(dir_.Path() + "JDOE"));
}

TEST_F(ComLogTest, StartCreatesTheFolderAndAnEntryCarriesItsColumns) {
  Start();
  ASSERT_TRUE(log_.IsOpen());
  EXPECT_EQ(log_.FullName(), dir_.Path() + "JDOE/log");
  // With false the value stays for all later entries; with true it would serve the next entry only
  // and then give way to the lasting one.
  log_.SetUser("JDOE", false);
  log_.SetSite("S01", false);
  log_.LogNote("routine", "line one\r\nline two");
  EXPECT_EQ(Column("MSG"), std::vector<std::string>{"LINE ONE.  LINE TWO"});
  EXPECT_EQ(Column("LEVEL"), std::vector<std::string>{"1"});
  // The column holds the process id set in SetUp, not the routine name passed to LogNote.
  EXPECT_EQ(Column("ROUTINE"), std::vector<std::string>{"4242"});
  EXPECT_EQ(Column("USER"), std::vector<std::string>{"JDOE"});
  EXPECT_EQ(Column("SITE"), std::vector<std::string>{"S01"});
  EXPECT_EQ(Column("DATE"), std::vector<std::string>{TodayStr()});
  EXPECT_EQ(Column("BAD"), std::vector<std::string>{"F"});
  EXPECT_EQ(Column("TIME")[0].size(), 8u);
}

TEST_F(ComLogTest, OneShotValuesServeOneEntryOnly) {
  Start();
  log_.SetSite("S01", false);
  log_.SetUser("JDOE", false);
  log_.SetSite("S99", true);
  log_.SetUser("OTHER", true);
  // The bad mark takes no lasting form here: it is used up by the first entry, and the second is
  // back to F.
  log_.SetBad();
  log_.Log("r", "first");
  log_.Log("r", "second");
  EXPECT_EQ(Column("SITE"), (std::vector<std::string>{"S99", "S01"}));
  EXPECT_EQ(Column("USER"), (std::vector<std::string>{"OTHER", "JDOE"}));
  EXPECT_EQ(Column("BAD"), (std::vector<std::string>{"T", "F"}));
}

TEST_F(ComLogTest, ClientProgramsWriteTheTimeWithMilliseconds) {
  gProgramName = "ZTCLIENT";
  InstallationSettings settings;
  settings.tableEncryptionPassword = "table-secret";
  SetInstallation(settings);
  Start();
  log_.Log("r", "x");
  const std::string time = Column("TIME")[0];
  // Ten characters with the point at index 6: six for the time of day, the point and three for the
  // milliseconds. Other programs write eight.
  ASSERT_EQ(time.size(), 10u);
  EXPECT_EQ(time[6], '.');
  gProgramName = "QVORVEX";
  SetInstallation(InstallationSettings{});
}

TEST_F(ComLogTest, ContextWithAClosedSourceWritesNoContextColumns) {
  DM = std::make_unique<TDM>();
  Start();
  // The type is set for one entry. That entry is still written, with a blank SOURCE, and the type
  // is 0 again afterwards.
  log_.SetType(kLogMPI, true);
  log_.Log("r", "patient");
  EXPECT_EQ(Column("SOURCE"), std::vector<std::string>{""});
  EXPECT_EQ(log_.ContextType(), 0);
  DM.reset();
}

TEST_F(ComLogTest, ContextFromTheDataModulesReportRecord) {
  DM = std::make_unique<TDM>();
  DM->ReportValues->SetValue("site", std::string("S07"));
  DM->ReportValues->SetValue("reportkey", std::string("RK-1"));
  DM->ReportValues->SetValue("ptname", std::string("Doe, Jane"));
  // The remaining report fields are present but blank. The last test leaves the report values
  // unset, and there the source cannot be read.
  for (const char* name : {"scribe", "trans_date", "trans_time", "doctor", "rept_type", "acctno",
                           "mrun", "qorvjob", "ORIGJOB"})
    DM->ReportValues->SetValue(name, std::string());
  Start();
  log_.SetType(kLogDMReports, false);
  log_.Log("r", "with report");
  // A type set with false lasts until it is replaced, so it takes this call to stop the second
  // entry from carrying the report's columns.
  log_.SetType(0, false);
  log_.Log("r", "without");
  EXPECT_EQ(Column("SOURCE"), (std::vector<std::string>{"dmREPORTS", ""}));
  EXPECT_EQ(Column("REPORTKEY"), (std::vector<std::string>{"RK-1", ""}));
  EXPECT_EQ(Column("NAME"), (std::vector<std::string>{"Doe, Jane", ""}));
  // No site was set on the log, so S07 can only have come from the report record.
  EXPECT_EQ(Column("SITE")[0], "S07");
  DM.reset();
}

TEST_F(ComLogTest, PurgeDeletesOnlyEntriesOlderThanTheDays) {
  Start();
  CommLog_Table& t = *log_.Table();
  const struct {
    int daysAgo;
    const char* msg;
  } entries[] = {{5, "five"}, {6, "six"}, {-1, "blank"}, {0, "today"}, {30, "old"}};
  for (const auto& e : entries) {
    // Rows go straight into the table because Log would stamp them with today's date. A daysAgo of
    // -1 leaves the date blank.
    t.AppendRec();
    t.sStr("MSG", e.msg);
    if (e.daysAgo >= 0) t.sStr("DATE", DaysAgo(e.daysAgo));
    t.PostRec();
  }
  // The limit itself is kept: five days old stays, six goes. An entry without a date is never old
  // enough.
  log_.Purge(5);
  EXPECT_EQ(Column("MSG"), (std::vector<std::string>{"five", "blank", "today"}));
  // Zero turns the purge off rather than meaning "older than today": the five-day-old entry
  // survives it.
  log_.Purge(0);
  EXPECT_EQ(Column("MSG").size(), 3u);
}

TEST_F(ComLogTest, LogErrorAlsoWritesTheDatedErrorLog) {
  Start();
  log_.SetSite("S01", false);
  log_.LogError("SendCustomerInfo", "host down");
  EXPECT_EQ(Column("LEVEL"), std::vector<std::string>{"2"});
  std::string all;
  for (const auto& e : std::filesystem::directory_iterator(dir_.Path() + "errors/"))
    all += ReadWholeFile(e.path().string());
  // Routine, site and message are joined by carets and upper-cased. All files of the folder are
  // searched, so the file's name does not matter.
  EXPECT_NE(all.find("SENDCUSTOMERINFO^S01^HOST DOWN"), std::string::npos) << all;
}

TEST_F(ComLogTest, LogWithContextUsesTheSignedInUserAndClearsAfterwards) {
  // LogWithContext writes to the global ComLog, not to the fixture's log_, so the global is
  // replaced for this test and put back at its end.
  std::unique_ptr<TComLog> saved = std::move(ComLog);
  ComLog = std::make_unique<TComLog>();
  gSource = "2";
  EXPECT_NO_THROW(LogWithContext("closed", 0, false));
  ComLog->Start(dir_.Path() + "JDOE", "log", "local", false);
  gScribeCode = "JDOE";
  LogWithContext("Reconnected", 0, true);
  // The signed-in user reached the entry from gScribeCode, yet did not stay behind as the log's
  // default user.
  EXPECT_EQ(ComLog->DefaultUser(), "");
  EXPECT_EQ(ComLog->ContextType(), 0);
  CommLog_Table& t = *ComLog->Table();
  t.Engine().First();
  EXPECT_EQ(t.vStr("USER"), "JDOE");
  EXPECT_EQ(t.vStr("MSG"), "RECONNECTED");
  EXPECT_EQ(t.vStr("LEVEL"), "2");
  // A context whose source cannot be read is swallowed.
  DM = std::make_unique<TDM>();
  EXPECT_NO_THROW(LogWithContext("x", kLogDMReports, false));
  DM.reset();
  ComLog->Close();
  ComLog = std::move(saved);
}

}  // namespace
