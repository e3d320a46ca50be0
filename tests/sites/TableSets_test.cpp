// The table sets on real table files in a temporary installation: folders, the opening of the
// system, site and user levels, the site file overrides, and the import of the system file set
// with its keep-or-replace guarantee per table.
#include "sites/SiteFileOverrides.h"
#include "sites/TableSets.h"

#include "core/Errors.h"
#include "core/Global.h"
#include "db/AdsConnection.h"
#include "db/engine/DatabaseError.h"
#include "db/engine/sqlcipher/Sqlite.h"
#include "platform/InstallationSettings.h"
#include "platform/UserInterface.h"
#include "tables/DataModule.h"
#include "tables/TableSupport.h"
#include "tests/support/TempDir.h"
#include "util/StrUtils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// One Sites record: its code and the override columns that differ from empty.
struct SiteRow {
  // Rows are written as positional braces, so the order of these members matters: {"CLIN", "MAIN",
  // "", "", "lab"} sets docsite to MAIN and formsite to lab.
  std::string site;
  // Code of the site whose folder supplies the doctor tables; blank means the site's own.
  std::string docsite;
  std::string incMarker;
  // Holds settings as text, such as "BoldIncMarkers=0".
  std::string misc;
  std::string formsite;
};

// Gives each test its own installation in a temporary folder. Nothing goes over a network: export
// files are written straight into the temp folder and the tables are real files below root.
class TableSetsTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetGlobals();
    gRoot_Path = root.Path();
    // The host root lies apart from the local site folder, so a path shows which of the two the
    // source code selected.
    gHostRoot_Path = root.Path() + "host/";
    gBin_Path = root.Path() + "bin/";
    gShared_Path = root.Path() + "system/shared/";
    gSites_Path = root.Path() + "system/sites/";
    gScribe_Path = root.Path() + "users/999/";
    gTemp_Path = root.Path() + "temp/";
    gDataDictionary = "QuorvaneShared.add";
    for (const auto& f : {gBin_Path, gShared_Path, gSites_Path, gScribe_Path, gTemp_Path}) fs::create_directories(f);
    // Source "1" is the local installation; tests that need host paths or encrypted system tables
    // change it before they open anything.
    gSource = "1";
    gServerType = 0;
    gLocalClient = true;
    InstallationSettings s;
    s.tableEncryptionPassword = "TablePass123";
    SetInstallation(s);
    previousUi = InstallUserInterface(std::make_unique<HeadlessUserInterface>());
    // The waits and the file-in-use probe are replaced so that a blocked open fails at once and no
    // outcome depends on a probe of the real files.
    savedWaits = TableWaits();
    TableWaits().sleepSecond = [] {};
    TableWaits().pauseSecond = [] {};
    TableWaits().fileInUse = [](const std::string&) { return false; };
    // Comes after the paths, settings and hooks, which the tables of DM rely on when they are
    // opened.
    DM = std::make_unique<TDM>();
    gSiteFileOverrides = TSiteFileOverrides{};
  }
  void TearDown() override {
    // Tables go first, then the connection, and the globals last, so nothing is closed after the
    // state it was opened with has been reset.
    DM.reset();
    gSiteFileOverrides = TSiteFileOverrides{};
    gAdsConnection.reset();
    TableHooks() = {};
    TableWaits() = savedWaits;
    InstallUserInterface(std::move(previousUi));
    SetInstallation(InstallationSettings{});
    ResetGlobals();
  }

  void AddSites(const std::vector<SiteRow>& rows) {
    Sites_Table& sites = *DM->Sites;
    // Works both before and after the system tables were opened; an active table keeps its open
    // mode.
    if (!sites.Active()) sites.Open(0, gShared_Path);
    for (const SiteRow& r : rows) {
      sites.AppendRec();
      sites.InitLogicalFields();
      sites.sStr("site", r.site);
      // The name is derived from the code, so MAIN is stored as "MAIN clinic", which the expected
      // lists below repeat.
      sites.sStr("sitename", r.site + " clinic");
      sites.sStr("docsite", r.docsite);
      sites.sStr("formsite", r.formsite);
      sites.sStr("IncMarker", r.incMarker);
      sites.sStr("Misc", r.misc);
      sites.Post();
    }
  }

  // The system tables opened for the run with Sites holding the rows.
  void OpenWithSites(const std::vector<SiteRow>& rows) {
    // The rows have to be in the table before OpenSystemFiles runs, because the override lines are
    // built from the Sites records at that point.
    OpenSystemFilesForUpdate();
    AddSites(rows);
    OpenSystemFiles();
  }

  std::string ReadFile(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  TempDir root;
  std::unique_ptr<UserInterface> previousUi;
  TTableWaits savedWaits;
};

