// The development host of a test suite with the installation's secrets.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/Ini.h"
#include "platform/InstallationSettings.h"
#include "tests/host/DevHostProcess.h"
#include "tests/host/HostTestSupport.h"

// The secrets a test installation shares with the development host; an empty one is left out.
struct HostSecrets {
  std::string scrambleKey = "5eed0fca11ab1e00";
  std::string systemAccountPassword = "Zsys-Secret-3";
  std::string uploadUser = "uploader";
  std::string uploadPassword = "up-Secret-5";
};

// The development host of a test suite, started with the secrets in a settings file of its own
// (readable by its owner only, as the host requires), and the state folder the tests arrange.
class TestHost {
public:
  explicit TestHost(HostSecrets secrets = {}) : secrets_(std::move(secrets)) {
    std::string text = "[secrets]\n";
    const std::pair<const char*, const std::string*> lines[] = {
        {"ScrambleKey", &secrets_.scrambleKey},
        {"SystemAccountPassword", &secrets_.systemAccountPassword},
        {"UploadUser", &secrets_.uploadUser},
        {"UploadPassword", &secrets_.uploadPassword}};
    for (const auto& [key, value] : lines)
      if (!value->empty()) text += std::string(key) + "=" + *value + "\n";
    const std::string settings = folder_.Write("installation.ini", text);
    ::chmod(settings.c_str(), 0600);
    process_ = std::make_unique<DevHostProcess>(folder_.Path() + "host/",
                                                std::vector<std::string>{"--settings", settings});
  }

  const HostSecrets& Secrets() const { return secrets_; }
  std::string Url() const { return process_->url(); }
  // The host's state folder, ending in "/".
  const std::string& Root() const { return process_->root(); }
  // A file below the folder the host serves its files from.
  std::string File(const std::string& relative) const { return Root() + "files/" + relative; }

  // The installation settings of a workstation that trusts this host and holds its secrets.
  InstallationSettings Installation() const {
    InstallationSettings settings;
    settings.caFile = process_->caFile();
    settings.scrambleKey = secrets_.scrambleKey;
    settings.systemAccountPassword = secrets_.systemAccountPassword;
    settings.uploadUser = secrets_.uploadUser;
    settings.uploadPassword = secrets_.uploadPassword;
    return settings;
  }

  // A state with no behaviour, users, uploads, prepared answers or recorded requests.
  void Reset() const {
    namespace fs = std::filesystem;
    std::error_code ignored;
    for (const char* entry : {"behaviour.ini", "users.ini", "sysfields.ini"}) fs::remove(Root() + entry, ignored);
    for (const char* entry : {"uploads", "responses", "sql"}) fs::remove_all(Root() + entry, ignored);
    fs::create_directories(Root() + "responses", ignored);
    ForgetRequests();
  }
  // Later request lists start after the requests received so far.
  void ForgetRequests() const {
    std::error_code ignored;
    for (const std::string& file : RequestFiles()) std::filesystem::remove(file, ignored);
  }
  // One key of the host's behaviour.ini (delays and error answers per request).
  void Behave(const std::string& section, const std::string& key, const std::string& value) const {
    TIniFile(Root() + "behaviour.ini").WriteString(section, key, value);
  }
  // A user the host signs in: login ID, password and user code.
  void AddUser(const std::string& loginID, const std::string& password, const std::string& scribe) const {
    TIniFile users(Root() + "users.ini");
    users.WriteString(loginID, "Password", password);
    users.WriteString(loginID, "Scribe", scribe);
  }

  // The files of the requests the host received, oldest first.
  std::vector<std::string> RequestFiles() const {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& e : std::filesystem::directory_iterator(Root() + "requests", ignored))
      if (e.path().extension() == ".txt") names.push_back(e.path().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::vector<std::string> RequestBodies() const {
    std::vector<std::string> bodies;
    for (const std::string& file : RequestFiles()) bodies.push_back(ReadWholeFile(file));
    return bodies;
  }
  int RequestCount() const { return static_cast<int>(RequestFiles().size()); }

private:
  HostSecrets secrets_;
  TempDir folder_;
  std::unique_ptr<DevHostProcess> process_;
};
