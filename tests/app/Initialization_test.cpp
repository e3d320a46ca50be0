// The start-up of the global state on sandbox installations.
#include "app/Initialization.h"

#include "core/Errors.h"
#include "core/Global.h"
#include "platform/CommandLine.h"
#include "platform/Ini.h"
#include "platform/UserInterface.h"
#include "system/QuorvaneSystem.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// Runs the start-up and shutdown of the global state on installations laid out in a temporary
// folder. SetArguments replaces the start parameters, with the program name put first, and must
// come before Initialization, which reads them. Sandbox redirects the user's data and temporary
// folders, and its Program method writes the program file and ads.ini and returns the name from
// which Initialization derives the paths. Starts that end the process are run as death tests in a
// child process, and the last test starts the real program through a shell.
void SetArguments(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "qvorvex");
  std::vector<const char*> argv;
  // The pointers are collected after the insert, which moves the strings and would leave earlier
  // pointers dangling.
  for (const auto& a : arguments) argv.push_back(a.c_str());
  SetProgramArguments(static_cast<int>(argv.size()), argv.data());
}

// A sandbox installation: the program file in binFolder below the sandbox, ads.ini beside it.
class Sandbox : public testing::Test {
protected:
  void SetUp() override {
    // TMPDIR already points at this folder, so it has to exist before any start-up uses it.
    fs::create_directories(dir.File("tmp"));
    auto headless = std::make_unique<HeadlessUserInterface>(true);
    ui = headless.get();
    previous_ = InstallUserInterface(std::move(headless));
    SetArguments({});
  }
  void TearDown() override {
    // This also runs after tests that finalized themselves and after death tests whose start
    // happened only in the child, so Finalization must cope with being repeated and with state
    // that was never set up.
    Finalization();
    InstallUserInterface(std::move(previous_));
    SetArguments({});
  }

  // Lays out the program folder and returns the program file's full name.
  std::string Program(const std::string& binFolder, bool withAdsIni = true,
                      const std::string& adsIni = "[quorvane]\nRootPath=/srv/host\n") {
    // An empty file is enough, because Initialization is given only its name.
    const std::string program = dir.Write(binFolder + "QVORVEX", "");
    if (withAdsIni) dir.Write(binFolder + "ads.ini", adsIni);
    return program;
  }

  // dir must be declared first: the two environment overrides below are built from its path, and
  // being destroyed in reverse order they are undone before the folder goes.
  TempDir dir;
  ScopedEnv appData{"AppData", dir.File("appdata")};
  ScopedEnv tmpDir{"TMPDIR", dir.File("tmp")};
  HeadlessUserInterface* ui = nullptr;

private:
  std::unique_ptr<UserInterface> previous_;
};

struct RootCase {
  const char* binFolder;
  const char* root;
};
class RootDerivation : public Sandbox, public testing::WithParamInterface<RootCase> {};

TEST_P(RootDerivation, RootIsTheFolderBeforeBin) {
  Initialization(Program(GetParam().binFolder));
  EXPECT_EQ(gBin_Path, dir.Path() + GetParam().binFolder);
  EXPECT_EQ(gRoot_Path, dir.Path() + GetParam().root);
  for (const char* created : {"system/shared", "system/users", "system/sites", "system/web/files",
                              "system/voice", "public", "system/web/FaxFiles"})
    EXPECT_TRUE(fs::is_directory(gRoot_Path + created)) << created;
  // These folders are not part of the start-up layout and must not appear yet.
  for (const char* later : {"system/email", "system/logs", "system/misc"})
    EXPECT_FALSE(fs::exists(gRoot_Path + later)) << later;
}

// The root ends before the folder whose name begins with "bin" in any case, so BINARIES counts and
// PROG below BIN is cut off with it. Without such a folder, as in X/progs/, the program's own
// folder is the root.
INSTANTIATE_TEST_SUITE_P(Layouts, RootDerivation,
                         testing::Values(RootCase{"X/BIN/PROG/", "X/"}, RootCase{"X/BINARIES/", "X/"},
                                         RootCase{"X/bin/", "X/"}, RootCase{"X/progs/", "X/progs/"}));

