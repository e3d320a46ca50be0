// Whole sessions of the real program against the development host: what a cold installation
// fetches and imports, what a warm one leaves alone, the update archive, a reset of the user's
// files, a host that is down, an upload that keeps failing and a corrupt system archive.
#include "platform/Ini.h"
#include "util/StrUtils.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/SessionFixture.h"

#include <gtest/gtest.h>

#include <zip.h>

#include <filesystem>
#include <strings.h>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* kTablePassword = "tablepw12345";  // of SessionSecrets()
constexpr const char* kSignIn = "/LoginID=jdoe /Password=secret /SiteForUsers=S1";

class WholeSession : public Session {
protected:
  void SetUp() override {
    Session::SetUp();
    // Without an update archive unless a test lists one.
    TIniFile(hostState + "sysfields.ini").WriteString("Sys", "USysZipName", "");
  }

  // A file of the folder whatever the case of its name; empty when there is none.
  static std::string Find(const std::string& folder, const std::string& name) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
      if (strcasecmp(entry.path().filename().c_str(), name.c_str()) == 0) return entry.path().string();
    return "";
  }

  // One column of every record of a local table (encrypted ones with the installation's password).
  std::vector<std::string> Column(const std::string& folder, const std::string& file,
                                  const std::string& column, bool encrypted = false) {
    const std::string path = Find(folder, file);
    if (path.empty()) return {"<no " + file + ">"};
    engine::OpenOptions options;
    if (encrypted) options.password = kTablePassword;
    auto table = engine::EmbeddedBackend().Open(path, options);
    if (encrypted) table->EnableEncryption(kTablePassword);
    std::vector<std::string> values;
    const int field = table->FieldIndex(column);
    for (table->First(); table->HasRecord() && !table->Eof(); table->Next())
      values.push_back(Trim(table->GetText(field)));
    return values;
  }
  std::string Shared() const { return root + "system/shared/"; }

  // The downloads the host served since the given line of its log: the file names.
  std::vector<std::string> Downloads(size_t since = 0) {
    std::vector<std::string> names;
    std::ifstream log(hostState + "requests/gets.log");
    size_t number = 0;
    for (std::string line; std::getline(log, line);)
      if (number++ >= since) names.push_back(fs::path(line.substr(0, line.find_first_of(" \t?"))).filename().string());
    return names;
  }
  size_t DownloadCount() { return Downloads().size(); }

  // The request names the host received, in order.
  std::vector<std::string> Requests() {
    std::vector<std::string> names;
    std::set<std::string> files;
    for (const auto& entry : fs::directory_iterator(hostState + "requests"))
      if (entry.path().extension() == ".txt") files.insert(entry.path().string());
    for (const std::string& file : files) {
      const std::string body = ReadWholeFile(file);
      const size_t at = body.find("<request>");
      if (at != std::string::npos)
        names.push_back(body.substr(at + 9, body.find('<', at + 9) - at - 9));
    }
    return names;
  }

  static std::vector<std::string> Entries(const std::string& archive) {
    std::vector<std::string> names;
    int error = 0;
    zip_t* zip = zip_open(archive.c_str(), ZIP_RDONLY, &error);
    if (!zip) return {"<unreadable " + archive + ">"};
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) names.push_back(zip_get_name(zip, i, 0));
    zip_discard(zip);
    std::sort(names.begin(), names.end());
    return names;
  }

  static bool Contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
  }
  static bool AnyStartsWith(const std::vector<std::string>& list, const std::string& prefix) {
    return std::any_of(list.begin(), list.end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; });
  }

  std::string UserFolder() const { return root + "system/users/JDOE/"; }
  std::string Upload() const { return hostState + "uploads/JDOE/UserFiles.zip"; }
};

