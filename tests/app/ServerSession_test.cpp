// A whole session of the real program with the installation's database server set: the central
// tables it writes (the user activity log, the site's doctors, addresses and orders) are on a
// private PostgreSQL server reached with the installation's data dictionary user and password,
// and none of them is a file under the host root.
#include "db/engine/ServerBackend.h"
#include "platform/Ini.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/SessionFixture.h"
#include "tests/support/PgServer.h"
#include "util/StrUtils.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* kRole = "quorvane";
constexpr const char* kRolePassword = "Dd-6fq2-server-pw";

// One statement on the server; the rows' first columns. Fails the test on an error.
std::vector<std::string> Query(const std::string& conninfo, const std::string& sql,
                               const std::string& password = "") {
  const char* keys[] = {"dbname", "password", nullptr};
  const char* values[] = {conninfo.c_str(), password.c_str(), nullptr};
  PGconn* c = PQconnectdbParams(keys, values, 1);
  std::vector<std::string> rows;
  if (PQstatus(c) != CONNECTION_OK) {
    ADD_FAILURE() << PQerrorMessage(c);
    PQfinish(c);
    return rows;
  }
  PQsetNoticeProcessor(c, [](void*, const char*) {}, nullptr);
  PGresult* r = PQexec(c, sql.c_str());
  if (PQresultStatus(r) == PGRES_TUPLES_OK) {
    for (int i = 0; i < PQntuples(r); ++i) rows.push_back(PQgetvalue(r, i, 0));
  } else if (PQresultStatus(r) != PGRES_COMMAND_OK) {
    ADD_FAILURE() << sql << ": " << PQresultErrorMessage(r);
  }
  PQclear(r);
  PQfinish(c);
  return rows;
}

class ServerSession : public Session {
protected:
  void SetUp() override {
    Session::SetUp();
    // The installation's own role and database; the role signs in with its password only.
    Query(server.ConnInfo(), std::string("CREATE ROLE ") + kRole + " LOGIN PASSWORD '" + kRolePassword + "'");
    Query(server.ConnInfo(), std::string("CREATE DATABASE ") + kRole + " OWNER " + kRole);
    std::ofstream(server.SocketFolder() + "/data/pg_hba.conf", std::ios::trunc)
        << "local all " << kRole << " scram-sha-256\nlocal all all trust\n";
    Query(server.ConnInfo(), "SELECT pg_reload_conf()");
    serverString = "host=" + server.SocketFolder() + " dbname=" + kRole;
    const std::string settings = bin + "installation.ini";
    TIniFile ini(settings);
    ini.WriteString("settings", "DatabaseServer", serverString);
    ini.WriteString("secrets", "DataDictionaryUser", kRole);
    ini.WriteString("secrets", "DataDictionaryPassword", kRolePassword);
    fs::permissions(settings, fs::perms::owner_read | fs::perms::owner_write);
  }

  // The names of the tables on the server, upper-cased and sorted.
  std::vector<std::string> ServerTables() {
    return Query(serverString + " user=" + kRole, "SELECT upper(name) FROM qorv_tables ORDER BY 1", kRolePassword);
  }

  // The server's table of a path below the host root, opened the way the program opens it.
  std::unique_ptr<engine::Table> OnServer(const std::string& below) {
    engine::ServerConnection connection;
    connection.conninfo = serverString;
    connection.user = kRole;
    connection.password = kRolePassword;
    connection.rootFolder = root + "host/";
    engine::SetServerConnection(connection);
    return engine::ServerBackend().Open(root + "host/" + below);
  }

  // Every regular file under a folder, as paths below it.
  static std::vector<std::string> FilesUnder(const std::string& folder) {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
      if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), folder).string());
    std::sort(files.begin(), files.end());
    return files;
  }

  // The messages of the user's communication log on the workstation, in order.
  std::vector<std::string> ComLogMessages() {
    std::vector<std::string> messages;
    auto comLog = engine::EmbeddedBackend().Open(root + "system/users/CENTRAL/log.adt");
    for (comLog->First(); comLog->HasRecord() && !comLog->Eof(); comLog->Next())
      messages.push_back(Trim(comLog->GetText(comLog->FieldIndex("MSG"))));
    return messages;
  }

  // The activity records on the server: activity, scribe and name of each.
  std::vector<std::string> Activities() {
    auto log = OnServer("system/shared/UserLog.adt");
    std::vector<std::string> activities;
    for (log->First(); log->HasRecord() && !log->Eof(); log->Next()) {
      const std::string activity = Trim(log->GetText(log->FieldIndex("ACTIVITY")));
      activities.push_back(activity + " " + Trim(log->GetText(log->FieldIndex("SCRIBE"))) + " " +
                           Trim(log->GetText(log->FieldIndex("NAME"))));
      EXPECT_FALSE(Trim(log->GetText(log->FieldIndex("START_DATE"))).empty());
      EXPECT_EQ(Trim(log->GetText(log->FieldIndex("END_TIME"))).empty(), activity == "LOGIN");
    }
    return activities;
  }

  PgServer server;
  std::string serverString;
};

