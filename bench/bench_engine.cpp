// The table engine side by side with raw SQLCipher on the same data: bulk append, FindKey on
// the primary index, walking in index order, and opening a wide table with its structure check.
// QORV_BENCH_SHORT=1 uses small record counts (CI).
#include "db/engine/Table.h"
#include "db/engine/sqlcipher/Sqlite.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

using namespace engine;

namespace {

bool Short() {
  const char* s = std::getenv("QORV_BENCH_SHORT");
  return s && std::string(s) == "1";
}

// Both table fills, the key ranges and the expected walk counts use this number, so it must not
// change during a run: the shared tables are built once and then checked against it.
int64_t Records() { return Short() ? 2000 : 100000; }

// The folder of this run's files, removed at exit.
class RunFolder {
public:
  RunFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qorv-bench-XXXXXX").string();
    // Without a folder no benchmark can run, so the program stops here.
    if (!::mkdtemp(pattern.data())) std::abort();
    path_ = pattern + "/";
  }
  ~RunFolder() {
    // The error_code form reports failure without throwing, which a destructor must not do.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& Path() const { return path_; }

private:
  std::string path_;
};

const std::string& Folder() {
  // Made on first use and destroyed at normal exit, so all benchmarks share one folder.
  static const RunFolder folder;
  return folder.Path();
}

// Resident memory in KiB.
long ResidentKiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  // The first two numbers in statm are total and resident pages. With 4096-byte pages, 500
  // resident pages give 500 * 4 = 2000 KiB. If the file can't be opened the result is 0.
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// 20 columns: ID, 12 character columns, 3 numbers, 2 dates, a logical and an integer.
std::vector<FieldDef> TwentyFields() {
  // The order is a contract with EngineAppend, which sets fields by position: ID is 0, the texts 1
  // to 12, the numbers 13 to 15, the dates 16 and 17, FLAG 18 and COUNT 19.
  std::vector<FieldDef> f;
  f.push_back({"ID", FieldType::Integer, 8, 0});
  for (int i = 0; i < 12; ++i) f.push_back({"TEXT" + std::to_string(i), FieldType::Char, 20, 0});
  for (int i = 0; i < 3; ++i) f.push_back({"NUM" + std::to_string(i), FieldType::Numeric, 10, 2});
  f.push_back({"DATE0", FieldType::Date, 8, 0});
  f.push_back({"DATE1", FieldType::Date, 8, 0});
  f.push_back({"FLAG", FieldType::Logical, 1, 0});
  f.push_back({"COUNT", FieldType::Integer, 8, 0});
  return f;
}

std::string TextOf(int64_t id, int column) {
  // The text depends only on id and column, so both sides store identical data. Id 1 gives "value
  // 7919" in column 0 and "value 112648" in column 1; id 127 wraps round to "value 5710" in column
  // 0.
  return "value " + std::to_string((id * 7919 + column * 104729) % 1000003);
}

// Raw schema of the same 20 columns.
const char* kRawCreate =
    "CREATE TABLE t(id INTEGER, t0 TEXT, t1 TEXT, t2 TEXT, t3 TEXT, t4 TEXT, t5 TEXT, t6 TEXT, t7 TEXT,"
    " t8 TEXT, t9 TEXT, t10 TEXT, t11 TEXT, n0 REAL, n1 REAL, n2 REAL, d0 INTEGER, d1 INTEGER,"
    " flag INTEGER, count INTEGER)";

void RawInsert(sql::Db& db, int64_t n) {
  sql::Stmt insert(db, "INSERT INTO t VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13,"
                       " ?14, ?15, ?16, ?17, ?18, ?19, ?20)");
  // One transaction spans all rows; otherwise SQLite would commit after each insert and the figure
  // would mostly measure commits.
  sql::Transaction tx(db);
  for (int64_t id = 1; id <= n; ++id) {
    insert.Bind(1, id);
    // SQLite parameters count from 1 while the engine's fields count from 0, hence 2 + c here and
    // 1 + c in EngineAppend.
    for (int c = 0; c < 12; ++c) insert.BindText(2 + c, TextOf(id, c));
    // Quarters from 0 to 249.75, which fit the two decimals of the engine's NUM fields: id 7 gives
    // 1.75.
    for (int c = 0; c < 3; ++c) insert.Bind(14 + c, static_cast<double>(id % 1000) / 4);
    insert.Bind(17, static_cast<int64_t>(737000 + id % 3000));
    insert.Bind(18, static_cast<int64_t>(737000 + id % 300));
    insert.Bind(19, static_cast<int64_t>(id % 2));
    insert.Bind(20, id * 3);
    insert.Run();
  }
  tx.Commit();
}

void EngineAppend(Table& t, int64_t n) {
  // The batch lives until the function returns and so covers every append, as the single
  // transaction does on the raw side.
  BulkBatch batch(t);
  for (int64_t id = 1; id <= n; ++id) {
    t.Append();
    // Numbers pass through double, which holds these ids exactly.
    t.Set(0, Value::OfNumber(static_cast<double>(id)));
    for (int c = 0; c < 12; ++c) t.Set(1 + c, Value::OfText(TextOf(id, c)));
    for (int c = 0; c < 3; ++c) t.Set(13 + c, Value::OfNumber(static_cast<double>(id % 1000) / 4));
    t.Set(16, Value::OfDate(static_cast<int32_t>(737000 + id % 3000)));
    t.Set(17, Value::OfDate(static_cast<int32_t>(737000 + id % 300)));
    t.Set(18, Value::OfLogical(id % 2));
    t.Set(19, Value::OfNumber(static_cast<double>(id * 3)));
    t.Post();
  }
}

// ---- append ----

void BM_RawInsertInOneTransaction(benchmark::State& state) {
  int run = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // The running number gives every iteration its own file, so each insert starts from an empty
    // table.
    const std::string path = Folder() + "raw_append_" + std::to_string(run++) + ".db";
    sql::Db db;
    db.Open(path, true);
    db.Exec(kRawCreate);
    state.ResumeTiming();
    RawInsert(db, Records());
    state.PauseTiming();
    // The commit was already timed inside RawInsert; closing and deleting are not part of the
    // figure.
    db.Close();
    std::filesystem::remove(path);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * Records());
}

