// The trace file, the dated error logs and the reporting calls through the headless port.
#include "log/Reporting.h"
#include "log/TableProgress.h"
#include "platform/UserInterface.h"
#include "tests/support/ScopedUmask.h"
#include "tests/support/TempDir.h"
#include "util/DateUtils.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <stdexcept>

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::MatchesRegex;

namespace {

// Control characters written as \xNN, so test names stay on one line.
[[maybe_unused]] std::string Escaped(const std::string& text) {
  // The loop variable is unsigned on purpose. Where char is signed, a byte such as 0xE9 would be
  // negative, and %02x would print it widened to ffffffe9 and overrun the two digits meant for it.
  // As it stands a carriage return becomes the four characters \x0d, which fit the buffer with
  // their terminator.
  std::string out;
  for (unsigned char c : text) {
    if (c < 32 || c >= 127) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\x%02x", c);
      out += buffer;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}


// Splits on line feeds alone. Binary mode leaves a carriage return inside its line, where a
// comparison will notice it. A final line feed adds no empty element, and a file that cannot be
// opened gives an empty list.
std::vector<std::string> Lines(const std::string& file) {
  std::vector<std::string> lines;
  std::ifstream in(file, std::ios::binary);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A local wall-clock moment.
std::chrono::system_clock::time_point LocalMoment(int year, int month, int day, int hour,
                                                  int minute, int second) {
  std::tm tm{};
  // std::tm counts years from 1900 and months from 0, so 2026, 3, 4 is stored as 126, 2, 4.
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // -1 lets mktime work out whether daylight saving applies on that date. A fixed 0 would move
  // summer moments by an hour.
  tm.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

// The real date from the system clock, whatever wall clock a test has installed.
std::tm LocalToday() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return tm;
}

// Trace file, error-log folder and port of one test, all put back afterwards.
class ReportingTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Both settings are process-wide, so they are read before the setters below replace them.
    savedTrace_ = TraceFileName();
    savedFolder_ = ErrorLogFolder();
    SetTraceFileName(dir_.File("debug.log"));
    SetErrorLogFolder(dir_.Path() + "system/logs/errors/");
    auto ui = std::make_unique<HeadlessUserInterface>();
    // The raw pointer has to be taken before the move, which leaves the local ui empty.
    ui_ = ui.get();
    previousUi_ = InstallUserInterface(std::move(ui));
    // Noon today, so the entries of a test share one date whatever the hour.
    const std::tm today = LocalToday();
    SetClock(LocalMoment(today.tm_year + 1900, today.tm_mon + 1, today.tm_mday, 12, 0, 0));
  }
  // Runs after a failed assertion too, so no test passes its settings on to the next. Once the
  // previous port is back, ui_ no longer points at a live object.
  void TearDown() override {
    SetWallClock({});
    // The wait callbacks set by the tests capture locals of the test body by reference. Those
    // locals are gone by now, so the callback must not stay installed.
    SetTraceInUseWait({});
    SetDebugLogging(false);
    SetTraceFileName(savedTrace_);
    SetErrorLogFolder(savedFolder_);
    InstallUserInterface(std::move(previousUi_));
  }
  // The lambda holds the moment by value because it outlives this call. The clock stands still:
  // each reading gives the same moment until a test sets another.
  void SetClock(std::chrono::system_clock::time_point moment) {
    SetWallClock([moment] { return moment; });
  }
  std::string ErrorFolder() const { return dir_.Path() + "system/logs/errors/"; }
  // The name is the date as YYMMDD, a dot and the log number, as in 260304.1. Tests that set the
  // clock to another day spell the name out instead.
  std::string TodaysLog(int number) const {
    return ErrorFolder() + DateToYYMMDD(TodayStr()) + "." + std::to_string(number);
  }
  // Makes a dated log whose file date lies days before now.
  std::string OldLog(const std::string& name, int days) {
    const std::string file = dir_.Write("system/logs/errors/" + name, "old entry\n");
    // The age is set on the file itself, counted back from the real time. The date in the file's
    // name plays no part in it, so the names passed in need not agree with the days.
    fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(24 * days));
    return file;
  }

