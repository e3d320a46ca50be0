// Folders, environment and machine name on Linux.
#include "platform/Paths.h"

#include "tests/support/ScopedEnv.h"
#include "tests/support/ScopedUmask.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Checks the path helpers against temporary folders, with environment variables and the umask
// overridden for the length of a scope. The folder functions create what they return, so the tests
// look at the disk as well as at the returned text. Scope order matters: an override has to be in
// force before the call that reads it.
TEST(Paths, TrailingSeparatorAndNativePaths) {
  EXPECT_EQ(IncludeTrailingPathDelimiter(""), "");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/a"), "/a/");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/a/"), "/a/");
  EXPECT_EQ(NativePath("system\\logs\\errors\\"), "system/logs/errors/");
}

TEST(Paths, PrivateFoldersAre0700WhateverTheUmask) {
  TempDir dir;
  {
    // With a umask of 0 a folder made with default permissions would end up 0777, so 0700 has to
    // come from the code itself.
    ScopedUmask open(0);
    ScopedEnv appData("AppData", (dir.Path() + "config").c_str());
    EXPECT_EQ(GetAppDataDir("quorvane"), dir.Path() + "config/quorvane/");
    EXPECT_TRUE(CreatePrivateFolder(dir.Path() + "users/JDOE/QVORVEX/"));
  }
  // The parent folders created on the way must be as private as the last one.
  for (const char* folder : {"config", "config/quorvane", "users", "users/JDOE", "users/JDOE/QVORVEX"})
    EXPECT_EQ(ModeOf(dir.File(folder)), 0700) << folder;
  EXPECT_TRUE(CreatePrivateFolder(dir.Path() + "users/JDOE/QVORVEX"));  // there already
  // A plain file stands where a parent folder is needed, so creation must report false.
  dir.Write("plain", "x");
  EXPECT_FALSE(CreatePrivateFolder(dir.Path() + "plain/sub/"));
}

TEST(Paths, TempDirIsPrivateToTheUser) {
  TempDir dir;
  ScopedEnv tmp("TMPDIR", dir.Path().c_str());
  const std::string folder = GetTempDir();
  // rfind with position 0 tests for a prefix: the folder lies under TMPDIR.
  EXPECT_EQ(folder.rfind(dir.Path(), 0), 0u);
  EXPECT_EQ(folder.back(), '/');
  struct stat info {};
  ASSERT_EQ(stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(Paths, TempDirRefusesALinkPlantedByAnotherUser) {
  TempDir dir;
  ScopedEnv tmp("TMPDIR", dir.Path().c_str());
  // The link takes the name GetTempDir builds from the user id. It leads to an existing directory,
  // so a check that followed links would accept it.
  std::filesystem::create_directory_symlink("/", dir.File("quorvane-" + std::to_string(getuid())));
  EXPECT_THROW(GetTempDir(), std::runtime_error);
}

TEST(Paths, AppDataFolderComesFromAppDataThenXdg) {
  TempDir dir;
  {
    ScopedEnv appData("AppData", dir.Path().c_str());
    // The spaces around the name are trimmed before the folder is made; without a name, the base
    // folder itself is returned.
    EXPECT_EQ(GetAppDataDir(" quorvane "), dir.Path() + "quorvane/");
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("quorvane")));
    EXPECT_EQ(GetAppDataDir(), dir.Path());
  }
  ScopedEnv appData("AppData", nullptr);
  ScopedEnv xdg("XDG_CONFIG_HOME", dir.File("xdg").c_str());
  EXPECT_EQ(GetAppDataDir("quorvane"), dir.File("xdg") + "/quorvane/");
}

TEST(Paths, EnvironmentValuesAreCutTo256) {
  ScopedEnv longValue("QORV_TEST_LONG", std::string(300, 'x').c_str());
  EXPECT_EQ(GetEnvVar("QORV_TEST_LONG"), std::string(256, 'x'));
  EXPECT_EQ(GetEnvVar("QORV_TEST_SURELY_UNSET"), "");
}

TEST(Paths, MachineNameIsUpperCase) {
  {
    ScopedEnv name("COMPUTERNAME", "desk-07");
    EXPECT_EQ(MachineName(), "DESK-07");
  }
  // Without the variable the name depends on the machine, so the test can only ask that it is not
  // empty and has no lower-case letters.
  ScopedEnv name("COMPUTERNAME", nullptr);
  const std::string fromHost = MachineName();
  EXPECT_FALSE(fromHost.empty());
  for (char c : fromHost) EXPECT_FALSE(c >= 'a' && c <= 'z');
}

TEST(Paths, ProgramFilePathIsThisTestProgram) {
  EXPECT_NE(ProgramFilePath().find("platform_tests"), std::string::npos);
}

}  // namespace
