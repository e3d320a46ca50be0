// The table classes in a temporary installation: every class with an open operation creates its
// file with the defined columns and indexes and reopens it with a structure check unchanged; the
// open rules (folders, connection, passwords) and the special operations of the classes.
#include "tables/DataModule.h"
#include "tables/TableSupport.h"

#include "core/Errors.h"
#include "core/Global.h"
#include "db/AdsConnection.h"
#include "db/engine/DatabaseError.h"
#include "platform/FileSystem.h"
#include "platform/Ini.h"
#include "platform/InstallationSettings.h"
#include "platform/UserInterface.h"
#include "tests/support/TempDir.h"
#include "util/DateUtils.h"
#include "util/StrUtils.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>

namespace fs = std::filesystem;

namespace {

// Field names, index tags and index expressions are compared in upper case, so a definition may be
// spelled in mixed case. Index conditions are compared as written.
std::string Up(std::string s) { return AnsiUpperCase(s); }

// A temporary installation: root, host root, shared, sites and user folders, a table password,
// a headless user interface.
class Installation_ : public ::testing::Test {
protected:
  // ResetGlobals comes first because it would wipe the paths and codes set after it. The folder
  // globals end in a slash, since names are appended to them directly. Tests change gSource,
  // gProgramName and the hooks afterwards, so the values here are just the common starting point:
  // Source code "2", local client, server type 0.
  void SetUp() override {
    ResetGlobals();
    gRoot_Path = root.Path();
    gHostRoot_Path = root.Path();
    gBin_Path = root.Path() + "bin/";
    gShared_Path = root.Path() + "system/shared/";
    gSites_Path = root.Path() + "system/sites/";
    gScribe_Path = root.Path() + "users/999/";
    gDataDictionary = "QuorvaneShared.add";
    gCurrentSite = "MAIN";
    // The folders must exist before a test opens a table or a connection. The connection tests
    // treat a missing shared folder as a lost server.
    for (const auto& f : {gBin_Path, gShared_Path, gSites_Path + "MAIN/", gScribe_Path})
      fs::create_directories(f);
    gSource = "2";
    gServerType = 0;
    gLocalClient = true;
    gProgramName = "QVORVEX";
    InstallationSettings s;
    s.tableEncryptionPassword = "TablePass123";
    s.dataDictionaryPassword = "DictPass";
    SetInstallation(s);
    // InstallUserInterface hands back the interface that was in place. It is kept so that TearDown
    // can put it back.
    previousUi = InstallUserInterface(std::make_unique<HeadlessUserInterface>());
    // The cast relies on the line above having just installed a HeadlessUserInterface. The pointer
    // does not own the object and is valid until TearDown replaces the interface.
    ui = static_cast<HeadlessUserInterface*>(&UI());
    gAdsCheckStructure = false;
  }
  // Everything set here is process-wide and would leak into the next test. The hooks matter most:
  // they hold lambdas that refer to locals of the test body, which are already gone by now. The
  // temporary folder is a member and is destroyed after TearDown, so the connection is released
  // while its files still exist.
  void TearDown() override {
    gAdsConnection.reset();
    TableHooks() = {};
    ConnectionHooks() = {};
    gAdsCheckStructure = false;
    // Opening Sys can set the site time zone, and it would otherwise stay set for later tests.
    SetSiteTimeZone("");
    InstallUserInterface(std::move(previousUi));
    SetInstallation(InstallationSettings{});
    ResetGlobals();
  }