TEST_F(Sandbox, AdsIniGivesHostRootAndDictionaryAndCompression) {
  // The section name is found whatever its case. The root path \\server\data has its backslashes
  // turned and a separator added, giving //server/data/.
  Initialization(Program("R/BIN/", true,
                         "[QUORVANE]\nRootPath=\\\\server\\data\nDataDictionaryName=Main\n"
                         "AllowHTTPCompression=0\n"));
  EXPECT_EQ(gHostRoot_Path, "//server/data/");
  EXPECT_EQ(gDataDictionary, "Main.add");
  EXPECT_FALSE(gAllowHTTPCompression);
  EXPECT_EQ(gProgramName, "QVORVEX");
  EXPECT_EQ(gProcessID, std::to_string(getpid()));
  EXPECT_EQ(gServerType, 0);
}

struct DictionaryCase {
  const char* configured;
  const char* expected;
};
class DataDictionaryName : public Sandbox, public testing::WithParamInterface<DictionaryCase> {};

TEST_P(DataDictionaryName, GetsTheAddSuffixOnlyWhenItsSecondFieldIsNotAdd) {
  Initialization(Program("R/BIN/", true,
                         std::string("[quorvane]\nRootPath=/h\nDataDictionaryName=") +
                             GetParam().configured + "\n"));
  EXPECT_EQ(gDataDictionary, GetParam().expected);
}

// Only the field after the first dot decides, in any case: Shared.add.old stays as it is, while
// Shared.dat becomes Shared.dat.add.
INSTANTIATE_TEST_SUITE_P(Names, DataDictionaryName,
                         testing::Values(DictionaryCase{"Shared", "Shared.add"},
                                         DictionaryCase{"Shared.ADD", "Shared.ADD"},
                                         DictionaryCase{"Shared.add.old", "Shared.add.old"},
                                         DictionaryCase{"Shared.dat", "Shared.dat.add"}));

TEST_F(Sandbox, DefaultDictionaryNameWhenAdsIniHasNone) {
  // The default ads.ini holds only RootPath, so the dictionary name and the compression flag show
  // their defaults.
  Initialization(Program("R/BIN/"));
  EXPECT_EQ(gDataDictionary, "quorvaneshared.add");
  EXPECT_TRUE(gAllowHTTPCompression);
}

struct SourceCase {
  const char* systemIni;  // nullptr: no system.ini
  const char* parameter;  // nullptr: no /Source=
  const char* expected;
};
class SourceCode : public Sandbox, public testing::WithParamInterface<SourceCase> {};

TEST_P(SourceCode, ComesFromSystemIniThenTheStartParameter) {
  if (GetParam().systemIni)
    dir.Write("R/system/shared/system.ini", std::string("[system]\nSource=") + GetParam().systemIni + "\n");
  // An empty string still passes "/Source=", unlike nullptr, which passes no parameter.
  if (GetParam().parameter) SetArguments({std::string("/Source=") + GetParam().parameter});
  Initialization(Program("R/BIN/"));
  EXPECT_EQ(gSource, GetParam().expected);
}

// Only the first character counts, so 21 and 24 both give 2. A parameter wins over system.ini even
// when empty: with Source=1 in the file, "/Source=" falls back to the default 3.
INSTANTIATE_TEST_SUITE_P(Cases, SourceCode,
                         testing::Values(SourceCase{nullptr, nullptr, "3"},
                                         SourceCase{"21", nullptr, "2"},
                                         SourceCase{"1", "", "3"},
                                         SourceCase{"1", "24", "2"},
                                         SourceCase{nullptr, "4", "4"}));