TEST_F(WholeSession, ColdInstallationFetchesImportsSignsInAndUploadsTheSettings) {
  const auto seededUpload = fs::last_write_time(Upload());
  ASSERT_EQ(Run(kSignIn), 0) << output << trace;
  // The full system archive, imported into the twelve tables.
  EXPECT_TRUE(fs::exists(root + "system/web/files/sysfiles_0001.zip") ||
              !Find(root + "system/web/files/", "sysfiles_0001.zip").empty());
  auto users = Column(Shared(), "users.adt", "SCRIBE", true);
  std::sort(users.begin(), users.end());
  EXPECT_EQ(users, (std::vector<std::string>{"../..", "ANNE", "CENTRAL", "JDOE", "JDOE0", "PWUSER"}));
  EXPECT_EQ(Column(Shared(), "usergrp.adt", "NAME", true), std::vector<std::string>{"MANAGER"});
  EXPECT_EQ(Column(Shared(), "sites.adt", "SITENAME"), std::vector<std::string>{"Demo Clinic"});
  EXPECT_EQ(Column(Shared(), "sys.adt", "SysZipName"), std::vector<std::string>{"sysfiles_0001.zip"});
  EXPECT_FALSE(Column(Shared(), "fields.adt", "NAME").empty());
  EXPECT_NE(trace.find("ImportSystemFileSet: "), std::string::npos) << trace;
  // The site's configuration, and not another site's.
  const std::string config = root + "system/QVORVEX_CONFIG/";
  for (const char* file : {"SITE_S1.INI", "SITE_S1_VOICE.INI", "STANDARD.MAP"})
    EXPECT_TRUE(fs::exists(config + file)) << file;
  EXPECT_FALSE(fs::exists(config + "SITE_OTHER.INI"));
  // The user's settings came down, and went back up at shutdown with the flag.
  EXPECT_TRUE(fs::exists(UserFolder() + "UserSettings.ini"));
  EXPECT_TRUE(fs::exists(UserFolder() + "Macros/normals.txt"));
  EXPECT_FALSE(fs::exists(UserFolder() + "flag.txt"));
  EXPECT_GT(fs::last_write_time(Upload()), seededUpload);
  const auto uploaded = Entries(Upload());
  EXPECT_TRUE(Contains(uploaded, "UserSettings.ini") && Contains(uploaded, "Macros/normals.txt")) << uploaded.size();
  // The site's doctors and addresses (the user works on copies) and its graphics.
  const auto downloads = Downloads();
  for (const char* file : {"sysfiles_0001.zip", "UserFiles.zip", "SITE_S1.INI", "STANDARD.MAP",
                           "S1_doctors.zip", "S1_address.zip", "S1_graphics.zip"})
    EXPECT_TRUE(Contains(downloads, file)) << file;
  EXPECT_FALSE(Column(root + "system/sites/S1/", "doctors.adt", "DOCTOR").empty());
  // Signed in, the editor ran, and the host saw the whole exchange.
  EXPECT_TRUE(fs::exists(bin + "VSDORVEX.received.txt"));
  EXPECT_EQ(Activities(), (std::vector<std::string>{"LOGIN JDOE", "LOGOUT JDOE"}));
  const auto requests = Requests();
  for (const char* request : {"GetSysFieldValue", "GetHostFiles", "GetUserFilesFromHost", "GetFileAge",
                              "SendCustomerInfo", "SendFileToHost", "SaveUserFilesToHost", "Logout"})
    EXPECT_TRUE(Contains(requests, request)) << request;
}

TEST_F(WholeSession, WarmInstallationFetchesNoArchiveAgain) {
  ASSERT_EQ(Run(kSignIn), 0) << output;
  const size_t before = DownloadCount();
  const auto users = Column(Shared(), "users.adt", "SCRIBE", true);
  fs::remove(bin + "debug.log");
  ASSERT_EQ(Run(kSignIn), 0) << output;
  const auto downloads = Downloads(before);
  // The settings and the configuration files come every time; no archive of tables does.
  EXPECT_FALSE(AnyStartsWith(downloads, "sysfiles_")) << downloads.size();
  EXPECT_FALSE(AnyStartsWith(downloads, "U_sysfiles_"));
  EXPECT_FALSE(AnyStartsWith(downloads, "S1_"));
  EXPECT_EQ(trace.find("ImportSystemFileSet: "), std::string::npos) << trace;
  EXPECT_EQ(Column(Shared(), "users.adt", "SCRIBE", true), users);
  EXPECT_TRUE(fs::exists(bin + "VSDORVEX.received.txt"));
}

TEST_F(WholeSession, AnUpdateArchiveAloneIsFetchedAndAppliedOverTheTables) {
  ASSERT_EQ(Run(kSignIn), 0) << output;
  const size_t before = DownloadCount();
  const auto fieldsBefore = Column(Shared(), "fields.adt", "NAME");
  TIniFile(hostState + "sysfields.ini").WriteString("Sys", "USysZipName", "U_sysfiles_0001.zip");
  ASSERT_EQ(Run(kSignIn), 0) << output;
  const auto downloads = Downloads(before);
  EXPECT_TRUE(Contains(downloads, "U_sysfiles_0001.zip"));
  EXPECT_FALSE(Contains(downloads, "sysfiles_0001.zip"));
  // The update changed what it names and kept the rest.
  EXPECT_EQ(Column(Shared(), "sites.adt", "SITENAME"), std::vector<std::string>{"Demo Clinic (updated)"});
  auto fields = Column(Shared(), "fields.adt", "NAME");
  EXPECT_EQ(fields.size(), fieldsBefore.size() + 1);
  EXPECT_TRUE(Contains(fields, "UPDATEFIELD"));
  EXPECT_EQ(Column(Shared(), "users.adt", "SCRIBE", true).size(), 6u);
  // Installed: a third run fetches it no more.
  const size_t third = DownloadCount();
  ASSERT_EQ(Run(kSignIn), 0) << output;
  EXPECT_FALSE(AnyStartsWith(Downloads(third), "U_sysfiles_"));
}

