// The main window: its look, its shutdown rules, and whole sessions of the real program.
#include "app/MainForm.h"

#include "app/Global.h"
#include "app/Initialization.h"
#include "log/Reporting.h"
#include "platform/UserInterface.h"
#include "tests/support/TempDir.h"
#include "tools/sdk/SdkLibraryFixture.h"

#include <QApplication>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
namespace fs = std::filesystem;

namespace {

QApplication& Application() {
  static int argc = 1;
  static char name[] = "app_tests";
  static char* argv[] = {name, nullptr};
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QApplication application(argc, argv);
  return application;
}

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
  SetApplicationDir();
  EXPECT_TRUE(fs::is_directory(gScribe_Path + "QVORVEX"));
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

// Whole sessions of the real program on a sandbox installation with the stand-ins.
class Session : public testing::Test {
protected:
  void SetUp() override {
    root = dir.Path() + "inst/";
    bin = root + "bin/";
    fs::create_directories(bin);
    fs::copy_file(QVORVEX_PROGRAM, bin + "qvorvex");
    fs::copy_file(EDITOR_PROGRAM, bin + "VSDORVEX.exe");
    dir.Write("inst/bin/ads.ini", "[quorvane]\nRootPath=" + root + "host\n");
    fs::create_directories(root + "host/system/shared");  // where the data dictionary lives
    dir.Write("inst/bin/version.ini", "[quorvane]\nVersion=6.00\nBuild=17\n");
    const std::string settings =
        dir.Write("inst/bin/installation.ini",
                  "[installation]\nIdentifier=test\nName=Test Clinic\n[secrets]\nScrambleKey=k\n"
                  "[settings]\nSDKLibrary=" + root + "sdk/VSDK.DLL\n");
    fs::permissions(settings, fs::perms::owner_read | fs::perms::owner_write);
    WriteSdkLibrary(root + "sdk/VSDK.DLL", RequiredSdkVersion);
    tmp = dir.Path() + "tmp/";
    fs::create_directories(tmp);
  }

  int Run(const std::string& parameters) {
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY TMPDIR=" + tmp + " AppData=" +
                                dir.Path() + "appdata VSDORVEX_CLOSE_AFTER=0.2 QT_QPA_PLATFORM=offscreen " +
                                bin + "qvorvex /Unattended " + parameters + " > " + dir.Path() +
                                "out.txt 2>&1";
    const int status = std::system(command.c_str());
    output = ReadWholeFile(dir.Path() + "out.txt");
    trace = ReadWholeFile(bin + "debug.log");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string PrivateTemp() const { return tmp + "quorvane-" + std::to_string(getuid()) + "/"; }

  TempDir dir;
  std::string root, bin, tmp, output, trace;
};

TEST_F(Session, RunsFromTheSdkCheckToTheEditorAndBack) {
  dir.Write(PrivateTemp().substr(dir.Path().size()) + "REPORT-1.txt", "x");
  EXPECT_EQ(Run("/LoginID=jdoe /Password=secret /SiteForUsers=S1"), 0) << output;
  const std::string expected =
      "/HostURL=\"\" /Domain= /UserID=JDOE /LoginID=jdoe /Password=****** /SiteForUsers=S1 "
      "/Doctor= /VSDID=_S1 /PasswordRules=";
  EXPECT_EQ(ReadWholeFile(bin + "VSDORVEX.received.txt"), expected + "\n");
  EXPECT_NE(trace.find("params: " + expected + "\n"), std::string::npos) << trace;
  EXPECT_EQ(trace.find("secret"), std::string::npos);
  for (const char* line : {"ConfigDir: ", "TimerRunTimer: Open System Files\n",
                           "TimerRunTimer: Open Site Files\n", "TimerRunTimer: Starting ORVEX\n"})
    EXPECT_NE(trace.find(line), std::string::npos) << line;
  EXPECT_TRUE(fs::is_directory(root + "system/users/JDOE/QVORVEX"));
  // The shutdown ran: the temporary report files are gone.
  EXPECT_FALSE(fs::exists(PrivateTemp() + "REPORT-1.txt"));
}

TEST_F(Session, SourceOneClosesAtOnceAndOnlyEndsStrayEditors) {
  dir.Write(PrivateTemp().substr(dir.Path().size()) + "REPORT-1.txt", "x");
  const std::string stray = dir.File("VSDORVEX.exe");
  fs::copy_file("/bin/sleep", stray);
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

}  // namespace
