// The speech SDK check, the installer, the editor's command line and run, and the voice client.
#include "app/ExternalPrograms.h"

#include "core/Errors.h"
#include "core/Global.h"
#include "log/Reporting.h"
#include "platform/CommandLine.h"
#include "platform/InstallationSettings.h"
#include "platform/Processes.h"
#include "platform/Registry.h"
#include "platform/UserInterface.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tools/sdk/SdkLibraryFixture.h"
#include "util/StrUtils.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

// Drives the speech SDK check, the installer, the editor and the voice client against a throwaway
// installation, with small real programs copied into its bin folder. The fixture points the global
// paths and installation settings at a temporary folder and swaps in a headless user interface,
// whose recorded messages the tests read back. Global state must be set before the call under
// test, because parameters, paths and checks are taken from it. What a started program received is
// seen through files it leaves in bin, and what was logged through the trace file.
extern char** environ;
namespace fs = std::filesystem;

namespace {

class ExternalPrograms : public testing::Test {
protected:
  // The paths are set after ResetGlobals because the reset clears them; a test that resets again
  // has to set gBin_Path again too.
  void SetUp() override {
    ResetGlobals();
    gBin_Path = dir.Path() + "bin/";
    gUsers_Path = dir.Path() + "system/users/";
    fs::create_directories(gBin_Path);
    auto headless = std::make_unique<HeadlessUserInterface>();
    // The raw pointer is taken before the move hands ownership to the installed interface, so ui
    // is valid only until TearDown.
    ui = headless.get();
    previous_ = InstallUserInterface(std::move(headless));
    InstallationSettings settings;
    settings.sdkLibraryPath = dir.Path() + "sdk/VSDK.DLL";
    settings.scrambleKey = "test-scramble-key";
    settings.registryFile = dir.File("registry.txt");
    SetInstallation(settings);
    SetTraceFileName(gBin_Path + "debug.log");
    // With the program name alone, no start parameter of an earlier test, such as /PasswordRules=,
    // reaches this one.
    const char* argv[] = {"qvorvex"};
    SetProgramArguments(1, argv);
  }
  void TearDown() override {
    SetInstallation({});
    // The returned headless interface is dropped here and destroyed, which leaves ui dangling from
    // this point on.
    InstallUserInterface(std::move(previous_));
  }

  // Compares the whole text of messages of every kind, so a question and an information message
  // are found alike, but a partial text is not.
  bool Asked(const std::string& text) const {
    for (const auto& shown : ui->shown)
      if (shown.text == text) return true;
    return false;
  }
  // Writes the key into the file that SetUp named as the registry. Without it the installer is not
  // run, even when it is present.
  void AllowNetFramework() {
    dir.Write("registry.txt", "SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v4\\Full\n");
  }