  TempDir root;
  std::unique_ptr<UserInterface> previousUi;
  HeadlessUserInterface* ui = nullptr;
};

// The identity of a file, to see whether an open rewrote it.
struct FileStamp {
  // The inode changes when a file is replaced by a new one, the time when it is written in place.
  // Together with the size they catch both ways of rewriting.
  ino_t inode = 0;
  long long mtime = 0;
  off_t size = 0;
  bool operator==(const FileStamp&) const = default;
};
// A file that does not exist gives the all-zero stamp, so a file missing before and after compares
// as unchanged. The name is resolved for letter case first, because stat is case-sensitive here
// while table names come in upper case.
FileStamp Stamp(const std::string& file) {
  struct stat st {};
  if (::stat(ResolveFileNameCase(file).c_str(), &st) != 0) return {};
  // Seconds and nanoseconds are joined into one number, so two writes within the same second still
  // differ: 5 s and 7 ns give 5000000007.
  return {st.st_ino, static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec,
          st.st_size};
}

// Turns the type letter of a column definition into the engine's field type. A letter not listed
// falls to TimeStamp, so a mistyped letter shows up as a type mismatch in ExpectStructure unless
// the field really is a time stamp.
engine::FieldType TypeOf(char letter) {
  switch (letter) {
    case 'A': return engine::FieldType::AutoInc;
    case 'B': return engine::FieldType::Binary;
    case 'C': return engine::FieldType::Char;
    case 'D': return engine::FieldType::Date;
    case 'E': return engine::FieldType::Double;
    case 'I': return engine::FieldType::Integer;
    case 'L': return engine::FieldType::Logical;
    case 'M': return engine::FieldType::Memo;
    case 'N': return engine::FieldType::Numeric;
    default: return engine::FieldType::TimeStamp;
  }
}

// Compares an open table with its definition, position by position, so the order of columns and
// indexes counts too. The definitions are resolved against ctx because they depend on the Source
// code: the first Users column is an Integer under "3", while the first UserGrp column is an
// AutoInc under "2". A failed ASSERT leaves this function but not the calling test.
void ExpectStructure(TZelAdsTable& t, std::span<const ColumnSpec> columns,
                     std::span<const IndexSpec> indexSpecs, const SchemaContext& ctx) {
  SCOPED_TRACE(t.ClassName() + " " + t.TableName);
  ASSERT_TRUE(t.Active());
  const auto cols = ResolveColumns(columns, ctx);
  const auto& fields = t.Engine().Fields();
  // The counts are asserted, not just expected, because the loop below indexes fields by the
  // position in cols.
  ASSERT_EQ(fields.size(), cols.size());
  for (size_t i = 0; i < cols.size(); ++i) {
    EXPECT_EQ(fields[i].name, Up(cols[i].name));
    EXPECT_EQ(fields[i].type, TypeOf(cols[i].type)) << cols[i].name;
    EXPECT_EQ(fields[i].length, cols[i].length) << cols[i].name;
    EXPECT_EQ(fields[i].decimals, cols[i].decimals) << cols[i].name;
  }
  const auto indexes = ResolveIndexes(indexSpecs, ctx);
  ASSERT_EQ(t.Engine().IndexCount(), indexes.size());
  for (size_t i = 0; i < indexes.size(); ++i) {
    EXPECT_EQ(t.Engine().IndexAt(i).tag, Up(indexes[i].tag));
    EXPECT_EQ(t.Engine().IndexAt(i).expression, Up(indexes[i].expression));
    EXPECT_EQ(t.Engine().IndexAt(i).condition, indexes[i].condition);
    // The mask keeps the bits 2 and 4 of the engine's options and drops the rest: an engine value
    // of 3 is compared as 2. A definition that set some other bit would therefore fail here.
    EXPECT_EQ(t.Engine().IndexAt(i).options & 6, indexes[i].options);
  }
  // The table's own comparison has to reach the same verdict as the field-by-field one above.
  EXPECT_TRUE(t.FieldsMatch());
  EXPECT_TRUE(t.IndexesMatch());
}

// One row of the open test. The table pointer does not own the table, and the open function
// captures the test's locals by reference, so a row must not outlive them.
struct Opened {
  TZelAdsTable* table;
  std::span<const ColumnSpec> columns;
  std::span<const IndexSpec> indexes;
  std::function<void()> open;
};

// The parameter is the Source code under which all the tables are opened.
class EveryOpen : public Installation_, public ::testing::WithParamInterface<const char*> {};

TEST_P(EveryOpen, CreatesTheDefinedStructureAndReopensWithAStructureCheckUnchanged) {
  // The Source code is set before the data module, the connection and the schema context are made,
  // since the structure and the open rules depend on it.
  gSource = GetParam();
  TDM dm;
  const std::string shared = gShared_Path;
  const std::string site = gSites_Path + "MAIN/";
  const std::string user = gScribe_Path;
  // Every Source code but "1" needs the central connection before tables such as UserLog can open.
  if (!SourceIs1()) OpenAdsConnection(true);
  std::vector<Opened> all = {
      {dm.Sys.get(), SysColumns(), SysIndexes(), [&] { dm.Sys->Open(0, shared); }},
      {dm.Sites.get(), SitesColumns(), SitesIndexes(), [&] { dm.Sites->Open(0, shared); }},
      {dm.Servers.get(), ServersColumns(), ServersIndexes(), [&] { dm.Servers->Open(0, shared); }},
      {dm.Fields.get(), FieldsColumns(), FieldsIndexes(), [&] { dm.Fields->Open(0, shared); }},
      {dm.Calcs.get(), CalcsColumns(), CalcsIndexes(), [&] { dm.Calcs->Open(0, shared); }},
      {dm.Users.get(), UsersColumns(), UsersIndexes(), [&] { dm.Users->Open(0, shared); }},
      {dm.UserGrp.get(), UserGrpColumns(), UserGrpIndexes(), [&] { dm.UserGrp->Open(0, shared); }},
      {dm.UserLog.get(), UserLogColumns(), UserLogIndexes(), [&] { dm.UserLog->Open(0, user); }},
      {dm.CurrentUsers.get(), CurrentUsersColumns(), CurrentUsersIndexes(),
       [&] { dm.CurrentUsers->Open(0, shared); }},
      {dm.CommLog.get(), CommLogColumns(), {}, [&] { dm.CommLog->Open(0, user, false, "log"); }},
      {dm.Forms.get(), FormsColumns(), FormsIndexes(), [&] { dm.Forms->Open(0, shared); }},
      {dm.Template.get(), TemplateColumns(), TemplateIndexes(), [&] { dm.Template->Open(0, shared); }},
      {dm.GenDict.get(), GenDictColumns(), GenDictIndexes(), [&] { dm.GenDict->Open(0, shared); }},
      {dm.WorkFlow.get(), WorkFlowColumns(), WorkFlowIndexes(), [&] { dm.WorkFlow->Open(0, shared); }},
      {dm.Device.get(), DeviceColumns(), DeviceIndexes(), [&] { dm.Device->Open(0, shared); }},
      {dm.VSDEFormats.get(), VSDEFormatsColumns(), VSDEFormatsIndexes(),
       [&] { dm.VSDEFormats->Open(0, shared); }},
      {dm.Reports.get(), ReportsColumns(), ReportsIndexes(), [&] { dm.Reports->Open(0, user); }},
      {dm.RepIndex.get(), RepIndexColumns(), RepIndexIndexes(), [&] { dm.RepIndex->Open(0, site); }},
      {dm.MPI.get(), MPIColumns(), MPIIndexes(), [&] { dm.MPI->OpenPrivate(0, user); }},
      {dm.Orders.get(), OrdersColumns(), OrdersIndexes(), [&] { dm.Orders->Open(0, ""); }},
      {dm.Doctors.get(), DoctorsColumns(), DoctorsIndexes(), [&] { dm.Doctors->Open(0, ""); }},
      {dm.Address.get(), AddressColumns(), AddressIndexes(), [&] { dm.Address->Open(0, ""); }},
      {dm.Schedule.get(), ScheduleColumns(), ScheduleIndexes(), [&] { dm.Schedule->Open(0, shared); }},
  };
  // Three more tables are opened outside the data module: DELETED shares the columns of REPORTS
  // but has its own indexes, and the MPI table at a site uses another open than the private one
  // above.
  Reports_Table deleted;
  Backup_Table backup;
  MPI_Table siteMpi;
  all.push_back({&deleted, ReportsColumns(), DeletedReportsIndexes(), [&] { deleted.OpenDeleted(0, site); }});
  all.push_back({&backup, BackupColumns(), BackupIndexes(), [&] { backup.Open(0, shared); }});
  all.push_back({&siteMpi, MPIColumns(), MPIIndexes(), [&] { siteMpi.OpenAtSite(0, site); }});

  // Taken after gSource is set, so that the expected columns match the ones the classes resolve.
  const SchemaContext ctx = CurrentSchemaContext();
  // Created (encrypted where the class sets a password), opened again, then reopened with a
  // structure check that must change nothing.
  for (Opened& o : all) {
    // The first round starts from empty folders, so the open has to create the file. Each table is
    // closed before the next opens.
    o.open();
    ExpectStructure(*o.table, o.columns, o.indexes, ctx);
    o.table->CloseTable();
  }
  // One pair per row of all, in the same order: the stamp of the table file and that of its index
  // file. The third round looks them up by position.
  std::vector<std::pair<FileStamp, FileStamp>> stamps;
  for (Opened& o : all) {
    o.open();
    ExpectStructure(*o.table, o.columns, o.indexes, ctx);
    const std::string file = o.table->TablePath + o.table->TableName;
    // The file name is read before the close and the stamps are taken after it, so that whatever
    // closing writes is already included.
    o.table->CloseTable();
    stamps.emplace_back(Stamp(file), Stamp(engine::EmbeddedBackend().IndexFilePath(file)));
  }
  // From here on each open compares the file with its definition. Files that were just created
  // from that definition must pass without a repair, which would show as a changed stamp.
  gAdsCheckStructure = true;
  for (size_t i = 0; i < all.size(); ++i) {
    all[i].open();
    EXPECT_TRUE(all[i].table->CheckStructure);
    ExpectStructure(*all[i].table, all[i].columns, all[i].indexes, ctx);
    const std::string file = all[i].table->TablePath + all[i].table->TableName;
    all[i].table->CloseTable();
    EXPECT_EQ(Stamp(file), stamps[i].first) << file << " was rewritten";
    EXPECT_EQ(Stamp(engine::EmbeddedBackend().IndexFilePath(file)), stamps[i].second) << file << " was reindexed";
  }
  // Users has a password just for Source code "3" on a local client. For "3" the right side is
  // !(true && true), false, so the password must be set; for "1" it is true, so it must be empty.
  EXPECT_EQ(dm.Users->TablePassword.empty(), !(SourceIs3() && gLocalClient));
}

// "1" runs without a connection, "3" with one and with encrypted local tables.
INSTANTIATE_TEST_SUITE_P(SourceCodes, EveryOpen, ::testing::Values("1", "3"));

// ---- open rules ----

// A table whose file is missing and that has a password is created, indexed and encrypted.
// Disabled: the table base's rebuild after creating it opens the new file shared once the
// password has been applied, and the index build then refuses to run.
TEST_F(Installation_, APasswordTableIsCreatedWhenItsFileIsMissing) {
  gSource = "3";
  Users_Table users;
  users.Open(0, gShared_Path);
  EXPECT_TRUE(users.Engine().IsEncrypted());
  EXPECT_EQ(users.Engine().IndexCount(), 6u);
}

TEST_F(Installation_, SourceCode3ClientEncryptsUsersAndUserGroups) {
  gSource = "3";
  Users_Table users;
  users.Open(0, gShared_Path);
  EXPECT_TRUE(users.Engine().IsEncrypted());
  EXPECT_EQ(users.Engine().Fields()[0].type, engine::FieldType::Integer);
  gSource = "2";
  UserGrp_Table groups;
  groups.Open(0, gShared_Path);
  EXPECT_FALSE(groups.Engine().IsEncrypted());
  EXPECT_EQ(groups.Engine().Fields()[0].type, engine::FieldType::AutoInc);
  // Without the installation's password the local copy is never kept in the clear.
  gSource = "3";
  InstallationSettings s = Installation();
  // Blanks count as no password.
  s.tableEncryptionPassword = "  ";
  SetInstallation(s);
  UserGrp_Table local;
  try {
    local.Open(0, root.Path() + "other/");
    FAIL() << "opened without the table password";
  } catch (const EQorvError& e) {
    EXPECT_STREQ(e.what(), "The installation settings hold no TableEncryptionPassword, which encrypts the "
                           "tables kept on this workstation. Add it to the installation's settings file.");
  }
  // The refusal has to come before the file is created, so no unencrypted table is left behind.
  EXPECT_FALSE(fs::exists(root.Path() + "other/USERGRP.ADT"));
}

TEST_F(Installation_, UserLogGoesToTheHostFolderUnlessSourceCode1) {
  const std::string local = root.Path() + "local/";
  gSource = "1";
  UserLog_Table log;
  log.Open(0, local);
  EXPECT_TRUE(SameFolder(log.TablePath, local));
  // Connection types map to server type codes by doubling from 1: local 0 gives 1, remote 1 gives
  // 2, internet 2 gives 4.
  EXPECT_EQ(log.ServerTypeCode, 1);
  gSource = "2";
  try {
    log.Open(0, local);  // no connection yet: nothing is written anywhere else
    FAIL() << "opened without a connection";
  } catch (const EQorvError& e) {
    EXPECT_STREQ(e.what(), "UserLog_Table.Open: there is no connection to the central database");
  }
  OpenAdsConnection(true);
  log.Open(0, local);
  log.Open(0, local);  // the file exists now: no repair detaches the connection
  // The folder passed in is ignored here: with Source code "2" the log lives under the host root,
  // whatever the caller asks for.
  EXPECT_TRUE(SameFolder(log.TablePath, gHostRoot_Path + "system/shared/"));
  EXPECT_EQ(log.ServerTypeCode, 4);
  EXPECT_EQ(log.AdsConnection, gAdsConnection.get());
}

// Index and password of the log depend on the running program. Under the program name from SetUp
// there is neither; under ZTCLIENT the log is encrypted and indexed, but a log of another name,
// such as LOG2, still gets no index.
TEST_F(Installation_, CommLogOfTheLauncherHasNoIndexNorPassword) {
  CommLog_Table log;
  log.Open(0, gScribe_Path, false, "log");
  EXPECT_EQ(log.Engine().IndexCount(), 0u);
  EXPECT_FALSE(log.Engine().IsEncrypted());
  // The name is stored in upper case with the extension added, so "log" becomes "LOG.ADT".
  EXPECT_EQ(log.TableName, "LOG.ADT");
  log.CloseTable();
  gProgramName = "ZTCLIENT";
  CommLog_Table client;
  client.Open(0, root.Path() + "client/", false, "Log");
  ASSERT_EQ(client.Engine().IndexCount(), 1u);
  EXPECT_EQ(client.Engine().IndexAt(0).expression, "DATE;TIME");
  EXPECT_TRUE(client.Engine().IsEncrypted());
  // The client's log asks for a structure check by itself: gAdsCheckStructure is still false from
  // SetUp.
  EXPECT_TRUE(client.CheckStructure);
  CommLog_Table other;
  other.Open(0, root.Path() + "client/", false, "LOG2");
  EXPECT_EQ(other.Engine().IndexCount(), 0u);
}

TEST_F(Installation_, ReportsOpenTwiceOnTheSameFolderIsKeptAndEncryptedOnlyInUserFolders) {
  Reports_Table reports;
  reports.Open(0, gScribe_Path);
  // The address of the engine table serves as its identity. If the second open had closed and
  // reopened the table, Engine() would give another object.
  engine::Table* first = &reports.Engine();
  EXPECT_TRUE(reports.Engine().IsEncrypted());
  EXPECT_GE(reports.Engine().IndexOrder("ARRIVAL"), 0);
  EXPECT_GE(reports.Engine().IndexOrder("PRIORITY"), 0);
  ASSERT_TRUE(reports.InternalRepIndex);
  EXPECT_TRUE(reports.InternalRepIndex->Active());
  EXPECT_TRUE(SameFolder(reports.InternalRepIndex->TablePath, gScribe_Path));
  EXPECT_FALSE(reports.InternalBackup);  // Source code "2"
  // The trailing slash is cut off, "users/999/" to "users/999", to show that folders are compared
  // as folders and not as text.
  reports.Open(0, gScribe_Path.substr(0, gScribe_Path.size() - 1));  // same folder
  EXPECT_EQ(&reports.Engine(), first);
  // Another folder: reopened, not encrypted; the report index stays open.
  const std::string site = gSites_Path + "MAIN/";
  reports.Open(0, site);
  EXPECT_TRUE(SameFolder(reports.TablePath, site));
  EXPECT_FALSE(reports.Engine().IsEncrypted());
  EXPECT_TRUE(reports.InternalRepIndex->Active());
  reports.CloseTable();
  // The report index belongs to the reports table: it stays open across a change of folder and
  // closes with its owner.
  EXPECT_FALSE(reports.InternalRepIndex->Active());
}

TEST_F(Installation_, DeletedReportsUseTheirOwnIndexesAndFlags) {
  Reports_Table reports;
  reports.OpenDeleted(0, gSites_Path + "MAIN");
  EXPECT_TRUE(reports.DeletedTableOpen);
  EXPECT_TRUE(reports.NoUpdateRepIndex);
  EXPECT_FALSE(reports.UpdateModified);
  EXPECT_EQ(reports.TableName, "DELETED.ADT");
  // The condition is what sets DELETED apart from REPORTS here; it is compared exactly, spaces and
  // case included.
  EXPECT_EQ(reports.Engine().IndexAt(2).condition, "ORIGJOB<>NULL");
  // Opening REPORTS on the same folder afterwards really opens REPORTS.
  reports.NoUpdateRepIndex = true;
  // The folder is the one already open, so the rule that keeps a table open on the same folder
  // must also look at which of the two tables is open. Judged by folder alone, DELETED would stay
  // in place.
  reports.Open(0, gSites_Path + "MAIN/");
  EXPECT_EQ(reports.TableName, "REPORTS.ADT");
  EXPECT_FALSE(reports.DeletedTableOpen);
}

TEST_F(Installation_, OrdersWithEmptyFolderUseTheOrderSiteOverride) {
  fs::create_directories(gSites_Path + "ORD/");
  std::string asked;
  TableHooks().SiteOverrideFolder = [&](const std::string& name) {
    asked = name;
    return gSites_Path + "ORD/";
  };
  gSource = "1";
  Orders_Table orders;
  // A folder of blanks counts as empty. The class then asks the SiteOverrideFolder hook under the
  // name "ordersite" and opens in the folder it returns, without a connection under Source code
  // "1".
  orders.Open(0, "   ");
  EXPECT_EQ(asked, "ordersite");
  EXPECT_TRUE(SameFolder(orders.TablePath, gSites_Path + "ORD/"));
  EXPECT_EQ(orders.AdsConnection, nullptr);
  gSource = "2";
  OpenAdsConnection(true);
  // With a folder given, the override is not needed, and Source code "2" goes through the central
  // connection.
  orders.Open(0, gSites_Path + "MAIN/");
  orders.Open(0, gSites_Path + "MAIN/");  // the file exists now: no repair detaches the connection
  EXPECT_EQ(orders.ServerTypeCode, 4);
  EXPECT_EQ(orders.AdsConnection, gAdsConnection.get());
}

// With gNoAdsInternet set and no folder given, Doctors first tries to fetch a local copy. When
// that fails, the message is shown, the flag is cleared and the open goes on with the central
// table of the current site. The cleared flag is what keeps Address from trying, and complaining,
// a second time.
TEST_F(Installation_, FailedDoctorsDownloadIsShownOnceAndTheCentralTablesAreUsed) {
  OpenAdsConnection(true);
  gNoAdsInternet = true;
  int fetches = 0;
  TableHooks().GetSiteFile = [&](const std::string&, const std::string& code, const std::string& table) {
    ++fetches;
    throw EQorvError("Unable to download " + table + " of site " + code);
  };
  TDM dm;
  dm.Doctors->Open(0, "");
  EXPECT_EQ(fetches, 1);
  EXPECT_FALSE(gNoAdsInternet);
  ASSERT_EQ(ui->shown.size(), 1u);
  // The text of the exception reaches the user unchanged; "MAIN" is gCurrentSite, since no
  // override hook is set.
  EXPECT_EQ(ui->shown[0].text, "Unable to download doctors of site MAIN");
  EXPECT_EQ(dm.Doctors->ServerTypeCode, 4);
  EXPECT_TRUE(SameFolder(dm.Doctors->TablePath, gSites_Path + "MAIN/"));
  dm.Address->Open(0, "");
  EXPECT_EQ(fetches, 1);
  EXPECT_EQ(dm.Address->ServerTypeCode, 4);
}

TEST_F(Installation_, CancelledDoctorsDownloadEndsSilentlyAndKeepsTheSetting) {
  OpenAdsConnection(true);
  gNoAdsInternet = true;
  // EAbort stands for a cancel by the user, unlike the EQorvError of the test before. It passes
  // through Open to the caller, shows no message and leaves gNoAdsInternet set.
  TableHooks().GetSiteFile = [](const std::string&, const std::string&, const std::string&) { throw EAbort(); };
  TDM dm;
  EXPECT_THROW(dm.Doctors->Open(0, ""), EAbort);
  EXPECT_TRUE(gNoAdsInternet);
  EXPECT_TRUE(ui->shown.empty());
}

TEST_F(Installation_, DoctorsOfANoAdsInternetUserAreTheFetchedLocalCopy) {
  OpenAdsConnection(true);
  gNoAdsInternet = true;
  std::string fetchedInto;
  // The override code replaces the current site MAIN, both in the fetch and in the folder that is
  // opened.
  TableHooks().SiteOverrideCode = [](const std::string&) { return std::string("DOCS"); };
  TableHooks().GetSiteFile = [&](const std::string& folder, const std::string& code, const std::string& table) {
    EXPECT_EQ(code, "DOCS");
    EXPECT_EQ(table, "address");
    fetchedInto = folder;
    // The hook only makes the folder and delivers no file, so the open creates the table there.
    fs::create_directories(folder);
  };
  Address_Table address;
  address.Open(2, "");
  EXPECT_TRUE(SameFolder(fetchedInto, gSites_Path + "DOCS"));
  EXPECT_TRUE(SameFolder(address.TablePath, gSites_Path + "DOCS"));
  EXPECT_EQ(address.ServerTypeCode, 4);  // the caller's server type (2 = internet)
  // The copy is a local file, so no connection is attached although the server type code is that
  // of the internet.
  EXPECT_EQ(address.AdsConnection, nullptr);
  EXPECT_TRUE(gNoAdsInternet);
}

// ---- Sys and Sites ----

TEST_F(Installation_, SysOpenReadsSettingsAndAppliesTheSiteZoneOnlyWhenAsked) {
  Sys_Table sys;
  // Without a record the settings take their defaults: a scribe length of 4, filled with zeros.
  sys.Open(0, gShared_Path);  // empty table
  EXPECT_EQ(SiteTimeZone(), "");
  EXPECT_EQ(sys.MaxScribeLength, 4);
  EXPECT_TRUE(sys.ZeroFillScribe);
  ASSERT_EQ(sys.SettingsDefinitions.size(), 12u);
  engine::Table& t = sys.Engine();
  t.Append();
  t.Set("DOMAIN", engine::Value::OfText("QV"));
  t.Set("TIMEZONE", engine::Value::OfText("+0530"));
  t.Set("ADJUSTTZ", engine::Value::OfLogical(false));
  // MISC holds one name=value pair per line, and the next open reads them into the members of the
  // table.
  t.Set("MISC", engine::Value::OfText("MaxScribeLength=6\r\ndebug=1"));
  t.Post();
  sys.Open(0, gShared_Path);
  EXPECT_EQ(SiteTimeZone(), "");  // AdjustTZ false
  EXPECT_EQ(sys.MaxScribeLength, 6);
  EXPECT_TRUE(sys.debug);
  // The engine table is asked for again because t was taken before the table was reopened.
  sys.Engine().Edit();
  sys.Engine().Set("ADJUSTTZ", engine::Value::OfLogical(true));
  sys.Engine().Post();
  gSource = "1";
  sys.Open(0, gShared_Path);
  EXPECT_EQ(SiteTimeZone(), "");  // Source code "1"
  gSource = "2";
  sys.Open(0, gShared_Path);
  // The zone is applied when ADJUSTTZ is true and the Source code is not "1". The opens above fail
  // one condition each: first ADJUSTTZ is false, then the Source code is "1".
  EXPECT_EQ(SiteTimeZone(), "+0530");
}

TEST_F(Installation_, SitesWorkTypeDescriptionsAndTheUsersSiteFilter) {
  Sites_Table sites;
  sites.Open(0, gShared_Path);
  EXPECT_EQ(sites.SettingsDefinitions.size(), 54u);
  EXPECT_EQ(sites.WorkTypeDescription("ECHO"), "");  // empty table
  engine::Table& t = sites.Engine();
  for (const char* code : {"MAIN", "WEST"}) {
    t.Append();
    t.Set("SITE", engine::Value::OfText(code));
    t.Post();
  }
  // The edit works on the record the loop left current, so just one of the two sites gets work
  // types and settings.
  t.Edit();
  t.Set("WORKTYPES", engine::Value::OfText("XRAY=X-ray\r\nECHO= Echo study \r\n"));
  t.Set("MISC", engine::Value::OfText("DefaultCCType=email"));
  t.Post();
  // The record was changed through the engine, behind the back of the class, so its settings have
  // to be read again by hand.
  sites.LoadSettings();
  EXPECT_EQ(sites.DefaultCCType, "EMAIL");
  // The code is matched in any case and the text is trimmed: "echo" finds the line "ECHO= Echo
  // study " and gives "Echo study". A code without a line gives an empty string.
  EXPECT_EQ(sites.WorkTypeDescription("echo"), "Echo study");
  EXPECT_EQ(sites.WorkTypeDescription("CT"), "");
  EXPECT_EQ(sites.CurrentSiteCode(), t.GetText(t.FieldIndex("SITE")));

  TableHooks().UserSiteFilter = [] { return std::optional<std::string>("SITE=\"WEST\""); };
  sites.Open(0, gShared_Path);
  EXPECT_EQ(sites.CurrentSiteCode(), "WEST");
  // One step past WEST is the end, so the filter hides MAIN.
  sites.Engine().Next();
  EXPECT_TRUE(sites.Engine().Eof());
  // An empty filter text means no filter at all, not a filter that matches nothing: both records
  // are visible again.
  TableHooks().UserSiteFilter = [] { return std::optional<std::string>(""); };
  sites.Open(0, gShared_Path);
  EXPECT_FALSE(sites.Filtered);
  EXPECT_EQ(sites.Engine().RecordCount(), 2);
}

// ---- special operations ----

template <class T>
void OpenPlain(T& t, const std::string& folder, const std::string& file) {
  // PrepareTable sets the folder and file name that OpenTable then works with, so the order is
  // fixed. Tests that are not about open rules use this pair in place of a class's own Open.
  t.PrepareTable(0, true, folder, file, 512);
  t.OpenTable();
}

TEST_F(Installation_, FaxQueueAndDetailPostsSetTheKey) {
  FaxQ_Table faxq;
  FaxDtl_Table faxdtl;
  OpenPlain(faxq, gShared_Path, "FAXQ");
  OpenPlain(faxdtl, gShared_Path, "FAXDTL");
  // Both tables are driven through the base class, so PostRec has to reach their own key rule from
  // a base pointer.
  for (TZelAdsTable* t : {static_cast<TZelAdsTable*>(&faxq), static_cast<TZelAdsTable*>(&faxdtl)}) {
    t->Engine().Append();
    t->Engine().Set("SITE", engine::Value::OfText("MAIN"));
    t->Engine().Set("ADDRCODE", engine::Value::OfText("DR01"));
    t->PostRec();
    EXPECT_EQ(t->vStr("KEY"), "MAIN-DR01");
    t->Engine().Edit();
    // A post after an edit must rebuild the key from the new values. The site has 6 characters and
    // the code 20, so KEY has to hold 27 with the dash, without cutting the end.
    t->Engine().Set("ADDRCODE", engine::Value::OfText("ABCDEFGHIJKLMNOPQRST"));
    t->Engine().Set("SITE", engine::Value::OfText("SITE06"));
    t->PostRec();
    EXPECT_EQ(t->vStr("KEY"), "SITE06-ABCDEFGHIJKLMNOPQRST");
  }
}

// A distribution without a device is not stored, and the caller gets no exception. PostRec cancels
// the pending change: a new record disappears, an edited one keeps its old values.
TEST_F(Installation_, DistributionPostNeedsReportAndDevice) {
  Distribute_Table dist;
  OpenPlain(dist, gShared_Path, "DISTRIB");
  engine::Table& t = dist.Engine();
  t.Append();
  t.Set("REPORTKEY", engine::Value::OfText("R1"));
  t.Set("DEVCODE", engine::Value::OfText("PRN"));
  dist.PostRec();
  EXPECT_EQ(t.RecordCount(), 1);
  t.Append();
  t.Set("REPORTKEY", engine::Value::OfText("R2"));
  dist.PostRec();  // no device: cancelled
  EXPECT_EQ(t.State(), engine::EditState::Browse);
  EXPECT_EQ(t.RecordCount(), 1);
  t.First();
  t.Edit();
  // Blanks count as no device, so the edit is dropped and the record still holds PRN.
  t.Set("DEVCODE", engine::Value::OfText("  "));
  dist.PostRec();
  t.First();
  EXPECT_EQ(dist.vStr("DEVCODE"), "PRN");
}

// A host file is deleted with its record when the location is "R" and the name leads to a file in
// the site's out folder. Of the four records, R1 has no file name, R2 has another location, R3
// points outside the folder, and R4 alone meets every condition.
TEST_F(Installation_, DeletingARemoteDistributionDeletesOnlyItsHostFile) {
  const std::string out = root.Path() + "system/web/sites/MAIN/out/";
  fs::create_directories(out);
  root.Write("system/web/sites/MAIN/out/report1.rtf", "x");
  root.Write("system/web/sites/MAIN/keep.txt", "x");
  Distribute_Table dist;
  OpenPlain(dist, gShared_Path, "DISTRIB");
  engine::Table& t = dist.Engine();
  auto add = [&](const char* key, const char* loc, const char* host) {
    t.Append();
    t.Set("REPORTKEY", engine::Value::OfText(key));
    t.Set("DEVCODE", engine::Value::OfText("WEB"));
    t.Set("SITE", engine::Value::OfText("MAIN"));
    t.Set("LOCATION", engine::Value::OfText(loc));
    t.Set("HOSTFNAME", engine::Value::OfText(host));
    dist.PostRec();
  };
  add("R1", "R", "");
  add("R2", "L", "report1.rtf");
  // Seen from the out folder, this name leads to the keep.txt one level up, a file that exists and
  // must survive.
  add("R3", "R", "../keep.txt");
  // The name differs from report1.rtf in case and must still find it.
  add("R4", "R", "REPORT1.RTF");
  // Each round deletes the first record, so three rounds remove R1 to R3 and leave R4, while the
  // file stays.
  for (int i = 0; i < 3; ++i) {
    t.First();
    const std::string key = dist.vStr("REPORTKEY");
    dist.DeleteRec();
    EXPECT_TRUE(fs::exists(out + "report1.rtf")) << key;
  }
  EXPECT_TRUE(fs::exists(root.Path() + "system/web/sites/MAIN/keep.txt"));
  t.First();
  EXPECT_EQ(dist.vStr("REPORTKEY"), "R4");
  dist.DeleteRec();
  EXPECT_FALSE(fs::exists(out + "report1.rtf"));
  EXPECT_EQ(t.RecordCount(), 0);
}

TEST_F(Installation_, StatsArchiveTableCarriesArchiveDate) {
  Stats_Table stats;
  // Archive is set before the table is opened, because the columns of the new file depend on it:
  // the archive ends with ARCHIVEDATE, the current table with TODATE.
  stats.Archive = true;
  OpenPlain(stats, gShared_Path, "STATSARC");
  EXPECT_EQ(stats.Engine().Fields().back().name, "ARCHIVEDATE");
  Stats_Table current;
  OpenPlain(current, gShared_Path, "STATS");
  EXPECT_EQ(current.Engine().Fields().back().name, "TODATE");
}

// ---- data module ----

TEST_F(Installation_, DataModuleCreatesTheTablesClosedWithTheirDataSources) {
  TDM dm;
  const auto tables = dm.Tables();
  // The order of Tables() is checked as well as the count, by its first, tenth and last entries.
  ASSERT_EQ(tables.size(), 53u);
  EXPECT_EQ(tables.front()->ClassName(), "Address_Table");
  EXPECT_EQ(tables[9]->ClassName(), "QVFiles_Table");
  EXPECT_EQ(tables.back()->ClassName(), "CurrentUsers_Table");
  for (TZelAdsTable* t : tables) EXPECT_FALSE(t->Active()) << t->ClassName();
  int bound = 0;
  for (const TDataSource& d : dm.DataSources) bound += d.DataSet != nullptr;
  // There are 53 tables but 52 bound data sources; StatsSum is a table without one, as checked
  // below. A source without a table, such as dsWords, exists but is not counted.
  EXPECT_EQ(bound, 52);
  EXPECT_EQ(dm.FindDataSource("dsDistrib")->DataSet, dm.Distribute.get());
  EXPECT_EQ(dm.FindDataSource("dsQvFiles")->DataSet, dm.QVFiles.get());
  EXPECT_EQ(dm.FindDataSource("dsWords")->DataSet, nullptr);
  for (const TDataSource& d : dm.DataSources) EXPECT_NE(d.DataSet, dm.StatsSum.get());
  EXPECT_EQ(dm.ReportValues->Capacity(), 25);
  EXPECT_FLOAT_EQ(dm.ReportValues->AllocGrowthRate(), 5.0f);
  EXPECT_FALSE(dm.VoiceValues->InsertionOrder());
  // A record's values keep their own types, an empty field included.
  EXPECT_NO_THROW(dm.ReportValues->SetValue("VISITS", Variant()));
  dm.ReportValues->SetValue("RATE", Variant(2.5));
  EXPECT_EQ(dm.ReportValues->GetValue("RATE").Type(), VarType::Float);
  // The tables are released while dm itself still exists, so its pointer must read as null
  // afterwards.
  dm.DataModuleDestroy();
  EXPECT_EQ(dm.Address, nullptr);
}

// ---- connection ----

TEST(ConnectionTypeCode, NamesAnyCase) {
  EXPECT_EQ(ConnectionTypeCode("local"), 0);
  EXPECT_EQ(ConnectionTypeCode("Remote"), 1);
  EXPECT_EQ(ConnectionTypeCode("internet"), 2);
  EXPECT_EQ(ConnectionTypeCode("Unknown"), 3);
  // A name that is not known counts as local, code 0. "Unknown" is itself a known name with its
  // own code, 3.
  EXPECT_EQ(ConnectionTypeCode("carrier pigeon"), 0);
  EXPECT_EQ(LocalConnectionTypeCode(), 0);
}

TEST_F(Installation_, OpenAdsConnectionChecksItsSettings) {
  gHostRoot_Path = "";
  try {
    OpenAdsConnection(false);
    FAIL();
  } catch (const EQorvError& e) {
    EXPECT_STREQ(e.what(), "OpenAdsConnection: gHostRoot_Path is blank");
  }
  // Blanks are refused like an empty path.
  gHostRoot_Path = "   ";
  EXPECT_THROW(OpenAdsConnection(false), EQorvError);
  gHostRoot_Path = root.Path();
  gDataDictionary = "";
  try {
    OpenAdsConnection(false);
    FAIL();
  } catch (const EQorvError& e) {
    EXPECT_STREQ(e.what(), "OpenAdsConnection: gDataDictionary is blank");
  }
  gDataDictionary = "QuorvaneShared.add";
  gSource = "3";
  int checks = 0;
  ConnectionHooks().CheckAdsConnection = [&] {
    ++checks;
    // An exception from the check hook does not stop the connection from opening.
    throw std::runtime_error("host down");  // ignored
  };
  OpenAdsConnection(false);
  EXPECT_EQ(checks, 1);
  ASSERT_TRUE(gAdsConnection);
  EXPECT_EQ(gAdsConnection->ConnectPath, root.Path() + "system/shared/QuorvaneShared.add");
  EXPECT_EQ(gAdsConnection->UserName, "adssys");
  EXPECT_EQ(gAdsConnection->Password, "DictPass");
  // Under Source code "3" the connection is made for the internet, code 4, although gServerType is
  // 0. Under "1", further down, gServerType decides: 1 gives code 2.
  EXPECT_EQ(gAdsConnection->ServerTypes, 4);
  // Passing true leaves out the check hook, so the count stays at 1.
  OpenAdsConnection(true);
  EXPECT_EQ(checks, 1);
  gSource = "1";
  gServerType = 1;
  OpenAdsConnection(false);
  EXPECT_EQ(gAdsConnection->ServerTypes, 2);
  // A connection counts as alive as long as its shared folder is there. The reconnect tests below
  // use this to lose and restore the server.
  fs::remove_all(gShared_Path);
  EXPECT_FALSE(gAdsConnection->IsConnectionAlive());
  EXPECT_THROW(OpenAdsConnection(false), EQorvError);
}

class Reconnect : public Installation_ {
protected:
  void SetUp() override {
    // The base sets up the installation first. The hooks set here capture this, and the base's
    // TearDown clears them before the fixture is destroyed.
    Installation_::SetUp();
    ConnectionHooks().ComLogError = [this](const std::string&, const std::string& m) { log.push_back(m); };
    // The hook just records the halt, so ReconnectAds returns and the test can look at what it
    // left behind.
    ConnectionHooks().HaltProgram = [this] { halted = true; };
  }
  std::vector<std::string> log;
  bool halted = false;
};

TEST_F(Reconnect, NothingHappensWithSourceCode1OrALiveConnection) {
  gSource = "1";
  ReconnectAds();  // no connection at all
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(gAdsConnection);
  gSource = "2";
  OpenAdsConnection(true);
  TAdsConnection* live = gAdsConnection.get();
  ReconnectAds();
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(gAdsConnection.get(), live);
}

TEST_F(Reconnect, ThreeFailedAttemptsThenTheInternetTablesReopenWhereTheyWere) {
  gSource = "3";
  OpenAdsConnection(true);
  // ReconnectAds reaches the open tables through the global data module, so a local TDM would not
  // do here.
  DM = std::make_unique<TDM>();
  const std::string site = gSites_Path + "MAIN/";
  DM->Doctors->Open(0, site);
  DM->Address->Open(0, site);
  DM->Orders->Open(0, site);
  for (auto [t, field] : {std::pair<TZelAdsTable*, const char*>{DM->Doctors.get(), "DOCTOR"},
                          {DM->Address.get(), "ADDRCODE"}, {DM->Orders.get(), "ORDERNO"}}) {
    for (const char* code : {"A1", "B2", "C3"}) {
      t->Engine().Append();
      t->Engine().Set(field, engine::Value::OfText(code));
      t->Engine().Post();
    }
    // With PRIMARY active the records run A1, B2, C3, and one step leads to the middle one. A
    // reopened table that merely stood on its first or last record would not pass.
    t->SetIndexName("PRIMARY");
    t->Engine().Next();  // on B2
  }
  // The connection is lost: the shared folder is gone until the third wait.
  fs::rename(gShared_Path, root.Path() + "system/gone");
  int pauses = 0;
  ConnectionHooks().ReconnectPause = [&] {
    // An attempt comes before each wait: attempts 1 to 3 fail, the third wait brings the folder
    // back, and the next attempt succeeds. The log therefore says Tries=3, the number of failed
    // attempts.
    if (++pauses == 3) fs::rename(root.Path() + "system/gone", gShared_Path);
  };
  ReconnectAds();
  EXPECT_EQ(pauses, 3);
  ASSERT_TRUE(gAdsConnection);
  EXPECT_TRUE(gAdsConnection->IsConnectionAlive());
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "Lost connection to Database server");
  EXPECT_EQ(log[1], "Reconnected to Advantage after lost connection. Tries=3");
  // The value is 1 after three failed attempts, so it does not follow the number of tries.
  EXPECT_EQ(TIniFile(gBin_Path + "ads.ini").ReadInteger("settings", "Retry_ADS_Connects", 0), 1);
  std::vector<std::string> notices;
  for (const auto& shown : ui->shown)
    if (shown.what == "status") notices.push_back(shown.text);
  ASSERT_FALSE(notices.empty());
  EXPECT_EQ(notices.back(), "Lost connection to Database server. Attempting to re-connect...\r\rAttempt #3");
  EXPECT_EQ(ui->status, StatusState::None);
  for (auto [t, field] : {std::pair<TZelAdsTable*, const char*>{DM->Doctors.get(), "DOCTOR"},
                          {DM->Address.get(), "ADDRCODE"}, {DM->Orders.get(), "ORDERNO"}}) {
    ASSERT_TRUE(t->Active()) << t->ClassName();
    // The tables must point to the new connection, since each keeps a plain pointer to the one it
    // was opened with.
    EXPECT_EQ(t->AdsConnection, gAdsConnection.get());
    EXPECT_EQ(t->vStr(field), "B2") << t->ClassName();
    EXPECT_EQ(t->CurrentIndexName, "PRIMARY");
  }
  // The global module is released here, before TearDown drops the connection its tables point to.
  DM.reset();
}

