// The backends the engine's contract tests run over: a backend added to AllBackends inherits
// every test of the suites instantiated with QORV_ALL_BACKENDS.
//
// The server backend's tests run against a private PostgreSQL server started by the first such
// test of the program and stopped at its end; every test starts on an empty database.
#pragma once

#include "db/engine/ServerBackend.h"
#include "db/engine/Table.h"
#include "tests/support/PgServer.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace enginetest {

inline std::vector<const engine::Backend*> AllBackends() {
  return {&engine::EmbeddedBackend(), &engine::ServerBackend()};
}

inline std::string BackendName(const ::testing::TestParamInfo<const engine::Backend*>& info) {
  return info.param->Name();
}

// The test server of this program, started on first use.
inline std::unique_ptr<PgServer>& TestServerSlot() {
  static std::unique_ptr<PgServer> server;
  return server;
}

inline PgServer& TestServer() {
  auto& server = TestServerSlot();
  if (!server) {
    server = std::make_unique<PgServer>();
    engine::ServerConnection connection;
    connection.conninfo = server->ConnInfo();
    engine::SetServerConnection(connection);
  }
  return *server;
}

// Empties the test server's database: the tables of the test before are gone.
inline void ResetServerDatabase() {
  PGconn* c = PQconnectdb(TestServer().ConnInfo().c_str());
  const bool ok = PQstatus(c) == CONNECTION_OK;
  PQsetNoticeProcessor(c, [](void*, const char*) {}, nullptr);
  PGresult* r = ok ? PQexec(c, "DROP SCHEMA public CASCADE; CREATE SCHEMA public") : nullptr;
  const bool done = r && PQresultStatus(r) == PGRES_COMMAND_OK;
  const std::string error = PQerrorMessage(c);
  PQclear(r);
  PQfinish(c);
  if (!done) throw std::runtime_error("cannot empty the test database: " + error);
}

// The first column of the first row of one statement on the test server.
inline std::string ServerSql(const std::string& sql) {
  PGconn* c = PQconnectdb(TestServer().ConnInfo().c_str());
  PQsetNoticeProcessor(c, [](void*, const char*) {}, nullptr);
  PGresult* r = PQexec(c, sql.c_str());
  const ExecStatusType status = PQresultStatus(r);
  const std::string out = status == PGRES_TUPLES_OK && PQntuples(r) > 0 ? PQgetvalue(r, 0, 0) : "";
  const std::string error = PQerrorMessage(c);
  PQclear(r);
  PQfinish(c);
  if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) throw std::runtime_error(error);
  return out;
}

class ServerTests : public ::testing::EmptyTestEventListener, public ::testing::Environment {
public:
  void OnTestStart(const ::testing::TestInfo& info) override {
    const std::string name = info.name();
    if (name.size() > 7 && name.compare(name.size() - 7, 7, "/server") == 0) ResetServerDatabase();
  }
  void TearDown() override { TestServerSlot().reset(); }
};

inline const bool kServerTestsRegistered = [] {
  auto* tests = new ServerTests;
  ::testing::UnitTest::GetInstance()->listeners().Append(tests);
  ::testing::AddGlobalTestEnvironment(new ServerTests);
  return true;
}();

// A test over one backend; B() is the backend under test.
class BackendTest : public ::testing::TestWithParam<const engine::Backend*> {
protected:
  const engine::Backend& B() const { return *GetParam(); }
  bool IsServer() const { return &B() == &engine::ServerBackend(); }
};

} // namespace enginetest

#define QORV_ALL_BACKENDS(Suite) \
  INSTANTIATE_TEST_SUITE_P(Backends, Suite, ::testing::ValuesIn(enginetest::AllBackends()), enginetest::BackendName)
