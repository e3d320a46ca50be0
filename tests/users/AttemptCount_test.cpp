// Wrong passwords typed for one user on two workstations at the same moment: every try counts.
#include "tests/users/UserTestSupport.h"

#include "db/ZelAdsTable.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

using namespace usertest;

namespace {

class AttemptCountTest : public UserTables {};

// Runs in a child process with tables of its own: tries the wrong password `tries` times once
// the parent says go; exits 0 when every try was answered "wrong password".
[[noreturn]] void TypeWrongPasswords(int goPipe, int tries) {
  // Shorter waits between lock tries; 61 of them still outlast any post of the other process.
  TableWaits().sleepSecond = [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); };
  int status = 0;
  try {
    TUser user;
    user.ValidateLoginID("", "", "JDOE");
    char go = 0;
    if (read(goPipe, &go, 1) != 1) _exit(3);
    for (int i = 0; i < tries; ++i)
      if (user.CheckPassword("wrong") != PasswordWrong) status = 1;
  } catch (...) {
    status = 2;
  }
  _exit(status);
}

TEST_F(AttemptCountTest, TwoProcessesTypingWrongPasswordsBothCount) {
  constexpr int kTries = 45;
  AddGroup("STAFF", {{"MaxAttempt", "99"}});
  AddUser("JDOE", "right");
  gUser.reset();  // the children open the tables themselves

  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  pid_t children[2];
  for (pid_t& child : children) {
    child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) TypeWrongPasswords(pipeFds[0], kTries);
  }
  std::this_thread::sleep_for(std::chrono::seconds(2));  // both children have their tables open
  const char go[2] = {'g', 'g'};
  ASSERT_EQ(write(pipeFds[1], go, 2), 2);
  close(pipeFds[0]);
  close(pipeFds[1]);
  for (pid_t child : children) {
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  }
  EXPECT_EQ(Stored("JDOE", "Attempts"), std::to_string(2 * kTries));
  EXPECT_EQ(Stored("JDOE", "Suspended"), "F");
}

}  // namespace
