// The installation settings file and the registry key store.
#include "platform/InstallationSettings.h"
#include "platform/Registry.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace {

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
  for (const char* bad : {"../../etc/x", "a/b", "a b"}) {
    const std::string file = dir.Write("i.ini", std::string("[installation]\nIdentifier=") + bad + "\n");
    EXPECT_EQ(LoadInstallationSettings(file).identifier, "") << bad;
  }
}

TEST(InstallationSettings, MissingFileGivesEmptySettings) {
  EXPECT_EQ(LoadInstallationSettings("/nonexistent/installation.ini").identifier, "");
}

TEST(Registry, KeysAndTheirParentsExistWithoutRegardToCase) {
  TempDir dir;
  SetRegistryStoreFile(dir.Write("registry.txt", "SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v4\\Full\n"));
  EXPECT_TRUE(RegistryKeyExists("SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v4"));
  EXPECT_TRUE(RegistryKeyExists("software\\microsoft\\net framework setup\\ndp\\V4\\"));
  EXPECT_FALSE(RegistryKeyExists("SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v45"));
  EXPECT_FALSE(RegistryKeyExists(""));
  SetRegistryStoreFile("");
  EXPECT_FALSE(RegistryKeyExists("SOFTWARE"));
}

}  // namespace
