// Locks between processes and a process killed in the middle of posting: each test forks a
// child that works on the same table file.
#include "db/engine/DatabaseError.h"
#include "db/engine/Table.h"
#include "tests/db/engine/Backends.h"
#include "tests/db/engine/TestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>

using namespace engine;
using namespace enginetest;

namespace {

// A forked child that runs `body`, tells the parent when it is ready, and waits to be told to end.
class Child {
public:
  // Returns in the parent only once the body has run in the child, so whatever the body opened or
  // locked is in place when the test goes on. One pipe carries the child's ready byte, the other
  // the parent's order to end.
  explicit Child(const std::function<void()>& body) {
    if (::pipe(ready_) != 0 || ::pipe(end_) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      int status = 0;
      try {
        body();
      } catch (...) {
        // A body that threw is reported as E, which makes Ok() false, and its status 3 comes back
        // from Finish().
        status = 3;
      }
      char c = status ? 'E' : 'R';
      if (::write(ready_[1], &c, 1) != 1) ::_exit(4);
      // The child blocks here with its tables still open and its locks still held. It then leaves
      // through _exit, so no destructor or test framework code inherited from the parent runs in
      // it.
      if (::read(end_[0], &c, 1) < 0) ::_exit(5);
      ::_exit(status);
    }
    char c = 0;
    if (::read(ready_[0], &c, 1) != 1 || c != 'R') ok_ = false;
  }
  // A test that leaves early through a failed assertion still gets its child killed and reaped.
  // After Finish or Kill the pid is -1 and nothing is left to do.
  ~Child() {
    if (pid_ > 0) Kill();
  }
  bool Ok() const { return ok_; }
  // Gives the child's exit status, 0 when the body succeeded, or -1 if the child could not be told
  // to end or died by a signal.
  int Finish() {
    const char c = 'x';
    if (::write(end_[1], &c, 1) != 1) return -1;
    return Wait();
  }
  void Kill() {
    ::kill(pid_, SIGKILL);
    Wait();
  }

private:
  // Reaps the child and closes all four pipe ends, then clears the pid so that the destructor does
  // not signal a process that is gone.
  int Wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    for (int fd : {ready_[0], ready_[1], end_[0], end_[1]}) ::close(fd);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  int ready_[2] = {-1, -1};
  int end_[2] = {-1, -1};
  pid_t pid_ = -1;
  bool ok_ = true;
};

const std::vector<FieldDef> kFields = {{"ID", FieldType::Integer, 8, 0},
                                       {"NAME", FieldType::Char, 20, 0},
                                       {"BODY", FieldType::Memo, 10, 0}};

OpenOptions Shared() { return {}; }
OpenOptions Exclusive() {
  OpenOptions o;
  o.exclusive = true;
  return o;
}

// Records 1 to 3 and the unique index are written through an exclusive open that ends with SetUp,
// so it does not stand in the way of the opens in the tests.
class ProcessesTest : public BackendTest {
protected:
  void SetUp() override {
    path_ = dir_ / "USERS.ADT";
    B().Create(path_, kFields);
    auto t = B().Open(path_, Exclusive());
    for (int i = 1; i <= 3; ++i) {
      t->Append();
      t->Set(0, N(i));
      t->Set(1, T("user" + std::to_string(i)));
      t->Post();
    }
    t->CreateIndex({"PRIMARY", "ID", "", kIndexUnique});
  }
  TempFolder dir_;
  std::string path_;
};

TEST_P(ProcessesTest, ExclusiveOpenFailsWhileAnotherProcessHasTheTableOpen) {
  std::unique_ptr<Table> held;
  // The child fills its own copy of the pointer, and the parent's stays null. It is declared
  // outside the body so that the table stays open after the body returns.
  Child child([&] { held = B().Open(path_, Shared()); });
  ASSERT_TRUE(child.Ok());
  try {
    B().Open(path_, Exclusive());
    FAIL() << "exclusive open succeeded";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.code(), code::kTableInUse);
    EXPECT_NE(std::string(e.what()).find("USERS.ADT"), std::string::npos);
  }
  auto shared = B().Open(path_, Shared());  // shared opens share
  // The parent's own shared open has to end as well, or it would block the exclusive open below.
  shared.reset();
  EXPECT_EQ(child.Finish(), 0);
  auto exclusive = B().Open(path_, Exclusive());
  EXPECT_TRUE(exclusive->Exclusive());
}

