// The application exception handler and the system-down timer.
#include "app/AppExceptions.h"

#include "app/Application.h"
#include "app/ExternalPrograms.h"
#include "core/Global.h"
#include "db/AdsConnection.h"
#include "db/engine/DatabaseError.h"
#include "db/engine/Settings.h"
#include "log/Reporting.h"
#include "platform/CrashLog.h"
#include "platform/Paths.h"
#include "platform/UserInterface.h"
#include "system/QuorvaneSystem.h"
#include "tables/DataModule.h"
#include "util/StrUtils.h"
#include "util/Timing.h"
#include "ui/FormSupport.h"
#include "ui/QtUserInterface.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

// Decides what becomes of an error that no code caught, and ends the program once the system is
// down. CreateAppExceptions builds the single window held here and registers a handler that
// forwards errors to AppException, which tries the recoveries first and falls back to the error
// box. The window's timer polls for the shutdown separately. Both paths end through the
// replaceable EndProgram, and a fatal error stops the timer so that only one of them runs.
std::unique_ptr<TFormAppExceptions> FormAppExceptions;

namespace {

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// The application's standard error box: the message, an error icon and OK, under the
// application title. Without windows (tests, unattended runs) the port's error box.
void ShowException(const std::string& message) {
  if (InstalledQtUserInterface() == nullptr || QApplication::instance() == nullptr) {
    UI().ShowMessage(MessageKind::Error, message);
    return;
  }
  QMessageBox box(QMessageBox::Critical, QGuiApplication::applicationDisplayName(),
                  MessageBoxText(message), QMessageBox::Ok, QApplication::activeWindow());
  box.setObjectName(QStringLiteral("ExceptionBox"));
  // Plain text keeps angle brackets in an error message from being read as markup.
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

// The database errors: the engine's (and the table layer's) database-error exception.
const EDatabaseError* AsDatabaseError(const std::exception& error) {
  return dynamic_cast<const EDatabaseError*>(&error);
}

}  // namespace

std::string ExceptionProgramName() {
  // Before Initialization has set the global, the name comes from the program file:
  // "bin/ztsetup.exe" gives "ZTSETUP".
  if (!gProgramName.empty()) return gProgramName;
  return AnsiUpperCase(std::filesystem::path(ProgramFilePath()).stem().string());
}

bool IsClientProgram(const std::string& programName) {
  return programName == "ZTCLIENT" || programName == "ZTSOLO" || programName == "ADSTESTS";
}

TFormAppExceptions::TFormAppExceptions(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("FormAppExceptions"));
  setWindowTitle(QStringLiteral("App Exceptions"));
  resize(219, 53);
  TimerSystemDown = new QTimer(this);
  TimerSystemDown->setObjectName(QStringLiteral("TimerSystemDown"));
  TimerSystemDown->setInterval(10000);
  ConnectHandler(TimerSystemDown, &QTimer::timeout, this, &TFormAppExceptions::TimerSystemDownTimer);
  EndProgram = [] { EndProgramNow(); };
  PauseTicks = [](int ticks) { Pause(ticks); };
  TimerSystemDown->start();
}

