// The programs outside the launcher.
#include "app/ExternalPrograms.h"

#include "core/Errors.h"
#include "core/Global.h"
#include "log/Reporting.h"
#include "platform/FileSystem.h"
#include "platform/InstallationSettings.h"
#include "platform/Processes.h"
#include "platform/Registry.h"
#include "platform/UserInterface.h"
#include "util/FileUtils.h"
#include "util/StrUtils.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

const char* const NetFramework4Key = "SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v4";

// The editor's parameters with the password piece given.
std::string BuildParameters(const std::string& password) {
  std::string rules;
  GetCommandParam("/PasswordRules=", rules);
  return "/HostURL=\"" + gHostURL + "\" /Domain= /UserID=" + gScribeCode + " /LoginID=" + gLoginID +
         " /Password=" + password + " /SiteForUsers=" + gSiteForUsers + " /Doctor=" + gDoctor +
         " /VSDID=" + gDoctor + "_" + gSiteForUsers + " /PasswordRules=" + rules;
}

std::string TypedPassword() { return ScrambleText(gPassword); }

// The password piece of the command line: the editor reads the password from its standard
// input, where no other user can see it.
constexpr const char* PasswordFromInput = "-";
// The trace shows this in place of the password, whatever its length.
constexpr const char* PasswordMask = "********";

bool HasControlChar(const std::string& value) {
  return std::any_of(value.begin(), value.end(),
                     [](unsigned char c) { return c < 0x20 || c == 0x7F; });
}

// A value that could end its parameter early and start another one: a double quote or a control
// character anywhere, a blank in a value that stands outside double quotes. "" when none.
std::string ValueThatBreaksParameters() {
  std::string rules;
  GetCommandParam("/PasswordRules=", rules);
  if (gHostURL.find('"') != std::string::npos || HasControlChar(gHostURL)) return "/HostURL=";
  const std::pair<const char*, const std::string*> unquoted[] = {
      {"/UserID=", &gScribeCode},   {"/LoginID=", &gLoginID}, {"/SiteForUsers=", &gSiteForUsers},
      {"/Doctor=", &gDoctor},       {"/PasswordRules=", &rules}};
  for (const auto& [name, value] : unquoted)
    if (value->find_first_of("\" ") != std::string::npos || HasControlChar(*value)) return name;
  return "";
}

}  // namespace

bool CheckSpeechSDK() {
  if (SourceIs1()) return false;
  // Without its settings file the installation cannot say where the SDK is: say what is wrong
  // with the file rather than blame the SDK.
  if (!Installation().problem.empty()) {
    UI().SetTitle("    VSDORVEX - not installed correctly");
    ErrMsg(Installation().problem + ".|The speech SDK library is named there (SDKLibrary).", 1);
    return false;
  }
  const std::string library = Installation().sdkLibraryPath;
  if (!library.empty() && FileFound(library)) {
    if (FileVersion(ResolveFileNameCase(library)) == RequiredSpeechSdkVersion) return true;
    UI().SetTitle("    VSDORVEX - Incorrect version");
    if (ConfirmMsg("Your Sermonix version is incorrect. Do you want to update it now?"))
      InstallSpeechSDK();
    return false;
  }
  UI().SetTitle("    VSDORVEX - not installed correctly");
  if (ConfirmMsg("The VSDK is not installed. Do You wish to install it?")) InstallSpeechSDK();
  return false;
}

void InstallSpeechSDK() {
  if (!FileFound(gBin_Path + "InstallVSDK.exe")) {
    ErrMsg("VSDK Installation files missing... Please install Quorvane client again.", 4);
    return;
  }
  if (!NetFramework4Installed()) return;
  int exitCode = 0;
  RunProgram(gBin_Path + "installvsdk.exe", "/ORVEX", true, exitCode);
  ErrMsg("Installation is complete. Restart ORVEX.", 4);
}

bool NetFramework4Installed() { return RegistryKeyExists(NetFramework4Key); }

std::string EditorParameters() { return BuildParameters(PasswordFromInput); }

std::string MaskedEditorParameters() { return BuildParameters(PasswordMask); }

std::string EditorInput() { return TypedPassword() + "\n"; }

bool RunEditor() {
  const std::string program = ResolveFileNameCase(gBin_Path + EditorProgramName);
  const std::string parameters = EditorParameters();
  TraceLog("params", MaskedEditorParameters());
  if (const std::string broken = ValueThatBreaksParameters(); !broken.empty()) {
    ErrMsg("The editor cannot be started: the value of " + broken +
               " holds a blank, a double quote or a control character, which would change the "
               "editor's parameters.",
           1);
    return false;
  }
  // Program, blank, the parameters in double quotes: never cut, since a cut could drop
  // the end of the password or the site without a word.
  const size_t length = program.size() + 3 + parameters.size();
  if (length > EditorCommandLineLimit) {
    ErrMsg("The editor cannot be started: its command line would be " + std::to_string(length) +
               " characters long, and at most " + std::to_string(EditorCommandLineLimit) +
               " are allowed.|Shorten the host URL or the start parameters and start again.",
           1);
    return false;
  }
  if (!FileFound(program)) {
    ErrMsg("The editor cannot be started: " + program + " is missing.", 1);
    return false;
  }
  int startError = 0;
  if (!RunAndWaitWithInput(program, parameters, EditorInput(), startError)) {
    ErrMsg("The editor " + program + " could not be started: " + std::strerror(startError), 1);
    return false;
  }
  return true;
}

// Only this user's editors of this installation: other users and other installations on the
// machine run editors of their own.
void KillEditor() {
  const std::string program = ResolveFileNameCase(gBin_Path + EditorProgramName);
  if (FindProgramProcess(program) > 0) KillProgramProcesses(program);
}

void ReloadVoiceClient() {
  const std::string program = gBin_Path + "ztvclient.exe";
  if (!FileFound(program))
    RaiseError("Could not locate the Voice Client program (ztvclient) in the \\bin folder");
  for (const char* name : {"ztvclient.exe", "ztvcli~1.exe", "ztplay.exe", "ztplayaes.exe"})
    KillProcess(name);
  // The session goes on standard input, one value a line, never on the command line.
  const std::string session = gHostURL + "\n" + gSiteForUsers + "\n" + gScribeCode + "\n" +
                              gPassword + "\n" + gScribe_Path + "\n0\n";
  if (!StartProgramWithInput(ResolveFileNameCase(program), session))
    RaiseError("Could not start the Voice Client program " + program);
}