std::string Tag(const std::string& tag, const std::string& value) {
  std::string line = tag;
  // Pads the tag to 26 characters, so the value starts at column 27.
  line.resize(26, ' ');
  return line + value + "\r\n";
}

// An export block of a Sites record (key padded to the SITE column's width).
std::string SitesBlock(const std::string& site, const std::string& name, const std::string& goal = "5") {
  std::string key = site;
  key.resize(6, ' ');
  // The count in .FIELDS matches the three field lines. NORMGOAL is numeric, so passing a goal
  // such as "not a number" yields a block that parses but cannot be stored.
  return ".STARTREC\r\n" + Tag(".FILE", "SITES.ADT") + Tag(".KEY", key) + Tag(".FIELDS", "3") + Tag("SITE", site) +
         Tag("SITENAME", name) + Tag("NORMGOAL", goal) + ".ENDREC\r\n\r\n";
}

std::string SysBlock(const std::string& domain, const std::string& name) {
  std::string key = domain;
  // Keys of this table are five characters wide, so "D1" gets three trailing spaces.
  key.resize(5, ' ');
  return ".STARTREC\r\n" + Tag(".FILE", "SYS.ADT") + Tag(".KEY", key) + Tag(".FIELDS", "2") + Tag("DOMAIN", domain) +
         Tag("DOMAINNAME", name) + ".ENDREC\r\n\r\n";
}

// Every record of the table as "key field=value" in primary order.
std::vector<std::string> Contents(TZelAdsTable& t, const std::string& keyField, const std::string& field) {
  std::vector<std::string> out;
  // The expected lists rely on key order, so the primary index is selected whatever was active;
  // the table is left on it, positioned past its last record.
  t.SetIndexName(t.PrimaryIndexName);
  for (t.Engine().First(); t.Engine().HasRecord() && !t.Engine().Eof(); t.Engine().Next())
    out.push_back(t.vStr(keyField) + "=" + t.vStr(field));
  return out;
}

// ---- folders -------------------------------------------------------------------------------

TEST_F(TableSetsTest, SiteFoldersFollowTheSourceCodeAndRefuseNamesThatLeaveTheirFolder) {
  struct Case {
    std::string source, code, folder;
  };
  // Source "1" builds on gSites_Path, "2" and "3" on gHostRoot_Path with "system/sites/" added.
  // The code keeps its letter case, as "clin" shows.
  for (const Case& c : std::vector<Case>{{"1", "MAIN", "system/sites/MAIN/"},
                                         {"2", "MAIN", "host/system/sites/MAIN/"},
                                         {"3", "clin", "host/system/sites/clin/"}}) {
    gSource = c.source;
    EXPECT_EQ(GetSitePath(c.code), root.Path() + c.folder) << c.source << " " << c.code;
  }
  try {
    GetSitePath("");
    ADD_FAILURE() << "an empty code was accepted";
  } catch (const EQorvError& e) {
    EXPECT_STREQ(e.what(), "GetSitePath: Missing site code parameter");
  }
  // The code becomes one folder name, so parent references, both kinds of slash and control
  // characters are refused.
  for (const std::string& bad : std::vector<std::string>{"..", "../MAIN", "A/B", "A\\B", "A\nB"})
    EXPECT_THROW(GetSitePath(bad), EQorvError) << bad;
  // gSource is still "3" from the last row above, so the path would now start at an empty host
  // root.
  gHostRoot_Path.clear();
  EXPECT_THROW(GetSitePath("MAIN"), EQorvError) << "a folder relative to the current one";
}