TEST_F(Reconnect, AnUnattendedRunGivesUpAfterItsAttemptsAndHalts) {
  gSource = "3";
  // No connection was opened before, which counts as a lost one when the Source code is not "1".
  fs::remove_all(gShared_Path);
  ui->attended = false;
  ConnectionHooks().UnattendedReconnectAttempts = 3;
  int pauses = 0;
  ConnectionHooks().ReconnectPause = [&] {
    // A guard against an endless loop: without it, a limit that is not obeyed would hang the test.
    if (++pauses > 10) throw std::runtime_error("it kept trying");
  };
  ReconnectAds();
  EXPECT_EQ(pauses, 2);  // no wait after the last attempt
  EXPECT_TRUE(halted);
  EXPECT_FALSE(gAdsConnection);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "Lost connection to Database server");
  // The start and the end of the line are checked separately because the reason in parentheses
  // depends on the failure. A result of 0 from rfind at position 0 means the line begins with that
  // text.
  EXPECT_EQ(log[1].rfind("Lost connection to Database server: not reconnected after 3 attempts (", 0), 0u) << log[1];
  EXPECT_TRUE(log[1].ends_with("). Program halted.")) << log[1];
  ASSERT_FALSE(ui->shown.empty());
  EXPECT_EQ(ui->shown.back().what, "error");
  EXPECT_EQ(ui->shown.back().text, log[1]);
  // An attended run keeps trying until the folder is back.
  ui->attended = true;
  halted = false;
  pauses = 0;
  ConnectionHooks().ReconnectPause = [&] {
    if (++pauses == 5) fs::create_directories(gShared_Path);
  };
  ReconnectAds();
  EXPECT_EQ(pauses, 5);
  EXPECT_FALSE(halted);
  EXPECT_TRUE(gAdsConnection);
}

TEST_F(Reconnect, RefusingToContinueHaltsTheProgram) {
  gSource = "2";
  fs::remove_all(gShared_Path);
  int pauses = 0;
  ConnectionHooks().ReconnectPause = [&] {
    // The cancel is noticed after the wait, so one pause is enough for the question to come up.
    ui->statusCancel = true;  // the person presses Cancel while it waits
    if (++pauses > 5) throw std::runtime_error("the question was never asked");
  };
  // The queued answer is NO to the question whether to keep trying, which ends the program instead
  // of starting another attempt.
  ui->QueueAnswers({false});
  ReconnectAds();
  EXPECT_EQ(pauses, 1);
  EXPECT_TRUE(halted);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1], "Reconnect aborted by user. Program halted.");
  ASSERT_FALSE(ui->shown.empty());
  EXPECT_EQ(ui->shown.back().text, "Continue trying to Reconnect? (if NO, program will be halted)");
}

} // namespace