  TempDir dir;
  HeadlessUserInterface* ui = nullptr;

private:
  std::unique_ptr<UserInterface> previous_;
};

TEST_F(ExternalPrograms, TheRequiredSdkVersionPasses) {
  ASSERT_TRUE(WriteSdkLibrary(Installation().sdkLibraryPath, "1507.3.1.33864"));
  EXPECT_TRUE(CheckSpeechSDK());
  EXPECT_TRUE(ui->shown.empty());
}

TEST_F(ExternalPrograms, SourceOneFailsAtOnceWithoutAWord) {
  // The library has the required version, so the failure can only come from gSource.
  ASSERT_TRUE(WriteSdkLibrary(Installation().sdkLibraryPath, "1507.3.1.33864"));
  gSource = "1";
  EXPECT_FALSE(CheckSpeechSDK());
  EXPECT_TRUE(ui->shown.empty());
}

TEST_F(ExternalPrograms, AVersionDifferingOnlyInItsLastNumberIsWrong) {
  ASSERT_TRUE(WriteSdkLibrary(Installation().sdkLibraryPath, "1507.3.1.33865"));
  EXPECT_FALSE(CheckSpeechSDK());
  EXPECT_EQ(ui->title, "    VSDORVEX - Incorrect version");
  EXPECT_TRUE(Asked("Your Sermonix version is incorrect. Do you want to update it now?"));
  // Answered No: nothing installed.
  EXPECT_FALSE(Asked("Installation is complete. Restart ORVEX."));
}

TEST_F(ExternalPrograms, AMissingSdkOffersTheInstallerWhichInstallsTheRequiredVersion) {
  // The installer learns where to put the library from installation.ini beside it, so that file
  // has to name the same path as the settings in memory.
  fs::copy_file(INSTALLER_PROGRAM, gBin_Path + "InstallVSDK.exe");
  dir.Write("bin/installation.ini", "[settings]\nSDKLibrary=" + Installation().sdkLibraryPath + "\n");
  AllowNetFramework();
  ui->QueueAnswers({true});
  // The check still fails after a successful installation, since the user is told to restart; only
  // the next check sees the new library.
  EXPECT_FALSE(CheckSpeechSDK());
  EXPECT_EQ(ui->title, "    VSDORVEX - not installed correctly");
  EXPECT_TRUE(Asked("The VSDK is not installed. Do You wish to install it?"));
  EXPECT_TRUE(Asked("Installation is complete. Restart ORVEX."));
  EXPECT_TRUE(CheckSpeechSDK());
}

// The settings file names the SDK library: a fault there is said as such, not as a missing SDK.
TEST_F(ExternalPrograms, AnUnusableSettingsFileIsNamedInsteadOfTheSdk) {
  const std::string file = gBin_Path + "installation.ini";
  // The explicit length keeps the bytes after the first NUL, where a plain C string would end. The
  // literal is split after \x7f because the E would otherwise be read as another hex digit. The
  // empty string stands for no file at all and must come first, as the garbled file stays in place
  // once written.
  for (const std::string& content : {std::string(), std::string("\x7f" "ELF\0\0garbage", 12)}) {
    if (!content.empty()) dir.Write("bin/installation.ini", content);
    SetInstallation(LoadInstallationSettings(file));
    ui->shown.clear();
    EXPECT_FALSE(CheckSpeechSDK());
    EXPECT_EQ(ui->title, "    VSDORVEX - not installed correctly");
    std::vector<std::string> errors;
    for (const auto& shown : ui->shown)
      if (shown.what == "error") errors.push_back(shown.text);
    ASSERT_EQ(errors.size(), 1u);
    // rfind with position 0 matches only at the start, so this is a prefix test.
    EXPECT_EQ(errors[0].rfind("The installation settings file " + file, 0), 0u) << errors[0];
    EXPECT_FALSE(Asked("The VSDK is not installed. Do You wish to install it?"));
  }
}

TEST_F(ExternalPrograms, AMissingInstallerIsSaid) {
  AllowNetFramework();
  InstallSpeechSDK();
  ASSERT_EQ(ui->shown.size(), 1u);
  EXPECT_EQ(ui->shown[0].what, "information");
  EXPECT_EQ(ui->shown[0].text, "VSDK Installation files missing... Please install Quorvane client again.");
}

TEST_F(ExternalPrograms, WithoutNetFrameworkNothingIsInstalledAndNothingSaid) {
  fs::copy_file(INSTALLER_PROGRAM, gBin_Path + "InstallVSDK.exe");
  InstallSpeechSDK();
  EXPECT_TRUE(ui->shown.empty());
  EXPECT_FALSE(fs::exists(Installation().sdkLibraryPath));
}

TEST_F(ExternalPrograms, EditorParametersAreBuiltPieceByPiece) {
  gHostURL = "https://host/qv/";
  gScribeCode = "JDOE";
  gLoginID = "jdoe";
  // The password is stored scrambled. EditorInput turns it back into plain text and ends it with a
  // newline, and the blank in it does no harm there.
  gPassword = ScrambleText("pa ss");
  gSiteForUsers = "S1";
  gDoctor = "D7";
  // The password travels on the editor's standard input, never on its command line.
  EXPECT_EQ(EditorParameters(),
            "/HostURL=\"https://host/qv/\" /Domain= /UserID=JDOE /LoginID=jdoe /Password=- "
            "/SiteForUsers=S1 /Doctor=D7 /VSDID=D7_S1 /PasswordRules=");
  EXPECT_EQ(EditorInput(), "pa ss\n");
  // The trace's mask does not tell the password's length.
  EXPECT_EQ(MaskedEditorParameters(),
            "/HostURL=\"https://host/qv/\" /Domain= /UserID=JDOE /LoginID=jdoe /Password=******** "
            "/SiteForUsers=S1 /Doctor=D7 /VSDID=D7_S1 /PasswordRules=");
  // 22 characters give the same eight asterisks as the five of "pa ss".
  gPassword = ScrambleText("a-much-longer-password");
  EXPECT_NE(MaskedEditorParameters().find(" /Password=******** /"), std::string::npos);
}

// With no doctor, VSDID keeps its underscore: an empty doctor and site S1 give _S1. The password
// rules are passed on from this program's own start parameter.
TEST_F(ExternalPrograms, EmptyHostAndDoctorKeepTheirPieces) {
  gSiteForUsers = "S1";
  const char* argv[] = {"qvorvex", "/PasswordRules=8,1,1"};
  SetProgramArguments(2, argv);
  EXPECT_EQ(EditorParameters(),
            "/HostURL=\"\" /Domain= /UserID= /LoginID= /Password=- /SiteForUsers=S1 /Doctor= "
            "/VSDID=_S1 /PasswordRules=8,1,1");
}

TEST_F(ExternalPrograms, TheEditorGetsTheParametersAndTheTraceMasksThePassword) {
  fs::copy_file(EDITOR_PROGRAM, gBin_Path + "VSDORVEX.exe");
  gScribeCode = "JDOE";
  gPassword = ScrambleText("secret");
  gSiteForUsers = "S1";
  ScopedEnv closeAfter("VSDORVEX_CLOSE_AFTER", "0.1");
  ScopedEnv platform("QT_QPA_PLATFORM", "offscreen");
  // The editor compares the password it reads with this value and records only the outcome, so the
  // received file never holds the password.
  ScopedEnv expected("VSDORVEX_EXPECT_PASSWORD", "secret");
  EXPECT_TRUE(RunEditor());
  EXPECT_EQ(ReadWholeFile(gBin_Path + "VSDORVEX.received.txt"),
            EditorParameters() + "\npassword: read from standard input, the expected one\n");
  const std::string trace = ReadWholeFile(gBin_Path + "debug.log");
  EXPECT_NE(trace.find("params: " + MaskedEditorParameters()), std::string::npos);
  EXPECT_EQ(trace.find("secret"), std::string::npos);
}

TEST_F(ExternalPrograms, AnEditorThatCannotStartIsSaid) {
  EXPECT_FALSE(RunEditor());
  ASSERT_EQ(ui->shown.size(), 1u);
  EXPECT_EQ(ui->shown[0].what, "error");
  EXPECT_EQ(ui->shown[0].text, "The editor cannot be started: " + gBin_Path + "VSDORVEX.exe is missing.");
  // The first failure is cleared so that the count of one below belongs to the second.
  ui->shown.clear();
  dir.Write("bin/VSDORVEX.exe", "not a program");  // there, but not executable
  EXPECT_FALSE(RunEditor());
  ASSERT_EQ(ui->shown.size(), 1u);
  EXPECT_EQ(ui->shown[0].text,
            "The editor " + gBin_Path + "VSDORVEX.exe could not be started: Permission denied");
}

// A value that could end its parameter early would hand the editor parameters of its making.
TEST_F(ExternalPrograms, ValuesThatWouldChangeTheEditorsParametersAreRefused) {
  // A working editor is in place, so a failed run means refusal and not a missing program.
  fs::copy_file(EDITOR_PROGRAM, gBin_Path + "VSDORVEX.exe");
  ScopedEnv closeAfter("VSDORVEX_CLOSE_AFTER", "0.1");
  ScopedEnv platform("QT_QPA_PLATFORM", "offscreen");
  struct Case {
    std::string* global;
    std::string value;
    const char* named;
  };
  // A quote or line break is refused even in the quoted host URL, while a blank or tab is refused
  // in the unquoted values, where it would end the parameter.
  const Case cases[] = {
      {&gHostURL, "https://h/\" /Doctor=EVIL", "/HostURL="},
      {&gHostURL, "https://h/\n", "/HostURL="},
      {&gSiteForUsers, "S1 /Password=x", "/SiteForUsers="},
      {&gScribeCode, "JDOE\"", "/UserID="},
      {&gLoginID, "jdoe\t", "/LoginID="},
      {&gDoctor, "D 7", "/Doctor="},
  };
  for (const Case& c : cases) {
    // Resetting leaves one bad value at a time, so the message has to name exactly that parameter.
    ResetGlobals();
    gBin_Path = dir.Path() + "bin/";
    *c.global = c.value;
    ui->shown.clear();
    EXPECT_FALSE(RunEditor()) << c.value;
    ASSERT_EQ(ui->shown.size(), 1u) << c.value;
    EXPECT_NE(ui->shown[0].text.find(std::string("the value of ") + c.named), std::string::npos)
        << ui->shown[0].text;
    EXPECT_FALSE(fs::exists(gBin_Path + "VSDORVEX.received.txt")) << c.value;
  }
  ResetGlobals();
  gBin_Path = dir.Path() + "bin/";
  gHostURL = "https://h/a b/";  // quoted: a blank cannot end it
  EXPECT_TRUE(RunEditor());
}

TEST_F(ExternalPrograms, ATooLongCommandLineIsRefusedNotCut) {
  fs::copy_file(EDITOR_PROGRAM, gBin_Path + "VSDORVEX.exe");
  // 8 + 520 + 1 characters make a URL of 529, which is over the limit of 512 by itself.
  gHostURL = "https://" + std::string(520, 'h') + "/";
  EXPECT_FALSE(RunEditor());
  ASSERT_EQ(ui->shown.size(), 1u);
  EXPECT_EQ(ui->shown[0].what, "error");
  EXPECT_NE(ui->shown[0].text.find("at most 512"), std::string::npos);
  EXPECT_FALSE(fs::exists(gBin_Path + "VSDORVEX.received.txt"));
}

// Only this installation's editor program: another installation's editor, or any other
// program that happens to bear the name, keeps running.
TEST_F(ExternalPrograms, KillEditorEndsOnlyThisInstallationsEditors) {
  KillEditor();  // none running: nothing happens
  fs::copy_file("/bin/sleep", gBin_Path + "VSDORVEX.exe");
  fs::create_directories(dir.Path() + "other/bin");
  // The name differs in case only, and FindProcess below still matches it, so only the folder
  // tells this process from the installation's own editors.
  fs::copy_file("/bin/sleep", dir.Path() + "other/bin/vsdorvex.EXE");
  const auto start = [](const std::string& file) {
    char* argv[] = {const_cast<char*>(file.c_str()), const_cast<char*>("30"), nullptr};
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, file.c_str(), nullptr, nullptr, argv, environ), 0);
    return pid;
  };
  const pid_t ours[] = {start(gBin_Path + "VSDORVEX.exe"), start(gBin_Path + "VSDORVEX.exe")};
  const pid_t theirs = start(dir.Path() + "other/bin/vsdorvex.EXE");
  usleep(100000);
  KillEditor();
  // waitpid returns the pid if the child has ended but was not yet collected. If it was already
  // collected, waitpid fails and kill with signal 0 finds no such process.
  for (const pid_t pid : ours)  // ended, and perhaps reaped by the kill already
    EXPECT_TRUE(waitpid(pid, nullptr, WNOHANG) == pid || kill(pid, 0) != 0) << "still runs";
  // With WNOHANG, 0 means that the child exists and has not ended.
  EXPECT_EQ(waitpid(theirs, nullptr, WNOHANG), 0) << "another installation's editor was ended";
  EXPECT_EQ(FindProcess("VSDORVEX.exe"), theirs);
  // Ended and collected here, or the sleep would outlive the test.
  kill(theirs, SIGKILL);
  waitpid(theirs, nullptr, 0);
}

