// The application exception handler: errors leaving window events reach it, its cases in their
// order, the system-down timer, the reconnect on a real loss of the data dictionary connection,
// and (in child processes) the real end of the program and the crash line.
#include "app/AppExceptions.h"

#include "app/Application.h"
#include "core/Errors.h"
#include "core/Global.h"
#include "comlog/ComLog.h"
#include "db/AdsConnection.h"
#include "db/engine/DatabaseError.h"
#include "db/engine/Table.h"
#include "log/Reporting.h"
#include "platform/CrashLog.h"
#include "platform/InstallationSettings.h"
#include "platform/UserInterface.h"
#include "system/QuorvaneSystem.h"
#include "tables/DataModule.h"
#include "tables/Doctors0.h"
#include "tests/app/AppTestSupport.h"
#include "users/User.h"
#include "users/forms/FormLogin.h"
#include "tests/support/TempDir.h"
#include "util/DateUtils.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Drives the exception handler through a fixture in which the user interface is headless and
// records what it is shown, and ending the program or pausing only adds to counters. Tests raise
// errors in window events and timers or pass them straight to AppException, then compare the shown
// texts, the FatalError flag, the end count and the day's error log. Globals, hooks and singletons
// belong to the whole process, so the fixture sets them before a test and resets them after it.
// Real endings and fatal signals happen in a spawned child, judged by its exit status, standard
// error and files.
extern char** environ;
namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty list, so a log that was never written fails a size
// check instead of raising an error.
std::vector<std::string> Lines(const std::string& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Lets events run until the condition holds or two seconds passed.
template <typename Condition>
bool RunUntil(Condition condition) {
  QElapsedTimer clock;
  clock.start();
  while (!condition() && clock.elapsed() < 2000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  // Asked once more after the loop, so a condition that came true in the last round of events
  // still counts even if the time is up.
  return condition();
}

// A window whose button handler raises the error a test puts in `raise`.
class ButtonWindow : public QWidget {
public:
  ButtonWindow() {
    button = new QPushButton("Go", this);
    button->resize(80, 30);
    ConnectHandler(button, &QPushButton::clicked, this, [this] {
      // Counted before the raise, so a click whose handler throws is counted as well.
      ++clicks;
      if (raise) raise();
    });
  }
  QPushButton* button;
  int clicks = 0;
  std::function<void()> raise;
};

// Gives each test a temporary installation folder and a fresh handler form. Tests read the outcome
// from `ui`, `ended`, `paused` and `comLog`, which collect over the whole test unless the test
// clears them.
class AppExceptions : public testing::Test {
protected:
  void SetUp() override {
    Application();
    ResetGlobals();
    gProgramName = "QVORVEX";
    gRoot_Path = root.Path();
    gHostRoot_Path = root.Path();
    gBin_Path = root.Path() + "bin/";
    gShared_Path = root.Path() + "system/shared/";
    gSites_Path = root.Path() + "system/sites/";
    gDataDictionary = "QuorvaneShared.add";
    // The marker files and the trace go into these folders. The error log folder is not made here,
    // so a test can take a missing log file as proof that nothing was logged.
    for (const auto& f : {gBin_Path, gShared_Path, gSites_Path + "MAIN/"}) fs::create_directories(f);
    SetTraceFileName(gBin_Path + "debug.log");
    SetErrorLogFolder(gRoot_Path + "system/logs/errors/");
    // The interface replaced here is kept for TearDown, which puts it back. The cast on the next
    // line holds because the headless one has just been installed.
    previous_ = InstallUserInterface(std::make_unique<HeadlessUserInterface>());
    ui = static_cast<HeadlessUserInterface*>(&UI());
    CreateAppExceptions();
    form = FormAppExceptions.get();
    // Replaced because a real end would take the test run with it. HaltProgram below adds to the
    // same counter, so `ended` covers both ways out.
    form->EndProgram = [this] { ++ended; };
    form->PauseTicks = [this](int ticks) { paused += ticks; };
    ConnectionHooks().ComLogError = [this](const std::string&, const std::string& m) { comLog.push_back(m); };
    ConnectionHooks().HaltProgram = [this] { ++ended; };
  }
  void TearDown() override {
    FreeAppExceptions();
    gUser.reset();
    ComLog = std::make_unique<TComLog>();  // the program's one, closed, as at start
    DM.reset();
    gAdsConnection.reset();
    gQuorvaneSystem.reset();
    ConnectionHooks() = {};
    // Putting the old interface back destroys the headless one, so `ui` must not be used after
    // this line.
    InstallUserInterface(std::move(previous_));
    SetErrorLogFolder("");
    SetInstallation(InstallationSettings{});
    ResetGlobals();
  }

  std::string ErrorLog2() const { return gRoot_Path + "system/logs/errors/" + DateToYYMMDD(TodayStr()) + ".2"; }
  // Picks the texts of one kind, such as "error", "confirm" or "status", in the order they were
  // shown. The full list stays as it is, so later calls return the earlier texts too.
  std::vector<std::string> Shown(const std::string& what) const {
    std::vector<std::string> texts;
    for (const auto& shown : ui->shown)
      if (shown.what == what) texts.push_back(shown.text);
    return texts;
  }
  // A real database error of the engine: a table file that is not there.
  static EDatabaseError MissingTableError(const std::string& folder) {
    try {
      engine::EmbeddedBackend().Open(folder + "USERS.ADT");
    } catch (const EDatabaseError& error) {
      return error;
    }
    // Reached only when the open succeeds. The throw fails the test at once, as there would be no
    // error to hand back.
    throw std::logic_error("the table opened");
  }

  TempDir root;
  HeadlessUserInterface* ui = nullptr;
  TFormAppExceptions* form = nullptr;
  int ended = 0;
  int paused = 0;
  std::vector<std::string> comLog;

private:
  std::unique_ptr<UserInterface> previous_;
};

TEST_F(AppExceptions, IsAHiddenWindowWithItsTimerRunning) {
  EXPECT_EQ(form->windowTitle(), "App Exceptions");
  EXPECT_EQ(form->size(), QSize(219, 53));
  EXPECT_FALSE(form->isVisible());
  EXPECT_TRUE(form->TimerSystemDown->isActive());
  // The interval is in milliseconds, so a tick comes every 10 seconds. The timer tests below
  // shorten it to 10 ms rather than wait.
  EXPECT_EQ(form->TimerSystemDown->interval(), 10000);
  EXPECT_FALSE(form->FatalError);
}

TEST_F(AppExceptions, AnErrorInAWindowsHandlerIsShownAndTheWindowStaysUsable) {
  ButtonWindow window;
  window.show();
  window.raise = [] { RaiseError("Login ID is required"); };
  QTest::mouseClick(window.button, Qt::LeftButton);
  ASSERT_EQ(Shown("error"), std::vector<std::string>{"Login ID is required"});
  EXPECT_FALSE(form->FatalError);
  EXPECT_EQ(ended, 0);
  // The program's own check is shown to the user but leaves no line in the dated error log, unlike
  // the database errors below.
  EXPECT_FALSE(fs::exists(ErrorLog2()));
  // Still there and still answering: the next click runs the handler again.
  window.raise = nullptr;
  QTest::mouseClick(window.button, Qt::LeftButton);
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(window.clicks, 2);
  // Still the one error of the first click: the list was not cleared, so a message from the second
  // click would make it two.
  EXPECT_EQ(Shown("error").size(), 1u);
}

TEST_F(AppExceptions, AnErrorInTheLoginWindowIsShownAndTheWindowStaysUsable) {
  InstallationSettings settings;
  settings.managerSeedPassword = "Seed-1234";
  settings.scrambleKey = "ScrambleKey-1";
  settings.tableEncryptionPassword = "TablePass123";
  SetInstallation(settings);
  TFormLogin login;
  login.show();
  QTest::mouseClick(login.btnOk, Qt::LeftButton);  // no login ID typed
  EXPECT_EQ(Shown("error"), std::vector<std::string>{"Please enter your Login ID"});
  EXPECT_TRUE(login.isVisible());
  EXPECT_FALSE(form->FatalError);
  EXPECT_EQ(ended, 0);
  login.edtLoginID->setText("JDOE");
  QTest::mouseClick(login.btnOk, Qt::LeftButton);
  // The login ID message is still first in the list, so the last entry is the one this click
  // added.
  EXPECT_EQ(Shown("error").back(), "Please enter your Password");
  EXPECT_TRUE(login.isVisible());
}

TEST_F(AppExceptions, ADatabaseErrorInTheLoginWindowEndsTheProgramThroughTheHandler) {
  InstallationSettings settings;
  settings.managerSeedPassword = "Seed-1234";
  settings.scrambleKey = "ScrambleKey-1";
  settings.tableEncryptionPassword = "TablePass123";
  SetInstallation(settings);
  TFormLogin login;
  login.show();
  // Both fields are filled so that the two "Please enter" checks pass and the login gets as far as
  // the users table.
  login.edtLoginID->setText("MGR");
  login.edtPassword->setText("Seed-1234");
  gUser->UsersTable().CloseTable();  // the users table is gone from under the window
  QTest::mouseClick(login.btnOk, Qt::LeftButton);
  const std::vector<std::string> errors = Shown("error");
  ASSERT_EQ(errors.size(), 1u);
  const std::string ending = "(" + gShared_Path + "USERS.ADT).  Program will be terminated";
  // Guards the subtraction below: with a text shorter than the ending, the unsigned difference
  // would wrap round and substr would throw. Only the ending is compared, because the engine's own
  // wording comes before it.
  ASSERT_GE(errors[0].size(), ending.size());
  EXPECT_EQ(errors[0].substr(errors[0].size() - ending.size()), ending) << errors[0];
  EXPECT_TRUE(form->FatalError);
  EXPECT_EQ(ended, 1);
  EXPECT_FALSE(gLoginOK);
  const auto lines = Lines(ErrorLog2());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("PROGRAM WILL BE TERMINATED"), std::string::npos) << lines[0];
}

TEST_F(AppExceptions, AnErrorLeavingATimerReachesTheHandlerAndTheSilentAbortDoesNot) {
  // The abort is due at 0 ms and the warning at 5 ms, so once the warning is shown the abort has
  // already passed. One entry in the list then proves that it was silent.
  QTimer::singleShot(0, Guarded([] { throw EAbort(); }));
  QTimer::singleShot(5, Guarded([] { throw EQorvWarning("Password must contain a digit"); }));
  ASSERT_TRUE(RunUntil([&] { return !ui->shown.empty(); }));
  EXPECT_EQ(Shown("error"), std::vector<std::string>{"Password must contain a digit"});
}

// A window's own event function that lets an error out: the application object still hands it
// to the handler (the connected handlers never get this far).
TEST_F(AppExceptions, AnErrorLeavingAnEventFunctionStillReachesTheHandler) {
  class Raising : public QWidget {
  protected:
    bool event(QEvent* e) override {
      if (e->type() == QEvent::User) RaiseError("raised by the event function");
      return QWidget::event(e);
    }
  } window;
  QEvent event(QEvent::User);
  // The event function threw before returning a result, so sendEvent reports false. The error does
  // not come out of sendEvent into the test.
  EXPECT_FALSE(QCoreApplication::sendEvent(&window, &event));
  EXPECT_EQ(Shown("error"), std::vector<std::string>{"raised by the event function"});
}

TEST_F(AppExceptions, ADatabaseErrorInTheLauncherIsShownWithItsTableLoggedAndEndsTheProgram) {
  const EDatabaseError error = MissingTableError(gShared_Path);
  form->AppException(error);
  const std::string expected = std::string(error.what()) + " (" + gShared_Path + "USERS.ADT).  Program will be terminated";
  ASSERT_EQ(Shown("error"), std::vector<std::string>{expected});
  EXPECT_TRUE(form->FatalError);
  // With the timer stopped, a system-down marker cannot start a second ending while this one is
  // under way.
  EXPECT_FALSE(form->TimerSystemDown->isActive());
  EXPECT_EQ(ended, 1);
  const auto lines = Lines(ErrorLog2());
  ASSERT_EQ(lines.size(), 1u);
  // The log holds the text in capitals. The field after the program name is empty here, since the
  // folder and table already stand inside the message.
  EXPECT_NE(lines[0].find("^QVORVEX^^" + AnsiUpperCase(expected)), std::string::npos) << lines[0];
  // While the program ends every later error is ignored.
  form->AppException(EQorvError("another"));
  EXPECT_EQ(Shown("error").size(), 1u);
}

TEST_F(AppExceptions, CasesThatDoNotEndTheLauncher) {
  struct Case {
    const char* name;
    std::function<void()> raise;
    std::vector<std::string> errors;
  };
  // The program name is still QVORVEX, so the lost-connection and voice client texts get no
  // special treatment and are shown as they are. An error with an empty message shows nothing at
  // all.
  const std::vector<Case> cases = {
      {"own check", [] { RaiseError("Invalid password"); }, {"Invalid password"}},
      {"empty message", [] { throw EQorvError(""); }, {}},
      {"lost connection outside a client", [] { throw std::runtime_error("socket error 6313"); }, {"socket error 6313"}},
      {"voice client outside a client", [] { throw std::runtime_error("The RPC server is unavailable"); },
       {"The RPC server is unavailable"}},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so its texts are compared without those of the case before.
    ui->shown.clear();
    try {
      c.raise();
    } catch (const std::exception& e) {
      // Caught by reference to the base class, which keeps the real type of the error for the
      // handler to examine. A copy as std::exception would lose it.
      form->AppException(e);
    }
    EXPECT_EQ(Shown("error"), c.errors) << c.name;
    EXPECT_FALSE(form->FatalError) << c.name;
  }
  EXPECT_EQ(ended, 0);
  EXPECT_FALSE(fs::exists(ErrorLog2()));
}

TEST_F(AppExceptions, Error5066AnsweredYesIsLoggedAndNotShownAnsweredNoEndsTheLauncher) {
  const EDatabaseError error(5066, "Post: the record changed (error 5066)", gShared_Path, "USERS.ADT");
  // Answers are queued before the call because AppException asks its question while it runs and
  // needs the reply at once.
  ui->QueueAnswers({true});
  form->AppException(error);
  EXPECT_EQ(Shown("confirm"), std::vector<std::string>{"Post: the record changed (error 5066)|OK to continue?"});
  EXPECT_TRUE(Shown("error").empty());
  EXPECT_FALSE(form->FatalError);
  EXPECT_EQ(ended, 0);
  auto lines = Lines(ErrorLog2());
  ASSERT_EQ(lines.size(), 1u);
  // Here the folder and table fill a field of their own and the message follows without the
  // termination text, unlike the line of an error that ends the program.
  EXPECT_NE(lines[0].find("^QVORVEX^" + AnsiUpperCase(gShared_Path) + "USERS.ADT^POST: THE RECORD CHANGED (ERROR 5066)"),
            std::string::npos)
      << lines[0];

  ui->QueueAnswers({false});
  form->AppException(error);
  EXPECT_EQ(Shown("confirm").size(), 2u);
  EXPECT_EQ(Shown("error"), std::vector<std::string>{"Post: the record changed (error 5066) (" + gShared_Path +
                                                     "USERS.ADT).  Program will be terminated"});
  EXPECT_EQ(ended, 1);
  // One line from each answer: the error is logged whether the user goes on or not.
  EXPECT_EQ(Lines(ErrorLog2()).size(), 2u);
}

TEST_F(AppExceptions, ClientProgramsShowDatabaseErrorsReconnectAndReloadTheVoiceClient) {
  gProgramName = "ZTCLIENT";
  gSource = "1";  // not reconnected: the loop returns at once
  // In a client program the text names the table but does not announce an end, and FatalError
  // stays false, so the handler still takes the next two errors.
  form->AppException(EDatabaseError(7008, "Open: cannot open", gShared_Path, "SYS.ADT"));
  EXPECT_EQ(Shown("error"), std::vector<std::string>{"Open: cannot open (" + gShared_Path + "SYS.ADT)"});
  EXPECT_FALSE(form->FatalError);
  ui->shown.clear();
  // Code 6624 leads to the reconnect instead of a message, so the list cleared above must stay
  // empty.
  form->AppException(EDatabaseError(6624, "Read: no answer (error 6624)"));
  EXPECT_TRUE(ui->shown.empty());
  // No voice client program in the bin folder: the handler's own failure, with its prefix.
  form->AppException(std::runtime_error("The RPC server is unavailable"));
  EXPECT_EQ(Shown("error"), std::vector<std::string>{"FormAppExceptions: Could not locate the Voice Client program "
                                                     "(ztvclient) in the \\bin folder"});
  EXPECT_EQ(ended, 0);
}

TEST_F(AppExceptions, TimerWithSourceCode3IsOffAtItsFirstTickSoALaterMarkerDoesNothing) {
  gSource = "3";
  gQuorvaneSystem = std::make_unique<TQuorvaneSystem>();
  form->TimerSystemDown->setInterval(10);
  form->TimerSystemDown->start();
  // Waits for the timer to be off before the marker is made. Otherwise a tick might still find the
  // marker and the test would prove nothing.
  ASSERT_TRUE(RunUntil([&] { return !form->TimerSystemDown->isActive(); }));
  std::ofstream(gShared_Path + "system.down") << "";
  // A condition that is never true lets events run for the full two seconds, time for about 200
  // ticks of 10 ms if the timer were still on.
  RunUntil([] { return false; });
  EXPECT_EQ(ended, 0);
  EXPECT_TRUE(Shown("status").empty());
}

TEST_F(AppExceptions, TimerWithSourceCode1EndsTheProgramAfterTheNoticeOnceAMarkerAppears) {
  gSource = "1";
  gQuorvaneSystem = std::make_unique<TQuorvaneSystem>();
  form->TimerSystemDown->setInterval(10);
  form->TimerSystemDown->start();
  RunUntil([&] { return ended > 0; });  // no marker yet: it keeps ticking
  EXPECT_EQ(ended, 0);
  EXPECT_TRUE(form->TimerSystemDown->isActive());
  // This marker carries the program's own name, QVORVEX, where the other timer tests use
  // system.down.
  std::ofstream(gShared_Path + "QVORVEX.down") << "";
  ASSERT_TRUE(RunUntil([&] { return ended > 0; }));
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(Shown("status"), std::vector<std::string>{"Quorvane will be shutting down in 10 seconds..."});
  // PauseTicks only adds up in this fixture, so 180 is the length of pause the handler asked for
  // and the test does not sit through it.
  EXPECT_EQ(paused, 180);
  EXPECT_FALSE(form->TimerSystemDown->isActive());
}

TEST_F(AppExceptions, TimerIgnoresTheMaintenanceProgramsAndWaitsForTheSystemObject) {
  gSource = "1";
  // The marker is there from the start, so any of the calls below would end the program if its
  // exemption did not hold.
  std::ofstream(gShared_Path + "system.down") << "";
  form->TimerSystemDownTimer();  // no system object yet
  gQuorvaneSystem = std::make_unique<TQuorvaneSystem>();
  for (const char* program : {"ZTPURGE", "ZTUTILS", "ZTSTRUCT", "ZTSETUP"}) {
    gProgramName = program;
    form->TimerSystemDownTimer();
  }
  // One check covers five calls: the one without a system object and the four maintenance program
  // names.
  EXPECT_EQ(ended, 0);
  gProgramName = "ZTREQSVR";  // ends without the notice
  form->TimerSystemDownTimer();
  EXPECT_EQ(ended, 1);
  EXPECT_TRUE(Shown("status").empty());
  EXPECT_EQ(paused, 0);
}

// A client program loses the data dictionary connection during a session (its folder becomes
// unreachable): the next table operation fails with the lost-connection code, the handler runs
// the reconnect loop, the session goes on once the folder is back, and the communication log
// holds the loss and the reconnect.
TEST_F(AppExceptions, ALostDataDictionaryConnectionIsReconnectedAndTheCommunicationLogSaysSo) {
  gProgramName = "ZTCLIENT";
  gSource = "3";
  gLocalClient = true;
  InstallationSettings settings;
  settings.tableEncryptionPassword = "TablePass123";
  SetInstallation(settings);
  ComLog = std::make_unique<TComLog>();
  ComLog->Start(gRoot_Path + "system/users/JDOE/", "log", "local", false);
  ASSERT_TRUE(ComLog->IsOpen());
  // As the host operations connect it at start-up.
  ConnectionHooks().ComLogError = [this](const std::string&, const std::string& message) {
    comLog.push_back(message);
    LogWithContext(message, kLogNoContext, true);
  };
  OpenAdsConnection(true);
  DM = std::make_unique<TDM>();
  DM->Doctors->Open(0, gSites_Path + "MAIN/");  // created: the repair detaches it
  DM->Doctors->Open(0, gSites_Path + "MAIN/");
  ASSERT_EQ(DM->Doctors->AdsConnection, gAdsConnection.get());
  // Writes a record before the loss, so that reading D1 afterwards shows the table is open on its
  // old data and not on a new, empty file.
  DM->Doctors->Engine().Append();
  DM->Doctors->Engine().Set("DOCTOR", engine::Value::OfText("D1"));
  DM->Doctors->Engine().Post();

  const std::string away = root.Path() + "system/away";
  fs::rename(gShared_Path, away);
  int pauses = 0;
  // Stands in for the wait between attempts. The second pause puts the folder back, which is why
  // the log reports Tries=2.
  ConnectionHooks().ReconnectPause = [&] {
    if (++pauses == 2) fs::rename(away, gShared_Path);
  };
  std::string seen;
  // The read runs inside an event, so its error goes to the handler and not into the test body.
  // The assignment is never reached and `seen` stays empty.
  QTimer::singleShot(0, [&] { seen = DM->Doctors->vStr("DOCTOR"); });
  ASSERT_TRUE(RunUntil([&] { return comLog.size() >= 2; }));
  EXPECT_TRUE(seen.empty());  // the operation itself failed
  EXPECT_EQ(comLog[0], "Lost connection to Database server");
  EXPECT_EQ(comLog[1], "Reconnected to Advantage after lost connection. Tries=2");
  EXPECT_TRUE(Shown("error").empty());
  EXPECT_FALSE(form->FatalError);
  ASSERT_TRUE(DM->Doctors->Active());
  EXPECT_EQ(DM->Doctors->vStr("DOCTOR"), "D1");
  std::vector<std::string> entries;
  CommLog_Table& log = *ComLog->Table();
  // HasRecord is asked as well as Eof, so the loop reads a message only while there is a current
  // record.
  for (log.Engine().First(); log.Engine().HasRecord() && !log.Engine().Eof(); log.Engine().Next())
    entries.push_back(log.vStr("MSG"));
  EXPECT_EQ(entries, (std::vector<std::string>{"LOST CONNECTION TO DATABASE SERVER",
                                               "RECONNECTED TO ADVANTAGE AFTER LOST CONNECTION. TRIES=2"}));
  ComLog = std::make_unique<TComLog>();
}

TEST_F(AppExceptions, TablesOnALostConnectionFailWithTheLostConnectionCode) {
  gSource = "3";
  InstallationSettings settings;
  settings.tableEncryptionPassword = "TablePass123";
  SetInstallation(settings);
  OpenAdsConnection(true);
  DM = std::make_unique<TDM>();
  DM->Doctors->Open(0, gSites_Path + "MAIN/");
  DM->Doctors->Open(0, gSites_Path + "MAIN/");
  ASSERT_EQ(DM->Doctors->AdsConnection, gAdsConnection.get());
  const std::string moved = root.Path() + "system/away";
  fs::rename(gShared_Path, moved);
  try {
    DM->Doctors->vStr("DOCTOR");
    // Reached only if the read did not throw. It records the failure without leaving the test, so
    // the folder is still moved back below.
    ADD_FAILURE() << "no error";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.code(), engine::code::kConnectionLost);
    EXPECT_NE(std::string(e.what()).find("6313"), std::string::npos);
    EXPECT_EQ(e.tableName(), "DOCTORS.ADT");
  }
  fs::rename(moved, gShared_Path);
  // With the folder back, the same open table answers again without a reconnect. No record was
  // added in this test, so the field reads as empty.
  EXPECT_EQ(DM->Doctors->vStr("DOCTOR"), "");
  // A connection freed by a reconnect is found out, not used.
  gAdsConnection.reset();
  EXPECT_THROW(DM->Doctors->vStr("DOCTOR"), EDatabaseError);
}

