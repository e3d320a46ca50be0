// The system object.
#include "system/QuorvaneSystem.h"

#include "core/Global.h"
#include "log/Reporting.h"
#include "platform/Ini.h"
#include "util/FileUtils.h"
#include "util/Timing.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

// Keeps the program's version, its per-installation settings and its source code, and ends the
// process during maintenance. The local settings file is named after the installation identifier,
// so SetInstallation has to run before ReadLocalSettings or WriteLocalSettings. The two read
// routines also publish the host URL and the source code to globals.
std::unique_ptr<TQuorvaneSystem> gQuorvaneSystem;

namespace {
// An empty URL stays empty rather than becoming "/", so an unset host still reads as unset.
std::string WithSlash(const std::string& url) {
  return url.empty() || url.back() == '/' ? url : url + "/";
}
}  // namespace

TQuorvaneSystem::TQuorvaneSystem() {
  const std::string versionFile = gBin_Path + "version.ini";
  if (FileFound(versionFile)) {
    const TIniFile ini(versionFile);
    version_ = ini.ReadString("quorvane", "Version", "");
    build_ = ini.ReadString("quorvane", "Build", "");
  }
  // Covers both a missing version.ini and one without a Version entry.
  if (version_.empty()) version_ = "6.00";
  try {
    ReadLocalSettings();
  } catch (const std::exception&) {
    // The installation identifier is not known yet; the members keep their defaults.
  }
}

void TQuorvaneSystem::SetInstallation(const std::string& identifier, const std::string& name) {
  installationID_ = identifier;
  installationName_ = name;
}

std::string TQuorvaneSystem::LocalSettingsIniFilename() const {
  if (installationID_.empty())
    throw std::runtime_error(
        "The local settings file cannot be named: the installation identifier is not known");
  return gAppData_Path + "LocalSettings_" + installationID_ + ".ini";
}

// The cut comes before the slash is added, so a 300-character URL is stored as 255 characters plus
// "/" when the cut text does not end in one.
void TQuorvaneSystem::SetHostURL(const std::string& url) { hostURL_ = WithSlash(url.substr(0, 255)); }

void TQuorvaneSystem::ReadLocalSettings() {
  const TIniFile ini(LocalSettingsIniFilename());
  lastUserCode_ = ini.ReadString("settings", "LastUserCode", "").substr(0, 255);
  SetHostURL(ini.ReadString("settings", "HostURL", ""));
  componentsRegistered_ = ini.ReadBool("settings", "ComponentsRegistered", false);
  // SetHostURL changes just the member; the global follows here.
  gHostURL = hostURL_;
}

void TQuorvaneSystem::WriteLocalSettings() {
  TIniFile ini(LocalSettingsIniFilename());
  ini.WriteString("settings", "LastUserCode", lastUserCode_);
  ini.WriteString("settings", "HostURL", hostURL_);
  ini.WriteBool("settings", "ComponentsRegistered", componentsRegistered_);
}

void TQuorvaneSystem::ReadSystemIni() {
  const TIniFile ini(gShared_Path + "system.ini");
  source_ = ini.ReadString("system", "Source", "3").substr(0, 255);
  gSource = source_.substr(0, 1);
}

bool TQuorvaneSystem::SystemIsDown() {
  return FileFound(gShared_Path + "system.down") || FileFound(gShared_Path + gProgramName + ".down");
}

void TQuorvaneSystem::CheckSystemDown() {
  if (!SystemIsDown()) return;
  ShowStatus(SystemDownNotice);
  WaitTicks(50);
  HideStatus();
  // _Exit runs no destructors or exit handlers and need not flush streams, so buffered output is
  // written out first.
  std::fflush(nullptr);
  std::_Exit(EXIT_FAILURE);
}
