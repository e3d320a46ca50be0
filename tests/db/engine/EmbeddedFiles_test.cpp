// Files the embedded backend refuses: each raises the database error naming the table.
#include "db/engine/DatabaseError.h"
#include "db/engine/Table.h"
#include "db/engine/sqlcipher/Sqlite.h"
#include "tests/db/engine/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

using namespace engine;
using namespace enginetest;

namespace {

struct BadFile {
  const char* name;
  int code;
};

class BadFileTest : public ::testing::TestWithParam<BadFile> {};

TEST_P(BadFileTest, RaisesTheDatabaseErrorNamingTheTable) {
  TempFolder dir;
  const std::string path = dir / "USERS.ADT";
  const std::string kind = GetParam().name;
  if (kind == "missing") {
  } else if (kind == "text") {
    std::ofstream(path) << "this is not a table\n";
  } else if (kind == "empty") {
    std::ofstream(path).close();
  } else if (kind == "random") {
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < 8192; ++i) out.put(static_cast<char>(i * 7919 % 251));
  } else if (kind == "foreign database") {
    sql::Db db;
    db.Open(path, true);
    db.Exec("CREATE TABLE t(x)");
  } else {
    EmbeddedBackend().Create(path, {{"NAME", FieldType::Char, 200, 0}, {"N", FieldType::Integer, 8, 0}});
    {
      auto t = EmbeddedBackend().Open(path);
      BulkBatch batch(*t);
      for (int i = 0; i < 2000; ++i) {
        t->Append();
        t->Set(0, T(std::string(150, static_cast<char>('a' + i % 26))));
        t->Post();
      }
    }
    if (kind == "truncated") std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
    if (kind == "read-only") ::chmod(path.c_str(), 0444);
  }
  try {
    auto t = EmbeddedBackend().Open(path);
    // a damaged file may only show when its records are read
    for (t->First(); !t->Eof(); t->Next()) {
    }
    FAIL() << kind;
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.code(), GetParam().code) << e.what();
    EXPECT_NE(std::string(e.what()).find("USERS.ADT"), std::string::npos) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Files, BadFileTest,
                         ::testing::Values(BadFile{"missing", code::kTableNotFound},
                                           BadFile{"text", code::kNotATable},
                                           BadFile{"empty", code::kNotATable},
                                           BadFile{"random", code::kBadPassword},
                                           BadFile{"foreign database", code::kNotATable},
                                           BadFile{"truncated", code::kNotATable},
                                           BadFile{"read-only", code::kReadOnly}));

} // namespace