TEST_F(Sandbox, RootPathParameterReplacesTheRootAndGetsASeparator) {
  // The folder does not exist beforehand; start-up creates it along with the layout below it.
  SetArguments({"/ROOTPATH=" + dir.File("elsewhere")});
  Initialization(Program("R/BIN/"));
  EXPECT_EQ(gRoot_Path, dir.File("elsewhere") + "/");
  EXPECT_TRUE(fs::is_directory(dir.File("elsewhere/system/shared")));
}

TEST_F(Sandbox, HostUrlParameterInsideALongerArgumentIsStoredWithASlash) {
  // The parameter is found in the middle of an argument and whatever its case, and the value runs
  // from the equals sign to the argument's end.
  SetArguments({"x", "--/hosturl=https://host.example/qv"});
  Initialization(Program("R/BIN/"));
  EXPECT_EQ(gHostURL, "https://host.example/qv/");
  const std::string settings = gQuorvaneSystem->LocalSettingsIniFilename();
  EXPECT_EQ(settings.rfind(dir.File("appdata") + "/quorvane/LocalSettings_", 0), 0u);
  EXPECT_EQ(TIniFile(settings).ReadString("settings", "HostURL", ""), "https://host.example/qv/");
}

TEST_F(Sandbox, HostUrlIsReadBackFromTheLocalSettings) {
  SetArguments({"/HostURL=https://a.example/"});
  Initialization(Program("R/BIN/"));
  // The second start has no parameter, so the URL can only come from the settings file that the
  // first one wrote.
  Finalization();
  SetArguments({});
  Initialization(Program("R/BIN/"));
  EXPECT_EQ(gHostURL, "https://a.example/");
}

TEST_F(Sandbox, RemoteAdsMarkerMakesTheServerRemote) {
  // The marker is empty; its presence alone switches the server type from 0 to 1.
  dir.Write("R/system/RemoteADS", "");
  Initialization(Program("R/BIN/"));
  EXPECT_EQ(gServerType, 1);
}

TEST_F(Sandbox, NewLoginProgramReplacesTheOld) {
  dir.Write("R/BIN/ztsoft.exe", "old");
  dir.Write("R/BIN/ztsoft.new", "new");
  Initialization(Program("R/BIN/"));
  EXPECT_EQ(ReadWholeFile(dir.File("R/BIN/ztsoft.exe")), "new");
  EXPECT_FALSE(fs::exists(dir.File("R/BIN/ztsoft.new")));
}

TEST_F(Sandbox, FinalizationErasesOnlyThisProcesssTemporaryFiles) {
  Initialization(Program("R/BIN/"));
  // Built after Initialization, which sets both the temporary folder and the process ID used in
  // the name.
  const std::string mine = gTemp_Path + "QVORVEX_" + gProcessID + "_report.tmp";
  const std::string other = gTemp_Path + "QVORVEX_1_report.tmp";
  // Write takes a path relative to the sandbox, so the sandbox prefix is cut off. This relies on
  // gTemp_Path lying inside it, which the TMPDIR override provides.
  dir.Write(mine.substr(dir.Path().size()), "x");
  dir.Write(other.substr(dir.Path().size()), "x");
  Finalization();
  EXPECT_FALSE(fs::exists(mine));
  EXPECT_TRUE(fs::exists(other));
}

TEST_F(Sandbox, AFolderThatCannotBeCreatedStopsTheStart) {
  // A regular file named system blocks the folder below it. This fault is thrown as an error the
  // caller can catch, whereas the death tests below end the process.
  dir.Write("R/system", "a file where the folder belongs");
  try {
    Initialization(Program("R/BIN/"));
    FAIL() << "no error";
  } catch (const EQorvError& error) {
    EXPECT_EQ(std::string(error.what()), "Unable to create directory: " + dir.Path() + "R/system/shared/");
  }
}

class SandboxDeathTest : public Sandbox {
protected:
  // In this style the child runs the test again from its beginning, SetUp included, up to the
  // EXPECT_EXIT, so it works in a sandbox of its own.
  void SetUp() override {
    // The same program also runs Qt windows; re-executing keeps the child free of their threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Sandbox::SetUp();
  }
};

