// The main window: its look, its shutdown rules, and whole sessions of the real program.
#include "app/MainForm.h"

#include "core/Errors.h"
#include "core/Global.h"
#include "app/Initialization.h"
#include "db/engine/Table.h"
#include "log/Reporting.h"
#include "platform/UserInterface.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/SessionFixture.h"
#include "tests/support/ScopedUmask.h"
#include "tests/support/TempDir.h"
#include "tools/sdk/SdkLibraryFixture.h"

#include <QApplication>
#include <algorithm>
#include <fstream>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <cstring>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
namespace fs = std::filesystem;

namespace {

class MainWindow : public testing::Test {
protected:
  void SetUp() override {
    Application();
    ResetGlobals();
    gRoot_Path = dir.Path() + "root/";
    gBin_Path = dir.Path() + "root/bin/";
    gTemp_Path = dir.Path() + "tmp/";
    fs::create_directories(gBin_Path);
    fs::create_directories(gTemp_Path);
    fs::create_directories(dir.Path() + "common");
    SetTraceFileName(gBin_Path + "debug.log");
    previous_ = InstallUserInterface(std::make_unique<HeadlessUserInterface>());
  }
  void TearDown() override { InstallUserInterface(std::move(previous_)); }

  TempDir dir;

private:
  std::unique_ptr<UserInterface> previous_;
};

TEST_F(MainWindow, LooksAsDesignedAndIsScreenshotted) {
  TMainForm form;
  form.TimerRun->stop();
  EXPECT_EQ(form.size(), QSize(556, 140));
  EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(form.pnlTitle->text(), "    VSDORVEX");
  EXPECT_EQ(form.pnlTitle->height(), 41);
  EXPECT_EQ(form.lblClose->text(), " X ");
  EXPECT_EQ(form.lblClose->geometry(), QRect(520, 8, 23, 23));
  EXPECT_EQ(form.pnlInfo->height(), 25);
  EXPECT_TRUE(form.Label1->text().isEmpty());
  EXPECT_TRUE(form.Label2->text().isEmpty());
  EXPECT_FALSE(form.RunStarted);
  EXPECT_FALSE(form.SettingsDownloaded);

  UI().SetTitle("    VSDORVEX - Opening site files...");
  form.pnlTitle->setText("    VSDORVEX - Opening site files...");
  form.Label1->setText("Host Server: North Clinic");
  form.Label2->setText("Build: 17");
  fs::create_directories(QORV_BINARY_DIR "/screenshots");
  EXPECT_TRUE(form.grab().save(QORV_BINARY_DIR "/screenshots/MainForm.png"));
}

TEST_F(MainWindow, CloseLabelTurnsBoldUnderThePointer) {
  TMainForm form;
  form.TimerRun->stop();
  QEvent enter(QEvent::Enter), leave(QEvent::Leave);
  QApplication::sendEvent(form.lblClose, &enter);
  EXPECT_TRUE(form.lblClose->font().bold());
  QApplication::sendEvent(form.lblClose, &leave);
  EXPECT_FALSE(form.lblClose->font().bold());
}

TEST_F(MainWindow, SetApplicationDirNeedsTheUserFolder) {
  EXPECT_THROW(SetApplicationDir(), EQorvError);
  gScribe_Path = dir.Path() + "users/JDOE/";
  {
    ScopedUmask open(0);  // the user's folders are private whatever the umask
    SetApplicationDir();
  }
  EXPECT_TRUE(fs::is_directory(gScribe_Path + "QVORVEX"));
  EXPECT_EQ(ModeOf(gScribe_Path), 0700);
  EXPECT_EQ(ModeOf(gScribe_Path + "QVORVEX"), 0700);
}

struct RefreshCase {
  bool installedExists;
  bool installedInUse;
  bool refreshed;
};
class LoginProgramRefresh : public MainWindow, public testing::WithParamInterface<RefreshCase> {};

TEST_P(LoginProgramRefresh, TheBinCopyReplacesAPresentAndFreeInstalledCopy) {
  const std::string fresh = dir.Write("root/bin/ztlogin.exe", "new");
  // The installed copy lives in the common folder beside the root.
  const std::string installed = dir.Path() + "common/ztlogin.exe";
  if (GetParam().installedExists) dir.Write("common/ztlogin.exe", "old");
  const int fd = GetParam().installedInUse ? open(installed.c_str(), O_RDONLY) : -1;
  {
    TMainForm form;
    form.TimerRun->stop();
    form.RunStarted = true;
    form.close();
  }
  if (fd >= 0) close(fd);
  EXPECT_EQ(fs::exists(fresh), !GetParam().refreshed);
  if (GetParam().installedExists)
    EXPECT_EQ(ReadWholeFile(installed), GetParam().refreshed ? "new" : "old");
  else
    EXPECT_FALSE(fs::exists(installed));
}

INSTANTIATE_TEST_SUITE_P(Rules, LoginProgramRefresh,
                         testing::Values(RefreshCase{false, false, false},
                                         RefreshCase{true, true, false},
                                         RefreshCase{true, false, true}));

TEST_F(MainWindow, ShutdownErasesTheTemporaryFilesOnlyWhenTheRunStarted) {
  for (bool started : {false, true}) {
    for (const char* name : {"0001_123456_123456.rtf", "REPORT-7.txt", "a.SD", "x.tmp", "keep.txt"})
      dir.Write(std::string("tmp/") + name, "x");
    TMainForm form;
    form.TimerRun->stop();
    form.RunStarted = started;
    form.close();
    EXPECT_EQ(fs::exists(gTemp_Path + "REPORT-7.txt"), !started);
    EXPECT_EQ(fs::exists(gTemp_Path + "0001_123456_123456.rtf"), !started);
    EXPECT_TRUE(fs::exists(gTemp_Path + "keep.txt"));
  }
}


TEST_F(Session, RunsFromTheSdkCheckToTheEditorAndBack) {
  dir.Write(PrivateTemp().substr(dir.Path().size()) + "REPORT-1.txt", "x");
  EXPECT_EQ(Run("/LoginID=jdoe /Password=secret /SiteForUsers=S1", "VSDORVEX_EXPECT_PASSWORD=secret"), 0)
      << output;
  const std::string expected =
      "/HostURL=\"" + host->url() + "/\" /Domain= /UserID=JDOE /LoginID=JDOE /Password=%s /SiteForUsers=S1 "
      "/Doctor= /VSDID=_S1 /PasswordRules=";
  auto with = [&](const char* password) {
    std::string text = expected;
    return text.replace(text.find("%s"), 2, password);
  };
  EXPECT_EQ(ReadWholeFile(bin + "VSDORVEX.received.txt"),
            with("-") + "\npassword: read from standard input, the expected one\n");
  EXPECT_NE(trace.find("params: " + with("********") + "\n"), std::string::npos) << trace;
  EXPECT_EQ(trace.find("secret"), std::string::npos);
  for (const char* line : {"ConfigDir: ", "TimerRunTimer: Open System Files\n",
                           "TimerRunTimer: Open Site Files\n", "TimerRunTimer: Starting ORVEX\n"})
    EXPECT_NE(trace.find(line), std::string::npos) << line;
  EXPECT_TRUE(fs::is_directory(root + "system/users/JDOE/QVORVEX"));
  // The shutdown ran: the temporary report files are gone.
  EXPECT_FALSE(fs::exists(PrivateTemp() + "REPORT-1.txt"));
  // Signed in through the user tables, with its activity records.
  EXPECT_EQ(Activities(), (std::vector<std::string>{"LOGIN JDOE", "LOGOUT JDOE"}));
}

TEST_F(Session, AWrongPasswordEndsTheRunWithAClearMessage) {
  EXPECT_EQ(Run("/LoginID=jdoe /Password=wrong /SiteForUsers=S1"), 1) << output;
  EXPECT_NE(output.find("Invalid Password"), std::string::npos) << output;
  EXPECT_EQ(output.find("wrong"), std::string::npos) << output;
  EXPECT_EQ(trace.find("wrong"), std::string::npos) << trace;
  EXPECT_FALSE(fs::exists(bin + "VSDORVEX.received.txt"));
  EXPECT_FALSE(fs::exists(root + "system/users/JDOE"));
}

TEST_F(Session, SourceOneClosesAtOnceAndOnlyEndsStrayEditors) {
  dir.Write(PrivateTemp().substr(dir.Path().size()) + "REPORT-1.txt", "x");
  // This installation's editor program, left running by an earlier session.
  const std::string stray = bin + "VSDORVEX.exe";
  fs::copy_file("/bin/sleep", stray, fs::copy_options::overwrite_existing);
  char* argv[] = {const_cast<char*>(stray.c_str()), const_cast<char*>("30"), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, stray.c_str(), nullptr, nullptr, argv, environ), 0);

