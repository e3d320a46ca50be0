// The start-up and end of the global state.
#include "app/Initialization.h"

#include "core/Errors.h"
#include "core/Global.h"
#include "db/AdsConnection.h"
#include "log/Reporting.h"
#include "platform/FileSystem.h"
#include "platform/CommandLine.h"
#include "platform/Ini.h"
#include "platform/InstallationSettings.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/UserInterface.h"
#include "sites/FileSync.h"
#include "system/QuorvaneSystem.h"
#include "util/DateUtils.h"
#include "util/FileUtils.h"
#include "util/StrUtils.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <zlib.h>

namespace {

// A fatal start-up check: the message, then the end of the process without clean-up.
[[noreturn]] void StopStart(const std::string& message) {
  ErrMsg(message, 1);
  std::fflush(nullptr);
  std::_Exit(EXIT_FAILURE);
}

// A local folder value from a start parameter or an INI file: native separators, trailing "/".
std::string LocalFolder(const std::string& value) {
  return IncludeTrailingPathDelimiter(NativePath(value));
}

// The installation's identifier: the one of the installation settings, else one derived from
// the root folder, so that every installation on a machine keeps its own local settings.
std::string InstallationIdentifier(const InstallationSettings& settings) {
  if (!settings.identifier.empty()) return settings.identifier;
  char derived[16];
  const auto crc = crc32(0L, reinterpret_cast<const Bytef*>(gRoot_Path.data()),
                         static_cast<uInt>(gRoot_Path.size()));
  std::snprintf(derived, sizeof derived, "root-%08lx", static_cast<unsigned long>(crc));
  return derived;
}

// A start parameter is cut after 99 characters: said in the trace and on standard error,
// naming the parameter (never its value, which may be a password).
void WarnOfLongParameters() {
  for (const std::string& argument : ProgramArguments()) {
    const auto equals = argument.find('=');
    if (argument.empty() || argument[0] != '/' || equals == std::string::npos) continue;
    if (argument.size() - equals - 1 <= 99) continue;
    const std::string warning = "The start parameter " + EscapeControlChars(argument.substr(0, equals + 1)) +
                                " is longer than 99 characters; only its first 99 are used";
    TraceLog("Initialization", warning);
    std::fprintf(stderr, "Warning: %s\n", warning.c_str());
  }
}

// A folder below the root, written as it exists already when it does in other letter cases.
std::string RootFolder(const std::string& relative) {
  return IncludeTrailingPathDelimiter(ResolveFolderCase(gRoot_Path + relative));
}

}  // namespace

void SetSystemPaths() {
  gPublic_Path = RootFolder("public/");
  gShared_Path = RootFolder("system/shared/");
  gUsers_Path = RootFolder("system/users/");
  gSites_Path = RootFolder("system/sites/");
  gEmail_Path = RootFolder("system/email/");
  gEmailNS_Path = RootFolder("system/email_ns/");
  gVoice_Path = RootFolder("system/voice/");
  gLogs_Path = RootFolder("system/logs/");
  gMisc_Path = RootFolder("system/misc/");
  gWeb_Path = RootFolder("system/web/");
  gFaxFiles_Path = RootFolder("system/web/FaxFiles/");
  gWebFiles_Path = RootFolder("system/web/files/");
  gTemp_Path = GetTempDir();
  gAppData_Path = GetAppDataDir("quorvane");
  SetErrorLogFolder(RootFolder("system/logs/errors/"));
  for (const std::string* folder : {&gShared_Path, &gUsers_Path, &gSites_Path, &gWebFiles_Path,
                                    &gVoice_Path, &gPublic_Path, &gFaxFiles_Path})
    ForceFolderEx(*folder);
}

