// The installation settings file and the registry key store.
#include "platform/InstallationSettings.h"
#include "platform/Registry.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Writes small ini files into a temporary folder, loads them and compares the settings that come
// back field by field. Keys that are absent stay empty, and a file that cannot be used still
// yields a settings object, with the reason in its problem text instead of an exception. The
// registry test works the same way on a text file of key paths, whose location is held between
// calls by the registry code, so that test unsets it at its end.
TEST(InstallationSettings, ReadsEverySection) {
  TempDir dir;
  const std::string file = dir.Write("installation.ini",
                                     "[installation]\nIdentifier=site-01\nName=North Clinic\n"
                                     "[secrets]\nScrambleKey=k1\nDownloadKey=k2\n"
                                     "[settings]\nSDKLibrary=/opt/sdk/VSDK.DLL\nAllowClockSet=1\n");
  std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  const InstallationSettings settings = LoadInstallationSettings(file);
  EXPECT_EQ(settings.identifier, "site-01");
  EXPECT_EQ(settings.name, "North Clinic");
  EXPECT_EQ(settings.scrambleKey, "k1");
  EXPECT_EQ(settings.downloadKey, "k2");
  EXPECT_EQ(settings.sdkLibraryPath, "/opt/sdk/VSDK.DLL");
  EXPECT_TRUE(settings.allowClockSet);
  EXPECT_EQ(settings.databaseServer, "");
}

TEST(InstallationSettings, AnIdentifierThatIsNoFileNameIsRefused) {
  TempDir dir;
  // A climbing path, a path separator and a space: each makes the loader return a blank identifier
  // rather than a shortened or repaired one.
  for (const char* bad : {"../../etc/x", "a/b", "a b"}) {
    const std::string file = dir.Write("i.ini", std::string("[installation]\nIdentifier=") + bad + "\n");
    EXPECT_EQ(LoadInstallationSettings(file).identifier, "") << bad;
  }
}

TEST(InstallationSettings, MissingFileGivesEmptySettings) {
  EXPECT_EQ(LoadInstallationSettings("/nonexistent/installation.ini").identifier, "");
}

// The problem names the file and what is wrong; a FIFO or folder is not waited on or read.
TEST(InstallationSettings, AnUnusableFileIsNamedWithItsProblem) {
  TempDir dir;
  const std::string file = dir.File("installation.ini");
  struct Case {
    std::function<void()> make;
    const char* problem;
  };
  // The order matters, since each step starts from what the one before left at the same path:
  // nothing, a FIFO, a folder, then two plain files. The explicit length 14 counts 11 characters
  // of "[settings]\n" and three binary bytes; without it the string would end at the zero byte.
  const Case cases[] = {
      {[&] {}, "is missing"},
      {[&] { mkfifo(file.c_str(), 0600); }, "is not a regular file"},
      {[&] { fs::remove(file); fs::create_directory(file); }, "is not a regular file"},
      {[&] { fs::remove(file); dir.Write("installation.ini", std::string("[settings]\n\0\x01\x02", 14)); },
       "is garbled: it holds binary bytes"},
      {[&] { dir.Write("installation.ini", "[settings]\nSDKLibrary=/x\ntruncated li"); },
       "is garbled: line 3 is neither a [section] nor a key=value line"},
  };
  for (const Case& c : cases) {
    c.make();
    const InstallationSettings settings = LoadInstallationSettings(file);
    EXPECT_EQ(settings.problem, "The installation settings file " + file + " " + c.problem);
    EXPECT_EQ(settings.sdkLibraryPath, "");
  }
  // Comments, blank lines, CRLF endings and spaces around the equals sign are accepted, and the
  // value comes back as "/x" without the carriage return.
  dir.Write("installation.ini", "; comment\n\n[settings]\r\nSDKLibrary = /x\r\n");
  EXPECT_EQ(LoadInstallationSettings(file).problem, "");
  EXPECT_EQ(LoadInstallationSettings(file).sdkLibraryPath, "/x");
}

TEST(Registry, KeysAndTheirParentsExistWithoutRegardToCase) {
  TempDir dir;
  // One stored line is enough for its parent keys to exist too.
  SetRegistryStoreFile(dir.Write("registry.txt", "SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v4\\Full\n"));
  EXPECT_TRUE(RegistryKeyExists("SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v4"));
  EXPECT_TRUE(RegistryKeyExists("software\\microsoft\\net framework setup\\ndp\\V4\\"));
  // A path segment has to match as a whole: "v45" is not found through the stored "v4".
  EXPECT_FALSE(RegistryKeyExists("SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v45"));
  EXPECT_FALSE(RegistryKeyExists(""));
  SetRegistryStoreFile("");
  EXPECT_FALSE(RegistryKeyExists("SOFTWARE"));
}

}  // namespace