void BM_EngineAppendPostInBulk(benchmark::State& state) {
  int run = 0;
  long growth = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string path = Folder() + "APPEND" + std::to_string(run++) + ".ADT";
    EmbeddedBackend().Create(path, TwentyFields());
    auto t = EmbeddedBackend().Open(path);
    // Measured after the open, so the growth covers the append alone. The largest growth over the
    // iterations is reported, and never less than 0.
    const long before = ResidentKiB();
    state.ResumeTiming();
    EngineAppend(*t, Records());
    state.PauseTiming();
    growth = std::max(growth, ResidentKiB() - before);
    // Lets go of the table before its file is removed.
    t.reset();
    std::filesystem::remove(path);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * Records());
  state.counters["rss_growth_KiB"] = static_cast<double>(growth);
}

// ---- shared data for the searches and walks ----

const std::string& EngineTable() {
  // The lambda runs once, on the first call; later calls only return the path. Benchmarks call
  // this before their timed loop, so the fill is not measured.
  static const std::string path = [] {
    const std::string p = Folder() + "WALK.ADT";
    EmbeddedBackend().Create(p, TwentyFields());
    OpenOptions o;
    o.exclusive = true;
    auto t = EmbeddedBackend().Open(p, o);
    EngineAppend(*t, Records());
    // Built after the rows are in, in the same order as on the raw side. The exclusive handle is
    // released when the lambda ends, before a benchmark opens the table.
    t->CreateIndex({"PRIMARY", "ID", "", kIndexUnique});
    return p;
  }();
  return path;
}

const std::string& RawTable() {
  static const std::string path = [] {
    const std::string p = Folder() + "walk.db";
    sql::Db db;
    db.Open(p, true);
    db.Exec(kRawCreate);
    RawInsert(db, Records());
    db.Exec("CREATE UNIQUE INDEX t_id ON t(id)");
    return p;
  }();
  return path;
}

void BM_RawIndexedSelect(benchmark::State& state) {
  sql::Db db;
  db.Open(RawTable(), false);
  sql::Stmt select(db, "SELECT * FROM t WHERE id = ?1");
  // The same seed and range as in BM_EngineFindKey, so both sides look up the same sequence of
  // keys. The range 1 to Records() matches the ids stored, so every lookup must succeed.
  std::mt19937 gen(7);
  std::uniform_int_distribution<int64_t> pick(1, Records());
  int64_t found = 0;
  for (auto _ : state) {
    select.Bind(1, pick(gen));
    if (select.Step()) {
      found += select.Int(0) > 0;
      // the whole record, as FindKey makes it current
      for (int c = 0; c < 20; ++c) benchmark::DoNotOptimize(sqlite3_column_blob(select.Handle(), c));
    }
    // SQLite refuses new bindings on a statement that has been stepped and not reset.
    select.Reset();
  }
  if (found != static_cast<int64_t>(state.iterations())) state.SkipWithError("a key was not found");
}

void BM_EngineFindKey(benchmark::State& state) {
  auto t = EmbeddedBackend().Open(EngineTable());
  // FindKey gets only an ID value, so the index on ID has to be selected first.
  t->SelectIndex("PRIMARY");
  std::mt19937 gen(7);
  std::uniform_int_distribution<int64_t> pick(1, Records());
  int64_t found = 0;
  for (auto _ : state) {
    if (t->FindKey({Value::OfNumber(static_cast<double>(pick(gen)))})) {
      ++found;
      benchmark::DoNotOptimize(t->Get(1));
    }
  }
  // A missed key would make the search look faster than it is, so a single miss fails the
  // benchmark.
  if (found != static_cast<int64_t>(state.iterations())) state.SkipWithError("a key was not found");
}

