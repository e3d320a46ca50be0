// Starting, waiting for, finding and ending real child processes.
#include "platform/Processes.h"

#include "platform/UserInterface.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <cctype>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

// Runs shell scripts and copies of /bin/sleep as real children and checks what they received, what
// they returned and whether they can be found by name. The scripts write their arguments or input
// to a file in their working folder, which the test reads back. A headless user interface is
// installed around each test, because waiting for a program also pumps the interface. The
// declaration supplies the environment that posix_spawn hands to the sleepers.
extern char** environ;

namespace {

std::string Script(const TempDir& dir, const std::string& name, const std::string& body) {
  // The first line lets the system start the file directly through the shell, whatever its
  // extension, once the execute permission is set.
  const std::string file = dir.Write(name, "#!/bin/sh\n" + body + "\n");
  std::filesystem::permissions(file, std::filesystem::perms::owner_all);
  return file;
}

class Processes : public testing::Test {
protected:
  void SetUp() override {
    previous_ = InstallUserInterface(std::make_unique<HeadlessUserInterface>());
  }
  void TearDown() override { InstallUserInterface(std::move(previous_)); }
  // The cast holds only between SetUp and TearDown, while the headless interface is the installed
  // one.
  HeadlessUserInterface& Headless() { return static_cast<HeadlessUserInterface&>(UI()); }

  TempDir dir;

private:
  std::unique_ptr<UserInterface> previous_;
};

TEST_F(Processes, RunAndWaitPassesTheParametersAsOneArgumentInTheProgramFolder) {
  const std::string program = Script(dir, "bin/editor.exe", "printf '%s|%s' \"$#\" \"$1\" > got.txt");
  // Split at its spaces this text would give three arguments; the script must count one, with the
  // quotes still in it.
  const std::string parameters = "/HostURL=\"https://h/\" /Domain= /UserID=AB";
  ASSERT_TRUE(RunAndWait(program, parameters, 1));
  // The script writes to a relative name, so finding the file in bin also proves the working
  // folder.
  EXPECT_EQ(ReadWholeFile(dir.File("bin/got.txt")), "1|" + parameters);
  EXPECT_GT(Headless().pumps, 0);
}

TEST_F(Processes, RunAndWaitOfAMissingProgramIsFalse) {
  EXPECT_FALSE(RunAndWait(dir.File("missing.exe"), "x", 1));
}

TEST_F(Processes, RunProgramSplitsParametersAndReturnsTheExitCode) {
  const std::string program =
      Script(dir, "InstallVSDK.exe", "printf '%s|' \"$@\" > args.txt; exit 3");
  int exitCode = -1;
  // Started under another letter case, as the installer is.
  ASSERT_TRUE(RunProgram(dir.File("installvsdk.exe"), "/ORVEX \"two words\"", true, exitCode));
  EXPECT_EQ(exitCode, 3);
  EXPECT_EQ(ReadWholeFile(dir.File("args.txt")), "/ORVEX|two words|");
}

TEST_F(Processes, RunProgramReportsTheStartError) {
  // Starting from 0 shows that the error number was really stored.
  int exitCode = 0;
  EXPECT_FALSE(RunProgram(dir.File("nothing-here"), "", true, exitCode));
  EXPECT_EQ(exitCode, ENOENT);
}

std::string Upper(std::string text) {
  // toupper is undefined for negative values, which a plain char may hold.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Two children of /bin/sleep whose file names differ only in letter case. The name is this
// test's own: a kill by name in a test running beside it must not end these.
class RunningSleepers : public Processes {
protected:
  void SetUp() override {
    Processes::SetUp();
    stem = std::string("sleeper-") + testing::UnitTest::GetInstance()->current_test_info()->name() +
           "-" + std::to_string(getpid());
    std::string mixed = stem;
    mixed[0] = 'S';
    for (const std::string& name : {mixed + ".exe", Upper(stem) + ".EXE"}) {
      const std::string file = dir.File(name);
      // A copy is needed because the process is looked up by its program's file name.
      std::filesystem::copy_file("/bin/sleep", file);
      char* argv[] = {const_cast<char*>(file.c_str()), const_cast<char*>("30"), nullptr};
      pid_t pid = 0;
      ASSERT_EQ(posix_spawn(&pid, file.c_str(), nullptr, nullptr, argv, environ), 0);
      pids.push_back(pid);
    }
  }
  void TearDown() override {
    for (pid_t pid : pids) {
      kill(pid, SIGKILL);
      // The killed child is collected here, so it does not stay behind as a zombie.
      waitpid(pid, nullptr, 0);
    }
    Processes::TearDown();
  }
  std::string stem;  // lower case, without ".exe"
  std::vector<pid_t> pids;
};

TEST_F(RunningSleepers, FindProcessIgnoresLetterCase) {
  const int found = FindProcess(Upper(stem) + ".exe");
  EXPECT_TRUE(found == pids[0] || found == pids[1]) << found;
  // The extension is part of the name, so the stem alone matches nothing.
  EXPECT_EQ(FindProcess(stem), -1);
}

TEST_F(RunningSleepers, KillProcessEndsEveryMatch) {
  EXPECT_EQ(KillProcess(stem + ".exe"), 2);
  EXPECT_EQ(FindProcess(stem + ".exe"), -1);
  EXPECT_EQ(KillProcess(stem + ".exe"), 0);
}

}  // namespace

namespace {

TEST_F(Processes, StartProgramWithInputHandsTheTextOnStandardInput) {
  const std::string program = Script(dir, "client.exe", "cat > got.txt");
  ASSERT_TRUE(StartProgramWithInput(program, "https://h/\nS1\nAB\n"));
  // The start does not wait for the script to finish, so the output is polled for up to 200 times
  // 10 ms, about two seconds.
  for (int i = 0; i < 200 && ReadWholeFile(dir.File("got.txt")).size() < 12; ++i)
    usleep(10000);
  EXPECT_EQ(ReadWholeFile(dir.File("got.txt")), "https://h/\nS1\nAB\n");
  EXPECT_FALSE(StartProgramWithInput(dir.File("absent.exe"), "x"));
}

}  // namespace