TEST_F(ExternalPrograms, TheVoiceClientGetsTheSessionOnItsStandardInput) {
  try {
    ReloadVoiceClient();
    FAIL() << "no error";
  } catch (const EQorvError& error) {
    EXPECT_STREQ(error.what(), "Could not locate the Voice Client program (ztvclient) in the \\bin folder");
  }
  // A shell script stands in for the client and copies its input to its working folder, so finding
  // the file in bin also shows where the client was started.
  const std::string client = dir.Write("bin/ztvclient.exe", "#!/bin/sh\ncat > session.txt\n");
  fs::permissions(client, fs::perms::owner_all);
  gHostURL = "https://h/";
  gSiteForUsers = "S1";
  gScribeCode = "JDOE";
  // Unlike the editor, the voice client gets the password just as it is stored, without
  // unscrambling.
  gPassword = "stored";
  gScribe_Path = "/root/users/JDOE/";
  ReloadVoiceClient();
  // The client runs on its own after ReloadVoiceClient returns, so the file is polled for up to
  // 200 × 10 ms, about two seconds. The short sleep after that lets a write in progress finish.
  for (int i = 0; i < 200 && ReadWholeFile(gBin_Path + "session.txt").empty(); ++i) usleep(10000);
  usleep(20000);
  EXPECT_EQ(ReadWholeFile(gBin_Path + "session.txt"), "https://h/\nS1\nJDOE\nstored\n/root/users/JDOE/\n0\n");
}

}  // namespace