void BM_RawOrderedSelectWalk(benchmark::State& state) {
  sql::Db db;
  db.Open(RawTable(), false);
  sql::Stmt select(db, "SELECT * FROM t ORDER BY id");
  for (auto _ : state) {
    int64_t n = 0;
    while (select.Step()) {
      // Fetches all columns of each row, so the walk includes handing over the record and not just
      // moving the cursor.
      for (int c = 0; c < 20; ++c) benchmark::DoNotOptimize(sqlite3_column_blob(select.Handle(), c));
      ++n;
    }
    // Puts the statement back at the first row for the next iteration.
    select.Reset();
    if (n != Records()) state.SkipWithError("wrong count");
  }
  state.SetItemsProcessed(state.iterations() * Records());
}

void BM_EngineIndexWalk(benchmark::State& state) {
  auto t = EmbeddedBackend().Open(EngineTable());
  t->SelectIndex("PRIMARY");
  long growth = 0;
  for (auto _ : state) {
    // Taken anew for each walk, so the counter shows the largest growth within one walk and not a
    // sum over all.
    const long before = ResidentKiB();
    int64_t n = 0;
    for (t->First(); !t->Eof(); t->Next()) {
      benchmark::DoNotOptimize(t->Get(1));
      ++n;
    }
    growth = std::max(growth, ResidentKiB() - before);
    if (n != Records()) state.SkipWithError("wrong count");
  }
  state.SetItemsProcessed(state.iterations() * Records());
  state.counters["rss_growth_KiB"] = static_cast<double>(growth);
}

// ---- open with the structure check ----

std::vector<FieldDef> FiftyFields() {
  std::vector<FieldDef> f;
  for (int i = 0; i < 50; ++i) {
    // Five types in rotation, ten fields of each: i = 7 gives 7 % 5 = 2, so DATE7.
    switch (i % 5) {
    case 0: f.push_back({"CHAR" + std::to_string(i), FieldType::Char, 30, 0}); break;
    case 1: f.push_back({"NUM" + std::to_string(i), FieldType::Numeric, 9, 2}); break;
    case 2: f.push_back({"DATE" + std::to_string(i), FieldType::Date, 8, 0}); break;
    case 3: f.push_back({"FLAG" + std::to_string(i), FieldType::Logical, 1, 0}); break;
    default: f.push_back({"MEMO" + std::to_string(i), FieldType::Memo, 10, 0}); break;
    }
  }
  return f;
}

void BM_RawOpenWithSchemaRead(benchmark::State& state) {
  const std::string path = Folder() + "wide.db";
  {
    // The inner block closes this connection before the timed opens. The library may call the
    // function more than once in a run, hence IF NOT EXISTS.
    sql::Db db;
    db.Open(path, true);
    std::string sql = "CREATE TABLE IF NOT EXISTS t(";
    // Builds "c0 TEXT, c1 REAL, ..., c5 TEXT, ...": no comma before the first column, and every
    // fifth is text.
    for (int i = 0; i < 50; ++i) sql += (i ? ", c" : "c") + std::to_string(i) + (i % 5 == 0 ? " TEXT" : " REAL");
    db.Exec(sql + ")");
  }
  for (auto _ : state) {
    sql::Db db;
    db.Open(path, false);
    sql::Stmt info(db, "PRAGMA table_info(t)");
    int columns = 0;
    while (info.Step()) {
      benchmark::DoNotOptimize(info.Text(1));
      ++columns;
    }
    if (columns != 50) state.SkipWithError("wrong schema");
  }
}

void BM_EngineOpenWithStructureCheck(benchmark::State& state) {
  const std::string path = Folder() + "WIDE.ADT";
  const std::vector<FieldDef> defs = FiftyFields();
  // The file outlasts one call of this function, so a repeated call uses the table already made.
  if (!EmbeddedBackend().Exists(path)) EmbeddedBackend().Create(path, defs);
  for (auto _ : state) {
    // The handle goes at the end of each iteration, so closing is timed too, as on the raw side.
    auto t = EmbeddedBackend().Open(path);
    // the comparison the table layer makes with its definitions
    bool same = t->Fields().size() == defs.size();
    // The size comparison before the loop keeps the index within both lists, and the loop stops at
    // the first difference.
    for (size_t i = 0; same && i < defs.size(); ++i) {
      const FieldDef& f = t->Fields()[i];
      same = f.name == defs[i].name && f.type == defs[i].type && f.length == defs[i].length &&
             f.decimals == defs[i].decimals;
    }
    if (!same) state.SkipWithError("structure differs");
  }
}

} // namespace

BENCHMARK(BM_RawInsertInOneTransaction)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineAppendPostInBulk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawIndexedSelect)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineFindKey)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawOrderedSelectWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineIndexWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawOpenWithSchemaRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineOpenWithStructureCheck)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
