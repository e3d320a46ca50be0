// The program entry of the launcher.
#include "app/AppExceptions.h"
#include "app/Application.h"
#include "app/Initialization.h"
#include "app/MainForm.h"
#include "log/Reporting.h"
#include "platform/CommandLine.h"
#include "platform/Paths.h"
#include "platform/Signals.h"
#include "tables/DataModule.h"
#include "ui/QtUserInterface.h"
#include "users/User.h"
#include "users/forms/FormPasswordChg.h"

#include <clocale>
#include <cstdlib>
#include <exception>
#include <unistd.h>

namespace {
// How long the shutdown after a stop signal may take before the process ends at once.
constexpr unsigned ShutdownLimitSeconds = 60;
}  // namespace

int main(int argc, char** argv) {
  SetProgramArguments(argc, argv);
  // Before Qt copies the arguments: "/Password=-" reads standard input, and the password is
  // wiped from the argument memory every local user can read.
  TakePasswordArgument(argc, argv, STDIN_FILENO);
  InstallStopSignals(ShutdownLimitSeconds);
  const bool unattended = UnattendedMode();
  // Unattended runs still have their main window, drawn off screen, but never a dialog.
  if (unattended && !std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  TApplication application(argc, argv);
  // Qt took the user's locale; numbers are written and read with a decimal point everywhere.
  std::setlocale(LC_NUMERIC, "C");
  QApplication::setApplicationName("Quorvane ORVEX");
  QApplication::setApplicationDisplayName("Quorvane ORVEX");
  QtUserInterface* qtPort = nullptr;
  if (unattended) InstallUnattendedUserInterface();
  else {
    qtPort = &InstallQtUserInterface();
    InstallUserWindows();
  }

  ExceptionWindow().Create = CreateAppExceptions;
  ExceptionWindow().Free = FreeAppExceptions;
  try {
    Initialization(ProgramFilePath());
  } catch (const std::exception& error) {
    // A folder that cannot be made, for one: the program does not start.
    ErrMsg(error.what(), 1);
    FreeAppExceptions();
    InstallUnattendedUserInterface();
    return 1;
  }
  DM = std::make_unique<TDM>();  // one object of every table class, none open yet

  int status = 0;
  {
    TMainForm mainForm;
    if (qtPort) qtPort->SetTitleTarget(&mainForm);
    status = QApplication::exec();
    if (status == 0) status = mainForm.ExitStatus();
  }
  // A session ended by a signal ran its shutdown, and says so the usual way.
  if (StopSignal() != 0) status = 128 + StopSignal();
  gUser.reset();
  DM.reset();
  Finalization();
  // The Qt port's windows go before the application object does.
  InstallUnattendedUserInterface();
  return status;
}