TEST_F(TableSetsTest, UserFilesFolderIsTheUsersFolderOfTheApplicationAndReusesAnotherLetterCase) {
  gAppCode = "QVORVEX";
  EXPECT_EQ(GetUserFilesPath(), gScribe_Path + "QVORVEX/");
  // Once a folder exists in another letter case it is used as it is, so that a user's files are
  // not split over two folders.
  fs::create_directories(gScribe_Path + "qvorvex");
  EXPECT_EQ(GetUserFilesPath(), gScribe_Path + "qvorvex/");
  // The application code becomes a folder name as well and is held to the same rule as a site
  // code.
  gAppCode = "../X";
  EXPECT_THROW(GetUserFilesPath(), EQorvError);
}

// ---- overrides ---------------------------------------------------------------------------------

TEST_F(TableSetsTest, OverridesResolveThroughTheUpperCasedLinesOfAllSites) {
  OpenWithSites({{"MAIN", "", "", "", ""}, {"CLIN", "MAIN", "", "", "lab"}});
  ASSERT_TRUE(gSiteFileOverrides.Loaded);
  // Twelve comma-separated fields, counted from 1: the site, then docsite as field 3, formsite as
  // field 4 and the name as field 12. Everything is upper case, so "lab" is listed as LAB, and the
  // lines are in order of site code although MAIN was added first.
  EXPECT_EQ(gSiteFileOverrides.Lines,
            (std::vector<std::string>{"CLIN,,MAIN,LAB,,,,,,,,CLIN CLINIC", "MAIN,,,,,,,,,,,MAIN CLINIC"}));
  struct Case {
    std::string site;
    int field;
    std::string expected;
  };
  for (const Case& c : std::vector<Case>{{"CLIN", 3, "MAIN"},
                                         {"CLIN", 4, "LAB"},
                                         {"CLIN", 5, "CLIN"},   // empty field: the site itself
                                         {"MAIN", 3, "MAIN"},
                                         {"clin", 3, "clin"},   // lines are upper case: no match
                                         {"NONE", 3, "NONE"}})
    EXPECT_EQ(gSiteFileOverrides.Lookup(c.site, c.field), c.expected) << c.site << " " << c.field;

  // SiteOverride takes no site: it reads the current Sites record, so the table has to be
  // positioned first.
  ASSERT_TRUE(DM->Sites->FindPriKey({engine::Value::OfText("CLIN")}));
  EXPECT_EQ(SiteOverride("DocSite"), "MAIN");
  // The kind is matched without regard to letter case or trailing spaces.
  EXPECT_EQ(SiteOverride("docsite  "), "MAIN");
  EXPECT_EQ(SiteOverride("FORMSITE"), "LAB");
  // An empty column falls back to the site's own code.
  EXPECT_EQ(SiteOverride("AddrSite"), "CLIN");
  // A kind that is not known comes back unchanged, with its trailing space.
  EXPECT_EQ(SiteOverride("Other kind "), "Other kind ");
}

TEST_F(TableSetsTest, DoctorFilesComeFromTheDocSiteOrTheSitesOwnFolder) {
  OpenWithSites({{"MAIN", "", "", "", ""}, {"CLIN", "MAIN", "", "", ""}});
  struct Case {
    std::string site, doctorsFolder, addressFolder;
  };
  // CLIN names MAIN as its docsite, so its doctors come from MAIN's folder, while its address
  // table, with no override, stays in CLIN's own.
  for (const Case& c : std::vector<Case>{{"CLIN", "MAIN", "CLIN"}, {"MAIN", "MAIN", "MAIN"}}) {
    OpenSiteFiles(c.site, true);
    EXPECT_EQ(gCurrentSite, c.site);
    EXPECT_TRUE(SameFolder(DM->Doctors->TablePath, gSites_Path + c.doctorsFolder)) << DM->Doctors->TablePath;
    EXPECT_TRUE(SameFolder(DM->Address->TablePath, gSites_Path + c.addressFolder)) << DM->Address->TablePath;
    EXPECT_TRUE(fs::exists(gSites_Path + c.doctorsFolder + "/DOCTORS.ADT"));
    // The template table follows the site that was opened, not the one that supplies the doctors.
    EXPECT_EQ(DM->Template->SiteCode, c.site);
  }
}

