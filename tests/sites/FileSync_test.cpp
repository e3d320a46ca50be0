// The host file synchronisation against the development host: host files and the configuration
// files, the user's settings down and up, the site tables and graphics by file age, and names
// from the host that would lead out of their folders.
#include "sites/FileSync.h"

#include <zip.h>

#include <fstream>

#include "tables/Doctors0.h"
#include "tables/TableSupport.h"
#include "tests/sites/SyncTestSupport.h"
#include "util/FileUtils.h"

using namespace synctest;

namespace {

// An archive whose one entry is named by hand, whatever the name (libzip directly).
void RawArchive(const std::string& archive, const std::string& entry, const std::string& content) {
  // zip_open creates the archive but not the folders above it.
  fs::create_directories(fs::path(archive).parent_path());
  int error = 0;
  zip_t* z = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(z, nullptr);
  // The last argument 0 leaves the buffer with the caller. libzip reads it when zip_close writes
  // the archive, so content must outlive that call.
  zip_source_t* source = zip_source_buffer(z, content.data(), content.size(), 0);
  ASSERT_GE(zip_file_add(z, entry.c_str(), source, ZIP_FL_ENC_UTF_8), 0);
  ASSERT_EQ(zip_close(z), 0);
}

// Adds nothing to SyncTest but the suite name. The tests lay out files in the development host's
// folder, call the sync function, then compare the local folders with the requests the host
// recorded. The session is that of user JDOE at site S01, as the recorded requests show.
class FileSync : public SyncTest {};

// ---- host files and the configuration files ----

TEST_F(FileSync, ConfigurationFilesTakeTheSiteInisAndMapsOnly) {
  // The first two names match SITE_S01*.INI regardless of letter case, the third belongs to
  // another site, and the fourth is picked up by the separate *.MAP request.
  WriteWholeFile(HostFile("system/qvorvex_config/SITE_S01_main.INI"), "[a]\n");
  WriteWholeFile(HostFile("system/qvorvex_config/site_s01b.ini"), "[b]\n");
  WriteWholeFile(HostFile("system/qvorvex_config/SITE_S02.INI"), "[other]\n");
  WriteWholeFile(HostFile("system/qvorvex_config/roads.MAP"), "map");
  const std::string config = ws_.Path() + "SYSTEM/QVORVEX_CONFIG/";
  GetConfigurationFiles(config);
  // The expected list is in byte order: "S" comes before "r", and "r" before "s".
  EXPECT_EQ(FilesIn(config),
            (std::vector<std::string>{"SITE_S01_main.INI", "roads.MAP", "site_s01b.ini"}));
  EXPECT_EQ(RequestNames(), (std::vector<std::string>{"GetHostFiles(SITE_S01*.INI)",
                                                      "GetHostFiles(*.MAP)"}));
  // Both go to the configuration folder of the host for the signed-in user.
  for (const std::string& body : Requests()) {
    EXPECT_EQ(ElementValue("filepath", body, ""), "%root%\\system\\qvorvex_config\\");
    EXPECT_EQ(ElementValue("scribe", body, ""), "JDOE");
    EXPECT_EQ(ElementValue("sitecodeforusers", body, ""), "S01");
  }
}

TEST_F(FileSync, ConfigurationDownloadsWithNothingOnTheHostEndQuietly) {
  const std::string config = ws_.Path() + "config/";
  EXPECT_EQ(ErrorOf([&] { GetConfigurationFiles(config); }), "(no error)");
  // Finding nothing for the first mask must not stop the second request.
  EXPECT_EQ(RequestNames().size(), 2u);
  EXPECT_TRUE(FilesIn(config).empty());
}

TEST_F(FileSync, HostFilesFailuresAreRaisedOrSwallowedByKind) {
  WriteWholeFile(HostFile("system/web/sitefiles/present.txt"), "x");
  // Two things decide the outcome: an empty result is raised unless noFilesIsFine is set, and an
  // error sent by the host is raised when it says that no files were found, while "Host busy" is
  // not.
  struct Case {
    std::string behaviour;  // GetHostFiles error text, "" for the normal answer
    std::string mask;
    bool noFilesIsFine;
    std::string error;
  } cases[] = {
      {"", "absent.txt", false, "NO FILES FOUND"},
      {"", "absent.txt", true, "(no error)"},
      {"No files found for mask", "present.txt", false, "No files found for mask"},
      {"Host busy", "present.txt", false, "(no error)"},  // swallowed, nothing fetched
  };
  for (const Case& c : cases) {
    // The error set for the previous case would otherwise still be in force.
    fs::remove(Host() + "behaviour.ini");
    if (!c.behaviour.empty()) Behave("GetHostFiles", "Error", c.behaviour);
    const std::string local = ws_.Path() + "local/";
    // Starting without the folder makes the later check speak for this round alone.
    fs::remove_all(local);
    EXPECT_EQ(ErrorOf([&] { GetHostFiles(kHostSiteFilesFolder, c.mask, c.noFilesIsFine, local); }),
              c.error)
        << c.behaviour << " " << c.mask;
    EXPECT_FALSE(FileExists(local + "present.txt")) << c.behaviour;
  }
  // The counterpart to the failures: the same mask with no error set does bring the file, so its
  // absence above was due to the host's answer.
  fs::remove(Host() + "behaviour.ini");
  GetHostFiles(kHostSiteFilesFolder, "present.txt", false, ws_.Path() + "local/");
  EXPECT_EQ(ReadWholeFile(ws_.Path() + "local/present.txt"), "x");
}

TEST_F(FileSync, HostFilesMayArriveCompressedWhenTheInstallationAllowsIt) {
  // 4000 equal characters compress well, and the content must be the same whether or not
  // compression was used.
  WriteWholeFile(HostFile("system/qvorvex_config/a.MAP"), std::string(4000, 'm'));
  for (bool allow : {false, true}) {
    gAllowHTTPCompression = allow;
    // A fresh log for each round, so the last line belongs to this download.
    fs::remove(Host() + "requests/gets.log");
    GetHostFiles(kHostConfigFolder, "*.MAP", false, ws_.Path() + "config/");
    const std::string gets = ReadWholeFile(Host() + "requests/gets.log");
    // The encoding is the last tab-separated field. The cut keeps the line end, so a bare newline
    // means that no encoding was used.
    const std::string encoding = gets.substr(gets.rfind('\t') + 1);
    EXPECT_EQ(encoding != "\n", allow) << gets;
    EXPECT_EQ(ReadWholeFile(ws_.Path() + "config/a.MAP"), std::string(4000, 'm'));
  }
}

TEST_F(FileSync, HostFilesNeedTheUserCodeAndHostAddress) {
  gScribeCode.clear();
  EXPECT_EQ(ErrorOf([&] { GetHostFiles(kHostConfigFolder, "*.MAP", true, ws_.Path()); }),
            "gScribeCode is blank (HttpClientLib)");
  // The check comes before any traffic, and noFilesIsFine does not silence it.
  EXPECT_TRUE(Requests().empty());
}

TEST_F(FileSync, AHostileFileNameStaysOutOfTheFolder) {
  // The file exists and its four bytes match the size in the answer below, so the name is the one
  // thing left to object to.
  WriteWholeFile(HostFile("evil.txt"), "evil");
  // A prepared answer the development host returns for GetHostFiles, needed because a real listing
  // would not contain such a name.
  WriteWholeFile(Host() + "responses/GetHostFiles.xml",
                 "<quorvane_response><header><request>GetHostFiles</request><status>OK</status>"
                 "</header><files><numfiles>1</numfiles><FILE><filename>../escaped.txt</filename>"
                 "<url>$HOST$/files/evil.txt</url><size>4</size></FILE></files>"
                 "</quorvane_response>");
  const std::string local = ws_.Path() + "inside/";
  EXPECT_EQ(ErrorOf([&] { GetHostFiles(kHostConfigFolder, "*.MAP", true, local); }),
            "GetFiles: Invalid file name from the host: \"../escaped.txt\"");
  // From the folder "inside", one step up is the workspace itself, so this is where the file would
  // have landed.
  EXPECT_FALSE(FileExists(ws_.Path() + "escaped.txt"));
}

TEST_F(FileSync, AHostileArchiveEntryStaysOutOfTheUserFolder) {
  fs::create_directories(Host() + "uploads/JDOE");
  RawArchive(Host() + "uploads/JDOE/UserFiles.zip", "../../escaped.txt", "evil");
  const std::string error = ErrorOf([] { GetUserFilesFromHost(); });
  // Only the start is compared, since the rest of the text comes from the archive code.
  EXPECT_EQ(error.rfind("Archive error: ", 0), 0u) << error;
  EXPECT_TRUE(FilesIn(ws_.Path() + "system").empty()) << FilesIn(ws_.Path() + "system").front();
  // Without the marker the files do not count as installed, so a later call downloads them again.
  EXPECT_FALSE(FileExists(gScribe_Path + "flag.txt"));
}

// ---- the user's settings ----

TEST_F(FileSync, UserFilesAreInstalledOnceAndMarked) {
  MakeArchive(Host() + "uploads/JDOE/UserFiles.zip",
              {{"UserSettings.ini", "[Settings]\nWPZoomPct=90\n"}, {"QVORVEX/macros.txt", "m"}});
  GetUserFilesFromHost();
  // flag.txt is not in the archive; the function adds it after unpacking.
  EXPECT_EQ(FilesIn(gScribe_Path),
            (std::vector<std::string>{"QVORVEX/macros.txt", "UserSettings.ini", "flag.txt"}));
  EXPECT_EQ(RequestNames(), std::vector<std::string>{"GetUserFilesFromHost"});

  // flag.txt present, no RESET: local changes stay and nothing is downloaded.
  WriteWholeFile(gScribe_Path + "UserSettings.ini", "local");
  // The download log is compared before and after, because the request to the host may still be
  // made to learn of a RESET.
  const std::string gets = ReadWholeFile(Host() + "requests/gets.log");
  GetUserFilesFromHost();
  EXPECT_EQ(ReadWholeFile(gScribe_Path + "UserSettings.ini"), "local");
  EXPECT_EQ(ReadWholeFile(Host() + "requests/gets.log"), gets);
}

TEST_F(FileSync, ResetRemovesTheUserFolderAndLocalVoiceAndDownloadsAgain) {
  MakeArchive(Host() + "uploads/JDOE/UserFiles.zip", {{"UserSettings.ini", "host"}});
  // The file is empty: its presence alone asks for the reset.
  WriteWholeFile(Host() + "uploads/JDOE/RESET", "");
  // With this marker and no RESET, the local files would be kept, as the test above shows.
  WriteWholeFile(gScribe_Path + "flag.txt", "\n");
  WriteWholeFile(gScribe_Path + "stale/old.txt", "old");
  WriteWholeFile(gScribe_Path + "UserSettings.ini", "local");
  // Two spellings of the prefix, both of which have to go, while keep.dat in the same folder must
  // stay.
  WriteWholeFile(gAppData_Path + "LOCALVOICE.dat", "v");
  WriteWholeFile(gAppData_Path + "localvoice.idx", "v");
  WriteWholeFile(gAppData_Path + "keep.dat", "k");
  GetUserFilesFromHost();
  // The stale subfolder is gone, so the folder was cleared and not just overwritten, and the
  // marker was written anew.
  EXPECT_EQ(FilesIn(gScribe_Path), (std::vector<std::string>{"UserSettings.ini", "flag.txt"}));
  EXPECT_EQ(ReadWholeFile(gScribe_Path + "UserSettings.ini"), "host");
  EXPECT_EQ(FilesIn(gAppData_Path), std::vector<std::string>{"keep.dat"});
}

TEST_F(FileSync, UserFilesMissingOnTheHostAreNamed) {
  // The error names the local path where the downloaded archive should have been.
  EXPECT_EQ(ErrorOf([] { GetUserFilesFromHost(); }),
            "Could not find file: " + gTemp_Path + "UserFiles.zip");
  EXPECT_FALSE(FileExists(gScribe_Path + "flag.txt"));
}

TEST_F(FileSync, SourceOneKeepsTheUserFilesLocal) {
  gSource = "1";
  GetUserFilesFromHost();
  // The marker is put there so that the save has something it could send and remove; with source
  // "1" it must do neither.
  WriteWholeFile(gScribe_Path + "flag.txt", "\n");
  SaveUserFilesToHost();
  EXPECT_TRUE(Requests().empty());
  EXPECT_TRUE(FileExists(gScribe_Path + "flag.txt"));
}

TEST_F(FileSync, SavedUserFilesReachTheHostAndThenTheMarkerGoes) {
  WriteWholeFile(gScribe_Path + "flag.txt", "\n");
  WriteWholeFile(gScribe_Path + "UserSettings.ini", "[Settings]\n");
  WriteWholeFile(gScribe_Path + "QVORVEX/notes.txt", "n");
  SaveUserFilesToHost();
  EXPECT_FALSE(FileExists(gScribe_Path + "flag.txt"));
  // The upload comes first, then the request that tells the host to take it over.
  EXPECT_EQ(RequestNames(), (std::vector<std::string>{"SendFileToHost(UserFiles.zip)",
                                                      "SaveUserFilesToHost"}));
  // What the host keeps unpacks to the user's folder.
  TempDir check;
  TfrmZipForge zip;
  zip.OpenZip(Host() + "uploads/JDOE/UserFiles.zip", check.Path());
  zip.ExtractZip();
  // flag.txt is inside the archive although it is gone locally, so it was removed after packing.
  EXPECT_EQ(FilesIn(check.Path()),
            (std::vector<std::string>{"QVORVEX/notes.txt", "UserSettings.ini", "flag.txt"}));
}

TEST_F(FileSync, AFailedSaveKeepsTheMarker) {
  // The save can fail at the upload or at the request after it; either way the marker must
  // survive, since the host does not have the changes yet.
  const struct {
    std::string section, error;
  } cases[] = {
      {"PUT", "(SendFileToHost) URL="},
      {"SaveUserFilesToHost", "Host refused"},
  };
  for (const auto& c : cases) {
    fs::remove(Host() + "behaviour.ini");
    Behave(c.section, "Error", "Host refused");
    WriteWholeFile(gScribe_Path + "flag.txt", "\n");
    const std::string error = ErrorOf([] { SaveUserFilesToHost(); });
    // Compared as a prefix, because the upload error goes on with the address.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.section << ": " << error;
    EXPECT_TRUE(FileExists(gScribe_Path + "flag.txt")) << c.section;
  }
}

// ---- site tables and graphics ----

class SiteFiles : public SyncTest {
protected:
  void SetUp() override {
    SyncTest::SetUp();
    // Must follow the base SetUp, which prepares the folders that gSites_Path points to.
    site_ = gSites_Path + "S01/";
    StartComLog();
  }
  // The host's archive of the site's doctors table holding these records.
  void HostDoctors(const std::vector<std::pair<std::string, std::string>>& records) {
    TempDir made;
    {
      // The inner block closes the table before its folder is packed, so the archive holds
      // finished files.
      TCodes_Table table;
      table.Open(made.Path(), "doctors");
      for (const auto& [code, name] : records) table.Add(code, name);
      table.CloseTable();
    }
    ArchiveFolder(HostFile("system/web/sitefiles/S01_doctors.zip"), made.Path());
  }
  std::vector<std::string> LocalDoctors() {
    TCodes_Table table;
    table.Open(site_, "doctors");
    auto records = table.Records();
    // Closed before returning, because a table file still open would make a following GetSiteFile
    // report it as in use.
    table.CloseTable();
    return records;
  }
  // A key that was never written reads as 0, the same as no file installed.
  int StoredAge(const std::string& key) { return TIniFile(site_ + "S01.ini").ReadInteger("FILEAGE", key, 0); }
  static int HostAge(const std::string& file) {
    return FileAgeOf(HostFile("system/web/sitefiles/" + file));
  }