TEST_F(WholeSession, ResetReplacesTheUsersFilesWithTheHostsCopy) {
  ASSERT_EQ(Run(kSignIn), 0) << output;
  dir.Write(UserFolder().substr(dir.Path().size()) + "stale.txt", "left from before");
  dir.Write(UserFolder().substr(dir.Path().size()) + "flag.txt", "");  // settings not yet uploaded
  dir.Write("hoststate/uploads/JDOE/RESET", "");
  ASSERT_EQ(Run(kSignIn), 0) << output;
  EXPECT_FALSE(fs::exists(UserFolder() + "stale.txt"));
  EXPECT_TRUE(fs::exists(UserFolder() + "UserSettings.ini"));
  EXPECT_FALSE(fs::exists(hostState + "uploads/JDOE/RESET"));
  EXPECT_FALSE(Contains(Entries(Upload()), "stale.txt"));
}

TEST_F(WholeSession, AHostThatIsDownStopsTheRunBeforeAnythingChanges) {
  host->Stop();
  EXPECT_EQ(Run(kSignIn), 1) << output;
  EXPECT_FALSE(output.empty());
  EXPECT_FALSE(fs::exists(bin + "VSDORVEX.received.txt"));
  EXPECT_TRUE(Find(root + "system/web/files/", "sysfiles_0001.zip").empty());
  EXPECT_TRUE(Activities().empty());
}

TEST_F(WholeSession, AnUploadFailingThreeTimesIsSaidAndKeepsTheSettingsForTheNextRun) {
  dir.Write("hoststate/behaviour.ini", "[PUT]\nError=Disk full\nForm=http:507\nTimes=3\n");
  const std::string seeded = ReadWholeFile(Upload());
  EXPECT_EQ(Run(kSignIn), 0) << output;
  EXPECT_NE(output.find("(SendFileToHost) URL="), std::string::npos) << output;
  // The host has the seeded settings still, the workstation keeps its own with the flag, and
  // the shutdown went on to the logout.
  EXPECT_EQ(ReadWholeFile(Upload()), seeded);
  EXPECT_FALSE(Contains(Requests(), "SaveUserFilesToHost"));
  EXPECT_TRUE(fs::exists(UserFolder() + "flag.txt"));
  EXPECT_EQ(Activities(), (std::vector<std::string>{"LOGIN JDOE", "LOGOUT JDOE"}));
  EXPECT_TRUE(Contains(Requests(), "Logout"));
}

TEST_F(WholeSession, ACorruptSystemArchiveLeavesTheTablesAndIsFetchedAgainNextRun) {
  ASSERT_EQ(Run(kSignIn), 0) << output;
  const auto users = Column(Shared(), "users.adt", "SCRIBE", true);
  const auto fields = Column(Shared(), "fields.adt", "NAME");
  // A new full archive that breaks off halfway.
  const std::string files = hostState + "files/system/web/files/";
  const std::string good = ReadWholeFile(files + "sysfiles_0001.zip");
  dir.Write("hoststate/files/system/web/files/sysfiles_0002.zip", good.substr(0, good.size() / 2));
  TIniFile(hostState + "sysfields.ini").WriteString("Sys", "SysZipName", "sysfiles_0002.zip");
  fs::remove(bin + "VSDORVEX.received.txt");
  EXPECT_EQ(Run(kSignIn), 1) << output;
  EXPECT_FALSE(fs::exists(bin + "VSDORVEX.received.txt"));
  EXPECT_EQ(Column(Shared(), "users.adt", "SCRIBE", true), users);
  EXPECT_EQ(Column(Shared(), "fields.adt", "NAME"), fields);
  EXPECT_TRUE(Find(root + "system/web/files/", "sysfiles_0002.zip").empty());
  // The host's archive is whole again: the next run fetches and imports it.
  dir.Write("hoststate/files/system/web/files/sysfiles_0002.zip", good);
  const size_t before = DownloadCount();
  fs::remove(bin + "VSDORVEX.received.txt");
  ASSERT_EQ(Run(kSignIn), 0) << output;
  EXPECT_TRUE(Contains(Downloads(before), "sysfiles_0002.zip"));
  EXPECT_FALSE(Find(root + "system/web/files/", "sysfiles_0002.zip").empty());
  EXPECT_EQ(Column(Shared(), "users.adt", "SCRIBE", true), users);
}

}  // namespace