TEST_F(TableSetsTest, TheSameSiteAgainOnlyRefreshesItsRecordUntilASiteTableWasClosed) {
  OpenWithSites({{"MAIN", "", "", "", ""}});
  OpenSiteFiles("MAIN", true);
  // A reopen prepares the tables afresh, which clears the remembered filter text.
  DM->Doctors->Filter = "kept";
  // The filter text works as a probe: it survives a refresh of the site record and is lost when
  // the table is reopened.
  DM->Orders->Filter = "kept";

  // Another workstation changes the site's marker and a setting.
  {
    // A second table object on the same file stands in for the other workstation; the block closes
    // it before the site is opened again.
    Sites_Table other;
    other.Open(0, gShared_Path);
    ASSERT_TRUE(other.FindPriKey({engine::Value::OfText("MAIN")}));
    other.Edit();
    other.sStr("IncMarker", "(underscores)");
    other.sStr("Misc", "BoldIncMarkers=0");
    other.Post();
  }
  OpenSiteFiles("MAIN", true);
  EXPECT_EQ(DM->Doctors->Filter, "kept") << "the site's tables were reopened";
  EXPECT_EQ(DM->Orders->Filter, "kept");
  // The marker can come only from a fresh read of the record: "(underscores)" was stored through
  // the other table and is given out as eight underscores.
  EXPECT_EQ(IncompleteMarker(), "________");
  EXPECT_FALSE(BoldIncompleteMarkers());

  // One closed table is enough to make the next call open the whole set again, which the lost
  // filter of Orders shows.
  DM->Doctors->CloseTable();
  OpenSiteFiles("MAIN", true);
  ASSERT_TRUE(DM->Doctors->Active());
  EXPECT_EQ(DM->Orders->Filter, "") << "the other site tables were kept";
  EXPECT_EQ(gCurrentSite, "MAIN");
}

TEST_F(TableSetsTest, OpenSiteFilesRaisesItsMessagesAndClearsTheCurrentSiteOnAFailedOpen) {
  OpenWithSites({{"MAIN", "", "", "", ""}, {"EVIL", "../..", "", "", ""}});
  struct Case {
    std::string site, message;
  };
  // The first two codes fail at the lookup, which is exact in letter case. EVIL is found, and
  // fails when its docsite is turned into a folder.
  for (const Case& c : std::vector<Case>{
           {"NOPE", "Site code not found in Sites file - NOPE"},
           {"main", "Site code not found in Sites file - main"},
           {"EVIL", "OpenSiteFiles Error: The site code \"../..\" cannot be used"},
       }) {
    // Makes MAIN current before each attempt, so that a blank current site afterwards comes from
    // the failed open.
    OpenSiteFiles("MAIN", true);
    try {
      OpenSiteFiles(c.site, true);
      ADD_FAILURE() << c.site << " opened";
    } catch (const EQorvError& e) {
      // The start of the message is compared, which leaves room for further details after it.
      EXPECT_EQ(std::string(e.what()).substr(0, c.message.size()), c.message);
    }
    if (c.site == "EVIL") {
      EXPECT_EQ(gCurrentSite, "");
    }
  }
  // Wherever an override code is used as a folder it must be a plain name.
  ASSERT_TRUE(DM->Sites->FindPriKey({engine::Value::OfText("EVIL")}));
  EXPECT_THROW(SiteOverrideCode("docsite"), EQorvError);
  EXPECT_THROW(SiteOverrideFolder("docsite"), EQorvError);
  // The formsite of EVIL is blank, so its own code is used, and that is a plain name; the bad
  // docsite affects only the kinds that use it.
  EXPECT_EQ(SiteOverrideCode("FormSite"), "EVIL");
  // A record without a site code.
  AddSites({{"", "", "", "", ""}});
  // A blank code sorts before the others in the primary index, so First() lands on the record just
  // added; the assertion after it makes sure of that.
  DM->Sites->SetIndexName(DM->Sites->PrimaryIndexName);
  DM->Sites->Engine().First();
  ASSERT_EQ(DM->Sites->vStr("site"), "");
  try {
    OpenSiteFiles("", true);
    ADD_FAILURE() << "a blank site opened";
  } catch (const EQorvError& e) {
    EXPECT_STREQ(e.what(), "Blank site code found in Sites file");
  }
}