  EXPECT_EQ(Run("/Source=1 /LoginID=jdoe /Password=secret"), 0) << output;  // a normal end
  EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), pid) << "the stray editor still runs";
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, WNOHANG);
  EXPECT_EQ(trace.find("ConfigDir"), std::string::npos);
  EXPECT_FALSE(fs::exists(bin + "VSDORVEX.received.txt"));
  EXPECT_TRUE(fs::exists(PrivateTemp() + "REPORT-1.txt"));
}

TEST_F(Session, AWrongSdkVersionIsAnsweredNoAndTheRunStops) {
  WriteSdkLibrary(root + "sdk/VSDK.DLL", "1507.3.1.33863");
  EXPECT_NE(Run("/LoginID=jdoe /Password=secret"), 0);
  EXPECT_NE(output.find("Your Sermonix version is incorrect. Do you want to update it now?"),
            std::string::npos)
      << output;
  EXPECT_FALSE(fs::exists(bin + "VSDORVEX.received.txt"));
}

// Another installation's session on the same machine keeps its editor when this one ends.
TEST_F(Session, EndingOneInstallationsSessionLeavesAnothersEditorRunning) {
  const std::string other = Lay("other");
  const pid_t long_ = Start("/LoginID=anne /Password=a", other, "VSDORVEX_CLOSE_AFTER=60");
  ASSERT_TRUE(EditorStarted(other));
  const auto editors = Running(other + "bin/VSDORVEX.exe");
  ASSERT_EQ(editors.size(), 1u);

  EXPECT_EQ(Run("/LoginID=jdoe /Password=secret"), 0) << output;
  EXPECT_EQ(Running(other + "bin/VSDORVEX.exe"), editors) << "the other session's editor was ended";
  EXPECT_EQ(waitpid(long_, nullptr, WNOHANG), 0) << "the other session ended";

  kill(long_, SIGTERM);
  EXPECT_EQ(Finish(long_), 128 + SIGTERM);
  Collect(other);
  EXPECT_TRUE(Running(other + "bin/VSDORVEX.exe").empty());
}