TEST(CrashLogLine, IsTheSixFieldsOfTheDatedErrorLog) {
  // The names are given in small letters and come out in capitals. The fifth field of the expected
  // lines is empty.
  SetCrashLogTarget("/tmp/x/", "qvorvex", "qvorvex");
  // 2026-12-15 14:05:09 UTC, two hours east.
  EXPECT_EQ(CrashLogLine(SIGSEGV, 1797343509LL, 7200),
            "12/15/2026^16:05:09^QVORVEX^QVORVEX^^PROGRAM ENDED BY THE FATAL SIGNAL SIGSEGV (11)");
  // 951782400 seconds are exactly 11016 days, hence midnight, and day 11016 after 1 January 1970
  // is 29 February 2000. The year 2000 is a leap year because it divides by 400.
  EXPECT_EQ(CrashLogLine(SIGABRT, 951782400LL, 0),  // leap day 2000
            "02/29/2000^00:00:00^QVORVEX^QVORVEX^^PROGRAM ENDED BY THE FATAL SIGNAL SIGABRT (6)");
  SetCrashLogTarget("", "", "");
}

// ---- the real end, in a child process -------------------------------------------------------

struct ChildResult {
  // Stays -1 if the child cannot be started. That value reads neither as a normal exit nor as an
  // end by a signal, so the first assertion of each test fails.
  int status = -1;
  std::string errorOutput;
};

