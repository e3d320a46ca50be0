// Encrypted tables of the embedded backend are keyed with the key derived once per process for
// each file's salt, and stay files that the password alone opens: files keyed with the password
// open with derived keys and the other way round.
#include "db/engine/DatabaseError.h"
#include "db/engine/Table.h"
#include "db/engine/sqlcipher/Sqlite.h"
#include "tests/db/engine/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

using namespace engine;
using namespace enginetest;
namespace keys = engine::sql::keys;

namespace {

const std::vector<FieldDef> kFields = {{"NAME", FieldType::Char, 10, 0}, {"NOTES", FieldType::Memo, 10, 0}};

OpenOptions With(const std::string& password, bool exclusive = false) {
  OpenOptions o;
  o.exclusive = exclusive;
  o.password = password;
  return o;
}

// A table with an index and two records, encrypted in place.
void MakeEncrypted(const std::string& path, const std::string& password) {
  EmbeddedBackend().Create(path, kFields);
  auto t = EmbeddedBackend().Open(path, With("", true));
  t->CreateIndex(IndexDef{"NAME", "NAME", "", 0});
  for (const char* name : {"ADA", "BOB"}) {
    t->Append();
    t->Set(0, T(name));
    t->Post();
  }
  t->EnableEncryption(password);
  t->EncryptTable();
}

// The file read by SQLCipher itself with the password, as every earlier version of the program
// and the sqlcipher tool read it.
bool PasswordReads(const std::string& file, const std::string& password) {
  sqlite3* db = nullptr;
  bool ok = false;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
      sqlite3_key(db, password.data(), static_cast<int>(password.size())) == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    ok = sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master", -1, &s, nullptr) == SQLITE_OK &&
         sqlite3_step(s) == SQLITE_ROW && sqlite3_column_int(s, 0) > 0;
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
  return ok;
}

std::string Header(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::string salt(16, '\0');
  in.read(salt.data(), 16);
  return salt;
}

void ExpectReadable(const std::string& path, const std::string& password) {
  auto t = EmbeddedBackend().Open(path, With(password));
  EXPECT_TRUE(t->IsEncrypted());
  EXPECT_EQ(t->RecordCount(), 2);
  t->SelectIndex("NAME");
  EXPECT_TRUE(t->FindKey({T("BOB")}));
  EXPECT_EQ(t->GetText(0), "BOB");
}

enum class Form { Password, Derived };

// Puts the process in the state where keys take the given form: the password itself (as the
// earlier program keyed every file) or derived keys, confirmed on a file of the library.
void KeyWith(Form form, const std::string& folder) {
  keys::Forget();
  if (form == Form::Password) return keys::Confirm(false);
  const std::string probe = folder + "PROBE.ADT";
  if (!EmbeddedBackend().Exists(probe)) MakeEncrypted(probe, "probe");
  EmbeddedBackend().Open(probe, With("probe"));
  ASSERT_TRUE(keys::Known());
  ASSERT_EQ(keys::For("probe", "", true).rfind("x'", 0), 0u) << "new files take derived keys";
}

struct FormCase {
  Form written, read;
};

class KeyForms : public ::testing::TestWithParam<FormCase> {
protected:
  void TearDown() override { keys::Forget(); }
};

TEST_P(KeyForms, TablesWrittenWithOneFormOpenWithTheOther) {
  TempFolder dir;
  const std::string path = dir / "PATIENT.ADT";
  KeyWith(GetParam().written, dir.Path());
  MakeEncrypted(path, "s3cret");
  ExpectReadable(path, "s3cret");

  KeyWith(GetParam().read, dir.Path());
  ExpectReadable(path, "s3cret");
  {
    // Records written through this form's keys land in the same files.
    auto t = EmbeddedBackend().Open(path, With("s3cret"));
    t->Append();
    t->Set(0, T("CY"));
    t->Post();
  }
  keys::Forget();
  auto t = EmbeddedBackend().Open(path, With("s3cret"));
  EXPECT_EQ(t->RecordCount(), 3);
  t.reset();
  for (const std::string& file : {path, EmbeddedBackend().IndexFilePath(path)}) {
    EXPECT_TRUE(PasswordReads(file, "s3cret")) << file;
    EXPECT_FALSE(PasswordReads(file, "wrong")) << file;
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, KeyForms,
                         ::testing::Values(FormCase{Form::Password, Form::Derived}, FormCase{Form::Derived, Form::Password},
                                           FormCase{Form::Derived, Form::Derived}));

TEST(DerivedKeys, AreDerivedOncePerFileNotAtEveryOpen) {
  TempFolder dir;
  const std::string path = dir / "PATIENT.ADT";
  keys::Forget();
  MakeEncrypted(path, "s3cret");
  ExpectReadable(path, "s3cret");
  const int derivations = keys::Derivations();
  for (int i = 0; i < 3; ++i) {
    auto t = EmbeddedBackend().Open(path, With("s3cret", true));
    EXPECT_EQ(t->RecordCount(), 2);
  }
  EXPECT_EQ(keys::Derivations(), derivations) << "reopening derives nothing";
  // A new table's two files share one salt and one derivation.
  MakeEncrypted(dir / "OTHER.ADT", "s3cret");
  EXPECT_EQ(keys::Derivations() - derivations, 1);
  EXPECT_EQ(Header(dir / "OTHER.ADT"), Header(dir / "OTHER.ADI"));
  // So do a table and the index file built for it later.
  {
    auto t = EmbeddedBackend().Open(dir / "OTHER.ADT", With("s3cret", true));
    t->CreateIndex(IndexDef{"UPPER", "UPPER(NAME)", "", 0});
  }
  ExpectReadable(dir / "OTHER.ADT", "s3cret");
  EXPECT_EQ(Header(dir / "OTHER.ADT"), Header(dir / "OTHER.ADI"));
  EXPECT_EQ(keys::Derivations() - derivations, 1);
  keys::Forget();
}

TEST(DerivedKeys, AWrongPasswordIsRefusedAndLeavesTheKeysInUse) {
  TempFolder dir;
  const std::string path = dir / "PATIENT.ADT";
  keys::Forget();
  MakeEncrypted(path, "s3cret");
  keys::Forget();
  for (const char* wrong : {"wrong", "s3cre", "s3cret "}) {
    try {
      EmbeddedBackend().Open(path, With(wrong));
      ADD_FAILURE() << wrong;
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(e.code(), code::kBadPassword) << e.what();
    }
    EXPECT_FALSE(keys::Known()) << "a wrong password says nothing about the derivation";
  }
  ExpectReadable(path, "s3cret");
  EXPECT_TRUE(keys::Known());
  const int derivations = keys::Derivations();
  ExpectReadable(path, "s3cret");
  EXPECT_EQ(keys::Derivations(), derivations) << "the derived keys stay in use";
  keys::Forget();
}

TEST(DerivedKeys, KeysDerivedAheadServeTheOpeningsThatFollow) {
  TempFolder dir;
  const std::string patient = dir / "PATIENT.ADT", reports = dir / "REPORTS.ADT", plain = dir / "PLAIN.ADT";
  KeyWith(Form::Derived, dir.Path());  // each table's two files share one salt
  MakeEncrypted(patient, "s3cret");
  MakeEncrypted(reports, "s3cret");
  EmbeddedBackend().Create(plain, kFields);
  keys::Forget();
  const int before = keys::Derivations();
  EmbeddedBackend().PrepareToOpen({patient, reports, plain, dir / "MISSING.ADT"}, "s3cret");
  EXPECT_EQ(keys::Derivations() - before, 2) << "one for each encrypted table, none for a plain or missing one";
  ExpectReadable(patient, "s3cret");
  ExpectReadable(reports, "s3cret");
  EXPECT_EQ(keys::Derivations() - before, 2) << "the openings wait for those keys instead of deriving again";

  // A key derived ahead from a wrong password opens nothing, and keeps nothing out.
  keys::Forget();
  EmbeddedBackend().PrepareToOpen({patient}, "wrong");
  try {
    EmbeddedBackend().Open(patient, With("wrong"));
    ADD_FAILURE() << "opened with a wrong password";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.code(), code::kBadPassword) << e.what();
  }
  ExpectReadable(patient, "s3cret");
  keys::Forget();
}

TEST(DerivedKeys, OpeningsThatNeedOneKeyAtOnceDeriveItOnce) {
  keys::Forget();
  const std::string salt(16, '\x5a');
  const std::string alone = keys::For("s3cret", salt, false);
  ASSERT_EQ(alone.rfind("x'", 0), 0u);
  for (const bool ahead : {false, true}) {
    keys::Forget();
    const int before = keys::Derivations();
    if (ahead) keys::DeriveAhead("s3cret", salt);
    std::vector<std::string> got(4);
    std::vector<std::thread> openings;
    for (size_t i = 0; i < got.size(); ++i) openings.emplace_back([&got, &salt, i] { got[i] = keys::For("s3cret", salt, false); });
    for (std::thread& t : openings) t.join();
    EXPECT_EQ(keys::Derivations() - before, 1) << "derived ahead: " << ahead;
    for (const std::string& key : got) EXPECT_EQ(key, alone) << "derived ahead: " << ahead;
  }
  keys::Forget();
}

} // namespace