// A stop signal closes the session as its window would: the shutdown runs and ends the editor.
TEST_F(Session, SigtermRunsTheShutdownAndEndsTheEditor) {
  const std::pair<int, const char*> stops[] = {{SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGINT, "SIGINT"}};
  for (const auto& [signal, name] : stops) {
    fs::remove(bin + "debug.log");
    fs::remove(bin + "VSDORVEX.received.txt");
    dir.Write(PrivateTemp().substr(dir.Path().size()) + "REPORT-1.txt", "x");
    const pid_t pid = Start("/LoginID=jdoe /Password=secret", "", "VSDORVEX_CLOSE_AFTER=60");
    ASSERT_TRUE(EditorStarted(root));
    ASSERT_EQ(Running(bin + "VSDORVEX.exe").size(), 1u);
    kill(pid, signal);
    EXPECT_EQ(Finish(pid), 128 + signal) << output;
    EXPECT_TRUE(Running(bin + "VSDORVEX.exe").empty()) << "the editor still runs";
    for (const std::string& line :
         {"Signal: " + std::string(name) + " received: the session closes\n",
          std::string("FormClose: Closing the session\n"), std::string("FormClose: Erasing temporary files\n"),
          std::string("FormClose: Logging out\n"), std::string("FormClose: Session closed\n")})
      EXPECT_NE(trace.find(line), std::string::npos) << line << trace;
    EXPECT_FALSE(fs::exists(PrivateTemp() + "REPORT-1.txt"));
  }
}

// The password stays off every command line: the editor reads it from its standard input,
// "/Password=-" reads the launcher's own from standard input, and a password given on the
// launcher's command line is wiped from it.
TEST_F(Session, ThePasswordStandsOnNoCommandLine) {
  struct Case {
    const char* parameter;
    const char* input;
  };
  for (const Case& c : {Case{"/Password=s3cr3t-pw", ""}, Case{"/Password=-", "s3cr3t-pw\n"}}) {
    fs::remove(bin + "VSDORVEX.received.txt");
    const pid_t pid = Start(std::string("/LoginID=pwuser ") + c.parameter, "",
                            "VSDORVEX_CLOSE_AFTER=60 VSDORVEX_EXPECT_PASSWORD=s3cr3t-pw", c.input);
    ASSERT_TRUE(EditorStarted(root));
    const auto editors = Running(bin + "VSDORVEX.exe");
    ASSERT_EQ(editors.size(), 1u);
    EXPECT_EQ(CommandLineOf(pid).find("s3cr3t"), std::string::npos) << CommandLineOf(pid);
    EXPECT_NE(CommandLineOf(editors[0]).find("/Password=- "), std::string::npos);
    EXPECT_EQ(CommandLineOf(editors[0]).find("s3cr3t"), std::string::npos);
    kill(pid, SIGTERM);
    Finish(pid);
    EXPECT_NE(ReadWholeFile(bin + "VSDORVEX.received.txt")
                  .find("password: read from standard input, the expected one"),
              std::string::npos)
        << c.parameter;
    EXPECT_NE(trace.find(" /Password=******** "), std::string::npos) << trace;
    EXPECT_EQ(trace.find("s3cr3t"), std::string::npos);
  }
}

