// The data dictionary connection on a database server: the central tables live on a private
// PostgreSQL server, a stopped server or a terminated session is found and the reconnect loop
// brings the Doctors, Address and Orders tables back on their records.
#include "tables/DataModule.h"

#include "core/Errors.h"
#include "core/Global.h"
#include "db/AdsConnection.h"
#include "db/engine/DatabaseError.h"
#include "db/engine/ServerBackend.h"
#include "db/engine/Settings.h"
#include "log/TableProgress.h"
#include "platform/InstallationSettings.h"
#include "platform/UserInterface.h"
#include "tests/support/PgServer.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace {

// The function-local static is built on the first call and shared by every test in the process, so
// a test that stops the server has to start it again: the next SetUp needs it at once to empty the
// schema.
PgServer& Server() {
  static PgServer server;
  return server;
}

// Runs one statement on the server as its administrator; the first column of the first row.
std::string Admin(const std::string& sql) {
  // Each call opens and closes its own session, so it is independent of the connection under test
  // and works again as soon as the server is back up. A failed connection or statement is not
  // reported; like a statement without rows, it gives an empty string.
  PGconn* c = PQconnectdb(Server().ConnInfo().c_str());
  // libpq prints notices to stderr by default, and DROP ... CASCADE raises them for the objects it
  // takes along; the empty processor keeps the test output readable.
  PQsetNoticeProcessor(c, [](void*, const char*) {}, nullptr);
  PGresult* r = PQexec(c, sql.c_str());
  const bool rows = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0;
  // The text returned by PQgetvalue belongs to the result, so it is copied into the string before
  // PQclear frees it.
  const std::string out = rows ? PQgetvalue(r, 0, 0) : "";
  PQclear(r);
  PQfinish(c);
  return out;
}

// Gives each test an empty schema, an installation rooted in a temporary folder and the globals
// that the table layer reads. The usual course is OpenInternetTables, then a disturbance of the
// server, then ReconnectAds and ExpectTablesBack. Tests that need a special table or setting open
// the connection themselves.
class ServerConnection : public ::testing::Test {
protected:
  void SetUp() override {
    // The server outlives the single test, so tables of the previous one would still be there; the
    // exact counts read from qorv_tables depend on starting from nothing.
    Admin("DROP SCHEMA public CASCADE; CREATE SCHEMA public");
    ResetGlobals();
    gRoot_Path = root.Path();
    // Paths below this root become the table names on the server: the rest of the path in upper
    // case, as in SYSTEM/SITES/MAIN/.
    gHostRoot_Path = root.Path();
    gBin_Path = root.Path() + "bin/";
    gShared_Path = root.Path() + "system/shared/";
    gSites_Path = root.Path() + "system/sites/";
    gScribe_Path = root.Path() + "users/999/";
    gDataDictionary = "QuorvaneShared.add";
    gCurrentSite = "MAIN";
    for (const auto& f : {gBin_Path, gShared_Path, gSites_Path + "MAIN/", gScribe_Path}) fs::create_directories(f);
    gSource = "3";
    gServerType = 0;
    gLocalClient = true;
    gProgramName = "QVORVEX";
    InstallationSettings s;
    s.tableEncryptionPassword = "TablePass123";
    s.dataDictionaryUser = "qorv";
    s.dataDictionaryPassword = "DictPass";
    // libpq takes a host that begins with a slash as the folder of a Unix socket, so the tests
    // need no TCP port.
    s.databaseServer = "host=" + Server().SocketFolder() + " dbname=postgres";
    SetInstallation(s);
    // The earlier user interface is kept because TearDown has to put it back; no test may wait for
    // a person to answer.
    previousUi = InstallUserInterface(std::make_unique<HeadlessUserInterface>());
    // Off by default, so that opening a table leaves its structure alone. The two restructure
    // tests switch it on after they have created their old table.
    gAdsCheckStructure = false;
    // Keeps only the message, in order of arrival, which lets the reconnect tests check both the
    // texts and their number. The lambda holds the fixture's address and so must be removed before
    // the fixture goes.
    ConnectionHooks().ComLogError = [this](const std::string&, const std::string& m) { log.push_back(m); };
  }
  // The order counts: tables hold a plain pointer to the connection, so the data module is
  // released before it. The hooks are emptied because they refer to the fixture, and in one test
  // to a local variable of the test body.
  void TearDown() override {
    DM.reset();
    gAdsConnection.reset();
    ConnectionHooks() = {};
    InstallUserInterface(std::move(previousUi));
    SetInstallation(InstallationSettings{});
    ResetGlobals();
  }