void Initialization(const std::string& programFile) {
  // 1, 2
  ResetGlobals();
  const std::filesystem::path program(programFile);
  gProgramName = AnsiUpperCase(program.stem().string());
  gProcessID = std::to_string(getpid());
  // 3
  SetStandardFormats();
  // 4
  if (ExceptionWindow().Create) ExceptionWindow().Create();

  // 5
  gBin_Path = IncludeTrailingPathDelimiter(program.parent_path().string());
  gRoot_Path = RootFromBinFolder(gBin_Path);
  SetInstallation(LoadInstallationSettings(gBin_Path + InstallationSettingsFileName));
  if (!Installation().problem.empty()) TraceLog("Initialization", Installation().problem);
  WarnOfLongParameters();

  // 6
  // The program's own folder first, then the search path.
  std::string adsIni = ResolveFileNameCase(gBin_Path + "ads.ini");
  if (!FileFound(adsIni)) adsIni = SearchPathFor("ads.ini");
  if (adsIni.empty()) StopStart("uGlobal.Initialization: Cannot locate the ADS.INI file");
  {
    const TIniFile ini(adsIni);
    gHostRoot_Path = LocalFolder(ini.ReadString("quorvane", "RootPath", ""));
    gDataDictionary = ini.ReadString("quorvane", "DataDictionaryName", "quorvaneshared.add");
    gAllowHTTPCompression = ini.ReadBool("quorvane", "AllowHTTPCompression", true);
    if (AnsiUpperCase(ExtractField(gDataDictionary, 2, '.')) != "ADD") gDataDictionary += ".add";
  }

  // 7, 8
  std::string value;
  if (GetCommandParam("/RootPath=", value)) gRoot_Path = LocalFolder(value);
  if (gRoot_Path.empty()) StopStart("uGlobal.Initialization: No RootPath specified in the ADS.INI file");

  // 9, 10
  SetSystemPaths();
  if (gServerType == 3) gServerType = FileFound(gRoot_Path + "system/RemoteADS") ? 1 : 0;

  // 11
  if (FileFound(gBin_Path + "ztsoft.new") &&
      CopyFileBool(gBin_Path + "ztsoft.new", gBin_Path + "ztsoft.exe"))
    EraseFiles(gBin_Path + "ztsoft.new");

  // 12
  bool faxPrinter = false;
  try {
    faxPrinter = AnsiUpperCase(DefaultPrinterName()) == "PRINT TO FAX";
  } catch (...) {
  }
  if (faxPrinter) StopStart("Cannot have \"Print to Fax\" as your default printer");

  // 13
  if (UI().ScreenWidth() < 768) StopStart("Quorvane requires a minimum video resolution of 800 X 600");

  // 14
  TQuorvaneSystem::CheckSystemDown();
  gQuorvaneSystem = std::make_unique<TQuorvaneSystem>();
  gQuorvaneSystem->SetInstallation(InstallationIdentifier(Installation()), Installation().name);
  gQuorvaneSystem->ReadSystemIni();
  try {
    gQuorvaneSystem->ReadLocalSettings();
  } catch (const std::exception&) {
    // A local settings file that cannot be read leaves the defaults.
  }

  // 15
  if (GetCommandParam("/HostURL=", value)) {
    // It goes into the local settings file and, quoted, into the editor's command line.
    if (value.find_first_of("\" ") != std::string::npos ||
        std::any_of(value.begin(), value.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; }))
      RaiseError("The host URL \"" + EscapeControlChars(value) +
                 "\" cannot be used: it holds a blank, a double quote or a control character");
    gHostURL = value.empty() || value.back() == '/' ? value : value + "/";
    gQuorvaneSystem->SetHostURL(gHostURL);
    gQuorvaneSystem->WriteLocalSettings();
  }

  // 16
  if (GetCommandParam("/Source=", value)) gSource = value.empty() ? "3" : value.substr(0, 1);

  // The table classes fetch a site's table from the host through the file synchronisation.
  InstallFileSyncHooks();
}

ExceptionWindowCalls& ExceptionWindow() {
  static ExceptionWindowCalls calls;
  return calls;
}

void Finalization() {
  if (!gTemp_Path.empty()) EraseFiles(gTemp_Path + gProgramName + "_" + gProcessID + "_*.tmp");
  if (ExceptionWindow().Free) ExceptionWindow().Free();
  gQuorvaneSystem.reset();
  gAdsConnection.reset();
}

void SetApplicationDir() {
  if (gScribe_Path.empty()) RaiseError("Global.SetApplicationDir: gScribe_Path is null");
  // The user's own folder and what is made in it are private to the user.
  const std::string folder = gScribe_Path + "QVORVEX/";
  if (!CreatePrivateFolder(NativePath(folder))) RaiseError("Unable to create directory: " + folder);
}
