// The server backend's locks: keys of 64 bits composed of the table and the record, never shared
// by two records; and a replace that happens while the replaced table's exclusive open holds.
#include "db/engine/DatabaseError.h"
#include "db/engine/ServerBackend.h"
#include "db/engine/Settings.h"
#include "db/engine/Table.h"
#include "db/engine/postgres/LockKeys.h"
#include "tests/db/engine/Backends.h"
#include "tests/db/engine/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace engine;
using namespace enginetest;
using engine::postgres::LockKey;

namespace {

int CodeOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EDatabaseError& e) {
    return e.code();
  }
  return 0;
}

OpenOptions Exclusive() {
  OpenOptions o;
  o.exclusive = true;
  return o;
}

constexpr int64_t k32 = int64_t{1} << 32;

TEST(ServerLockKeys, DifferentRecordsOfAnyTablesNeverShareAKey) {
  // Pairs that met under keys of two 32-bit halves or that a packing without bounds would merge.
  const std::vector<std::pair<int64_t, int64_t>> pairs = {
      {1, 0},           {1, 1},           {1, k32 + 1},          {1, k32},
      {2, 1},           {1, 2 * k32 + 1}, {2, 0},                {1, postgres::kLockMaxRecord},
      {2, postgres::kLockMaxRecord - 1},  {postgres::kLockMaxTable, 0},
      {postgres::kLockMaxTable, 1},       {postgres::kLockMaxTable, postgres::kLockMaxRecord},
      {4096, 1000000},  {4097, 1000000},  {1000000, 123456789}, {1000001, 123456789}};
  std::set<int64_t> keys;
  for (const auto& [table, record] : pairs) {
    const auto key = LockKey(table, record);
    ASSERT_TRUE(key) << table << " " << record;
    EXPECT_GT(*key, 0);  // apart from the catalogue's lock
    EXPECT_TRUE(keys.insert(*key).second) << table << " " << record;
  }
  EXPECT_LT(postgres::kCatalogueLockKey, 0);
  // Beyond the key space there is no key at all rather than one shared with another record.
  for (const auto& [table, record] : std::vector<std::pair<int64_t, int64_t>>{
           {0, 1}, {postgres::kLockMaxTable + 1, 1}, {1, postgres::kLockMaxRecord + 1}, {1, -1}})
    EXPECT_FALSE(LockKey(table, record)) << table << " " << record;
  // Each (table, record) maps back: the key is the pair itself.
  for (int64_t table : {int64_t{1}, int64_t{77}, postgres::kLockMaxTable})
    for (int64_t record : {int64_t{0}, int64_t{1}, k32 + 1, postgres::kLockMaxRecord}) {
      const int64_t key = *LockKey(table, record);
      EXPECT_EQ(key >> postgres::kLockRecordBits, table);
      EXPECT_EQ(key & postgres::kLockMaxRecord, record);
    }
}

class ServerLocks : public ::testing::Test {
protected:
  void SetUp() override {
    TestServer();
    ResetServerDatabase();
    path_ = dir_ / "LOCKS.ADT";
    ServerBackend().Create(path_, {{"NAME", FieldType::Char, 10, 0}});
  }
  void Add(Table& t, const std::string& name) {
    t.Append();
    t.Set("NAME", T(name));
    t.Post();
  }
  TempFolder dir_;
  std::string path_;
};

// Records 1 and 2^32 + 1 shared one key when the record number was cut to 32 bits.
TEST_F(ServerLocks, RecordsWhoseNumbersDifferBy2To32LockApart) {
  {
    auto t = ServerBackend().Open(path_, Exclusive());
    Add(*t, "FIRST");
  }
  ServerSql("SELECT setval(pg_get_serial_sequence('qorv_r' || (SELECT id FROM qorv_tables), 'recno'), " +
            std::to_string(k32) + ")");
  auto a = ServerBackend().Open(path_);
  Add(*a, "FAR");
  ASSERT_EQ(a->RecNo(), k32 + 1);
  auto b = ServerBackend().Open(path_);
  ASSERT_TRUE(b->GoTo(1));
  a->LockRecord();
  EXPECT_FALSE(b->RecordLockedByOther());
  b->LockRecord();
  ASSERT_TRUE(a->GoTo(1));
  EXPECT_TRUE(a->RecordLockedByOther());
  EXPECT_EQ(CodeOf([&] { a->LockRecord(); }), code::kRecordLocked);
}

// The key space ends at table ids of 23 bits: a table beyond it cannot be opened, rather than
// lock the records of another table.
TEST_F(ServerLocks, ATableBeyondTheKeySpaceIsRefusedRatherThanSharingKeys) {
  ServerSql("SELECT setval('qorv_tables_id_seq', " + std::to_string(postgres::kLockMaxTable) + ")");
  const std::string far = dir_ / "FAR.ADT";
  ServerBackend().Create(far, {{"NAME", FieldType::Char, 10, 0}});
  EXPECT_EQ(CodeOf([&] { ServerBackend().Open(far); }), code::kIoError);
  EXPECT_EQ(CodeOf([&] { ServerBackend().Open(path_); }), 0);
}

// The replacement takes the place of the table while the replaced table's exclusive open still
// holds: an open at the last moment of the replace fails; afterwards it finds the replacement.
TEST_F(ServerLocks, ReplaceHappensUnderTheReplacedTablesExclusiveOpen) {
  const std::string copy = dir_ / "ADSTEMP.ADT";
  ServerBackend().Create(copy, {{"NAME", FieldType::Char, 10, 0}, {"EXTRA", FieldType::Char, 4, 0}});
  {
    auto t = ServerBackend().Open(copy, Exclusive());
    Add(*t, "NEW");
    t->CreateIndex({"NAME", "NAME", "", 0});
  }
  auto table = ServerBackend().Open(path_, Exclusive());
  Add(*table, "OLD");
  std::vector<int> codes;
  SetStepCallback([&](std::string_view step) {
    if (step != "replace: the replacement holds the name") return;
    codes.push_back(CodeOf([&] {
      auto other = ServerBackend().Open(path_);
      Add(*other, "LATE");
    }));
  });
  ServerBackend().Replace(std::move(table), copy);
  SetStepCallback({});
  EXPECT_EQ(codes, std::vector<int>{code::kTableInUse});
  EXPECT_FALSE(ServerBackend().Exists(copy));
  auto t = ServerBackend().Open(path_, Exclusive());
  EXPECT_EQ(t->Fields().size(), 2u);
  EXPECT_EQ(t->RecordCount(), 1);
  t->SelectIndex("NAME");
  EXPECT_TRUE(t->FindKey({T("NEW")}));
  EXPECT_EQ(ServerSql("SELECT count(*) FROM qorv_tables"), "1");
}

TEST_F(ServerLocks, ReplaceNeedsTheExclusiveOpenAndAClosedReplacement) {
  const std::string copy = dir_ / "ADSTEMP.ADT";
  ServerBackend().Create(copy, {{"NAME", FieldType::Char, 10, 0}});
  EXPECT_EQ(CodeOf([&] { ServerBackend().Replace(ServerBackend().Open(path_), copy); }), code::kNeedsExclusive);
  {
    auto busy = ServerBackend().Open(copy);
    EXPECT_EQ(CodeOf([&] { ServerBackend().Replace(ServerBackend().Open(path_, Exclusive()), copy); }), code::kTableInUse);
  }
  // Both stay as they were, and the replaced table's open has ended.
  EXPECT_TRUE(ServerBackend().Exists(copy));
  EXPECT_EQ(CodeOf([&] { ServerBackend().Open(path_, Exclusive()); }), 0);
}

} // namespace