// Starts the helper program with the arguments, waits for it to end and returns its wait status
// with all it wrote to standard error.
ChildResult RunChild(const std::vector<std::string>& arguments) {
  std::vector<std::string> args = {EXCEPTION_CHILD_PROGRAM};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of `args`, so `args` must not grow or change from here
  // until the child is started.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  char errorFile[] = "/tmp/qorv-child-XXXXXX";
  // mkstemp writes the chosen name over the X letters, so the name has to be a writable array and
  // not a constant.
  const int fd = mkstemp(errorFile);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Sends the child's standard error to a file. A pipe could fill up and block the child, because
  // nothing is read until it has ended.
  posix_spawn_file_actions_adddup2(&actions, fd, 2);
  pid_t pid = 0;
  ChildResult result;
  // posix_spawn returns 0 on success, and only then is there a child to wait for. waitpid blocks
  // until it ends, so its files are complete when the tests open them.
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) waitpid(pid, &result.status, 0);
  posix_spawn_file_actions_destroy(&actions);
  close(fd);
  std::ifstream in(errorFile);
  result.errorOutput.assign(std::istreambuf_iterator<char>(in), {});
  unlink(errorFile);
  return result;
}

TEST(ProgramEnd, UnattendedDatabaseErrorEndsWithFailureAfterRollingBackTheOpenBatch) {
  TempDir dir;
  const ChildResult child = RunChild({dir.Path(), "database"});
  ASSERT_TRUE(WIFEXITED(child.status)) << child.errorOutput;
  EXPECT_EQ(WEXITSTATUS(child.status), 1);
  EXPECT_NE(child.errorOutput.find("(" + dir.Path() + "system/shared/MISSING.ADT).  Program will be terminated"),
            std::string::npos)
      << child.errorOutput;
  const std::string log = dir.Path() + "system/logs/errors/" + DateToYYMMDD(TodayStr()) + ".2";
  const auto lines = Lines(log);
  // Two lines in this order: the error that ends the program, then the rollback of the batch,
  // which names its table.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("PROGRAM WILL BE TERMINATED"), std::string::npos);
  EXPECT_NE(lines[1].find("^" + AnsiUpperCase(dir.Path()) + "SYSTEM/SHARED/BATCH.ADT^"), std::string::npos) << lines[1];
  EXPECT_NE(lines[1].find("ROLLED BACK"), std::string::npos);
  // The batch the program was in the middle of is not in the table.
  auto table = engine::EmbeddedBackend().Open(dir.Path() + "system/shared/BATCH.ADT");
  // Opened in this process after the child has ended, so the count is what really stayed in the
  // file, without the rows of the open batch.
  EXPECT_EQ(table->RecordCount(), 1);
  // The trace holds what was shown too.
  std::ifstream trace(dir.Path() + "bin/debug.log");
  const std::string traced((std::istreambuf_iterator<char>(trace)), {});
  EXPECT_NE(traced.find("Program will be terminated"), std::string::npos);
}

