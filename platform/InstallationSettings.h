// The installation settings file beside the program ("installation.ini"): the installation's
// identifier and name, the secrets that belong to the installation and our own platform settings.
// Nothing here is compiled in; the file is created by the installer (or the sandbox script).
#pragma once

#include <string>

inline constexpr const char* InstallationSettingsFileName = "installation.ini";

struct InstallationSettings {
  // [installation]
  std::string identifier;       // "Identifier": part of file names, letters, digits, "-", "_"
  std::string name;             // "Name": shown after "Host Server: "
  // [secrets]
  std::string scrambleKey;              // "ScrambleKey": the password scrambler's key
  std::string downloadKey;              // "DownloadKey": the key of encrypted downloads
  std::string systemAccountPassword;    // "SystemAccountPassword"
  std::string uploadUser;               // "UploadUser"
  std::string uploadPassword;           // "UploadPassword"
  std::string dataDictionaryUser = "adssys";  // "DataDictionaryUser"
  std::string dataDictionaryPassword;   // "DataDictionaryPassword"
  std::string tableEncryptionPassword;  // "TableEncryptionPassword"
  std::string customerInfoURL;          // "CustomerInfoURL"
  std::string managerSeedPassword;      // "ManagerSeedPassword"
  // [settings]
  std::string sdkLibraryPath;   // "SDKLibrary": the speech SDK library file
  std::string databaseServer;   // "DatabaseServer": PostgreSQL connection; empty = embedded
  std::string caFile;           // "CAFile": extra certificate authority for the host
  std::string registryFile;     // "RegistryFile": the registry key store
  bool allowClockSet = false;   // "AllowClockSet": may set the workstation clock from the host

  // Why the file could not be used ("" when it was read): names the file and the problem.
  std::string problem;
};

// Reads the file; a file that is missing, not a regular file, unreadable or garbled gives
// empty settings and the problem. Says once on standard error when the file can be read by
// others than its owner.
InstallationSettings LoadInstallationSettings(const std::string& fileName);

// The settings of this process (empty until SetInstallation).
const InstallationSettings& Installation();
void SetInstallation(InstallationSettings settings);
