// The system object: version file, local settings, system.ini and the maintenance markers.
#include "system/QuorvaneSystem.h"

#include "core/Global.h"
#include "platform/Ini.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace {

// Checks the system object against real ini files and marker files in a temporary folder. The
// fixture resets the shared globals and points the path globals into that folder; a test then
// writes the files it needs, calls the object, and compares its getters, the globals it fills or
// the file it writes. Local settings need the installation to be set first, because its identifier
// is part of their file name.
class SystemObject : public testing::Test {
protected:
  void SetUp() override {
    // Globals outlive a test, so the reset comes before the assignments this test relies on.
    ResetGlobals();
    // The paths end in a separator because file names are appended to them directly. The bin
    // folder is not created here; TempDir::Write makes it when a case has a version file.
    gBin_Path = dir.Path() + "bin/";
    gShared_Path = dir.Path() + "system/shared/";
    gAppData_Path = dir.Path() + "appdata/";
    gProgramName = "QVORVEX";
    std::filesystem::create_directories(gShared_Path);
    std::filesystem::create_directories(gAppData_Path);
  }
  // GoogleTest builds a new fixture for each test, so each one starts with an empty folder.
  TempDir dir;
};

struct VersionCase {
  const char* content;  // nullptr: no version.ini
  const char* version;
  const char* build;
};
class VersionFile : public SystemObject, public testing::WithParamInterface<VersionCase> {};

TEST_P(VersionFile, GivesVersionAndBuild) {
  // The file has to exist before the object is built, as no read method is called afterwards.
  if (GetParam().content) dir.Write("bin/version.ini", GetParam().content);
  const TQuorvaneSystem system;
  EXPECT_EQ(system.Version(), GetParam().version);
  EXPECT_EQ(system.Build(), GetParam().build);
}

// A missing file and an empty Version both give 6.00, while Build is still read on its own. The
// last case shows that section and key names match in either letter case.
INSTANTIATE_TEST_SUITE_P(Cases, VersionFile,
                         testing::Values(VersionCase{nullptr, "6.00", ""},
                                         VersionCase{"[quorvane]\r\nVersion=\r\nBuild=17\r\n", "6.00", "17"},
                                         VersionCase{"[QUORVANE]\nversion=7.10\n", "7.10", ""}));

// Only the first argument of SetInstallation enters the file name; without it the call throws
// rather than give a name shared by installations.
TEST_F(SystemObject, LocalSettingsNeedTheInstallationIdentifier) {
  TQuorvaneSystem system;
  EXPECT_THROW(system.LocalSettingsIniFilename(), std::runtime_error);
  system.SetInstallation("north-01", "North Clinic");
  EXPECT_EQ(system.LocalSettingsIniFilename(), gAppData_Path + "LocalSettings_north-01.ini");
}

// The slash is added on reading, and the object and gHostURL must agree on the result.
TEST_F(SystemObject, HostUrlStoredWithoutSlashIsReadBackWithOne) {
  dir.Write("appdata/LocalSettings_i1.ini",
            "[settings]\nHostURL=https://host/qv\nLastUserCode=ABC\nComponentsRegistered=1\n");
  TQuorvaneSystem system;
  system.SetInstallation("i1", "");
  system.ReadLocalSettings();
  EXPECT_EQ(system.HostURL(), "https://host/qv/");
  EXPECT_EQ(gHostURL, "https://host/qv/");
  EXPECT_EQ(system.LastUserCode(), "ABC");
  EXPECT_TRUE(system.ComponentsRegistered());
}

// Only the host URL changes between reading and writing, so the other two values must survive the
// round trip. A separate TIniFile reads them back from disk.
TEST_F(SystemObject, WriteLocalSettingsWritesAllThreeKeysAsTheyWereRead) {
  dir.Write("appdata/LocalSettings_i1.ini", "[settings]\nLastUserCode=ZZ\nComponentsRegistered=1\n");
  TQuorvaneSystem system;
  system.SetInstallation("i1", "");
  system.ReadLocalSettings();
  system.SetHostURL("https://new");
  system.WriteLocalSettings();
  const TIniFile ini(system.LocalSettingsIniFilename());
  EXPECT_EQ(ini.ReadString("settings", "HostURL", ""), "https://new/");
  EXPECT_EQ(ini.ReadString("settings", "LastUserCode", ""), "ZZ");
  EXPECT_EQ(ini.ReadString("settings", "ComponentsRegistered", ""), "1");
}

// No file is written here: reading must not throw, and it leaves the values empty.
TEST_F(SystemObject, MissingLocalSettingsGiveEmptyValues) {
  TQuorvaneSystem system;
  system.SetInstallation("none", "");
  system.ReadLocalSettings();
  EXPECT_EQ(system.HostURL(), "");
  EXPECT_EQ(gHostURL, "");
  EXPECT_FALSE(system.ComponentsRegistered());
}

// Without system.ini the global is "3". With Source=12 the object keeps "12" while gSource takes
// just "1"; the second read replaces the result of the first.
TEST_F(SystemObject, SystemIniGivesTheFirstCharacterOfSource) {
  TQuorvaneSystem system;
  system.ReadSystemIni();
  EXPECT_EQ(gSource, "3");
  dir.Write("system/shared/system.ini", "[system]\nSource=12\n");
  system.ReadSystemIni();
  EXPECT_EQ(system.Source(), "12");
  EXPECT_EQ(gSource, "1");
}

// A marker named after another program has no effect. The program's own marker counts although its
// name is lower case and gProgramName is upper case. It is removed before system.down is written,
// so that the last check rests on that file alone.
TEST_F(SystemObject, DownMarkers) {
  EXPECT_FALSE(TQuorvaneSystem::SystemIsDown());
  dir.Write("system/shared/ZTCLIENT.down", "");
  EXPECT_FALSE(TQuorvaneSystem::SystemIsDown());
  dir.Write("system/shared/qvorvex.down", "");
  EXPECT_TRUE(TQuorvaneSystem::SystemIsDown());
  std::filesystem::remove(dir.File("system/shared/qvorvex.down"));
  dir.Write("system/shared/system.down", "");
  EXPECT_TRUE(TQuorvaneSystem::SystemIsDown());
}

}  // namespace
