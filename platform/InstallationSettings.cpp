// The installation settings file.
#include "platform/InstallationSettings.h"

#include "platform/Ini.h"
#include "platform/Registry.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sys/stat.h>

namespace {
InstallationSettings& Current() {
  static InstallationSettings settings;
  return settings;
}

// The identifier becomes part of file names: only letters, digits, "-", "_" and ".".
bool UsableInFileName(const std::string& identifier) {
  return !identifier.empty() && identifier.find("..") == std::string::npos &&
         std::all_of(identifier.begin(), identifier.end(), [](unsigned char c) {
           return std::isalnum(c) || c == '-' || c == '_' || c == '.';
         });
}
}  // namespace

InstallationSettings LoadInstallationSettings(const std::string& fileName) {
  InstallationSettings settings;
  struct stat info {};
  if (stat(fileName.c_str(), &info) != 0) return settings;
  if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    static bool said = false;
    if (!said)
      std::fprintf(stderr,
                   "%s can be read by other users; it holds the installation's secrets. "
                   "Restrict it to its owner: chmod 600 %s\n",
                   fileName.c_str(), fileName.c_str());
    said = true;
  }
  const TIniFile ini(fileName);
  settings.identifier = ini.ReadString("installation", "Identifier", "");
  if (!settings.identifier.empty() && !UsableInFileName(settings.identifier)) {
    std::fprintf(stderr,
                 "%s: the installation Identifier may hold only letters, digits, \"-\", \"_\" "
                 "and \".\"; it is ignored\n",
                 fileName.c_str());
    settings.identifier.clear();
  }
  settings.name = ini.ReadString("installation", "Name", "");
  settings.scrambleKey = ini.ReadString("secrets", "ScrambleKey", "");
  settings.downloadKey = ini.ReadString("secrets", "DownloadKey", "");
  settings.systemAccountPassword = ini.ReadString("secrets", "SystemAccountPassword", "");
  settings.uploadUser = ini.ReadString("secrets", "UploadUser", "");
  settings.uploadPassword = ini.ReadString("secrets", "UploadPassword", "");
  settings.dataDictionaryUser = ini.ReadString("secrets", "DataDictionaryUser", "adssys");
  settings.dataDictionaryPassword = ini.ReadString("secrets", "DataDictionaryPassword", "");
  settings.tableEncryptionPassword = ini.ReadString("secrets", "TableEncryptionPassword", "");
  settings.customerInfoURL = ini.ReadString("secrets", "CustomerInfoURL", "");
  settings.managerSeedPassword = ini.ReadString("secrets", "ManagerSeedPassword", "");
  settings.sdkLibraryPath = ini.ReadString("settings", "SDKLibrary", "");
  settings.databaseServer = ini.ReadString("settings", "DatabaseServer", "");
  settings.caFile = ini.ReadString("settings", "CAFile", "");
  settings.registryFile = ini.ReadString("settings", "RegistryFile", "");
  settings.allowClockSet = ini.ReadBool("settings", "AllowClockSet", false);
  return settings;
}

const InstallationSettings& Installation() { return Current(); }

void SetInstallation(InstallationSettings settings) {
  SetRegistryStoreFile(settings.registryFile);
  Current() = std::move(settings);
}