TEST_F(ServerSession, TheCentralTablesOfWholeSessionsAreOnTheServer) {
  const std::string signIn = "/LoginID=central /Password=c3ntral /SiteForUsers=S1";
  ASSERT_EQ(Run(signIn), 0) << output << trace;
  EXPECT_TRUE(fs::exists(bin + "VSDORVEX.received.txt")) << output;
  const std::vector<std::string> session = {"LOGIN CENTRAL CENTRAL, CARL", "LOGOUT CENTRAL CENTRAL, CARL"};
  EXPECT_EQ(Activities(), session);

  // The site's tables this user works on over the shared connection were made on the server,
  // and the host's copies of doctors and addresses were not fetched.
  EXPECT_EQ(ServerTables(), (std::vector<std::string>{"SYSTEM/SHARED/USERLOG.ADT", "SYSTEM/SITES/S1/ADDRESS.ADT",
                                                      "SYSTEM/SITES/S1/DOCTORS.ADT", "SYSTEM/SITES/S1/ORDERS.ADT"}));
  for (const char* table : {"system/sites/S1/Doctors.adt", "system/sites/S1/Address.adt", "system/sites/S1/Orders.adt"})
    EXPECT_NO_THROW(OnServer(table)) << table;
  const std::string gets = ReadWholeFile(hostState + "requests/gets.log");
  EXPECT_EQ(gets.find("S1_doctors.zip"), std::string::npos) << gets;
  EXPECT_EQ(gets.find("S1_address.zip"), std::string::npos) << gets;

  // Nothing of them under the host root, nor in the workstation's site folder.
  EXPECT_EQ(FilesUnder(root + "host/"), std::vector<std::string>{});
  for (const std::string& file : FilesUnder(root + "system/sites/")) {
    const std::string name = AnsiUpperCase(fs::path(file).stem().string());
    EXPECT_TRUE(name != "DOCTORS" && name != "ADDRESS" && name != "ORDERS") << file;
  }

  // The communication log of the launcher is the user's own table on the workstation: it holds
  // this session's start and close.
  std::vector<std::string> messages = ComLogMessages();
  EXPECT_NE(std::find(messages.begin(), messages.end(), "STARTED QVORVEX"), messages.end());
  EXPECT_NE(std::find(messages.begin(), messages.end(), "CLOSE QVORVEX"), messages.end());

  // The password is in nothing the program shows or keeps.
  for (const std::string& text : {output, trace, ReadWholeFile(root + "system/users/CENTRAL/log.adt")})
    EXPECT_EQ(text.find(kRolePassword), std::string::npos);

  // A second session opens the tables on the server as the first left them (their structure
  // checked) and adds its records to theirs, although the server restarts while the editor runs.
  fs::remove(bin + "VSDORVEX.received.txt");
  const pid_t second = Start(signIn, "", "VSDORVEX_CLOSE_AFTER=2.5");
  ASSERT_TRUE(EditorStarted(root));
  server.Stop();
  server.Start();
  ASSERT_EQ(Finish(second), 0) << output << trace;
  // The restart ended every session of the connection: the logout found it lost and reconnected.
  messages = ComLogMessages();
  const auto lost = std::find(messages.begin(), messages.end(), "LOST CONNECTION TO DATABASE SERVER");
  ASSERT_NE(lost, messages.end()) << trace;
  ASSERT_NE(lost + 1, messages.end());
  EXPECT_EQ(lost[1].rfind("RECONNECTED TO ADVANTAGE AFTER LOST CONNECTION. TRIES=", 0), 0u) << lost[1];
  std::vector<std::string> both = session;
  both.insert(both.end(), session.begin(), session.end());
  EXPECT_EQ(Activities(), both);
  EXPECT_EQ(ServerTables().size(), 4u);
  EXPECT_EQ(FilesUnder(root + "host/"), std::vector<std::string>{});

  // With the server down the session stops at the connection and keeps nothing in files instead.
  server.Stop();
  fs::remove(bin + "VSDORVEX.received.txt");
  EXPECT_EQ(Run(signIn), 1) << output << trace;
  EXPECT_NE(output.find("unable to connect to the database server"), std::string::npos) << output;
  EXPECT_EQ(output.find(kRolePassword), std::string::npos) << output;
  EXPECT_FALSE(fs::exists(bin + "VSDORVEX.received.txt"));
  EXPECT_EQ(FilesUnder(root + "host/"), std::vector<std::string>{});
}

}  // namespace
