// The files of an embedded table are the user's alone whatever the umask, and the lock file beside a
// table never follows a link planted in its place.
#include "db/engine/DatabaseError.h"
#include "db/engine/Table.h"
#include "tests/db/engine/TestSupport.h"
#include "tests/support/ScopedUmask.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

using namespace engine;
using namespace enginetest;

namespace {

// Checks the permission bits of the files that an embedded table leaves on disk, and the refusal
// to open a table whose lock file name is taken by something other than a plain file. The
// permission test follows one table through creation, indexing and encryption and looks at the
// modes after each stage. The others create a sound table first and only then occupy the lock
// name, so that the open is the step that meets it.
const std::vector<FieldDef> kFields = {{"NAME", FieldType::Char, 10, 0}, {"NOTES", FieldType::Memo, 10, 0}};

OpenOptions Exclusive() {
  OpenOptions o;
  o.exclusive = true;
  return o;
}

TEST(TableFiles, AreCreated0600AtUmask000) {
  TempFolder dir;
  // With a umask of 0 the system removes no permission bits, so the modes seen below are the ones
  // requested at creation.
  ScopedUmask open(0);
  const std::string path = dir / "USERS.ADT";
  EmbeddedBackend().Create(path, kFields);
  EXPECT_EQ(ModeOf(path), 0600);
  {
    auto t = EmbeddedBackend().Open(path, Exclusive());
    t->CreateIndex(IndexDef{"NAME", "NAME", "", 0});
    t->Append();
    t->Set("NAME", T("A"));
    t->Post();
    // The lock file is checked while the table is still open.
    EXPECT_EQ(ModeOf(dir / ".USERS.ADT.lck"), 0600);
  }
  EXPECT_EQ(ModeOf(EmbeddedBackend().IndexFilePath(path)), 0600);
  {
    auto t = EmbeddedBackend().Open(path, Exclusive());
    t->EnableEncryption("s3cret");
    t->EncryptTable();
  }
  // The encrypted copies replaced the files.
  EXPECT_EQ(ModeOf(path), 0600);
  EXPECT_EQ(ModeOf(EmbeddedBackend().IndexFilePath(path)), 0600);
  // Catches files not named above, such as leftovers of the encryption; 077 masks the bits of
  // group and others.
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
    EXPECT_EQ(ModeOf(entry.path().string()) & 077, 0) << entry.path();
}

struct PlantedCase {
  const char* what;
  bool directory;  // a link to a folder rather than to a file that does not exist yet
};

class PlantedLockLink : public ::testing::TestWithParam<PlantedCase> {};

TEST_P(PlantedLockLink, IsRefusedAndNothingIsCreated) {
  TempFolder dir, elsewhere;
  const std::string path = dir / "USERS.ADT";
  EmbeddedBackend().Create(path, kFields);
  // "victim" is never created, so its link dangles: an open that followed it with permission to
  // create would make the file there.
  const std::string target = GetParam().directory ? elsewhere.Path() : elsewhere / "victim";
  ASSERT_EQ(::symlink(target.c_str(), (dir / ".USERS.ADT.lck").c_str()), 0);
  try {
    EmbeddedBackend().Open(path);
    ADD_FAILURE() << "the table opened through a planted link";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.code(), code::kCannotOpen);
    EXPECT_NE(std::string(e.what()).find("the lock file .USERS.ADT.lck is a link or not a plain file"),
              std::string::npos)
        << e.what();
  }
  EXPECT_FALSE(std::filesystem::exists(elsewhere / "victim"));
}

// The case's text becomes part of the test name, so it must hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Links, PlantedLockLink,
                         ::testing::Values(PlantedCase{"dangling", false}, PlantedCase{"folder", true}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(TableFiles, AFifoInPlaceOfTheLockFileIsRefused) {
  TempFolder dir;
  const std::string path = dir / "USERS.ADT";
  EmbeddedBackend().Create(path, kFields);
  // A plain read-only open of a FIFO waits for a writer, so a broken check may show as a hang
  // here.
  ASSERT_EQ(::mkfifo((dir / ".USERS.ADT.lck").c_str(), 0600), 0);
  EXPECT_THROW(EmbeddedBackend().Open(path), EDatabaseError);
}

} // namespace