  TempDir dir_;
  // Not owned: the installed port itself, through which a test scripts answers and reads back what
  // was shown. Valid from SetUp until TearDown.
  HeadlessUserInterface* ui_ = nullptr;

private:
  std::string savedTrace_;
  std::string savedFolder_;
  // Keeps the port that was installed before the test alive until TearDown hands it back.
  std::unique_ptr<UserInterface> previousUi_;
};

// ---- Trace and debug lines ----

TEST_F(ReportingTest, TraceLinesAreRoutineColonBlankText) {
  // An empty routine or text still leaves the colon and blank in place, so each line keeps the
  // same form.
  TraceLog("TimerRunTimer", "Open System Files");
  TraceLog("FormClose", "");
  TraceLog("", "no routine");
  EXPECT_THAT(Lines(dir_.File("debug.log")),
              ElementsAre("TimerRunTimer: Open System Files", "FormClose: ", ": no routine"));
}

TEST_F(ReportingTest, TraceAppendsToWhatIsThere) {
  dir_.Write("debug.log", "earlier run\n");
  TraceLog("StartEditor", "VSDORVEX.exe /LoginID=x");
  EXPECT_EQ(ReadWholeFile(dir_.File("debug.log")),
            "earlier run\nStartEditor: VSDORVEX.exe /LoginID=x\n");
}