void TFormAppExceptions::AppException(const std::exception& E) {
  try {
    // 1
    std::string message = E.what();
    // The box below runs its own event loop, so a new error can arrive while a fatal one is still
    // shown; it is dropped here.
    if (message.empty() || FatalError) return;
    // 2
    const std::string programName = ExceptionProgramName();
    const bool client = IsClientProgram(programName);
    const bool lostConnection = Contains(message, "6624") || Contains(message, "6313");
    const std::string upper = AnsiUpperCase(message);
    // 3
    if (client && Contains(upper, "RPC SERVER")) {
      // If the reload raises, the catch at the end reports that failure and the request to repeat
      // is not shown.
      ReloadVoiceClient();
      ShowException("The Voice Client had to be reloaded. Please repeat your last operation.");
      return;
    }
    // 4
    if (client && lostConnection) {
      ReconnectAds();
      return;
    }
    // 5
    if (const EDatabaseError* database = AsDatabaseError(E)) {
      const std::string detail = database->databaseName() + database->tableName();
      // These texts only hint at a lost connection, so the connection itself is asked; while it is
      // alive, the error is treated like other database errors.
      if (client && !SourceIs1() && (Contains(upper, "ADSQUERY") || Contains(upper, "CLOSED DATASET")) &&
          gAdsConnection && !gAdsConnection->IsConnectionAlive()) {
        ReconnectAds();
        return;
      }
      // Yes logs the error and carries on, even outside the clients; No falls through to the box,
      // and there ends a program that is not a client.
      if (Contains(message, "5066")) {
        if (ConfirmMsg(message + "|OK to continue?")) {
          WriteErrorLog(programName, detail, message, 2);
          return;
        }
      }
      if (!detail.empty()) message += " (" + detail + ")";
      if (!client) FatalError = true;
    }
    // 6
    if (FatalError) {
      // Stopped before the box opens, or a tick during its event loop could end the program while
      // the message is being read.
      TimerSystemDown->stop();
      message += ".  Program will be terminated";
    }
    // 7
    ShowException(message);
    // 8
    if (FatalError) {
      WriteErrorLog(programName, "", message, 2);
      EndProgram();
    }
  } catch (const std::exception& failure) {
    ErrMsg(std::string("FormAppExceptions: ") + failure.what(), 1);
  }
}

void TFormAppExceptions::TimerSystemDownTimer() {
  // 1
  if (!SourceIs1()) {
    // Tested at the tick, not in the constructor: the window is created in initialisation step 4,
    // but /Source= is read in step 16.
    TimerSystemDown->stop();
    return;
  }
  // 2
  const std::string programName = ExceptionProgramName();
  // These returns leave the timer running, so a system object created later is picked up at a
  // following tick.
  if (programName == "ZTPURGE" || programName == "ZTUTILS" || programName == "ZTSTRUCT" ||
      programName == "ZTSETUP" || !gQuorvaneSystem)
    return;
  // 3
  try {
    if (!TQuorvaneSystem::SystemIsDown()) return;
  } catch (const std::exception&) {
    // A failed check does not count as down; the next tick asks again.
    return;
  }
  // 4
  TimerSystemDown->stop();
  if (programName != "ZTREQSVR") {
    ShowStatus(SystemShutdownNotice);
    // 180 ticks of 1/18 second are the 10 seconds the notice promises.
    PauseTicks(180);
  }
  // 5
  EndProgram();
}

void EndProgramNow() {
  const std::string programName = ExceptionProgramName();
  // Say what was running; a log that cannot be written does not keep the program alive.
  for (const std::string& table : engine::RollBackUnfinishedWork()) {
    // One failed entry does not stop the others, and the rollback was already complete before the
    // first pass.
    try {
      WriteErrorLog(programName, table,
                    "The program ended while this table was being changed; the unfinished changes were rolled back",
                    2);
    } catch (...) {
    }
  }
  // _Exit runs no destructors or exit handlers and need not flush streams, so buffered output is
  // written out first.
  std::fflush(nullptr);
  std::_Exit(EXIT_FAILURE);
}

void CreateAppExceptions() {
  FormAppExceptions = std::make_unique<TFormAppExceptions>();
  SetApplicationExceptionHandler([](const std::exception& error) {
    if (FormAppExceptions) FormAppExceptions->AppException(error);
    else ErrMsg(error.what(), 1);
  });
  ConnectionHooks().HaltProgram = [] { EndProgramNow(); };
  InstallCrashLog();
}

void FreeAppExceptions() {
  // The handler goes first, so no error is forwarded while the window is being destroyed.
  SetApplicationExceptionHandler(nullptr);
  FormAppExceptions.reset();
}
