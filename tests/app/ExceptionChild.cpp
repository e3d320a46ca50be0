// A program that meets the exception handler's real ends: "database" raises a database error from
// an event while a batch of table changes is open; "reconnect" loses the data dictionary
// connection for good in an unattended run; "segv" and "abort" end by a fatal signal.
// Arguments: the installation root (trailing "/") and the case.
#include "app/AppExceptions.h"
#include "app/Application.h"
#include "core/Global.h"
#include "db/AdsConnection.h"
#include "db/engine/Table.h"
#include "log/Reporting.h"
#include "platform/CommandLine.h"
#include "platform/InstallationSettings.h"
#include "tables/DataModule.h"
#include "ui/QtUserInterface.h"

#include <QTimer>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string root = argv[1];
  const std::string how = argv[2];
  SetProgramArguments(argc, argv);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  TApplication application(argc, argv);
  InstallUnattendedUserInterface();
  ResetGlobals();
  gProgramName = "QVORVEX";
  gRoot_Path = root;
  gBin_Path = root + "bin/";
  gShared_Path = root + "system/shared/";
  std::filesystem::create_directories(gBin_Path);
  std::filesystem::create_directories(gShared_Path);
  SetTraceFileName(gBin_Path + "debug.log");
  SetErrorLogFolder(gRoot_Path + "system/logs/errors/");
  CreateAppExceptions();

  if (how == "reconnect") {
    InstallationSettings settings;
    settings.tableEncryptionPassword = "TablePass123";
    SetInstallation(settings);
    gHostRoot_Path = root;
    gDataDictionary = "QuorvaneShared.add";
    gSource = "3";
    OpenAdsConnection(true);
    std::filesystem::remove_all(gShared_Path);
    ConnectionHooks().UnattendedReconnectAttempts = 2;
    ConnectionHooks().ReconnectPause = [] {};
    QTimer::singleShot(0, Guarded([] { ReconnectAds(); }));
    QApplication::exec();
    return 0;  // not reached: the reconnect gives up and ends the program
  }
  if (how == "segv") std::raise(SIGSEGV);
  if (how == "abort") std::abort();

  engine::EmbeddedBackend().Create(gShared_Path + "BATCH.ADT", {{"NAME", engine::FieldType::Char, 10, 0}});
  auto table = engine::EmbeddedBackend().Open(gShared_Path + "BATCH.ADT");
  table->Append();
  table->Set("NAME", engine::Value::OfText("kept"));
  table->Post();
  table->BeginBulk();
  table->Append();
  table->Set("NAME", engine::Value::OfText("unfinished"));
  table->Post();
  QTimer::singleShot(0, Guarded([&] { engine::EmbeddedBackend().Open(gShared_Path + "MISSING.ADT"); }));
  QApplication::exec();
  return 0;  // not reached: the handler ends the program
}
