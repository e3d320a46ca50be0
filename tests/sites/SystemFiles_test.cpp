// GetSystemFiles against the development host with real archives and the real system tables:
// what is fetched for each combination of installed archives and force, the system account
// before sign-in, the working window, and an archive that counts as installed only after its
// import.
#include "sites/FileSync.h"

#include <chrono>

#include "db/ZelAdsTable.h"
#include "log/Reporting.h"
#include "sites/SiteFileOverrides.h"
#include "sites/TableSets.h"
#include "tables/DataModule.h"
#include "users/User.h"
#include "tests/sites/SyncTestSupport.h"
#include "util/FileUtils.h"

using namespace synctest;

namespace {

// Drives GetSystemFiles from end to end: text blocks in the table export format are zipped onto
// the test host, the host is told which archive names to give, and the effects are read back from
// the requests made, the web files folder and the Sites table. The fixture opens the system tables
// before a test body runs. A test puts archives and names in place first, then calls, and forgets
// the earlier requests when it counts those of a second call. DM, gUser and the override list are
// globals, so teardown puts them back.
std::string Tag(const std::string& tag, const std::string& value) {
  std::string line = tag;
  // Values start at column 27: ".FILE" gets 21 spaces before its value. A tag longer than 26
  // characters would be cut.
  line.resize(26, ' ');
  return line + value + "\r\n";
}

// An export block of a Sites record; a goal that is no number cannot be stored.
std::string SitesBlock(const std::string& site, const std::string& name, const std::string& goal = "5") {
  std::string key = site;
  key.resize(6, ' ');
  // The .FIELDS value announces the three field lines after it, so the number has to change when a
  // line is added.
  return ".STARTREC\r\n" + Tag(".FILE", "SITES.ADT") + Tag(".KEY", key) + Tag(".FIELDS", "3") +
         Tag("SITE", site) + Tag("SITENAME", name) + Tag("NORMGOAL", goal) + ".ENDREC\r\n\r\n";
}

// The base fixture signs JDOE in; the setup here takes that back, so a test that wants a user has
// to set one.
class SystemFiles : public SyncTest {
protected:
  void SetUp() override {
    SyncTest::SetUp();
    InstallationSettings settings = Installation();
    settings.tableEncryptionPassword = "TablePass123";
    settings.managerSeedPassword = "seedpw";
    SetInstallation(settings);
    // Saved before the hooks are replaced by empty ones: waits then take no real time, and
    // teardown can restore the former hooks.
    savedWaits_ = TableWaits();
    TableWaits().sleepSecond = [] {};
    TableWaits().pauseSecond = [] {};
    DM = std::make_unique<TDM>();
    gSiteFileOverrides = TSiteFileOverrides{};
    // With the user's code and password blank, an account seen in a request must have been
    // supplied by GetSystemFiles itself.
    gLoginOK = false;
    gScribeCode.clear();
    gPassword.clear();
    OpenSystemFilesForUpdate();
  }
  void TearDown() override {
    // The user object holds tables open, so it goes first, while DM and the globals are still
    // there.
    gUser.reset();
    // A test may hook HaltProgram with a lambda that refers to a local variable, which is dead by
    // now.
    UserHooks() = {};
    DM.reset();
    gSiteFileOverrides = TSiteFileOverrides{};
    TableWaits() = savedWaits_;
    SyncTest::TearDown();
  }

  // The host's archive of that name holding the export files, and the names the host gives.
  void HostArchive(const std::string& name, const std::map<std::string, std::string>& files) {
    // MakeArchive removes an archive of the same name first, so a second call in one test replaces
    // the host's copy.
    MakeArchive(HostFile("system/web/files/" + name), files);
  }
  void HostNames(const std::string& full, const std::string& update) {
    TIniFile sys(Host() + "sysfields.ini");
    sys.WriteString("Sys", "SysZipName", full);
    sys.WriteString("Sys", "USysZipName", update);
  }
  std::vector<std::string> Sites() {
    std::vector<std::string> out;
    Sites_Table& t = *DM->Sites;
    for (t.Engine().First(); t.Engine().HasRecord() && !t.Engine().Eof(); t.Engine().Next())
      out.push_back(Trim(t.vStr("site")) + "=" + Trim(t.vStr("sitename")));
    // Sorted by the "code=name" text, so expected lists are alphabetical whatever index is active.
    std::sort(out.begin(), out.end());
    return out;
  }
  // Goes by the name alone, which lets a test fake an installed archive with a file that is no
  // zip.
  bool Installed(const std::string& name) { return FileExists(gWebFiles_Path + name); }