TEST_F(Session, AMissingEditorIsSaidAndTheRunFails) {
  fs::remove(bin + "VSDORVEX.exe");
  EXPECT_EQ(Run("/LoginID=jdoe /Password=secret"), 1);
  EXPECT_NE(output.find("The editor cannot be started: " + bin + "VSDORVEX.exe is missing."),
            std::string::npos)
      << output;
  EXPECT_NE(trace.find("FormClose: Session closed"), std::string::npos);  // the shutdown ran
}

// No sign-in value leads out of the users' folder, and nothing is touched before the refusal.
TEST_F(Session, SignInValuesThatAreNoPlainNamesAreRefused) {
  // Three levels above the users' folder is the test folder.
  const std::string victim = dir.Write("VICTIM/QVORVEX/keep.SD", "x");
  struct Case {
    const char* parameters;
    const char* said;
  };
  for (const Case& c : {Case{"/LoginID=../../../victim /Password=x", "Invalid Login ID: ../../../victim"},
                        Case{"/LoginID=a/b /Password=x", "Invalid Login ID: a/b"},
                        Case{"/LoginID=.. /Password=x", "Invalid Login ID: .."},
                        Case{"/LoginID=jdoe /SiteForUsers=../S1 /Password=secret",
                             "cannot be used: it becomes a folder or file name"},
                        // the user record's scribe code names the user's folder
                        Case{"/LoginID=evil /Password=pw", "cannot be used: it becomes a folder or file name"}}) {
    EXPECT_EQ(Run(c.parameters), 1) << c.parameters;
    EXPECT_NE(output.find(c.said), std::string::npos) << output;
    EXPECT_TRUE(fs::exists(victim));
    EXPECT_FALSE(fs::exists(bin + "VSDORVEX.received.txt"));
  }
  EXPECT_FALSE(fs::exists(root + "system/users/A"));
}

// Values with line breaks never reach a settings file; a host URL that could end its quoted
// parameter never reaches the editor.
TEST_F(Session, InjectedValuesAreRefused) {
  const std::string local = dir.Path() + "appdata/quorvane/LocalSettings_inst.ini";
  EXPECT_EQ(Run("'/HostURL=https://h/\n[evil]\nkey=1' /LoginID=jdoe /Password=secret"), 1);
  EXPECT_NE(output.find("cannot be used"), std::string::npos) << output;
  EXPECT_EQ(ReadWholeFile(local).find("[evil]"), std::string::npos);
  EXPECT_EQ(Run("'/HostURL=https://h/\" /Doctor=X' /LoginID=jdoe /Password=secret"), 1);
  EXPECT_EQ(ReadWholeFile(local).find("Doctor"), std::string::npos);
  // Written by hand or by an older version: the editor is not started with it.
  dir.Write("appdata/quorvane/LocalSettings_inst.ini",
            "[settings]\nHostURL=" + host->url() + "/\" /Doctor=X\n");
  hostParameter = false;
  EXPECT_EQ(Run("/LoginID=jdoe /Password=secret"), 1);
  EXPECT_NE(output.find("the value of /HostURL= holds"), std::string::npos) << output << trace;
  EXPECT_FALSE(fs::exists(bin + "VSDORVEX.received.txt"));
}