TEST_F(ReportingTest, DebugLinesOnlyWhileSwitchedOnAndStamped) {
  DebugLog("Nobody", "switched off");
  // Checking that the file is absent is stricter than checking that it is empty: a switched-off
  // DebugLog must not even create it. This only works while nothing earlier in the test has
  // traced.
  EXPECT_FALSE(fs::exists(dir_.File("debug.log")));
  EXPECT_FALSE(DebugLogging());
  SetDebugLogging(true);
  DebugLog("TimerRunTimer", "Open System Files");
  const auto lines = Lines(dir_.File("debug.log"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_THAT(lines[0], MatchesRegex("[0-9]{2}/[0-9]{2}/[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2} "
                                     "TimerRunTimer: Open System Files"));
}

TEST_F(ReportingTest, TraceFileDefaultsToDebugLogBesideTheProgram) {
  // An empty name selects the default, a debug.log in the folder of the running test program.
  SetTraceFileName("");
  EXPECT_EQ(TraceFileName(), std::string(QORV_BINARY_DIR) + "/tests/log/debug.log");
}

TEST_F(ReportingTest, TraceFileHeldInUseIsSkippedAfterTenTests) {
  dir_.Write("debug.log", "before\n");
  // An open for reading by this same process is enough to make the file count as in use.
  std::ifstream held(dir_.File("debug.log"));
  int waits = 0;
  // The callback is called once for each wait, so counting its calls counts the failed tests of
  // the file. After the tenth the line is given up and the file keeps its old content.
  SetTraceInUseWait([&] { ++waits; });
  TraceLog("Held", "dropped");
  EXPECT_EQ(waits, 10);
  EXPECT_EQ(ReadWholeFile(dir_.File("debug.log")), "before\n");
}

TEST_F(ReportingTest, TraceFileFreedDuringTheWaitGetsTheLine) {
  dir_.Write("debug.log", "before\n");
  // Held through a pointer so that the callback can close the file by destroying the stream. That
  // happens in the third wait; the next test finds the file free, so the count stays at 3 and the
  // line is written.
  auto held = std::make_unique<std::ifstream>(dir_.File("debug.log"));
  int waits = 0;
  SetTraceInUseWait([&] {
    if (++waits == 3) held.reset();
  });
  TraceLog("Held", "written");
  EXPECT_EQ(waits, 3);
  EXPECT_EQ(ReadWholeFile(dir_.File("debug.log")), "before\nHeld: written\n");
}

// A trace that cannot be written never ends the caller: the line is dropped, and the first
// failure is said once on standard error with the open error.
TEST_F(ReportingTest, TraceFileThatCannotBeWrittenIsOneWarning) {
  // The two names fail at different steps. The first cannot be opened because its folders do not
  // exist; /dev/full opens normally and then refuses the write as if the disk were full.
  const std::string broken[] = {dir_.File("missing/folder/debug.log"), "/dev/full"};
  for (const std::string& name : broken) {
    // Naming another file makes the warning due again, which is why the second name is expected to
    // produce its own.
    SetTraceFileName(name);
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(TraceLog("Routine", "text"));
    EXPECT_NO_THROW(TraceLog("Routine", "more"));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_THAT(said, MatchesRegex("Warning: trace lines cannot be written, they are dropped: "
                                   "Error [0-9]+ .*\n"))
        << name;
  }
}

// Bytes from files or parameters cannot drive a terminal or split a trace line.
TEST_F(ReportingTest, ControlBytesInTraceLinesAreEscaped) {
  // The blank after \x07 is needed: a hex escape takes in all hex digits that follow, so "\x07and"
  // would be read as \x07a. The trace writes its escapes with capital digits, 0x1B as \x1B, unlike
  // Escaped above. The line feed inside the text is escaped too, and only the one ending the line
  // is real.
  TraceLog("Routine", "root\x1b]0;x\x07 and\nnext\x7f");
  EXPECT_EQ(ReadWholeFile(dir_.File("debug.log")), "Routine: root\\x1B]0;x\\x07 and\\x0Anext\\x7F\n");
}

// When the installation's log folder cannot be written the entry goes to the user's own.
TEST_F(ReportingTest, AnUnwritableErrorLogFolderSendsTheEntryToTheUsersFolder) {
  // A plain file in the folder's place makes creation fail for every user. Taking away permissions
  // would not stop a test run as root.
  dir_.Write("blocked", "a file where a folder should be");
  SetErrorLogFolder(dir_.Path() + "blocked/errors/");
  const char* saved = std::getenv("AppData");
  // The value is copied because setenv may invalidate the text getenv returned. From then on saved
  // is only compared with null, to tell a variable that was unset from one that was empty.
  const std::string previous = saved ? saved : "";
  setenv("AppData", (dir_.Path() + "appdata").c_str(), 1);
  WriteErrorLog("QVORVEX", "", "lost otherwise", 2, -1);
  if (saved) setenv("AppData", previous.c_str(), 1);
  else unsetenv("AppData");
  const std::string moved = ReadWholeFile(dir_.Path() + "appdata/quorvane/logs/errors/" +
                                          DateToYYMMDD(TodayStr()) + ".2");
  // Only the end of the entry is looked for, since a date, time and program name come before it.
  // The two carets together are the empty detail field.
  EXPECT_NE(moved.find("^QVORVEX^^LOST OTHERWISE"), std::string::npos) << moved;
}

// ---- Dated error logs ----

TEST_F(ReportingTest, LogsAreTheUsersAloneWhateverTheUmask) {
  {
    // A umask of 0 removes no permission bits, so a mode of 0600 can only come from the code that
    // creates the files. The block puts the old umask back before the checks.
    ScopedUmask open(0);
    TraceLog("Start", "one");
    WriteErrorLog("ads", "Users", "Reindexed", 1, -1);
  }
  EXPECT_EQ(ModeOf(dir_.File("debug.log")), 0600);
  EXPECT_EQ(ModeOf(TodaysLog(1)), 0600);
}

// The fields are date, time, program, name, detail and message, parted by carets; an empty detail
// keeps its place. Upper-casing reaches accented letters of the single-byte character set as well:
// byte E9 becomes C9.
TEST_F(ReportingTest, ErrorLogLineHasSixUpperCaseFields) {
  SetClock(LocalMoment(2026, 3, 4, 5, 6, 7));
  WriteErrorLog("ads", "Users", "Reindexed", 1, -1);
  WriteErrorLog("ComLog", "", "host down: caf\xe9", 2, -1);
  EXPECT_THAT(Lines(ErrorFolder() + "260304.1"),
              ElementsAre("03/04/2026^05:06:07^LOG_TESTS^ADS^USERS^REINDEXED"));
  EXPECT_THAT(Lines(ErrorFolder() + "260304.2"),
              ElementsAre("03/04/2026^05:06:07^LOG_TESTS^COMLOG^^HOST DOWN: CAF\xc9"));
}

// A log number as the caller passes it, and the number expected at the end of the file name.
struct NumberCase {
  int logNumber;
  int fileNumber;
};

// GoogleTest finds this overload through the parameter's namespace and prints failing cases with
// it. Without it a case would appear as raw bytes.
void PrintTo(const NumberCase& c, std::ostream* os) {
  *os << "number " << c.logNumber << " to file ." << c.fileNumber;
}

class LogNumberTest : public ReportingTest, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(LogNumberTest, AnyNumberButTwoCountsAsOne) {
  WriteErrorLog("Name", "Detail", "Message", GetParam().logNumber, -1);
  EXPECT_TRUE(fs::exists(TodaysLog(GetParam().fileNumber)));
  // 3 minus the number is the other log: 1 gives 2 and 2 gives 1. An entry written to both files
  // would fail here.
  EXPECT_FALSE(fs::exists(TodaysLog(3 - GetParam().fileNumber)));
}

INSTANTIATE_TEST_SUITE_P(Numbers, LogNumberTest,
                         ::testing::Values(NumberCase{1, 1}, NumberCase{2, 2}, NumberCase{0, 1},
                                           NumberCase{3, 1}, NumberCase{-1, 1}));

// The date is taken anew for each entry. The last two are two seconds apart, yet the one at
// 23:59:59 goes to 260131.2 and the one at 00:00:01 to 260201.2.
TEST_F(ReportingTest, TwoEntriesOnOneDayShareAFileAndMidnightStartsANewOne) {
  SetClock(LocalMoment(2026, 1, 31, 8, 0, 0));
  WriteErrorLog("First", "", "one", 2, -1);
  SetClock(LocalMoment(2026, 1, 31, 23, 59, 59));
  WriteErrorLog("Second", "", "two", 2, -1);
  SetClock(LocalMoment(2026, 2, 1, 0, 0, 1));
  WriteErrorLog("Third", "", "three", 2, -1);
  EXPECT_THAT(Lines(ErrorFolder() + "260131.2"),
              ElementsAre("01/31/2026^08:00:00^LOG_TESTS^FIRST^^ONE",
                          "01/31/2026^23:59:59^LOG_TESTS^SECOND^^TWO"));
  EXPECT_THAT(Lines(ErrorFolder() + "260201.2"),
              ElementsAre("02/01/2026^00:00:01^LOG_TESTS^THIRD^^THREE"));
}

struct LineBreakCase {
  std::string message;
  std::string field;
};

// The message goes through Escaped because its raw line breaks would split the test's name in the
// output.
void PrintTo(const LineBreakCase& c, std::ostream* os) {
  *os << "message \"" << Escaped(c.message) << "\"";
}

class LineBreakTest : public ReportingTest, public ::testing::WithParamInterface<LineBreakCase> {};

TEST_P(LineBreakTest, MessageStaysOnOneLine) {
  WriteErrorLog("Name", "", GetParam().message, 2, -1);
  const auto lines = Lines(TodaysLog(2));
  ASSERT_EQ(lines.size(), 1u);
  // The message is the last field, so it starts after the last caret. This holds as long as no
  // case puts a caret into its message.
  EXPECT_EQ(lines[0].substr(lines[0].rfind('^') + 1), GetParam().field);
}

// Each break character becomes one blank and none are merged, so the message keeps its length:
// "\r\n" gives two blanks, and "\r\r" alone gives a field of two blanks.
INSTANTIATE_TEST_SUITE_P(Breaks, LineBreakTest,
                         ::testing::Values(LineBreakCase{"first\rsecond", "FIRST SECOND"},
                                           LineBreakCase{"first\r\nsecond", "FIRST  SECOND"},
                                           LineBreakCase{"first\nsecond", "FIRST SECOND"},
                                           LineBreakCase{"\r\r", "  "}));

// With -1 the built-in age limit applies, and files of 59 and 61 days lie on either side of it.
// Writing to log 1 also removes an old log 2. The text file stays although it is the oldest,
// because its name is not that of a dated log.
TEST_F(ReportingTest, PurgeTakesOldLogsOfBothNumbers) {
  const std::string oldOther = OldLog("250101.2", 61);
  const std::string oldSame = OldLog("250102.1", 90);
  const std::string young = OldLog("250301.2", 59);
  const std::string unrelated = OldLog("notes.txt", 200);
  WriteErrorLog("ads", "Users", "Reindexed", 1, -1);
  EXPECT_FALSE(fs::exists(oldOther));
  EXPECT_FALSE(fs::exists(oldSame));
  EXPECT_TRUE(fs::exists(young));
  EXPECT_TRUE(fs::exists(unrelated));
  EXPECT_TRUE(fs::exists(TodaysLog(1)));
}

// The order matters. The entry with 0 has to leave the ten-day-old file alone before the entry
// with 7 removes it.
TEST_F(ReportingTest, DaysToKeepChoosesTheAgeAndZeroKeepsEverything) {
  const std::string tenDays = OldLog("250101.2", 10);
  WriteErrorLog("Name", "", "keep all", 2, 0);
  EXPECT_TRUE(fs::exists(tenDays));
  WriteErrorLog("Name", "", "keep a week", 2, 7);
  EXPECT_FALSE(fs::exists(tenDays));
}

TEST_F(ReportingTest, FolderIsCreatedWithItsParents) {
  // Makes sure that SetUp only named the folder, so the call below is what creates it.
  EXPECT_FALSE(fs::exists(ErrorFolder()));
  WriteErrorLog("Name", "", "made the folders", 2, -1);
  EXPECT_TRUE(fs::exists(TodaysLog(2)));
}

TEST_F(ReportingTest, FolderThatCannotBeMadeWritesNothingAndRaisesNothing) {
  dir_.Write("blocker", "a file where a folder should be\n");
  SetErrorLogFolder(dir_.Path() + "blocker/errors/");
  EXPECT_NO_THROW(WriteErrorLog("Name", "", "lost", 2, -1));
  EXPECT_EQ(ReadWholeFile(dir_.File("blocker")), "a file where a folder should be\n");
}

TEST_F(ReportingTest, LogThatCannotBeOpenedWritesAndPurgesNothing) {
  const std::string old = OldLog("250101.1", 100);
  // Opening a folder for writing fails even though its parents exist. The old log survives at 100
  // days, so purging is tied to the entry having been written.
  fs::create_directories(TodaysLog(2));  // a folder in the place of today's log
  EXPECT_NO_THROW(WriteErrorLog("Name", "", "lost", 2, -1));
  EXPECT_TRUE(fs::exists(old));
}

TEST_F(ReportingTest, NoFolderSetWritesNothing) {
  SetErrorLogFolder("");
  EXPECT_NO_THROW(WriteErrorLog("Name", "", "nowhere", 2, -1));
  // An empty folder gets no separator added. With one it would become "/", the root folder.
  EXPECT_EQ(ErrorLogFolder(), "");
}

// Callers join file names straight onto the folder, so a missing separator is added when the
// folder is set.
TEST_F(ReportingTest, FolderGetsItsSeparator) {
  SetErrorLogFolder(dir_.Path() + "logs");
  EXPECT_EQ(ErrorLogFolder(), dir_.Path() + "logs/");
}

// ---- Message boxes ----

struct KindCase {
  int kind;
  const char* what;
};

void PrintTo(const KindCase& c, std::ostream* os) {
  *os << "kind " << c.kind << " " << c.what;
}

class ErrMsgKindTest : public ReportingTest, public ::testing::WithParamInterface<KindCase> {};

// 1 selects the error box and 2 the warning; other values fall back to information, as 0 and 99
// show. The bar in the text reaches the port unchanged.
TEST_P(ErrMsgKindTest, KindChoosesTheBox) {
  ErrMsg("Cannot open|the table", GetParam().kind);
  ASSERT_EQ(ui_->shown.size(), 1u);
  EXPECT_EQ(ui_->shown[0].what, GetParam().what);
  EXPECT_EQ(ui_->shown[0].text, "Cannot open|the table");
}

INSTANTIATE_TEST_SUITE_P(Kinds, ErrMsgKindTest,
                         ::testing::Values(KindCase{1, "error"}, KindCase{2, "warning"},
                                           KindCase{4, "information"}, KindCase{0, "information"},
                                           KindCase{99, "information"}));

// The queued answers are used up in order. The third question finds none left, and the headless
// port then answers no.
TEST_F(ReportingTest, ConfirmIsTrueOnlyForYes) {
  ui_->QueueAnswers({true, false});
  EXPECT_TRUE(ConfirmMsg("First?"));
  EXPECT_FALSE(ConfirmMsg("Second?"));
  EXPECT_FALSE(ConfirmMsg("Unscripted?"));
}

TEST_F(ReportingTest, MessagesOfAnyLengthAndContentAreHandedOn) {
  // The explicit length 5 is needed because the piece begins with a zero byte; built from the bare
  // literal it would be empty. The whole text has 205,005 characters.
  const std::string odd = std::string(5000, '|') + std::string("\0\x01\x1b\x7f\xff", 5) +
                          std::string(200000, 'x');
  ErrMsg(odd, 1);
  EXPECT_FALSE(ConfirmMsg(odd));
  // ConfirmMsg is recorded in the same list as ErrMsg, hence two entries.
  ASSERT_EQ(ui_->shown.size(), 2u);
  EXPECT_EQ(ui_->shown[0].text, odd);
}

// ---- Status notice ----

TEST_F(ReportingTest, ShowStatusSetsTheBusyCursorAndPumps) {
  ShowStatus("Status|Opening");
  EXPECT_EQ(ui_->status, StatusState::Visible);
  EXPECT_EQ(ui_->statusMessage, "Status|Opening");
  EXPECT_TRUE(ui_->busy);
  EXPECT_GE(ui_->pumps, 1);
}

// A second show is ignored while a notice is up; UpdateStatus is the call that changes its text.
// Comparing the number of shown entries also rules out a second notice with the old text.
TEST_F(ReportingTest, ShowWhileVisibleChangesNothing) {
  ShowStatus("first");
  const size_t shown = ui_->shown.size();
  ShowStatus("second");
  EXPECT_EQ(ui_->statusMessage, "first");
  EXPECT_EQ(ui_->shown.size(), shown);
}

TEST_F(ReportingTest, HiddenNoticeIsDiscardedByShow) {
  ShowStatus("first");
  // The port's state is set by hand to a notice that is hidden but still exists, with a cancel
  // request on it. Showing again must start a new notice and not carry the old request over.
  ui_->status = StatusState::Hidden;
  ui_->statusCancel = true;
  ShowStatus("second");
  EXPECT_EQ(ui_->status, StatusState::Visible);
  EXPECT_EQ(ui_->statusMessage, "second");
  EXPECT_FALSE(StatusCancelled());
}

TEST_F(ReportingTest, UpdateClearsTheCancelRequest) {
  ShowStatus("first");
  ui_->statusCancel = true;
  // Asked twice because reading the request must not clear it. Only the update that follows does.
  EXPECT_TRUE(StatusCancelled());
  EXPECT_TRUE(StatusCancelled());
  UpdateStatus("second");
  EXPECT_FALSE(StatusCancelled());
  EXPECT_EQ(ui_->statusMessage, "second");
}

// With no notice up, an update behaves like a show and sets the busy cursor too.
TEST_F(ReportingTest, UpdateWithoutNoticeShowsOne) {
  UpdateStatus("fresh");
  EXPECT_EQ(ui_->status, StatusState::Visible);
  EXPECT_TRUE(ui_->busy);
}

TEST_F(ReportingTest, HideRestoresTheCursorAndCancelledIsFalseWithoutNotice) {
  ShowStatus("first");
  // The request is raised before the hide, so the false answer afterwards comes from the notice
  // being gone.
  ui_->statusCancel = true;
  HideStatus();
  EXPECT_EQ(ui_->status, StatusState::None);
  EXPECT_FALSE(ui_->busy);
  EXPECT_FALSE(StatusCancelled());
  BusyCursor();
  HideStatus();  // no notice: the cursor stays as it is
  EXPECT_TRUE(ui_->busy);
  NormalCursor();
  EXPECT_FALSE(ui_->busy);
}

// ---- Working window and prompt ----

TEST_F(ReportingTest, WorkingWindowShowsAndCloses) {
  ShowWorking("Updating master tables");
  EXPECT_TRUE(ui_->working);
  EXPECT_EQ(ui_->workingMessage, "Updating master tables");
  // Counted after the show, so a higher number at the end proves that closing pumps messages
  // itself.
  const int pumps = ui_->pumps;
  CloseWorking();
  EXPECT_FALSE(ui_->working);
  EXPECT_GT(ui_->pumps, pumps);
}

TEST_F(ReportingTest, PromptAnswersFromTheScriptAndCancelIsEmpty) {
  // An empty optional stands for Cancel, which gives an empty text and not the default passed in.
  // The last answer is longer than its limit of 3, so "123456" comes back as "123".
  ui_->QueuePromptAnswers({std::string("https://host/"), std::nullopt, std::string("123456")});
  EXPECT_EQ(PromptText("Host URL to Quorvane Request Server:", 50, "", "old"), "https://host/");
  EXPECT_EQ(PromptText("Again:", 50, "", "default is not returned"), "");
  EXPECT_EQ(PromptText("Short:", 3, "", ""), "123");
  EXPECT_EQ(ui_->shown[0].what, "prompt");
  EXPECT_EQ(ui_->shown[0].text, "Host URL to Quorvane Request Server:");
}

// ---- Paths for display ----

struct ShortPathCase {
  std::string path;
  std::string shown;
};

void PrintTo(const ShortPathCase& c, std::ostream* os) {
  *os << "\"" << c.path << "\" shown as \"" << c.shown << "\"";
}

// Needs no ReportingTest fixture, since shortening a path touches neither files nor the port.
class ShortPathTest : public ::testing::TestWithParam<ShortPathCase> {};

TEST_P(ShortPathTest, KeepsTheTailFromTheThirdLastSeparator) {
  EXPECT_EQ(ShortPath(GetParam().path), GetParam().shown);
}

// In "/a/b/c/d.txt" the third separator from the end stands before b, so "/b/c/d.txt" is kept
// behind three dots. With exactly three separators the dots are added although nothing may have
// been cut, as for "/a/b/c". One or two separators leave the path alone. A path with none gets one
// at its end, so an empty path becomes "/".
INSTANTIATE_TEST_SUITE_P(
    Paths, ShortPathTest,
    ::testing::Values(ShortPathCase{"/a/b/c/d.txt", ".../b/c/d.txt"},
                      ShortPathCase{"C:\\a\\b\\c\\d.txt", "...\\b\\c\\d.txt"},
                      ShortPathCase{"/srv/qv/system/logs/errors/260304.2",
                                    ".../logs/errors/260304.2"},
                      ShortPathCase{"/a/b/c", ".../a/b/c"}, ShortPathCase{"a/b/c/", ".../b/c/"},
                      ShortPathCase{"/a/b", "/a/b"}, ShortPathCase{"a/b", "a/b"},
                      ShortPathCase{"debug.log", "debug.log/"}, ShortPathCase{"", "/"},
                      ShortPathCase{"///", "...///"}));

// ---- Table progress ----

TEST(TableProgressTest, WithoutHooksAlwaysGoesOn) {
  // The hooks are shared by the whole process, so each test starts from empty ones. Empty
  // functions are skipped, and the result 0 tells the caller to go on, even for percentages
  // outside 0 to 100.
  TableProgress() = TableProgressHooks{};
  for (int percent : {0, 1, 50, 100, -1, 250})
    for (unsigned long id : {0ul, 1ul, 77ul}) EXPECT_EQ(TableProgressCallback(percent, id), 0);
  ResetTableProgress();
  EXPECT_EQ(TableProgressCallback(10, 1), 0);
}

TEST(TableProgressTest, AbortFlagStopsUntilReset) {
  TableProgress() = TableProgressHooks{};
  std::vector<int> positions;
  std::vector<std::string> captions;
  std::vector<std::string> names;
  // These hooks capture the test's vectors by reference, so they have to be cleared again before
  // the test returns.
  TableProgress().progressBar = [&](int percent) { positions.push_back(percent); };
  TableProgress().caption = [&](const std::string& text) { captions.push_back(text); };
  TableProgress().operationName = [&](const std::string& text) { names.push_back(text); };
  EXPECT_EQ(TableProgressCallback(5, 1), 0);
  TableProgress().abort = true;
  EXPECT_EQ(TableProgressCallback(6, 1), 1);
  EXPECT_EQ(TableProgressCallback(7, 0), 0);  // identifier 0 never aborts
  // The reset lowers the abort flag and also reports through the hooks: position 0, an empty
  // caption and an empty name. That is the 0 between 5 and 8 below; the calls with 6 and 7
  // reported nothing.
  ResetTableProgress();
  EXPECT_EQ(TableProgressCallback(8, 1), 0);
  EXPECT_THAT(positions, ElementsAre(5, 0, 8));
  EXPECT_THAT(captions, ElementsAre("Progress: 5%", "", "Progress: 8%"));
  EXPECT_THAT(names, ElementsAre(""));
  TableProgress() = TableProgressHooks{};
}

}  // namespace
