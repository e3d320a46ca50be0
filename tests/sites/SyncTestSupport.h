// A workstation and the development host for the file synchronisation tests: the globals of a
// signed-in user, the host's state folder, archives made with the zip wrapper, the requests the
// host received and the entries of the communication log.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "comlog/ComLog.h"
#include "core/Errors.h"
#include "core/Global.h"
#include "db/ZelAdsTable.h"
#include "host/ZipForge.h"
#include "platform/Ini.h"
#include "platform/InstallationSettings.h"
#include "platform/UserInterface.h"
#include "tables/TableSupport.h"
#include "tests/host/TestHost.h"
#include "util/StrUtils.h"
#include "util/TagText.h"

namespace synctest {

namespace fs = std::filesystem;

inline constexpr const char* kScrambleKey = "5eed0fca11ab1e00";
inline constexpr const char* kSystemPassword = "Zsys-Secret-3";
inline constexpr const char* kUploadUser = "uploader";
inline constexpr const char* kUploadPassword = "up-Secret-5";
inline constexpr const char* kUserPassword = "Pa$$word1";

inline std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

// The files below a folder, by relative name.
inline std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(folder, ec))
    if (e.is_regular_file()) names.push_back(fs::path(e.path()).lexically_relative(folder).generic_string());
  std::sort(names.begin(), names.end());
  return names;
}

// A small real table: a code and a name, primary index on the code.
class TCodes_Table : public TZelAdsTable {
public:
  void DefineFields() override {
    FieldDefinitions.clear();
    DefineField("CODE", 'C', 10, 0);
    DefineField("NAME", 'C', 30, 0);
  }
  void Open(const std::string& folder, const std::string& name) {
    PrepareTable(0, true, folder, name, 512);
    DefineIndex("PRIMARY", "CODE", 2, "");
    OpenTable();
  }
  void Add(const std::string& code, const std::string& name) {
    AppendRec();
    sStr("CODE", code);
    sStr("NAME", name);
    PostRec();
  }
  // "CODE=NAME" of every record in index order.
  std::vector<std::string> Records() {
    std::vector<std::string> out;
    for (Engine().First(); Engine().HasRecord() && !Engine().Eof(); Engine().Next())
      out.push_back(Trim(vStr("CODE")) + "=" + Trim(vStr("NAME")));
    return out;
  }
};

class SyncTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    host_ = std::make_unique<TestHost>(HostSecrets{kScrambleKey, kSystemPassword, kUploadUser, kUploadPassword});
  }
  static void TearDownTestSuite() { host_.reset(); }

  void SetUp() override {
    SetInstallation(host_->Installation());
    previousUI_ = InstallUserInterface(std::make_unique<HeadlessUserInterface>());
    // A clean host state for each test.
    host_->Reset();
    fs::remove_all(Host() + "files/system");
    for (const char* folder : {"files/system/web/files", "files/system/web/sitefiles", "files/system/qvorvex_config"})
      fs::create_directories(Host() + folder);
    host_->AddUser("jdoe", kUserPassword, "JDOE");

    ResetGlobals();
    gHostURL = host_->Url() + "/";
    gLoginID = "jdoe";
    gScribeCode = "JDOE";
    gPassword = ScrambleText(kUserPassword);
    gLoginOK = true;
    gSiteForUsers = "S01";
    gSource = "3";
    gServerType = 0;
    gProgramName = "QVORVEX";
    gRoot_Path = ws_.Path();
    gTemp_Path = ws_.Path() + "tmp/";
    gShared_Path = ws_.Path() + "system/shared/";
    gSites_Path = ws_.Path() + "system/sites/";
    gWebFiles_Path = ws_.Path() + "system/web/files/";
    gScribe_Path = ws_.Path() + "system/users/JDOE/";
    gAppData_Path = ws_.Path() + "appdata/";
    for (const auto& f : {gTemp_Path, gShared_Path, gSites_Path, gWebFiles_Path, gAppData_Path})
      fs::create_directories(f);
  }
  void TearDown() override {
    if (ComLog) ComLog->Close();
    TableHooks() = {};
    InstallUserInterface(std::move(previousUI_));
    SetInstallation(InstallationSettings{});
    ResetGlobals();
  }

  static std::string Host() { return host_->Root(); }
  static std::string HostFile(const std::string& relative) { return host_->File(relative); }
  static void Behave(const std::string& section, const std::string& key, const std::string& value) {
    host_->Behave(section, key, value);
  }
  static int RequestCount() { return host_->RequestCount(); }
  static void ForgetRequests() { host_->ForgetRequests(); }
  // The bodies of the requests since the last reset, in order.
  static std::vector<std::string> Requests() { return host_->RequestBodies(); }
  // "request(filemask)" of each request this test made.
  std::vector<std::string> RequestNames() const {
    std::vector<std::string> names;
    for (const std::string& body : Requests()) {
      std::string name = ElementValue("request", body, "");
      const std::string mask = ElementValue("filemask", body, "");
      const std::string file = ElementValue("filename", body, "");
      if (!mask.empty()) name += "(" + mask + ")";
      if (!file.empty()) name += "(" + file + ")";
      names.push_back(name);
    }
    return names;
  }

  // An archive made with the zip wrapper from files (relative name -> content).
  std::string MakeArchive(const std::string& archive, const std::map<std::string, std::string>& files) {
    TempDir source;
    for (const auto& [name, content] : files) source.Write(name, content);
    fs::create_directories(fs::path(archive).parent_path());
    fs::remove(archive);
    TfrmZipForge zip;
    zip.OpenZip(archive, source.Path());
    zip.AddFileMask("*.*");
    zip.AddToZip();
    return archive;
  }
  // An archive holding the files of a folder (tables made in it, for example).
  static void ArchiveFolder(const std::string& archive, const std::string& folder) {
    fs::create_directories(fs::path(archive).parent_path());
    fs::remove(archive);
    TfrmZipForge zip;
    zip.OpenZip(archive, folder);
    zip.AddFileMask("*.*");
    zip.AddToZip();
  }

  // The communication log, open in a folder of the workstation.
  void StartComLog() {
    if (!ComLog) ComLog = std::make_unique<TComLog>();
    ComLog->Reset();
    ComLog->Start(ws_.Path() + "comlog/", "log", "local", false);
  }
  // "LEVEL:MSG" of every entry.
  std::vector<std::string> ComLogEntries() {
    std::vector<std::string> out;
    CommLog_Table& t = *ComLog->Table();
    for (t.Engine().First(); t.Engine().HasRecord() && !t.Engine().Eof(); t.Engine().Next())
      out.push_back(Trim(t.vStr("LEVEL")) + ":" + Trim(t.vStr("MSG")));
    return out;
  }

  HeadlessUserInterface& Shown() { return static_cast<HeadlessUserInterface&>(UI()); }

  static std::unique_ptr<TestHost> host_;
  TempDir ws_;
  std::unique_ptr<UserInterface> previousUI_;
};

inline std::unique_ptr<TestHost> SyncTest::host_;

}  // namespace synctest