  // The three internet tables with three records each, on the second record in PRIMARY order.
  void OpenInternetTables() {
    // The connection comes first, since the tables of the data module are opened over it.
    OpenAdsConnection(true);
    DM = std::make_unique<TDM>();
    const std::string site = gSites_Path + "MAIN/";
    DM->Doctors->Open(0, site);
    DM->Address->Open(0, site);
    DM->Orders->Open(0, site);
    for (auto [t, field] : Tables()) {
      for (const char* code : {"A1", "B2", "C3"}) {
        t->Engine().Append();
        t->Engine().Set(field, engine::Value::OfText(code));
        t->Engine().Post();
      }
      t->SetIndexName("PRIMARY");
      // One step from A1, the first key, leaves each table on B2. A reconnect that merely reopened
      // the tables would leave them on another record, so the later check for B2 proves that the
      // position was restored.
      t->Engine().Next();
    }
  }
  // The pointers are owned by DM and are fetched anew on each call, so the checks after a
  // reconnect look at whatever tables DM holds then. Each is paired with the key field that the
  // test fills and compares.
  std::vector<std::pair<TZelAdsTable*, const char*>> Tables() {
    return {{DM->Doctors.get(), "DOCTOR"}, {DM->Address.get(), "ADDRCODE"}, {DM->Orders.get(), "ORDERNO"}};
  }
  void ExpectTablesBack() {
    for (auto [t, field] : Tables()) {
      // A failed ASSERT leaves only this helper, not the calling test; it keeps the reads below
      // from running on a closed table.
      ASSERT_TRUE(t->Active()) << t->ClassName();
      // Compared with the current global connection, because a table still pointing at the
      // connection from before the loss would fail at its next use.
      EXPECT_EQ(t->AdsConnection, gAdsConnection.get());
      EXPECT_EQ(t->vStr(field), "B2") << t->ClassName();
      EXPECT_EQ(t->CurrentIndexName, "PRIMARY");
    }
  }
  // The next operation of a table on a lost session reports the lost connection.
  void ExpectLostOnNextOperation() {
    try {
      DM->Doctors->Engine().First();
      // FAIL returns from the helper rather than throwing, so the handler below does not catch it
      // and the liveness check is skipped.
      FAIL() << "the operation succeeded";
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(e.code(), engine::code::kConnectionLost) << e.what();
    }
    // The failed operation must also have marked the connection as dead, for ReconnectAds acts
    // only on a connection that is not alive.
    EXPECT_FALSE(gAdsConnection->IsConnectionAlive());
  }

  TempDir root;
  std::unique_ptr<UserInterface> previousUi;
  std::vector<std::string> log;
};

TEST_F(ServerConnection, TheCentralTablesLiveOnTheServerNamedBelowTheHostRoot) {
  OpenInternetTables();
  EXPECT_EQ(Admin("SELECT count(*) FROM qorv_tables WHERE uname LIKE 'SYSTEM/SITES/MAIN/%'"), "3");
  // The server entries alone would not show that nothing was also written to disk, so the whole
  // temporary root is searched for table files.
  for (const auto& entry : fs::recursive_directory_iterator(root.Path()))
    EXPECT_NE(entry.path().extension(), ".ADT") << entry.path();
  EXPECT_TRUE(gAdsConnection->IsConnectionAlive());
}