// A shared installation: the program folder belongs to someone else and cannot be written.
TEST_F(Session, AnUnwritableProgramFolderSendsTheTraceToTheUsersFolder) {
  const std::string appData = dir.Path() + "appdata/";
  fs::create_directories(appData);
  if (getuid() == 0) {
    // Run as another user, who may read the installation and write its data folders, the
    // private temporary folder and the user's own data, but not the program folder.
    const uid_t nobody = 65534;
    for (const auto& entry : fs::recursive_directory_iterator(dir.Path()))
      if (entry.is_directory()) fs::permissions(entry.path(), fs::perms(0755));
    fs::permissions(dir.Path(), fs::perms(0755));
    const auto give = [&](const std::string& path) {
      ASSERT_EQ(chown(path.c_str(), nobody, nobody), 0) << path;
    };
    for (const std::string& owned : {root + "host", root + "system", appData, tmp}) {
      give(owned);
      for (const auto& entry : fs::recursive_directory_iterator(owned)) give(entry.path().string());
    }
    give(root);
    give(bin + "installation.ini");
    const std::string command = "setpriv --reuid=65534 --regid=65534 --clear-groups " +
                                Command("/LoginID=jdoe /Password=secret");
    const int status = std::system(command.c_str());
    Collect();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
  } else {
    fs::permissions(bin, fs::perms(0555));
    EXPECT_EQ(Run("/LoginID=jdoe /Password=secret"), 0) << output;
    fs::permissions(bin, fs::perms(0755));
  }
  EXPECT_FALSE(fs::exists(bin + "debug.log"));
  const std::string moved = ReadWholeFile(appData + "quorvane/logs/debug.log");
  EXPECT_NE(moved.find("TimerRunTimer: Starting ORVEX"), std::string::npos) << moved << output;
  EXPECT_NE(moved.find("FormClose: Session closed"), std::string::npos);
}

// A trace that cannot be written (a full disk, a broken file) never ends the session.
TEST_F(Session, AFailedTraceWriteIsOneWarningAndTheSessionGoesOn) {
  fs::create_directories(bin + "debug.log");  // cannot be opened for appending, even by root
  EXPECT_EQ(Run("/LoginID=jdoe /Password=secret"), 0) << output;
  const std::string warning = "Warning: trace lines cannot be written";
  const auto first = output.find(warning);
  EXPECT_NE(first, std::string::npos) << output;
  EXPECT_EQ(output.find(warning, first + 1), std::string::npos) << "said more than once";
  EXPECT_NE(ReadWholeFile(bin + "VSDORVEX.received.txt"), "");
}

TEST_F(Session, SmallerStartFaultsAreSaid) {
  // Unattended without a login ID: the reason is on standard error.
  EXPECT_EQ(Run(""), 1);
  EXPECT_NE(output.find("start with /LoginID="), std::string::npos) << output;

  // A lower-case "system" folder is used, not doubled in upper case.
  EXPECT_EQ(Run("/LoginID=jdoe /Password=secret"), 0) << output;
  EXPECT_TRUE(fs::is_directory(root + "system/QVORVEX_CONFIG"));
  EXPECT_FALSE(fs::exists(root + "SYSTEM"));

  // A start parameter cut after 99 characters is named, in the trace and on standard error.
  fs::remove(bin + "debug.log");
  EXPECT_EQ(Run("/LoginID=jdoe /Password=secret /PasswordRules=" + std::string(120, '8')), 0);
  const std::string warning = "The start parameter /PasswordRules= is longer than 99 characters";
  EXPECT_NE(output.find(warning), std::string::npos) << output;
  EXPECT_NE(trace.find(warning), std::string::npos);

  // Control bytes read from ads.ini are shown escaped, on the terminal and in the trace.
  dir.Write("inst/bin/ads.ini", "[quorvane]\nRootPath=" + root + "ho\x1b]0;x\x07st\n");
  fs::remove(bin + "debug.log");
  Run("/LoginID=jdoe /Password=secret");
  EXPECT_EQ(output.find('\x1b'), std::string::npos) << output;
  EXPECT_EQ(trace.find('\x1b'), std::string::npos) << trace;
  EXPECT_NE(output.find("ho\\x1B]0;x\\x07st"), std::string::npos) << output;
}

// An installation settings file that cannot be used is named with its problem; a FIFO in its
// place is refused rather than waited on.
TEST_F(Session, AnUnusableSettingsFileIsNamed) {
  const std::string file = bin + "installation.ini";
  struct Case {
    const char* what;
    std::function<void()> make;
  };
  const Case cases[] = {
      {"is missing", [&] { fs::remove(file); }},
      {"is garbled", [&] { dir.Write("inst/bin/installation.ini", std::string("\x7f" "ELF\0\1\2", 7)); }},
      {"is not a regular file", [&] { fs::remove(file); mkfifo(file.c_str(), 0600); }},
  };
  for (const Case& c : cases) {
    c.make();
    const pid_t pid = Start("/LoginID=jdoe /Password=secret");
    EXPECT_EQ(Finish(pid, 20), 1) << c.what << output;
    EXPECT_NE(output.find("The installation settings file " + file + " " + c.what), std::string::npos)
        << output;
    EXPECT_EQ(output.find("The VSDK is not installed"), std::string::npos);
  }
}

}  // namespace
