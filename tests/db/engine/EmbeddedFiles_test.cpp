// Files the embedded backend refuses: each raises the database error naming the table; the
// engine's own copy of a table's records into a new file.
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

// Builds table files that cannot be used normally and checks the error code and table name raised
// by the embedded backend, then checks the copy a table makes of its own records. In the
// parameterised test the case's name selects how the file is made, and opening and reading it
// share one try block. The copy test runs once without and once with a password, and moves one
// open table through posted, deleted and unposted records, so the order of its steps matters.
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
    // A fixed rule makes the same bytes on every run. The largest product, 8191 * 7919, is about
    // 64.9 million and fits an int.
    for (int i = 0; i < 8192; ++i) out.put(static_cast<char>(i * 7919 % 251));
  } else if (kind == "foreign database") {
    sql::Db db;
    db.Open(path, true);
    db.Exec("CREATE TABLE t(x)");
  } else {
    EmbeddedBackend().Create(path, {{"NAME", FieldType::Char, 200, 0}, {"N", FieldType::Integer, 8, 0}});
    {
      // The inner scope closes the table before the file is cut or made read-only below. The batch
      // is declared after the table it refers to, so it is destroyed first.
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
    // Reached only if both the open and the full read succeed, which is a failure for every case
    // in the list.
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

// The copy holds the committed records (deleted ones aside), encrypted as the table is, and no
// index data; a copy onto an existing file or in the middle of unfinished work is refused.
TEST(CopyToNewFile, HoldsTheCommittedRecordsEncryptedAsTheTableIs) {
  for (const std::string password : {"", "copy pw"}) {
    TempFolder dir;
    const std::string path = dir / "USERS.ADT";
    if (password.empty()) EmbeddedBackend().Create(path, {{"NAME", FieldType::Char, 20, 0}, {"N", FieldType::Integer, 8, 0}});
    else EmbeddedBackend().CreateEncrypted(path, {{"NAME", FieldType::Char, 20, 0}, {"N", FieldType::Integer, 8, 0}}, password);
    OpenOptions options;
    options.password = password;
    options.exclusive = true;
    auto t = EmbeddedBackend().Open(path, options);
    // With this index in place, First() below lands on the lowest name rather than relying on the
    // order of posting.
    t->CreateIndex({"NAME", "NAME", "", 0, 512});
    for (int i = 0; i < 300; ++i) {
      t->Append();
      t->Set(0, T("name " + std::to_string(i)));
      t->Set(1, N(i));
      t->Post();
    }
    t->First();
    t->Delete();  // "name 0" in index order
    ASSERT_TRUE(t->CopyToNewFile(dir / "COPY.ADT")) << password;
    // The same target again: the first copy now exists, so the second call has to throw instead of
    // replacing it.
    EXPECT_THROW(t->CopyToNewFile(dir / "COPY.ADT"), EDatabaseError);
    // An appended record that is not yet posted counts as unfinished work. The refused copy must
    // leave no file behind, and Cancel() then drops the record.
    t->Append();
    EXPECT_THROW(t->CopyToNewFile(dir / "OTHER.ADT"), EDatabaseError);
    EXPECT_FALSE(std::filesystem::exists(dir / "OTHER.ADT"));
    t->Cancel();

    EXPECT_FALSE(std::filesystem::exists(dir / "COPY.ADI"));
    auto copy = EmbeddedBackend().Open(dir / "COPY.ADT", options);
    EXPECT_EQ(copy->IsEncrypted(), !password.empty());
    EXPECT_EQ(copy->IndexCount(), 0u);
    EXPECT_EQ(copy->RecordCount(), 299);
    double sum = 0;
    for (copy->First(); !copy->Eof(); copy->Next()) sum += copy->Get(1).number;
    // The sum 1 + 2 + ... + 299 is 44850. The deleted record held 0, so the sum cannot show that
    // it was left out; the count of 299 above does.
    EXPECT_EQ(sum, 299 * 300 / 2);
    if (!password.empty()) {
      OpenOptions wrong;
      wrong.password = "other pw";
      EXPECT_THROW(EmbeddedBackend().Open(dir / "COPY.ADT", wrong), EDatabaseError);
    }
  }
}

} // namespace