TEST_F(TableSetsTest, OutsideLocalClientModeTheSiteKeepsItsReportsPatientsAndDeletedReports) {
  // Has to be set before the tables are opened, since it decides which tables belong to the site's
  // folder.
  gLocalClient = false;
  OpenWithSites({{"MAIN", "", "", "", ""}});
  OpenSiteFiles("MAIN", true);
  EXPECT_TRUE(SameFolder(DM->Reports->TablePath, gSites_Path + "MAIN"));
  EXPECT_TRUE(SameFolder(DM->MPI->TablePath, gSites_Path + "MAIN"));
  EXPECT_TRUE(fs::exists(gSites_Path + "MAIN/DELETED.ADT"));
  // In the site's folder the reports are plain tables, unlike the private copies in a user's
  // folder.
  EXPECT_FALSE(DM->Reports->Engine().IsEncrypted());
}

// ---- status names and the marker -------------------------------------------------------------

TEST_F(TableSetsTest, StatusNamesAndThePickList) {
  for (const auto& [code, name] : std::vector<std::pair<std::string, std::string>>{
           {"IM", "IMPORTING"}, {"UN", "UNTYPED"}, {"IP", "IN PROGRESS"}, {"PR", "PROVIDER REVIEW"},
           {"ES", "ON E-SIGN"}, {"ND", "NO DICTATION"}, {"RD", "DELETED"},
           {"AL", "AL"}, {"UD", "UD"}, {"tr", "tr"}, {"XX", "XX"}, {"", ""}})
    EXPECT_EQ(StatusName(code), name) << code;
  // The pick list and the status names are separate lists. AL and UD stand here as choices, yet
  // StatusName returns them unchanged; IM and IP have names but cannot be picked.
  EXPECT_EQ(TReportStatus().Lines,
            (std::vector<std::string>{"UN=UNTYPED", "UH=HOLD", "UE=EXPORTED", "ND=NO DICTATION", "TR=TRANSCRIBED",
                                      "NR=ON REVIEW", "RH=REVIEW HOLD", "SR=SITE REVIEW", "PR=PROVIDER REVIEW",
                                      "RC=REVIEW COMPLETE", "ES=ON E-SIGN", "DP=DISTRIB PENDING", "DE=DELIVERED",
                                      "AL=ALL", "AU=ALL UNTYPED", "UD=UNDELIVERED", "RD=DELETED"}));
}

TEST_F(TableSetsTest, IncompleteMarkerOfTheCurrentSite) {
  // No site is open yet: the marker is blank and bold is the default.
  EXPECT_EQ(IncompleteMarker(), "");
  EXPECT_TRUE(BoldIncompleteMarkers());
  // A blank marker gives "<Incomplete>", "(underscores)" is a keyword for eight underscores, and
  // other text is used as it stands. Bold stays on for an absent setting as well as for "=1".
  OpenWithSites({{"A", "", "", "", ""}, {"B", "", "(underscores)", "", ""}, {"C", "", "[??]", "BoldIncMarkers=1", ""}});
  for (const auto& [site, marker] : std::vector<std::pair<std::string, std::string>>{
           {"A", "<Incomplete>"}, {"B", "________"}, {"C", "[??]"}}) {
    OpenSiteFiles(site, true);
    EXPECT_EQ(IncompleteMarker(), marker) << site;
    EXPECT_TRUE(BoldIncompleteMarkers());
  }
}

// ---- user files --------------------------------------------------------------------------------