  std::string site_;
};

TEST_F(SiteFiles, ANewerHostTableReplacesTheLocalOneAndItsAgeIsKept) {
  HostDoctors({{"D1", "Dr One"}, {"D2", "Dr Two"}});
  GetSiteFile(site_, "S01", "doctors");
  EXPECT_EQ(LocalDoctors(), (std::vector<std::string>{"D1=Dr One", "D2=Dr Two"}));
  const int age = HostAge("S01_doctors.zip");
  // The stored value is the host file's own age and not the time of the download, which is what
  // lets the next call find the two equal.
  EXPECT_EQ(StoredAge("doctors"), age);
  EXPECT_EQ(RequestNames(), (std::vector<std::string>{"GetFileAge(S01_doctors.zip)",
                                                      "GetHostFiles(S01_doctors.zip)"}));
  // The log holds the text in upper case, behind "0:" for a plain message; failures further down
  // carry "2:".
  EXPECT_EQ(ComLogEntries(),
            std::vector<std::string>{"0:" + AnsiUpperCase("Downloaded site file: S01_doctors.zip Age=" +
                                                          std::to_string(age) + " Timestamp=" +
                                                          FileStampText(age))});

  // Equal ages: only the age request.
  ForgetRequests();
  GetSiteFile(site_, "S01", "doctors");
  EXPECT_EQ(RequestNames(), std::vector<std::string>{"GetFileAge(S01_doctors.zip)"});
}

TEST_F(SiteFiles, ATableInUseIsNotReplaced) {
  HostDoctors({{"D1", "Dr One"}});
  GetSiteFile(site_, "S01", "doctors");
  HostDoctors({{"D9", "Dr Nine"}});
  // Age 1 makes the host's archive look newer at once, without waiting for the clock to move on.
  TIniFile(site_ + "S01.ini").WriteInteger("FILEAGE", "doctors", 1);
  std::string tableFile;
  // The table file is looked up without regard to case, as its spelling on disk may differ from
  // the one in the error text.
  for (const std::string& f : FilesIn(site_))
    if (AnsiUpperCase(f) == "DOCTORS.ADT") tableFile = site_ + f;
  ASSERT_FALSE(tableFile.empty());
  // Simply holding the file open for reading is enough to count as use.
  std::ifstream holder(tableFile);
  EXPECT_EQ(ErrorOf([&] { GetSiteFile(site_, "S01", "doctors"); }),
            "GetSiteFile: File in-use: " + site_ + "doctors.ADT");
  holder.close();
  // The refusal came before anything was replaced, so the old record is still there.
  EXPECT_EQ(LocalDoctors(), std::vector<std::string>{"D1=Dr One"});
}

TEST_F(SiteFiles, AnArchiveThatDoesNotArriveLeavesTheTableAndItsAge) {
  HostDoctors({{"D1", "Dr One"}});
  GetSiteFile(site_, "S01", "doctors");
  const int age = StoredAge("doctors");
  HostDoctors({{"D9", "Dr Nine"}});
  // One less than the stored age forces a download attempt, even if both archives were made within
  // the same second.
  TIniFile(site_ + "S01.ini").WriteInteger("FILEAGE", "doctors", age - 1);
  Behave("GetHostFiles", "Error", "Host busy");  // swallowed by GetHostFiles
  // GetHostFiles returns as if all went well, so GetSiteFile has to check for itself that the
  // archive arrived before it touches the table.
  EXPECT_EQ(ErrorOf([&] { GetSiteFile(site_, "S01", "doctors"); }),
            "GetSiteFile: S01_doctors.zip was not received from the host");
  EXPECT_EQ(LocalDoctors(), std::vector<std::string>{"D1=Dr One"});
  // Keeping the old age means the next call sees a difference again and retries.
  EXPECT_EQ(StoredAge("doctors"), age - 1);
}

TEST_F(SiteFiles, GraphicsArriveByAgeAndFailuresAreOnlyLogged) {
  // Nothing on the host and nothing installed: equal ages, nothing to do.
  GetSiteGraphics(site_, "S01");
  EXPECT_EQ(RequestNames(), std::vector<std::string>{"GetFileAge(S01_graphics.zip)"});
  // Installed once, gone from the host: logged as an error, not raised, the age kept.
  TIniFile(site_ + "S01.ini").WriteInteger("FILEAGE", "GRAPHICS", 5);
  // The stored 5 differs from the age of a file the host does not have, so a download is tried and
  // finds nothing.
  EXPECT_EQ(ErrorOf([&] { GetSiteGraphics(site_, "S01"); }), "(no error)");
  EXPECT_EQ(ComLogEntries(), std::vector<std::string>{"2:GETSITEGRAPHICS: NO FILES FOUND"});
  EXPECT_EQ(StoredAge("GRAPHICS"), 5);

  // A host that fails the age request: logged too.
  Behave("GetFileAge", "Error", "Host down");
  // The failure applies to one request, so the download further down works without clearing it.
  Behave("GetFileAge", "Times", "1");
  EXPECT_EQ(ErrorOf([&] { GetSiteGraphics(site_, "S01"); }), "(no error)");
  EXPECT_EQ(ComLogEntries().back(), "2:GETSITEGRAPHICS: HOST DOWN");

  MakeArchive(HostFile("system/web/sitefiles/S01_graphics.zip"),
              {{"logo.bmp", "BM"}, {"sig/dr1.bmp", "BM1"}});
  GetSiteGraphics(site_, "S01");
  // The subfolder inside the archive is recreated under the site folder.
  EXPECT_EQ(ReadWholeFile(site_ + "sig/dr1.bmp"), "BM1");
  EXPECT_EQ(StoredAge("GRAPHICS"), HostAge("S01_graphics.zip"));
  EXPECT_EQ(ComLogEntries().back().rfind("0:DOWNLOADED SITE FILE: S01_GRAPHICS.ZIP AGE=", 0), 0u);

  // Only with the Source code "3".
  gSource = "2";
  // Clears the earlier requests, so an empty list proves that this call sent none.
  ForgetRequests();
  GetSiteGraphics(site_, "S01");
  EXPECT_TRUE(Requests().empty());
}

TEST_F(SiteFiles, ADoctorsTableWithoutTheDatabaseConnectionComesFromTheHost) {
  // The host's copy of the site's doctors table, made by the real table class.
  TempDir made;
  gSource = "1";  // made locally, without the central database
  {
    Doctors_Table doctors;
    doctors.Open(0, made.Path());
    doctors.AppendRec();
    doctors.sStr("DOCTOR", "D7");
    doctors.sStr("DOCLAST", "Seven");
    doctors.PostRec();
    doctors.CloseTable();
  }
  ArchiveFolder(HostFile("system/web/sitefiles/S01_doctors.zip"), made.Path());
  gSource = "3";
  // Marks the central database as unreachable, which sends Open to the host's archive instead.
  gNoAdsInternet = true;
  gCurrentSite = "S01";
  // Connects the table classes to the file sync; it has to come before Open, which then fetches
  // the site's table by itself.
  InstallFileSyncHooks();
  Doctors_Table doctors;
  doctors.Open(0, "");
  // The table was opened from the local site folder and not from the folder it was made in.
  EXPECT_TRUE(SameFolder(doctors.TablePath, site_));
  ASSERT_TRUE(doctors.FindPriKey({engine::Value::OfText("D7")}));
  EXPECT_EQ(Trim(doctors.vStr("DOCLAST")), "Seven");
  EXPECT_TRUE(gNoAdsInternet);  // no failure fell back to the central table
  // The age is recorded just as after a direct GetSiteFile, so the next opening can skip the
  // download.
  EXPECT_EQ(StoredAge("doctors"), HostAge("S01_doctors.zip"));
  doctors.CloseTable();
}

TEST(FileStamp, TextOfAPackedStamp) {
  // Month first, then day and year, with a 24-hour clock: 17:04:08 stays 17 and single digits are
  // padded to two.
  EXPECT_EQ(FileStampText(PackFileStamp(2026, 12, 15, 17, 4, 8)), "12/15/2026 17:04:08");
  EXPECT_EQ(FileStampText(0), "");
}

}  // namespace