  TTableWaits savedWaits_;
};

TEST_F(SystemFiles, AColdStartFetchesAndImportsTheFullArchiveAsTheSystemAccount) {
  HostArchive("sysfiles_001.zip", {{"SITES.EXP", SitesBlock("MAIN", "Main") + SitesBlock("CLIN", "Clinic")}});
  HostNames("sysfiles_001.zip", "");
  StartComLog();
  // Set beforehand so that the blank value expected after the call proves the current site was
  // cleared.
  gCurrentSite = "MAIN";
  // Archives of earlier updates: those older than two days go, the newest of each kind stays.
  const auto daysAgo = [](int days) {
    return fs::file_time_type::clock::now() - std::chrono::hours(24 * days);
  };
  for (const auto& [name, days] : std::vector<std::pair<std::string, int>>{
           {"sysfiles_old.zip", 5}, {"sysfiles_recent.zip", 1}, {"U_sysfiles_older.zip", 9},
           {"U_sysfiles_old.zip", 4}, {"other.zip", 9}}) {
    WriteWholeFile(gWebFiles_Path + name, "earlier");
    fs::last_write_time(gWebFiles_Path + name, daysAgo(days));
  }
  GetSystemFiles(true);
  // U_sysfiles_old.zip is four days old but the newest of its kind, so it stays while the
  // nine-day-old one goes. other.zip is just as old but belongs to neither kind and is left alone.
  EXPECT_EQ(FilesIn(gWebFiles_Path), (std::vector<std::string>{"U_sysfiles_old.zip", "other.zip",
                                                               "sysfiles_001.zip", "sysfiles_recent.zip"}));
  EXPECT_EQ(gCurrentSite, "");
  EXPECT_EQ(Sites(), (std::vector<std::string>{"CLIN=Clinic", "MAIN=Main"}));
  EXPECT_TRUE(Installed("sysfiles_001.zip"));
  // One request asks for both names and a second fetches the archive; the blank update name leads
  // to no third.
  EXPECT_EQ(RequestNames(), (std::vector<std::string>{"GetSysFieldValue", "GetHostFiles(sysfiles_001.zip)"}));
  const auto bodies = Requests();
  // A password travels scrambled and then hex encoded, so the expected text is built by the same
  // two steps.
  const std::string systemPassword = HexEncode(ScrambleText(kSystemPassword));
  EXPECT_EQ(ElementValue("String1", bodies[0], ""), "SysZipName");
  EXPECT_EQ(ElementValue("String2", bodies[0], ""), "USysZipName");
  for (const std::string& body : bodies) {
    EXPECT_EQ(ElementValue("scribe", body, ""), "ZSYS");
    EXPECT_EQ(ElementValue("password", body, ""), systemPassword);
  }
  EXPECT_EQ(ElementValue("filepath", bodies[1], ""), "%root%\\system\\web\\files");
  EXPECT_EQ(gScribeCode, "ZSYS");
  // The working window was shown with its message and closed again.
  bool shown = false;
  // A later "working" entry overrides an earlier one, so the flag reflects the last one shown.
  for (const auto& s : Shown().shown)
    if (s.what == "working") shown = s.text == kUpdatingMasterTables;
  EXPECT_TRUE(shown);
  EXPECT_FALSE(Shown().working);
  EXPECT_EQ(ComLogEntries().back(), "0:HTTPCLIENTLIB.GETSYSTEMFILESNEW");
  EXPECT_TRUE(gSiteFileOverrides.Loaded);
}

TEST_F(SystemFiles, WhatIsFetchedFollowsTheInstalledArchivesAndForce) {
  HostArchive("sysfiles_001.zip", {{"SITES.EXP", SitesBlock("MAIN", "Main")}});
  HostArchive("U_sysfiles_002.zip", {{"SITES.UXP", SitesBlock("LAB", "Lab")}});
  // The rows follow one rule: the full archive is fetched when it is missing or forced; the
  // update, if the host names one, when it is missing, forced, or the full archive is fetched too.
  // With the full archive missing and the update installed both are fetched, because the full
  // import replaces the records the update had added.
  struct Case {
    std::string note;
    bool fullInstalled, updateInstalled, force;
    std::string update;  // the update name the host gives
    std::vector<std::string> requests;
  } cases[] = {
      {"both installed", true, true, false, "U_sysfiles_002.zip", {"GetSysFieldValue"}},
      {"full only, no update", true, false, false, "", {"GetSysFieldValue"}},
      {"update missing", true, false, false, "U_sysfiles_002.zip",
       {"GetSysFieldValue", "GetHostFiles(U_sysfiles_002.zip)"}},
      {"force, both installed", true, true, true, "U_sysfiles_002.zip",
       {"GetSysFieldValue", "GetHostFiles(sysfiles_001.zip)", "GetHostFiles(U_sysfiles_002.zip)"}},
      {"full missing, update installed", false, true, false, "U_sysfiles_002.zip",
       {"GetSysFieldValue", "GetHostFiles(sysfiles_001.zip)", "GetHostFiles(U_sysfiles_002.zip)"}},
      {"force, no update", true, false, true, "", {"GetSysFieldValue", "GetHostFiles(sysfiles_001.zip)"}},
  };
  for (const Case& c : cases) {
    // An archive imported for the previous row would still count as installed.
    for (const char* name : {"sysfiles_001.zip", "U_sysfiles_002.zip"}) fs::remove(gWebFiles_Path + name);
    if (c.fullInstalled) WriteWholeFile(gWebFiles_Path + "sysfiles_001.zip", "installed");
    if (c.updateInstalled) WriteWholeFile(gWebFiles_Path + "U_sysfiles_002.zip", "installed");
    DM->Sites->DeleteAllRecords();
    HostNames("sysfiles_001.zip", c.update);
    ForgetRequests();
    GetSystemFiles(c.force);
    EXPECT_EQ(RequestNames(), c.requests) << c.note;
    // The import matches the fetch: the full archive replaces, the update adds.
    const bool full = c.requests.size() > 1 && c.requests[1] == "GetHostFiles(sysfiles_001.zip)";
    // With a single request back() is the name lookup, so the flag is false for rows that fetch
    // nothing.
    const bool update = c.requests.back() == "GetHostFiles(U_sysfiles_002.zip)";
    // Filled in the order Sites() sorts, LAB before MAIN. It stays empty for "both installed": an
    // archive already there is not imported again.
    std::vector<std::string> expected;
    if (update) expected.push_back("LAB=Lab");
    if (full) expected.push_back("MAIN=Main");
    EXPECT_EQ(Sites(), expected) << c.note;
    EXPECT_TRUE(Installed("sysfiles_001.zip")) << c.note;
    if (!c.update.empty()) {
      EXPECT_TRUE(Installed(c.update)) << c.note;
    }
  }
}

TEST_F(SystemFiles, AnUpdateOnlyKeepsTheTablesAndAddsToThem) {
  HostArchive("sysfiles_001.zip", {{"SITES.EXP", SitesBlock("MAIN", "Main")}});
  HostNames("sysfiles_001.zip", "");
  GetSystemFiles(false);
  // MAIN is in both archives and LAB is new: the update rewrites the record with the same key and
  // adds the other.
  HostArchive("U_sysfiles_002.zip", {{"SITES.UXP", SitesBlock("MAIN", "Main two") + SitesBlock("LAB", "Lab")}});
  HostNames("sysfiles_001.zip", "U_sysfiles_002.zip");
  ForgetRequests();
  // The full import of the first call showed the working window, so its entries must not reach the
  // check below.
  Shown().shown.clear();
  GetSystemFiles(false);
  EXPECT_EQ(RequestNames(), (std::vector<std::string>{"GetSysFieldValue", "GetHostFiles(U_sysfiles_002.zip)"}));
  EXPECT_EQ(Sites(), (std::vector<std::string>{"LAB=Lab", "MAIN=Main two"}));
  // The working window belongs to the full import only.
  for (const auto& s : Shown().shown) EXPECT_NE(s.what, "working");
}

TEST_F(SystemFiles, AFailedImportLeavesTheArchiveNotInstalledAndTheNextStartRetries) {
  HostArchive("sysfiles_001.zip", {{"SITES.EXP", SitesBlock("MAIN", "Main")}});
  HostNames("sysfiles_001.zip", "");
  GetSystemFiles(true);
  // A new full archive whose import fails part-way.
  HostArchive("sysfiles_003.zip", {{"SITES.EXP", SitesBlock("NEW", "New") + SitesBlock("BAD", "Bad", "not a number")}});
  HostNames("sysfiles_003.zip", "");
  const std::string error = ErrorOf([] { GetSystemFiles(false); });
  EXPECT_NE(error.find("keeps its former records"), std::string::npos) << error;
  EXPECT_FALSE(Installed("sysfiles_003.zip"));
  // FilesIn gives an empty list for a missing folder too, so this holds whether the folder is
  // emptied or removed.
  EXPECT_TRUE(FilesIn(gWebFiles_Path + "incoming/").empty());
  // NEW was valid and stood before the bad record, yet it is gone as well: the table comes back as
  // a whole.
  EXPECT_EQ(Sites(), std::vector<std::string>{"MAIN=Main"});
  EXPECT_FALSE(Shown().working);
  // The number of cached tables has to be back at its usual value after a failure too.
  EXPECT_EQ(gAdsSettings.NumCachedTables(), gAdsCachedTables);

  // The host mends its archive: the next start fetches and imports it.
  HostArchive("sysfiles_003.zip", {{"SITES.EXP", SitesBlock("NEW", "New")}});
  ForgetRequests();
  GetSystemFiles(false);
  EXPECT_EQ(RequestNames(), (std::vector<std::string>{"GetSysFieldValue", "GetHostFiles(sysfiles_003.zip)"}));
  EXPECT_EQ(Sites(), std::vector<std::string>{"NEW=New"});
  EXPECT_TRUE(Installed("sysfiles_003.zip"));
}

TEST_F(SystemFiles, ASignedInUserFetchesWithItsOwnAccountAndKeepsItsTables) {
  gUser = std::make_unique<TUser>();  // the manager MGR of group MANAGER
  gUser->ScribeCode = "MGR";
  bool halted = false;
  // Records a halt instead of letting it end the test run.
  UserHooks().HaltProgram = [&] { halted = true; };
  gLoginOK = true;
  gScribeCode = "JDOE";
  gPassword = ScrambleText(kUserPassword);
  // The full import empties the users table, which the user object holds open.
  auto user = [](const std::string& scribe, const std::string& group) {
    return ".STARTREC\r\n" + Tag(".FILE", "USERS.ADT") + Tag(".KEY", scribe) + Tag(".FIELDS", "4") +
           Tag("SCRIBE", scribe) + Tag("LOGINID", scribe) + Tag("USERGRP", group) +
           Tag("NAME", scribe + " from the host") + ".ENDREC\r\n\r\n";
  };
  HostArchive("sysfiles_001.zip", {{"SITES.EXP", SitesBlock("MAIN", "Main")},
                                   {"USERS.EXP", user("MGR", "MANAGER") + user("JDOE", "STAFF")}});
  HostNames("sysfiles_001.zip", "");
  GetSystemFiles(false);
  EXPECT_FALSE(halted);
  // This name exists only in the imported file, so the user object must have read its record again
  // after the import.
  EXPECT_EQ(gUser->Name, "MGR from the host");
  EXPECT_TRUE(gUser->UsersTable().Active());
  EXPECT_TRUE(gUser->UserGrpTable().Active());
  EXPECT_EQ(Sites(), std::vector<std::string>{"MAIN=Main"});
  const auto bodies = Requests();
  ASSERT_EQ(bodies.size(), 2u);
  // The names are asked for under the system account even with a user signed in; the archive is
  // fetched under the user's own.
  EXPECT_EQ(ElementValue("scribe", bodies[0], ""), "ZSYS");
  EXPECT_EQ(ElementValue("scribe", bodies[1], ""), "JDOE");
  EXPECT_EQ(ElementValue("password", bodies[1], ""), HexEncode(ScrambleText(kUserPassword)));
}

TEST_F(SystemFiles, ExportFilesOfAnEarlierDownloadAreNotImported) {
  WriteWholeFile(gTemp_Path + "SITES.UXP", SitesBlock("STALE", "Stale"));
  HostArchive("sysfiles_001.zip", {{"SITES.EXP", SitesBlock("MAIN", "Main")}});
  HostNames("sysfiles_001.zip", "U_sysfiles_002.zip");
  // This archive brings no SITES.UXP, so nothing overwrites the stale one in the temp folder; it
  // would be imported if it were still there when the update runs.
  HostArchive("U_sysfiles_002.zip", {{"README.TXT", "no table files this time"}});
  GetSystemFiles(false);
  EXPECT_EQ(Sites(), std::vector<std::string>{"MAIN=Main"});
}

TEST_F(SystemFiles, NamesTheHostGivesAreChecked) {
  struct Case {
    std::string full, update, error;
  } cases[] = {
      {"", "", "GetSystemFiles: Sys.SysZipName is blank which indicates no SysFiles zip file was created."},
      {"../../escaped.zip", "", "GetSystemFiles: Invalid file name from the host: \"../../escaped.zip\""},
      {"sysfiles_001.zip", "sub/U.zip", "GetSystemFiles: Invalid file name from the host: \"sub/U.zip\""},
      {"missing.zip", "", "NO FILES FOUND"},
  };
  for (const Case& c : cases) {
    HostNames(c.full, c.update);
    ForgetRequests();
    EXPECT_EQ(ErrorOf([] { GetSystemFiles(true); }), c.error);
    // A bad name is refused before any file is requested. "missing.zip" is a valid name, so it
    // gets past that check and fails at the fetch.
    if (c.full != "missing.zip") {
      EXPECT_EQ(RequestNames(), std::vector<std::string>{"GetSysFieldValue"});
    }
  }
  // The web files folder is system/web/files/, so "../../escaped.zip" below it would have landed
  // here.
  EXPECT_FALSE(FileExists(ws_.Path() + "system/escaped.zip"));
}

TEST_F(SystemFiles, TheHostRefusesAnotherAccountAndNoPasswordIsTraced) {
  const std::string trace = ws_.Path() + "debug.log";
  SetTraceFileName(trace);
  SetDebugLogging(true);
  HostArchive("sysfiles_001.zip", {{"SITES.EXP", SitesBlock("MAIN", "Main")}});
  HostNames("sysfiles_001.zip", "");
  GetSystemFiles(true);
  InstallationSettings settings = Installation();
  // The host still expects the former password, so the next call is traced while being refused.
  settings.systemAccountPassword = "wrong";
  SetInstallation(settings);
  EXPECT_EQ(ErrorOf([] { GetSystemFiles(true); }), "Invalid user or password");
  SetDebugLogging(false);
  SetTraceFileName("");
  const std::string traced = ReadWholeFile(trace);
  EXPECT_NE(traced.find("GetSysFieldValue"), std::string::npos);  // the host's answers were traced
  // Covers the password as plain text, as sent, and scrambled but not yet hex encoded.
  for (const std::string& secret : {std::string(kSystemPassword), HexEncode(ScrambleText(kSystemPassword)),
                                    ScrambleText(kSystemPassword)})
    EXPECT_EQ(traced.find(secret), std::string::npos);
}

}  // namespace