TEST_F(SandboxDeathTest, MissingAdsIniEndsTheProcess) {
  const std::string program = Program("R/BIN/", false);
  EXPECT_EXIT(Initialization(program), testing::ExitedWithCode(1),
              "uGlobal.Initialization: Cannot locate the ADS.INI file");
}

TEST_F(SandboxDeathTest, EmptyRootPathEndsTheProcess) {
  const std::string program = Program("R/BIN/");
  // ads.ini names a root path here, so the empty one comes from the parameter.
  SetArguments({"/RootPath="});
  EXPECT_EXIT(Initialization(program), testing::ExitedWithCode(1),
              "uGlobal.Initialization: No RootPath specified in the ADS.INI file");
}

TEST_F(SandboxDeathTest, FaxAsDefaultPrinterEndsTheProcess) {
  const std::string program = Program("R/BIN/");
  ui->printer = "Print to Fax on FAX:";
  EXPECT_EXIT(Initialization(program), testing::ExitedWithCode(1),
              "Cannot have \"Print to Fax\" as your default printer");
}

TEST_F(SandboxDeathTest, NarrowScreenEndsTheProcessButEightHundredStarts) {
  const std::string program = Program("R/BIN/");
  ui->screenWidth = 800;
  // A width of 800 has to get through in this very process; a refusal would end the whole test
  // program.
  Initialization(program);
  ui->screenWidth = 767;
  EXPECT_EXIT(Initialization(program), testing::ExitedWithCode(1),
              "Quorvane requires a minimum video resolution of 800 X 600");
}

TEST_F(SandboxDeathTest, SystemDownMarkerEndsTheProcess) {
  const std::string program = Program("R/BIN/");
  dir.Write("R/system/shared/system.down", "");
  // The empty pattern matches any output, so only the exit code is checked.
  EXPECT_EXIT(Initialization(program), testing::ExitedWithCode(1), "");
}

// The real program, started from a sandbox's bin folder.
std::string RunCommand(const std::string& commandLine, int& status) {
  std::string output;
  FILE* pipe = popen((commandLine + " 2>&1").c_str(), "r");
  char buffer[512];
  while (pipe && fgets(buffer, sizeof buffer, pipe)) output += buffer;
  // This is the wait status from pclose, not the plain exit code, so compare it only with zero
  // unless it is decoded first. It is -1 when the pipe could not be opened.
  status = pipe ? pclose(pipe) : -1;
  return output;
}

TEST_F(Sandbox, TheProgramLaysOutItsInstallationFromItsBinFolder) {
  const std::string bin = dir.Path() + "inst/BIN/";
  fs::create_directories(bin);
  fs::copy_file(QVORVEX_PROGRAM, bin + "qvorvex");
  int status = 0;
  const std::string output = RunCommand(bin + "qvorvex /Unattended", status);
  EXPECT_NE(status, 0);
  EXPECT_NE(output.find("uGlobal.Initialization: Cannot locate the ADS.INI file"), std::string::npos)
      << output;

  // With ads.ini and its settings it starts, lays out its folders and stops at the missing
  // speech SDK.
  dir.Write("inst/BIN/ads.ini", "[quorvane]\nRootPath=" + dir.Path() + "host\n");
  // The library named here does not exist, so the run gets through the global start-up and then
  // stops at the SDK check.
  const std::string settings = dir.Write("inst/BIN/installation.ini",
                                         "[settings]\nSDKLibrary=" + dir.Path() + "sdk/VSDK.DLL\n");
  fs::permissions(settings, fs::perms::owner_read | fs::perms::owner_write);
  const std::string started = RunCommand(bin + "qvorvex /Unattended", status);
  EXPECT_NE(started.find("The VSDK is not installed."), std::string::npos) << started;
  // The folders show that the layout was finished before the SDK check stopped the run.
  EXPECT_TRUE(fs::is_directory(dir.Path() + "inst/system/shared"));
  EXPECT_TRUE(fs::is_directory(dir.Path() + "inst/system/web/FaxFiles"));
}

}  // namespace