TEST_F(TableSetsTest, UserFilesAreEncryptedPrivateCopiesThatCanBeEmptied) {
  OpenUserFiles("qvorvex");
  // The code is stored in upper case, and the user's folder takes its name from it.
  EXPECT_EQ(gAppCode, "QVORVEX");
  const std::string folder = gScribe_Path + "QVORVEX/";
  for (TZelAdsTable* t : {static_cast<TZelAdsTable*>(DM->RepIndex.get()), static_cast<TZelAdsTable*>(DM->Reports.get()),
                          static_cast<TZelAdsTable*>(DM->MPI.get())}) {
    EXPECT_TRUE(SameFolder(t->TablePath, folder)) << t->TableName;
    // Patient data is never readable without the installation's table password.
    EXPECT_THROW(engine::EmbeddedBackend().Open(folder + t->TableName), EDatabaseError) << t->TableName;
  }
  EXPECT_EQ(DM->MPI->CurrentIndexName, "ARRIVAL");
  for (const auto& [t, field] : {std::pair<TZelAdsTable*, const char*>{DM->Reports.get(), "REPORTKEY"},
                                  std::pair<TZelAdsTable*, const char*>{DM->MPI.get(), "ACCTNO"}}) {
    // A record is put in each table first, so the zero counts below prove that something was
    // removed.
    t->AppendRec();
    t->sStr(field, "4711");
    t->Post();
  }
  ClearPrivateUserTables();
  EXPECT_EQ(DM->Reports->Engine().RecordCount(), 0);
  EXPECT_EQ(DM->MPI->Engine().RecordCount(), 0);

  // Tables open anywhere else are never emptied as if they were the user's.
  DM->MPI->OpenPrivate(0, gSites_Path + "MAIN/");
  // MPI was just reopened in a site's folder. The path has to be compared before anything is
  // emptied, or a site's shared records would be lost.
  EXPECT_THROW(ClearPrivateUserTables(), EQorvError);
}

TEST_F(TableSetsTest, TheUserFilesKeysAreDerivedWhileTheSessionGoesOn) {
  OpenUserFiles("qvorvex");
  // Opening the files once creates them; replacing DM then closes them, so the keys are asked for
  // again from a fresh start.
  DM = std::make_unique<TDM>();
  // Drops the keys left from the first open; with them still held, PrepareUserFiles would have
  // nothing to derive and the count would stay at 0.
  engine::sql::keys::Forget();
  // The counter runs on for the whole process, so differences are compared.
  const int before = engine::sql::keys::Derivations();
  PrepareUserFiles("qvorvex");
  EXPECT_EQ(engine::sql::keys::Derivations() - before, 3) << "one key for each private table";
  OpenUserFiles("qvorvex");
  EXPECT_EQ(engine::sql::keys::Derivations() - before, 3) << "opening them derives nothing more";
  // Keeps the derived keys from carrying over into later tests.
  engine::sql::keys::Forget();
}

// ---- import of the system file set -----------------------------------------------------------

TEST_F(TableSetsTest, FullAndUpdateImportsApplyTheFilesFoundAndSkipTheMissing) {
  OpenSystemFilesForUpdate();
  // The first full import has to remove this record, since it is not in the export file.
  AddSites({{"OLD", "", "", "", ""}});
  struct Case {
    bool full;
    std::string sitesFile, sites;
    std::vector<std::string> expected;
  };
  // The rows build on each other: the full import replaces OLD with MAIN and CLIN, the update
  // renames MAIN and adds LAB, the empty row leaves those three, and the last full import leaves
  // ONE alone.
  for (const Case& c : std::vector<Case>{
           {true, "SITES.EXP", SitesBlock("MAIN", "Main") + SitesBlock("CLIN", "Clinic"), {"CLIN=Clinic", "MAIN=Main"}},
           {false, "SITES.UXP", SitesBlock("MAIN", "Main two") + SitesBlock("LAB", "Lab"),
            {"CLIN=Clinic", "LAB=Lab", "MAIN=Main two"}},
           {false, "", "", {"CLIN=Clinic", "LAB=Lab", "MAIN=Main two"}},   // nothing to apply
           {true, "sites.exp", SitesBlock("ONE", "One"), {"ONE=One"}},       // any letter case
       }) {
    if (!c.sitesFile.empty()) root.Write("temp/" + c.sitesFile, c.sites);
    // An export file of the other kind is not applied.
    root.Write(std::string("temp/SYS.") + (c.full ? "UXP" : "EXP"), SysBlock("D1", "not for this import"));
    ImportSystemFileSet(c.full);
    EXPECT_EQ(Contents(*DM->Sites, "site", "sitename"), c.expected);
    EXPECT_EQ(DM->Sys->Engine().RecordCount(), 0);
    // The result lists the files applied. The zero in the third row also shows that SITES.UXP of
    // the row before was removed once it had been imported.
    EXPECT_EQ(LastSystemFileSetImport().size(), c.sitesFile.empty() ? 0u : 1u);
    // The decoy has to go, because the next row may be of the kind that would apply it: SYS.UXP
    // from a full row is a real file for the update after it.
    fs::remove(gTemp_Path + (c.full ? "SYS.UXP" : "SYS.EXP"));
  }
  EXPECT_FALSE(fs::exists(gTemp_Path + "SystemFileSet.backup"));
}

