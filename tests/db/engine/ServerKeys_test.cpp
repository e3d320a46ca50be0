// The server backend's index keys live in columns of the records table: indexes replaced and
// rebuilt again and again take freed columns rather than pile up dropped ones, and a reindex
// repairs keys that went wrong, unique btree included.
#include "db/engine/DatabaseError.h"
#include "db/engine/ServerBackend.h"
#include "db/engine/Table.h"
#include "tests/db/engine/Backends.h"
#include "tests/db/engine/TestSupport.h"

#include <gtest/gtest.h>

using namespace engine;
using namespace enginetest;

namespace {

OpenOptions Exclusive(bool indexes = true) {
  OpenOptions o;
  o.exclusive = true;
  o.openIndexes = indexes;
  return o;
}

class ServerKeys : public ::testing::Test {
protected:
  void SetUp() override {
    TestServer();
    ResetServerDatabase();
    path_ = dir_ / "KEYS.ADT";
    ServerBackend().Create(path_, {{"ID", FieldType::Integer, 8, 0}, {"NAME", FieldType::Char, 10, 0}});
    auto t = ServerBackend().Open(path_, Exclusive());
    for (const auto& [id, name] : std::vector<std::pair<int, std::string>>{{3, "CAROL"}, {1, "ALICE"}, {2, "BOB"}}) {
      t->Append();
      t->Set("ID", N(id));
      t->Set("NAME", T(name));
      t->Post();
    }
  }
  static std::string Records() { return "qorv_r" + ServerSql("SELECT id FROM qorv_tables"); }
  static std::vector<std::string> Walk(Table& t, const std::string& tag) {
    t.SelectIndex(tag);
    std::vector<std::string> out;
    for (t.First(); t.HasRecord() && !t.Eof(); t.Next()) out.push_back(t.GetText(t.FieldIndex("NAME")));
    return out;
  }

  TempFolder dir_;
  std::string path_;
};

TEST_F(ServerKeys, ReplacedAndRebuiltIndexesReuseTheirColumns) {
  for (int round = 0; round < 4; ++round) {
    {
      auto t = ServerBackend().Open(path_, Exclusive());
      t->CreateIndex({"BYID", "ID", "", kIndexUnique});
      t->CreateIndex({"BYNAME", round % 2 ? "NAME" : "ID", "", 0});
    }
    // the rebuild of lost index data: an open without it creates the indexes anew
    auto t = ServerBackend().Open(path_, Exclusive(false));
    t->CreateIndex({"BYID", "ID", "", kIndexUnique});
    t->CreateIndex({"BYNAME", "NAME", "", 0});
  }
  const std::string table = "'" + Records() + "'::regclass";
  EXPECT_EQ(ServerSql("SELECT count(*) FROM pg_attribute WHERE attrelid = " + table + " AND attisdropped"), "0");
  // one key column per index, after eight rounds of replacing each
  EXPECT_EQ(ServerSql("SELECT count(*) FROM pg_attribute WHERE attrelid = " + table + " AND attname ~ '^k[0-9]+$'"), "2");
  auto t = ServerBackend().Open(path_);
  EXPECT_EQ(Walk(*t, "BYID"), (std::vector<std::string>{"ALICE", "BOB", "CAROL"}));
  EXPECT_EQ(Walk(*t, "BYNAME"), (std::vector<std::string>{"ALICE", "BOB", "CAROL"}));
  t->SelectIndex("BYID");
  EXPECT_TRUE(t->FindKey({N(2)}));
  EXPECT_EQ(t->GetText(t->FieldIndex("NAME")), "BOB");
}

TEST_F(ServerKeys, ReindexRepairsKeysThatTradedPlaces) {
  {
    auto t = ServerBackend().Open(path_, Exclusive());
    t->CreateIndex({"BYID", "ID", "", kIndexUnique});
  }
  // the keys of ALICE and CAROL trade places, and the unique btree is lost
  const std::string r = Records();
  ServerSql("DROP INDEX qorv_u" + ServerSql("SELECT id FROM qorv_tables") + "_1");
  ServerSql("UPDATE " + r + " AS a SET k1 = b.k1 FROM " + r + " AS b WHERE a.recno IN (1, 2) AND b.recno = 3 - a.recno");
  auto t = ServerBackend().Open(path_, Exclusive());
  EXPECT_EQ(Walk(*t, "BYID"), (std::vector<std::string>{"CAROL", "BOB", "ALICE"}));
  t->Reindex();
  EXPECT_EQ(Walk(*t, "BYID"), (std::vector<std::string>{"ALICE", "BOB", "CAROL"}));
  // the unique btree is back: a second key is refused by the server itself
  EXPECT_THROW(ServerSql("UPDATE " + r + " SET k1 = (SELECT k1 FROM " + r + " WHERE recno = 1) WHERE recno = 2"),
               std::runtime_error);
}

} // namespace