TEST_F(ServerConnection, AStoppedServerIsReconnectedAfterThreeAttempts) {
  OpenInternetTables();
  Server().Stop();
  ExpectLostOnNextOperation();
  int pauses = 0;
  // The first two pauses leave the server down and the third starts it, so the attempt that
  // follows succeeds. That is why the log must say Tries=3.
  ConnectionHooks().ReconnectPause = [&] {
    if (++pauses == 3) Server().Start();
  };
  ReconnectAds();
  EXPECT_EQ(pauses, 3);
  ASSERT_TRUE(gAdsConnection);
  EXPECT_TRUE(gAdsConnection->IsConnectionAlive());
  // Asserted rather than expected, because the lines below index both entries.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "Lost connection to Database server");
  EXPECT_EQ(log[1], "Reconnected to Advantage after lost connection. Tries=3");
  ExpectTablesBack();
}

TEST_F(ServerConnection, ATerminatedSessionIsReportedAndTheReconnectRecovers) {
  OpenInternetTables();
  // Ends every other session in this database. The administrator's own is left out, as it would
  // otherwise be cut off before it could answer. The server itself keeps running, so the first
  // attempt succeeds and the log shows Tries=0.
  Admin("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE pid <> pg_backend_pid()"
        " AND datname = current_database()");
  ExpectLostOnNextOperation();
  ReconnectAds();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1], "Reconnected to Advantage after lost connection. Tries=0");
  EXPECT_TRUE(gAdsConnection->IsConnectionAlive());
  ExpectTablesBack();
}

TEST_F(ServerConnection, ARestartNoTableHasMetYetIsFoundBeforeTheNextOpenAndTheReconnectRecovers) {
  OpenInternetTables();
  // No table operation runs between the stop and ReconnectAds, so the loss has to be found by the
  // check itself and not by an earlier error.
  Server().Stop();
  // Down for longer than the liveness probe trusts its last answer (a second).
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  Server().Start();
  // The check before the user log opens: every session of the connection ended with the restart.
  ReconnectAds();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "Lost connection to Database server");
  EXPECT_EQ(log[1], "Reconnected to Advantage after lost connection. Tries=0");
  EXPECT_TRUE(gAdsConnection->IsConnectionAlive());
  ExpectTablesBack();
  // A second call on a living connection must do nothing, hence the log still holds two entries.
  ReconnectAds();
  EXPECT_EQ(log.size(), 2u);  // alive since: nothing more
}

TEST_F(ServerConnection, AnOlderStructureIsRestructuredOnTheServerKeepingItsRecords) {
  OpenAdsConnection(true);
  const std::string file = gSites_Path + "MAIN/DOCTORS.ADT";
  // Created straight through the backend with a single field, so that it differs from the
  // structure the Doctors table expects.
  engine::ServerBackend().Create(file, {{"DOCTOR", engine::FieldType::Char, 10, 0}});
  {
    // The handle lives only in this block; it is closed before Doctors opens the same table and
    // has to rebuild it.
    auto old = engine::ServerBackend().Open(file);
    for (const char* code : {"A1", "B2"}) {
      old->Append();
      old->Set(0, engine::Value::OfText(code));
      old->Post();
    }
  }
  gAdsCheckStructure = true;
  DM = std::make_unique<TDM>();
  DM->Doctors->Open(0, gSites_Path + "MAIN/");
  engine::Table& t = DM->Doctors->Engine();
  // More than the one original field shows that the restructure ran; the count and the key search
  // show that the records and the index came through it.
  EXPECT_GT(t.Fields().size(), 1u);
  EXPECT_EQ(t.RecordCount(), 2);
  DM->Doctors->SetIndexName("PRIMARY");
  EXPECT_TRUE(t.FindKey({engine::Value::OfText("B2")}));
  // The working copy must be gone by name, and the single entry in qorv_tables confirms that
  // neither it nor the old table was left behind.
  EXPECT_FALSE(engine::ServerBackend().Exists(gSites_Path + "MAIN/ADSTEMP.ADT"));
  EXPECT_EQ(Admin("SELECT count(*) FROM qorv_tables"), "1");
}