TEST_F(TableSetsTest, AFailedImportLeavesThatTableAsItWasAndRaises) {
  OpenSystemFilesForUpdate();
  AddSites({{"MAIN", "", "", "", ""}, {"CLIN", "", "", "", ""}});
  // Taken once for both rows: the second starts from the same records only if the first restored
  // them.
  const std::vector<std::string> before = Contents(*DM->Sites, "site", "sitename");
  struct Case {
    bool full;
    std::string file;
  };
  for (const Case& c : std::vector<Case>{{true, "SITES.EXP"}, {false, "SITES.UXP"}}) {
    const std::string ext = c.full ? ".EXP" : ".UXP";
    // SYS is imported before SITES, so it shows that finished tables keep their import. In the
    // second row D1 is already there, and the update matches it by key instead of adding it twice.
    root.Write("temp/SYS" + ext, SysBlock("D1", "Domain one"));
    // The third record cannot be stored: the first two were posted when the import fails.
    root.Write("temp/" + c.file, SitesBlock("MAIN", "Changed") + SitesBlock("NEW", "New") +
                                     SitesBlock("BAD", "Bad", "not a number"));
    // USERS comes after SITES in the import, so this valid file must stay unread when SITES fails.
    root.Write("temp/USERS" + ext, ".STARTREC\r\n" + Tag(".FILE", "USERS.ADT") + Tag(".KEY", "U1") +
                                       Tag(".FIELDS", "1") + Tag("SCRIBE", "U1") + ".ENDREC\r\n");
    try {
      ImportSystemFileSet(c.full);
      ADD_FAILURE() << "the import passed";
    } catch (const EQorvError& e) {
      EXPECT_NE(std::string(e.what()).find("keeps its former records"), std::string::npos) << e.what();
    }
    EXPECT_EQ(Contents(*DM->Sites, "site", "sitename"), before) << c.file;
    // The tables before it were applied, the ones after it not touched; the failed file stays.
    EXPECT_EQ(Contents(*DM->Sys, "domain", "domainname"), std::vector<std::string>{"D1=Domain one"});
    EXPECT_EQ(DM->Users->Engine().RecordCount(), 0);
    // The export files stay in place after a failure, for both the failed table and the ones not
    // reached.
    EXPECT_TRUE(fs::exists(gTemp_Path + c.file));
    EXPECT_TRUE(fs::exists(gTemp_Path + "USERS" + ext));
    EXPECT_FALSE(fs::exists(gTemp_Path + "SystemFileSet.backup"));
    // The restored table is whole: its primary index finds every record.
    for (const char* site : {"MAIN", "CLIN"}) EXPECT_TRUE(DM->Sites->FindPriKey({engine::Value::OfText(site)})) << site;
  }
}

TEST_F(TableSetsTest, AFailedFullImportIntoAnEmptyTableLeavesItEmpty) {
  OpenSystemFilesForUpdate();
  ASSERT_EQ(DM->Sites->Engine().RecordCount(), 0);
  root.Write("temp/SITES.EXP", SitesBlock("MAIN", "Main") + SitesBlock("NEW", "New") +
                                   SitesBlock("BAD", "Bad", "not a number"));
  EXPECT_THROW(ImportSystemFileSet(true), EQorvError);
  EXPECT_EQ(DM->Sites->Engine().RecordCount(), 0);
  // The count alone could hide a leftover index entry; MAIN was posted before the failure and must
  // not be found by key either.
  EXPECT_FALSE(DM->Sites->FindPriKey({engine::Value::OfText("MAIN")}));
  // The next run imports it whole.
  root.Write("temp/SITES.EXP", SitesBlock("MAIN", "Main") + SitesBlock("NEW", "New"));
  ImportSystemFileSet(true);
  EXPECT_EQ(Contents(*DM->Sites, "site", "sitename"), (std::vector<std::string>{"MAIN=Main", "NEW=New"}));
}

