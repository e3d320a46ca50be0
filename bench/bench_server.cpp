// The server backend side by side with raw libpq on the same server (a private one on a local
// socket) and the same rows: bulk append of a 20-column table, FindKey on a unique index, and
// walking the records in index order. QORV_BENCH_SHORT=1 uses small record counts (CI).
#include "bench/BenchTargets.h"
#include "db/engine/ServerBackend.h"
#include "db/engine/Table.h"
#include "tests/support/PgServer.h"

#include <libpq-fe.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace engine;

namespace {

bool Short() {
  const char* s = std::getenv("QORV_BENCH_SHORT");
  return s && std::string(s) == "1";
}

int64_t Records() { return Short() ? 2000 : 100000; }

// The first call starts the server and then points the engine at it; later calls only return it.
// The server has to be declared first, since the connection needs its ConnInfo.
PgServer& Server() {
  static PgServer server;
  static const bool connected = [] {
    ServerConnection c;
    c.conninfo = server.ConnInfo();
    SetServerConnection(c);
    return true;
  }();
  (void)connected;
  return server;
}

// 20 columns: ID, 12 character columns, 3 numbers, 2 dates, a logical and an integer.
std::vector<FieldDef> TwentyFields() {
  std::vector<FieldDef> f = {{"ID", FieldType::Integer, 8, 0}};
  for (int i = 1; i <= 12; ++i) f.push_back({"TEXT" + std::to_string(i), FieldType::Char, 20, 0});
  for (int i = 1; i <= 3; ++i) f.push_back({"NUM" + std::to_string(i), FieldType::Numeric, 10, 2});
  f.push_back({"DATE1", FieldType::Date, 8, 0});
  f.push_back({"DATE2", FieldType::Date, 8, 0});
  f.push_back({"FLAG", FieldType::Logical, 1, 0});
  f.push_back({"COUNT", FieldType::Integer, 4, 0});
  return f;
}

// Two columns come before the data, recno and del, so in a SELECT * result id is column 2 and t1
// is column 3, the one BM_RawCursorWalk reads.
const char* kRawColumns =
    "(recno bigserial PRIMARY KEY, del boolean NOT NULL DEFAULT false, id bigint, t1 bytea, t2 bytea, t3 bytea,"
    " t4 bytea, t5 bytea, t6 bytea, t7 bytea, t8 bytea, t9 bytea, t10 bytea, t11 bytea, t12 bytea,"
    " n1 double precision, n2 double precision, n3 double precision, d1 integer, d2 integer, flag boolean,"
    " cnt bigint)";

// Writes the low n bytes of v with the highest first, the byte order PostgreSQL expects in binary
// values. Be(738000, 4) gives 00 0B 42 D0, since 738000 is 0xB42D0.
std::string Be(uint64_t v, int n) {
  std::string out(static_cast<size_t>(n), '\0');
  for (int i = n - 1; i >= 0; --i, v >>= 8) out[static_cast<size_t>(i)] = static_cast<char>(v & 0xff);
  return out;
}
std::string F8(double d) {
  uint64_t bits = 0;
  // memcpy reads the bits of the double without breaking the aliasing rules; a binary float8 is
  // those 8 bytes, highest first.
  std::memcpy(&bits, &d, 8);
  return Be(bits, 8);
}

// The values of row i in the binary forms of the raw table's columns.
std::vector<std::string> RawRow(int64_t i) {
  std::vector<std::string> v;
  v.push_back(Be(static_cast<uint64_t>(i), 8));
  for (int c = 1; c <= 12; ++c) v.push_back("text " + std::to_string(c) + " of " + std::to_string(i));
  for (int c = 1; c <= 3; ++c) v.push_back(F8(static_cast<double>(i % 1000) + c / 4.0));
  v.push_back(Be(738000 + static_cast<uint64_t>(i % 3000), 4));
  v.push_back(Be(738500, 4));
  v.push_back(std::string(1, static_cast<char>(i % 2)));
  v.push_back(Be(static_cast<uint64_t>(i % 97), 8));
  return v;
}

void SetEngineRow(Table& t, int64_t i) {
  t.Set(0, Value::OfNumber(static_cast<double>(i)));
  for (int c = 1; c <= 12; ++c) t.Set(c, Value::OfText("text " + std::to_string(c) + " of " + std::to_string(i)));
  // Quarters are exact both in a double and in the two decimals of the engine's numeric fields, so
  // no rounding sets the two tables apart.
  for (int c = 1; c <= 3; ++c) t.Set(12 + c, Value::OfNumber(static_cast<double>(i % 1000) + c / 4.0));
  t.Set(16, Value::OfDate(static_cast<int32_t>(738000 + i % 3000)));
  t.Set(17, Value::OfDate(738500));
  t.Set(18, Value::OfLogical(i % 2 != 0));
  t.Set(19, Value::OfNumber(static_cast<double>(i % 97)));
}

// Owns the connection and closes it at the end of its scope. A failed connect is not reported
// here; it shows as false from Run, because commands on such a connection fail.
struct Conn {
  PGconn* c;
  Conn() : c(PQconnectdb(Server().ConnInfo().c_str())) {}
  ~Conn() { PQfinish(c); }
  // Suits both commands and queries, but drops any rows: only success or failure comes back.
  bool Run(const std::string& sql) {
    PGresult* r = PQexec(c, sql.c_str());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
    PQclear(r);
    return ok;
  }
};

// Inserts rows 1 to count with one prepared statement inside one transaction, a server round trip
// for each row. Nothing is kept unless COMMIT is reached.
bool RawInsert(Conn& conn, const std::string& table, int64_t count) {
  std::string sql = "INSERT INTO " + table + " (id, t1, t2, t3, t4, t5, t6, t7, t8, t9, t10, t11, t12, n1, n2, n3, d1, d2,"
                    " flag, cnt) VALUES ($1";
  for (int p = 2; p <= 20; ++p) sql += ", $" + std::to_string(p);
  sql += ")";
  // The type numbers are PostgreSQL's own: 20 bigint, 17 bytea, 701 double precision, 23 integer,
  // 16 boolean. They must agree with the byte widths RawRow produces: 8, any, 8, 4 and 1.
  const Oid types[20] = {20, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 701, 701, 701, 23, 23, 16, 20};
  // The result is not looked at; a failed prepare shows at the first execution. The table's name
  // is part of the statement's name, so one connection can hold statements for several tables.
  PQclear(PQprepare(conn.c, ("ins_" + table).c_str(), sql.c_str(), 20, types));
  if (!conn.Run("BEGIN")) return false;
  // Format 1 means binary. The server then goes by the lengths, so zero bytes inside a value do
  // not cut it short.
  const int formats[20] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  for (int64_t i = 1; i <= count; ++i) {
    // values points into these strings, so row has to live until PQexecPrepared returns.
    const std::vector<std::string> row = RawRow(i);
    const char* values[20];
    int lengths[20];
    for (int p = 0; p < 20; ++p) {
      values[p] = row[static_cast<size_t>(p)].data();
      lengths[p] = static_cast<int>(row[static_cast<size_t>(p)].size());
    }
    PGresult* r = PQexecPrepared(conn.c, ("ins_" + table).c_str(), 20, values, lengths, formats, 1);
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    // Returning before any other command leaves this failure's text in the connection for the
    // caller's PQerrorMessage.
    if (!ok) return false;
  }
  return conn.Run("COMMIT");
}

// Creates the table, opens it exclusively and appends the rows numbered 1 to count, as RawInsert
// does. The batch is declared after the table, so it is also destroyed before it.
void EngineInsert(const std::string& path, int64_t count) {
  ServerBackend().Create(path, TwentyFields());
  OpenOptions exclusive;
  exclusive.exclusive = true;
  auto t = ServerBackend().Open(path, exclusive);
  BulkBatch batch(*t);
  for (int64_t i = 1; i <= count; ++i) {
    t->Append();
    SetEngineRow(*t, i);
    t->Post();
  }
  batch.Finish();
}

// Shared by both insert cases and raised on each round, so no table name comes up twice: after
// raw_bulk1 the engine's table is BULK2.
int runs = 0;

void BM_RawInsertInOneTransaction(benchmark::State& state) {
  Conn conn;
  for (auto _ : state) {
    const std::string table = "raw_bulk" + std::to_string(++runs);
    // Creating the table is inside the timed loop, as it is for the engine, where EngineInsert
    // calls Create.
    conn.Run("CREATE TABLE " + table + kRawColumns);
    if (!RawInsert(conn, table, Records())) state.SkipWithError(PQerrorMessage(conn.c));
  }
  state.SetItemsProcessed(state.iterations() * Records());
}

void BM_EngineAppendPostInBulk(benchmark::State& state) {
  // Called for its side effect: the server runs and the engine knows its connection before the
  // clock starts.
  Server();
  for (auto _ : state) EngineInsert("/bench/BULK" + std::to_string(++runs) + ".ADT", Records());
  state.SetItemsProcessed(state.iterations() * Records());
}

// The searched and walked data: one engine table and one raw table of the same rows, each with
// a unique index on ID.
void EnsureSearchData() {
  // Runs once, for whichever search or walk case comes first. Those cases call it before their
  // loops, so it is not timed.
  static const bool made = [] {
    Conn conn;
    conn.Run(std::string("CREATE TABLE raw_search") + kRawColumns);
    RawInsert(conn, "raw_search", Records());
    conn.Run("CREATE UNIQUE INDEX raw_search_id ON raw_search (id)");
    // Gives the query planner statistics on the freshly loaded rows, so that it does not have to
    // choose a plan from guesses.
    conn.Run("ANALYZE raw_search");
    EngineInsert("/bench/SEARCH.ADT", Records());
    OpenOptions exclusive;
    exclusive.exclusive = true;
    auto t = ServerBackend().Open("/bench/SEARCH.ADT", exclusive);
    t->CreateIndex({"PRIMARY", "ID", "", kIndexUnique});
    return true;
  }();
  (void)made;
}

void BM_RawIndexedSelect(benchmark::State& state) {
  EnsureSearchData();
  Conn conn;
  const Oid types[1] = {20};
  PQclear(PQprepare(conn.c, "find", "SELECT * FROM raw_search WHERE id = $1", 1, types));
  // The same seed and the same formula as in BM_EngineFindKey, so both cases look up the same
  // sequence of ids.
  std::mt19937_64 random(7);
  const int formats[1] = {1};
  for (auto _ : state) {
    // The ids start at 1: a remainder of 0 asks for id 1 and 99,999 for id 100,000, so each lookup
    // should hit a row.
    const std::string id = Be(random() % static_cast<uint64_t>(Records()) + 1, 8);
    const char* values[1] = {id.data()};
    const int lengths[1] = {8};
    PGresult* r = PQexecPrepared(conn.c, "find", 1, values, lengths, formats, 1);
    // A failed query has 0 rows too, so it is caught by the same test.
    if (PQntuples(r) != 1) state.SkipWithError("not found");
    PQclear(r);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_EngineFindKey(benchmark::State& state) {
  EnsureSearchData();
  auto t = ServerBackend().Open("/bench/SEARCH.ADT");
  t->SelectIndex("PRIMARY");
  std::mt19937_64 random(7);
  for (auto _ : state) {
    const double id = static_cast<double>(random() % static_cast<uint64_t>(Records()) + 1);
    if (!t->FindKey({Value::OfNumber(id)})) state.SkipWithError("not found");
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_RawCursorWalk(benchmark::State& state) {
  EnsureSearchData();
  Conn conn;
  for (auto _ : state) {
    conn.Run("BEGIN");
    // A cursor like this lives only inside a transaction, hence the BEGIN before it. The order by
    // id matches the index the engine walks.
    conn.Run("DECLARE walk CURSOR FOR SELECT * FROM raw_search WHERE NOT del ORDER BY id");
    int64_t seen = 0;
    // Fetches blocks of 1000 until one comes back empty: 2000 rows take three fetches. A failed
    // fetch also has no rows and ends the loop, and the count below then reports it.
    while (true) {
      PGresult* r = PQexecParams(conn.c, "FETCH 1000 FROM walk", 0, nullptr, nullptr, nullptr, nullptr, 1);
      const int n = PQntuples(r);
      // Adds 1 for each row whose t1 is not empty, which is so for each row RawRow makes; the
      // engine's walk tests TEXT1, the same column.
      for (int i = 0; i < n; ++i) seen += PQgetlength(r, i, 3) > 0;
      PQclear(r);
      if (n == 0) break;
    }
    conn.Run("COMMIT");
    if (seen != Records()) state.SkipWithError("rows missing");
  }
  state.SetItemsProcessed(state.iterations() * Records());
}

void BM_EngineIndexWalk(benchmark::State& state) {
  EnsureSearchData();
  auto t = ServerBackend().Open("/bench/SEARCH.ADT");
  t->SelectIndex("PRIMARY");
  for (auto _ : state) {
    int64_t seen = 0;
    // Reading a value at each record makes the walk deliver data, as the raw cursor does, and not
    // just move its position.
    for (t->First(); t->HasRecord() && !t->Eof(); t->Next()) seen += !t->ValueAt(1).text.empty();
    if (seen != Records()) state.SkipWithError("records missing");
  }
  state.SetItemsProcessed(state.iterations() * Records());
}

} // namespace

BENCHMARK(BM_RawInsertInOneTransaction)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_EngineAppendPostInBulk)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_RawIndexedSelect)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_EngineFindKey)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RawCursorWalk)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EngineIndexWalk)->Unit(benchmark::kMillisecond)->UseRealTime();

// A ratio of 0.5 lets the engine take up to twice the time of raw libpq for the same number of
// items.
int main(int argc, char** argv) {
  return bench::RunWithTargets(
      argc, argv,
      {{"bulk append: engine / raw prepared INSERTs", "BM_EngineAppendPostInBulk", "BM_RawInsertInOneTransaction", 0.5},
       {"FindKey: engine / raw indexed SELECT", "BM_EngineFindKey", "BM_RawIndexedSelect", 0.5},
       {"index walk: engine / raw cursor", "BM_EngineIndexWalk", "BM_RawCursorWalk", 0.5}});
}