// A killed process's file locks go with it at once; a server ends its session, and the session's
// locks, a moment after it has seen the process die.
bool Eventually(const std::function<bool()>& holds) {
  // A thousand tries 10 ms apart give the condition at least ten seconds before the test fails.
  for (int i = 0; i < 1000; ++i) {
    if (holds()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST_P(ProcessesTest, SharedOpenFailsWhileAnotherProcessHoldsItExclusively) {
  std::unique_ptr<Table> held;
  Child child([&] { held = B().Open(path_, Exclusive()); });
  ASSERT_TRUE(child.Ok());
  EXPECT_THROW(B().Open(path_, Shared()), EDatabaseError);
  child.Kill();  // the locks vanish with the process
  EXPECT_TRUE(Eventually([&] {
    try {
      B().Open(path_, Exclusive());
      return true;
    } catch (const EDatabaseError&) {
      return false;
    }
  }));
}

TEST_P(ProcessesTest, RecordLockOfAnotherProcessFailsAtOnceWith5035AndVanishesWithIt) {
  std::unique_ptr<Table> held;
  Child child([&] {
    held = B().Open(path_, Shared());
    held->SelectIndex("PRIMARY");
    if (!held->FindKey({N(2)})) throw std::runtime_error("not found");
    // The edit is neither posted nor cancelled, so the child keeps the record lock until it is
    // killed.
    held->Edit();
  });
  ASSERT_TRUE(child.Ok());
  auto t = B().Open(path_, Shared());
  t->SelectIndex("PRIMARY");
  ASSERT_TRUE(t->FindKey({N(2)}));
  EXPECT_TRUE(t->RecordLockedByOther());
  try {
    t->Edit();
    FAIL() << "edit of a locked record succeeded";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.code(), code::kRecordLocked);
  }
  // The refused edit must not leave this table in an editing state.
  EXPECT_EQ(t->State(), EditState::Browse);
  ASSERT_TRUE(t->FindKey({N(3)}));
  t->Edit();  // other records stay free
  t->Cancel();
  child.Kill();
  // The cursor moved to record 3 above, and the lock question is about the current record, so
  // record 2 is found again first.
  ASSERT_TRUE(t->FindKey({N(2)}));
  EXPECT_TRUE(Eventually([&] { return !t->RecordLockedByOther(); }));
  t->Edit();
  t->Set(1, T("changed"));
  t->Post();
}

TEST_P(ProcessesTest, PostsOfAnotherProcessAreSeenAfterItCommits) {
  // The table is local to the body, so the record is posted and the table closed before the ready
  // byte lets the parent look for it.
  Child child([&] {
    auto t = B().Open(path_, Shared());
    t->Append();
    t->Set(0, N(4));
    t->Set(1, T("from child"));
    t->Post();
  });
  ASSERT_TRUE(child.Ok());
  auto t = B().Open(path_, Shared());
  t->SelectIndex("PRIMARY");
  ASSERT_TRUE(t->FindKey({N(4)}));
  EXPECT_EQ(t->GetText(1), "from child");
  EXPECT_EQ(child.Finish(), 0);
}

// A child posts records without pause and is killed with SIGKILL at varying moments; every
// record it left is whole and the index agrees with the records.
TEST_P(ProcessesTest, KillInTheMiddleOfPostingLeavesWholeRecordsOnly) {
  int interrupted = 0;  // rounds killed inside a transaction (a journal was left)
  for (int round = 0; round < 6; ++round) {
    // Rounds 1, 3 and 5 post in bulk mode, the others post record by record.
    const bool bulk = round % 2 == 1;
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      try {
        auto t = B().Open(path_, Shared());
        if (bulk) t->BeginBulk();
        for (int i = 0;; ++i) {
          const int id = 1000000 * (round + 1) + i;  // rounds never meet, however fast the posts
          t->Append();
          t->Set(0, N(id));
          t->Set(1, T("n" + std::to_string(id)));
          // Name, length and letter follow from the id and the counter, so the parent can check a
          // record without hearing from the child. The first record of round 0 has id 1000000, and
          // 1000000 % 26 is 14, so its body is 3000 times the letter o.
          t->Set(2, T(std::string(3000 + (i % 7) * 1000, static_cast<char>('a' + id % 26))));
          t->Post();
        }
      } catch (...) {
        ::_exit(3);
      }
    }
    // The kill comes after 150 ms in round 0 and 97 ms later in each further round, up to 635 ms,
    // to hit different points of a post.
    std::this_thread::sleep_for(std::chrono::milliseconds(150 + 97 * round));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself in round " << round;
    // This has to look before the table is opened below, since the next reader may roll the
    // journal back and remove it.
    if (std::filesystem::exists(path_ + "-journal")) ++interrupted;

    auto t = B().Open(path_, Shared());
    std::set<int64_t> natural;
    for (t->First(); !t->Eof(); t->Next()) {
      const int id = static_cast<int>(t->Get(0).number);
      const std::string body = t->GetText(2);
      // The three records from SetUp have no body and other names, so only the child's records are
      // checked.
      if (id > 3) {
        ASSERT_EQ(t->GetText(1), "n" + std::to_string(id));
        ASSERT_GE(body.size(), 3000u);
        ASSERT_EQ(body, std::string(body.size(), static_cast<char>('a' + id % 26)));
      }
      natural.insert(t->RecNo());
    }
    std::set<int64_t> indexed;
    t->SelectIndex("PRIMARY");
    for (t->First(); !t->Eof(); t->Next()) indexed.insert(t->RecNo());
    // Comparing record numbers from both walks shows a record missing from the index as well as an
    // index entry without its record.
    EXPECT_EQ(natural, indexed) << "round " << round;
    EXPECT_GE(natural.size(), 3u);
  }
  // The count is recorded but not asserted, because where a kill lands depends on timing.
  RecordProperty("interrupted_rounds", interrupted);
}

} // namespace

QORV_ALL_BACKENDS(ProcessesTest);