TEST_F(TableSetsTest, AFullImportEmptiesATableThatHoldsOnlyDeletedRecords) {
  OpenSystemFilesForUpdate();
  AddSites({{"MAIN", "", "", "", ""}});
  DM->Sites->Engine().First();
  DM->Sites->Engine().Delete();
  // A deleted record no longer counts but still takes up a place in the file, so a count of zero
  // does not mean the table is empty.
  ASSERT_EQ(DM->Sites->Engine().RecordCount(), 0);
  root.Write("temp/SITES.EXP", SitesBlock("NEW", "New"));
  ImportSystemFileSet(true);
  // Emptied first: the imported record is the table's first, and no deleted one is left behind.
  // (The zap reopens the table: its engine open is asked for again.)
  engine::Table& sites = DM->Sites->Engine();
  ASSERT_TRUE(sites.GoTo(1));
  EXPECT_FALSE(sites.IsDeleted());
  // If the emptying were skipped because of the zero count, the deleted MAIN would be record 1 and
  // NEW record 2.
  EXPECT_FALSE(sites.GoTo(2));
  EXPECT_EQ(Contents(*DM->Sites, "site", "sitename"), std::vector<std::string>{"NEW=New"});
}

TEST_F(TableSetsTest, AFullImportWhileAnotherOpenHoldsTheTableChangesNothing) {
  OpenSystemFilesForUpdate();
  AddSites({{"MAIN", "", "", "", ""}});
  Sites_Table other;  // another workstation's open: no exclusive open for the zap
  other.Open(0, gShared_Path);
  root.Write("temp/SITES.EXP", SitesBlock("NEW", "New"));
  try {
    ImportSystemFileSet(true);
    ADD_FAILURE() << "the import passed";
  } catch (const EQorvError& e) {
    EXPECT_NE(std::string(e.what()).find("keeps its former records"), std::string::npos) << e.what();
  }
  // The import fails at the emptying step, so the record is still there under its first name.
  EXPECT_EQ(Contents(*DM->Sites, "site", "sitename"), std::vector<std::string>{"MAIN=MAIN clinic"});
}

TEST_F(TableSetsTest, AnEncryptedTableStaysEncryptedThroughAFailedImport) {
  // Source "3" together with local client mode makes the users table an encrypted one, which the
  // assertion below confirms before the test relies on it.
  gSource = "3";
  gLocalClient = true;
  OpenSystemFilesForUpdate();
  ASSERT_TRUE(DM->Users->Engine().IsEncrypted());
  // The reference to the table object stays valid through the import; the engine below it may be
  // reopened, so Engine() is called afresh each time.
  Users_Table& users = *DM->Users;
  users.AppendRec();
  users.sStr("SCRIBE", "U1");
  users.sStr("NAME", "Kept");
  users.Post();
  // U2 can be stored, while U3 fails because "many" is no number for MAXRECORDS. The import
  // therefore breaks off after the table was emptied and partly filled.
  root.Write("temp/USERS.EXP", ".STARTREC\r\n" + Tag(".FILE", "USERS.ADT") + Tag(".KEY", "U2") + Tag(".FIELDS", "1") +
                                   Tag("SCRIBE", "U2") + ".ENDREC\r\n" + ".STARTREC\r\n" + Tag(".FILE", "USERS.ADT") +
                                   Tag(".KEY", "U3") + Tag(".FIELDS", "1") + Tag("MAXRECORDS", "many") +
                                   ".ENDREC\r\n");
  EXPECT_THROW(ImportSystemFileSet(true), EQorvError);
  EXPECT_EQ(Contents(users, "scribe", "name"), std::vector<std::string>{"U1=Kept"});
  // The table put back after the failure must not be a readable copy: restoring the records alone
  // would not be enough.
  EXPECT_TRUE(users.Engine().IsEncrypted());
}

} // namespace