// Another workstation opens the table while it is restructured: during the copy and at the
// moment the copy takes the table's place, as on the embedded engine, the open fails with the
// table in use; afterwards every record is there.
TEST_F(ServerConnection, ARestructureOnTheServerKeepsOtherOpensOutUntilTheCopyHasTakenItsPlace) {
  OpenAdsConnection(true);
  const std::string file = gSites_Path + "MAIN/DOCTORS.ADT";
  engine::ServerBackend().Create(file, {{"DOCTOR", engine::FieldType::Char, 10, 0}});
  {
    auto old = engine::ServerBackend().Open(file);
    for (int i = 0; i < 20; ++i) {
      old->Append();
      old->Set(0, engine::Value::OfText("D" + std::to_string(i)));
      old->Post();
    }
  }
  std::vector<int> codes;
  // Plays the other workstation. An open that gets through adds the record LATE and notes 0; a
  // refused one notes its error code. A gap in the lock would therefore show in the codes and in
  // the data.
  const auto openElsewhere = [&] {
    try {
      auto other = engine::ServerBackend().Open(file);
      other->Append();
      other->Set(0, engine::Value::OfText("LATE"));
      other->Post();
      codes.push_back(0);
    } catch (const EDatabaseError& e) {
      codes.push_back(e.code());
    }
  };
  // First moment: the progress text announcing the restructure, matched by its beginning because
  // the table name follows.
  TableProgress().operationName = [&](const std::string& s) {
    if (s.rfind("Restructuring Table=", 0) == 0) openElsewhere();
  };
  // Second moment: the replacement has just taken the name. An open here would reach the new table
  // if the lock were released too early.
  engine::SetStepCallback([&](std::string_view step) {
    if (step == "replace: the replacement holds the name") openElsewhere();
  });
  gAdsCheckStructure = true;
  DM = std::make_unique<TDM>();
  DM->Doctors->Open(0, gSites_Path + "MAIN/");
  // Both callbacks are global and capture local variables by reference, so they are removed before
  // the test body ends.
  engine::SetStepCallback({});
  TableProgress().operationName = nullptr;
  // Exactly two codes also proves that each of the two moments occurred once; without this, a
  // callback that was not reached would go unnoticed.
  EXPECT_EQ(codes, (std::vector<int>{engine::code::kTableInUse, engine::code::kTableInUse}));
  engine::Table& t = DM->Doctors->Engine();
  EXPECT_GT(t.Fields().size(), 1u);
  EXPECT_EQ(t.RecordCount(), 20);
  DM->Doctors->SetIndexName("PRIMARY");
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(t.FindKey({engine::Value::OfText("D" + std::to_string(i))})) << i;
  EXPECT_FALSE(t.FindKey({engine::Value::OfText("LATE")}));
  EXPECT_EQ(Admin("SELECT count(*) FROM qorv_tables"), "1");
}

TEST_F(ServerConnection, AnUnreachableServerIsRefusedWithTheReasonAndNeverThePassword) {
  InstallationSettings s = Installation();
  // Names a socket folder that does not exist, so the connection fails at once, and the word
  // "nowhere" can be looked for in the message as proof that the reason is passed on.
  s.databaseServer = "host=" + root.Path() + "nowhere dbname=postgres";
  SetInstallation(s);
  try {
    OpenAdsConnection(true);
    FAIL() << "connected";
  } catch (const EQorvError& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find("unable to connect to the database server"), std::string::npos) << what;
    EXPECT_NE(what.find("nowhere"), std::string::npos) << what;
    // The settings were copied from SetUp, so this password really was part of the attempt; it
    // must not appear in the text.
    EXPECT_EQ(what.find("DictPass"), std::string::npos) << what;
  }
  EXPECT_FALSE(gAdsConnection);
}

} // namespace
