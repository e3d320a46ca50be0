// The program entry of the launcher.
#include "app/Initialization.h"
#include "app/MainForm.h"
#include "log/Reporting.h"
#include "platform/CommandLine.h"
#include "platform/Paths.h"
#include "tables/DataModule.h"
#include "util/forms/QtUserInterface.h"

#include <QApplication>
#include <cstdlib>
#include <exception>

int main(int argc, char** argv) {
  SetProgramArguments(argc, argv);
  const bool unattended = UnattendedMode();
  // Unattended runs still have their main window, drawn off screen, but never a dialog.
  if (unattended && !std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  QApplication::setApplicationName("Quorvane ORVEX");
  QApplication::setApplicationDisplayName("Quorvane ORVEX");
  QtUserInterface* qtPort = nullptr;
  if (unattended) InstallUnattendedUserInterface();
  else qtPort = &InstallQtUserInterface();

  try {
    Initialization(ProgramFilePath());
  } catch (const std::exception& error) {
    // A folder that cannot be made, for one: the program does not start.
    ErrMsg(error.what(), 1);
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
  DM.reset();
  Finalization();
  // The Qt port's windows go before the application object does.
  InstallUnattendedUserInterface();
  return status;
}