TEST(ProgramEnd, AnUnattendedRunThatCannotReconnectGivesUpAndEndsWithFailure) {
  TempDir dir;
  const ChildResult child = RunChild({dir.Path(), "reconnect"});
  ASSERT_TRUE(WIFEXITED(child.status)) << child.errorOutput;
  EXPECT_EQ(WEXITSTATUS(child.status), 1);
  // Stops at the opening bracket because the detail that follows is not compared. The same text is
  // looked for in standard error and in the trace.
  const std::string message = "Lost connection to Database server: not reconnected after 2 attempts (";
  EXPECT_NE(child.errorOutput.find(message), std::string::npos) << child.errorOutput;
  std::ifstream trace(dir.Path() + "bin/debug.log");
  const std::string traced((std::istreambuf_iterator<char>(trace)), {});
  EXPECT_NE(traced.find(message), std::string::npos);
  const auto lines = Lines(dir.Path() + "system/logs/errors/" + DateToYYMMDD(TodayStr()) + ".2");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("^LOST CONNECTION TO DATABASE SERVER: NOT RECONNECTED AFTER 2 ATTEMPTS"), std::string::npos)
      << lines[0];
}

TEST(ProgramEnd, AFatalSignalLeavesOneLineInTheErrorLog) {
  for (const char* how : {"segv", "abort"}) {
    // A fresh folder for each signal, so the count of one line below cannot include the line of
    // the child before.
    TempDir dir;
    const ChildResult child = RunChild({dir.Path(), how});
    // Ended by the signal (or, under AddressSanitizer, by its report of it).
    ASSERT_TRUE(WIFSIGNALED(child.status) || (WIFEXITED(child.status) && WEXITSTATUS(child.status) != 0))
        << how << " " << child.errorOutput;
    const auto lines = Lines(dir.Path() + "system/logs/errors/" + DateToYYMMDD(TodayStr()) + ".2");
    ASSERT_EQ(lines.size(), 1u) << how;
    EXPECT_NE(lines[0].find(std::string("^PROGRAM ENDED BY THE FATAL SIGNAL ") +
                            (std::string(how) == "segv" ? "SIGSEGV" : "SIGABRT")),
              std::string::npos)
        << lines[0];
    // The line begins with the date in the form 12/15/2026, ten characters, so the first ten must
    // equal today's date.
    EXPECT_EQ(lines[0].substr(0, 10), TodayStr());
  }
}

}  // namespace
