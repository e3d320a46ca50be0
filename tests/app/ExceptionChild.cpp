// A program that meets the exception handler's real ends: "database" raises a database error from
// an event while a batch of table changes is open; "segv" and "abort" end by a fatal signal.
// Arguments: the installation root (trailing "/") and the case.
#include "app/AppExceptions.h"
#include "app/Application.h"
#include "core/Global.h"
#include "db/engine/Table.h"
#include "log/Reporting.h"
#include "platform/CommandLine.h"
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
  QTimer::singleShot(0, [&] { engine::EmbeddedBackend().Open(gShared_Path + "MISSING.ADT"); });
  QApplication::exec();
  return 0;  // not reached: the handler ends the program
}
