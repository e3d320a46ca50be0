// The system object: program version and build, the per-installation local settings, the
// installation's Source code and identity, and the maintenance markers.
#pragma once

#include <memory>
#include <string>

class TQuorvaneSystem {
public:
  // Reads version.ini beside the program; the local settings are not readable yet.
  TQuorvaneSystem();

  // Full name of the local settings file; raises when the installation identifier is unknown.
  std::string LocalSettingsIniFilename() const;
  // Reads HostURL, LastUserCode and ComponentsRegistered and sets gHostURL.
  void ReadLocalSettings();
  // Rewrites all three local settings.
  void WriteLocalSettings();
  // Reads "Source" of system.ini into the member and gSource.
  void ReadSystemIni();

  // True when "system.down" or the program's own ".down" marker is in the shared folder.
  static bool SystemIsDown();
  // When the system is down: shows the maintenance notice for 2.75 seconds and ends the process.
  static void CheckSystemDown();

  const std::string& Version() const { return version_; }
  const std::string& Build() const { return build_; }
  const std::string& HostURL() const { return hostURL_; }
  void SetHostURL(const std::string& url);
  const std::string& LastUserCode() const { return lastUserCode_; }
  void SetLastUserCode(const std::string& code) { lastUserCode_ = code.substr(0, 255); }
  bool ComponentsRegistered() const { return componentsRegistered_; }
  const std::string& Source() const { return source_; }
  const std::string& InstallationID() const { return installationID_; }
  const std::string& InstallationName() const { return installationName_; }
  // The installation's identity, known at start-up before the local settings are read.
  void SetInstallation(const std::string& identifier, const std::string& name);

private:
  std::string version_;
  std::string build_;
  std::string hostURL_;
  std::string lastUserCode_;
  bool componentsRegistered_ = false;
  std::string source_;
  std::string installationID_;
  std::string installationName_;
};

// The one system object, created by the start-up after the maintenance check.
extern std::unique_ptr<TQuorvaneSystem> gQuorvaneSystem;

// The text the status notice shows while the system is down.
inline constexpr const char* SystemDownNotice =
    "Quorvane Transcription is temporarily down for maintenance.";
