// The embedded backend under the faults a demanding user meets: a full disk during bulk work,
// a process killed while rebuilding indexes or committing, another process's commit met by an
// open, damaged index files, stale journals.
#include "db/engine/DatabaseError.h"
#include "db/engine/Settings.h"
#include "db/engine/Table.h"
#include "platform/Durable.h"
#include "tests/db/engine/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

using namespace engine;
using namespace enginetest;

namespace {

const Backend& B() { return EmbeddedBackend(); }

const std::vector<FieldDef> kFields = {{"ID", FieldType::Integer, 8, 0}, {"NAME", FieldType::Char, 150, 0}};
const std::vector<IndexDef> kIndexes = {{"BYID", "ID", "", kIndexUnique}, {"BYNAME", "NAME", "", 0},
                                        {"BYNAMEID", "NAME;ID", "", 0}};

// Runs `body` in a forked child; its exit status (-1 when killed by a signal).
int InChild(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    int status = 99;
    try {
      status = body();
    } catch (...) {
      status = 98;
    }
    ::_exit(status);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void Fill(Table& t, int from, int count) {
  BulkBatch batch(t);
  for (int i = from; i < from + count; ++i) {
    t.Append();
    t.Set(0, N(i));
    t.Set(1, T("record number " + std::to_string(i) + std::string(100, 'x')));
    t.Post();
  }
  batch.Finish();
}

class DataSafetyTest : public ::testing::Test {
protected:
  void SetUp() override {
    path_ = dir_ / "PATIENT.ADT";
    B().Create(path_, kFields);
    auto t = B().Open(path_, Exclusive());
    Fill(*t, 1, 3000);
    for (const IndexDef& d : kIndexes) t->CreateIndex(d);
  }
  static OpenOptions Exclusive(bool indexes = true) {
    OpenOptions o;
    o.exclusive = true;
    o.openIndexes = indexes;
    return o;
  }
  // Opens the table normally and checks every index and record.
  void ExpectWhole(int64_t records) {
    auto t = B().Open(path_);
    ASSERT_EQ(t->IndexCount(), kIndexes.size());
    EXPECT_EQ(t->RecordCount(), records);
    t->SelectIndex("BYID");
    EXPECT_TRUE(t->FindKey({N(1500)}));
    t->SelectIndex("BYNAMEID");
    int64_t n = 0;
    for (t->First(); !t->Eof(); t->Next()) ++n;
    EXPECT_EQ(n, records);
  }

  TempFolder dir_;
  std::string path_;
};

TEST_F(DataSafetyTest, AFullDiskDuringBulkWorkRaisesAndLeavesOnlyCommittedRecords) {
  const auto size = std::filesystem::file_size(path_);
  const int status = InChild([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    auto t = B().Open(path_, Exclusive());
    rlimit limit{static_cast<rlim_t>(size + 200 * 1024), static_cast<rlim_t>(size + 200 * 1024)};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    try {
      Fill(*t, 10000, 30000);
    } catch (const EDatabaseError&) {
      return 0;  // the failure was reported
    }
    return 1;    // reported as done
  });
  ASSERT_EQ(status, 0);
  ExpectWhole(3000);
}

// A rebuild of every index, as the table layer does it: an open without index data, then each
// index created afresh. Killed at several points, the table still opens with every index.
class KilledReindexTest : public DataSafetyTest, public ::testing::WithParamInterface<int> {};

TEST_P(KilledReindexTest, TheOldIndexFileStaysUntilTheNewIsWhole) {
  const int killAt = GetParam();
  const int status = InChild([&] {
    int calls = 0;
    SetProgressCallback([&](int) {
      if (++calls == killAt) ::kill(::getpid(), SIGKILL);
      return false;
    });
    auto t = B().Open(path_, Exclusive(false));
    for (const IndexDef& d : kIndexes) t->CreateIndex(d);
    return 0;
  });
  ASSERT_EQ(status, -1);
  ExpectWhole(3000);
}

TEST_P(KilledReindexTest, AnEngineReindexKilledPartWayKeepsTheOldIndexes) {
  const int killAt = GetParam();
  const int status = InChild([&] {
    int calls = 0;
    SetProgressCallback([&](int) {
      if (++calls == killAt) ::kill(::getpid(), SIGKILL);
      return false;
    });
    auto t = B().Open(path_, Exclusive());
    t->Reindex();
    return 0;
  });
  ASSERT_EQ(status, -1);
  ExpectWhole(3000);
}

INSTANTIATE_TEST_SUITE_P(Points, KilledReindexTest, ::testing::Values(1, 2, 3, 4, 5, 6));

TEST_F(DataSafetyTest, EmptyOrHalfWrittenIndexFilesAreReportedAsDamagedIndexData) {
  const std::string index = B().IndexFilePath(path_);
  const auto size = std::filesystem::file_size(index);
  for (const uintmax_t keep : {uintmax_t{0}, size / 2, uintmax_t{100}}) {
    std::filesystem::resize_file(index, keep);
    try {
      B().Open(path_);
      FAIL() << keep;
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(e.code(), code::kIndexDamaged) << keep << ": " << e.what();
    }
  }
  // The repair: an open without index data builds a new file.
  {
    auto t = B().Open(path_, Exclusive(false));
    for (const IndexDef& d : kIndexes) t->CreateIndex(d);
  }
  ExpectWhole(3000);
}

// A process killed in a commit leaves a journal beside a file whose header already counts the
// new pages; the open must let SQLite roll the journal back before judging the size.
TEST_F(DataSafetyTest, AHotJournalIsRolledBackBeforeTheFileIsJudgedTruncated) {
  const int status = InChild([&] {
    auto t = B().Open(path_, Exclusive(false));
    t->BeginBulk();
    for (int i = 0; i < 40000; ++i) {  // more than the page cache holds: pages are spilled
      t->Append();
      t->Set(0, N(100000 + i));
      t->Set(1, T(std::string(140, static_cast<char>('a' + i % 26))));
      t->Post();
    }
    ::kill(::getpid(), SIGKILL);
    return 0;
  });
  ASSERT_EQ(status, -1);
  ASSERT_TRUE(std::filesystem::exists(path_ + "-journal"));
  // The header claims more pages than the file holds, as after a cut-short write of the pages.
  std::fstream f(path_, std::ios::in | std::ios::out | std::ios::binary);
  unsigned char h[100];
  f.read(reinterpret_cast<char*>(h), 100);
  const uint32_t pageSize = (h[16] << 8 | h[17]) == 1 ? 65536u : static_cast<uint32_t>(h[16] << 8 | h[17]);
  const uint32_t pages = static_cast<uint32_t>(std::filesystem::file_size(path_) / pageSize) + 14;
  const unsigned char claim[4] = {static_cast<unsigned char>(pages >> 24), static_cast<unsigned char>(pages >> 16),
                                  static_cast<unsigned char>(pages >> 8), static_cast<unsigned char>(pages)};
  f.seekp(28);
  f.write(reinterpret_cast<const char*>(claim), 4);
  f.seekp(92);
  f.write(reinterpret_cast<const char*>(h + 24), 4);  // counters agree: the count is believed
  f.close();
  ExpectWhole(3000);
  EXPECT_FALSE(std::filesystem::exists(path_ + "-journal"));
}

// SQLite ends a batch's transaction by itself when a statement fails for want of disk space.
// A caller that goes on posting once space is back must not get those posts committed one by
// one as if the batch were whole: each is refused, the end of the batch raises, and the table
// holds what it held before the batch.
TEST_F(DataSafetyTest, ABatchThatSQLiteEndedRefusesLaterPostsAndRaisesAtItsEnd) {
  const auto size = std::filesystem::file_size(path_);
  const int status = InChild([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    auto t = B().Open(path_, Exclusive(false));
    rlimit limit{static_cast<rlim_t>(size + 200 * 1024), RLIM_INFINITY};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    t->BeginBulk();
    bool failed = false;
    for (int i = 0; i < 30000 && !failed; ++i) {
      try {
        t->Append();
        t->Set(0, N(10000 + i));
        t->Set(1, T(std::string(140, 'f')));
        t->Post();
      } catch (const EDatabaseError&) {
        failed = true;
      }
    }
    if (!failed) return 10;
    limit.rlim_cur = RLIM_INFINITY;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    int accepted = 0;
    for (int i = 0; i < 50; ++i) {
      try {
        t->Cancel();
        t->Append();
        t->Set(0, N(90000 + i));
        t->Post();
        ++accepted;
      } catch (const EDatabaseError&) {
      }
    }
    try {
      t->EndBulk();
    } catch (const EDatabaseError& e) {
      return accepted == 0 && e.code() == code::kIoError ? 0 : 20;
    }
    return 30;  // the batch's end was reported as success
  });
  ASSERT_EQ(status, 0);
  ExpectWhole(3000);
}

// Another process in the middle of a commit holds SQLite's lock bytes of the file (here for
// longer than SQLite's own busy wait): an open waits for it instead of failing with 7009.
TEST_F(DataSafetyTest, AnOpenWaitsOutAnotherProcessCommitting) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int fd = ::open(path_.c_str(), O_RDWR);
    struct flock lock {};
    lock.l_type = F_WRLCK;  // the exclusive lock of a writer: SQLite's shared range
    lock.l_whence = SEEK_SET;
    lock.l_start = 0x40000000 + 2;
    lock.l_len = 510;
    const bool locked = fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0;
    (void)!::write(ready[1], locked ? "L" : "F", 1);
    ::usleep(11500 * 1000);
    ::_exit(0);
  }
  char answer = 0;
  ASSERT_EQ(::read(ready[0], &answer, 1), 1);
  ::close(ready[0]);
  ::close(ready[1]);
  ASSERT_EQ(answer, 'L');
  try {
    auto t = B().Open(path_);
    EXPECT_EQ(t->RecordCount(), 3000);
  } catch (const EDatabaseError& e) {
    ADD_FAILURE() << e.what();
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
}

// Work killed part-way in a child process. The child writes "B" to its `signal` pipe as the work
// begins and "D" once it is done, then waits for the kill.
using KillableWork = std::function<void(int signal)>;

// Runs `work` in a child and kills it `delay` after the work began, or once it is done; how long
// the child worked.
std::chrono::microseconds KillPartWay(const KillableWork& work, std::chrono::microseconds delay, bool afterDone) {
  int signal[2];
  EXPECT_EQ(::pipe(signal), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(signal[0]);
    try {
      work(signal[1]);
      for (;;) ::pause();
    } catch (...) {
    }
    ::_exit(1);
  }
  ::close(signal[1]);
  char c = 0;
  EXPECT_EQ(::read(signal[0], &c, 1), 1);
  const auto began = std::chrono::steady_clock::now();
  if (afterDone) EXPECT_EQ(::read(signal[0], &c, 1), 1);
  else std::this_thread::sleep_for(delay);
  const auto took = std::chrono::steady_clock::now() - began;
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  ::close(signal[0]);
  return std::chrono::duration_cast<std::chrono::microseconds>(took);
}

// Kills `work` at eleven moments from its start to a quarter past its end (eighths of the time
// it takes here when left alone), each time on the table as it was before; `check` looks at the
// table after each kill, the whole run first.
void KillAtManyMoments(const std::string& path, const KillableWork& work,
                       const std::function<void(bool whole)>& check) {
  TempFolder saved;
  const std::vector<std::string> files = {path, B().IndexFilePath(path)};
  for (const std::string& f : files)
    std::filesystem::copy_file(f, saved / std::filesystem::path(f).filename().string());
  const auto restore = [&] {
    const auto folder = std::filesystem::path(path).parent_path();
    for (const auto& e : std::filesystem::directory_iterator(folder)) std::filesystem::remove(e.path());
    for (const std::string& f : files)
      std::filesystem::copy_file(saved / std::filesystem::path(f).filename().string(), f);
  };
  const auto took = KillPartWay(work, {}, true);
  check(true);
  for (int eighth = 0; eighth <= 10; ++eighth) {
    SCOPED_TRACE("killed at " + std::to_string(eighth) + "/8 of the work");
    restore();
    KillPartWay(work, took * eighth / 8, false);
    check(false);
  }
}

// A commit of bulk work (20,000 records) killed at many moments from its start to its end: the
// next normal open finds the table whole, with the batch or without.
TEST_F(DataSafetyTest, ACommitKilledAtManyMomentsLeavesAllOfTheBatchOrNone) {
  const auto commitBatch = [&](int signal) {
    OpenOptions exclusive;
    exclusive.exclusive = true;
    auto t = B().Open(path_, exclusive);
    t->BeginBulk();
    for (int i = 0; i < 20000; ++i) {
      t->Append();
      t->Set(0, N(100000 + i));
      t->Set(1, T("batch record " + std::to_string(i) + std::string(100, 'b')));
      t->Post();
    }
    SetStepCallback([&](std::string_view step) {
      if (step == "commit") (void)!::write(signal, "B", 1);
      if (step == "committed") (void)!::write(signal, "D", 1);
    });
    t->EndBulk();
  };
  KillAtManyMoments(path_, commitBatch, [&](bool whole) {
    int64_t records = -1;
    try {
      records = B().Open(path_)->RecordCount();
    } catch (const EDatabaseError& e) {
      ADD_FAILURE() << e.what();
      return;
    }
    if (whole) {
      ASSERT_EQ(records, 23000);
    }
    ASSERT_TRUE(records == 3000 || records == 23000) << records;
    ExpectWhole(records);
  });
}

// A pack, a third of the records marked deleted, killed at many moments from its start to its
// end: the next normal open finds every live record through every index, and the deleted
// records either all still there with their mark or all gone.
TEST_F(DataSafetyTest, APackKilledAtManyMomentsLosesNoLiveRecord) {
  {
    auto t = B().Open(path_, Exclusive());
    t->SelectIndex("BYID");
    for (int id = 3; id <= 3000; id += 3) {
      ASSERT_TRUE(t->FindKey({N(id)}));
      t->Delete();
    }
    ASSERT_EQ(t->RecordCount(), 2000);
  }
  const auto pack = [&](int signal) {
    auto t = B().Open(path_, Exclusive());
    (void)!::write(signal, "B", 1);
    t->Pack();
    (void)!::write(signal, "D", 1);
  };
  int unpacked = 0;
  KillAtManyMoments(path_, pack, [&](bool whole) {
    try {
      auto t = B().Open(path_);
      EXPECT_EQ(t->RecordCount(), 2000);
      // Physical records past the live count exist only while the deleted ones are kept.
      const bool packed = !t->GoTo(2001);
      if (whole) {
        EXPECT_TRUE(packed);
      }
      if (!packed) {
        ++unpacked;
        int marked = 0;
        for (int64_t recno = 1; t->GoTo(recno); ++recno) marked += t->IsDeleted() ? 1 : 0;
        EXPECT_EQ(marked, 1000);
      }
      for (const char* index : {"BYID", "BYNAME", "BYNAMEID"}) {
        SCOPED_TRACE(index);
        t->SelectIndex(index);
        int64_t live = 0;
        for (t->First(); !t->Eof(); t->Next()) live += t->IsDeleted() ? 0 : 1;
        EXPECT_EQ(live, 2000);
      }
      t->SelectIndex("BYID");
      for (int id = 1; id <= 3000; ++id) {
        if (id % 3 == 0) continue;
        if (!t->FindKey({N(id)}) || t->IsDeleted()) {
          ADD_FAILURE() << "live record " << id << " is lost";
          break;
        }
      }
    } catch (const EDatabaseError& e) {
      ADD_FAILURE() << e.what();
    }
  });
  EXPECT_GT(unpacked, 0) << "no kill fell before the pack's commit";
}

TEST_F(DataSafetyTest, StaleSuperJournalsGoOnAnExclusiveOpenOnly) {
  const std::string stale = path_ + "-mj0A1B2C3D";
  std::ofstream(stale) << "left by a killed process";
  { auto shared = B().Open(path_); }
  EXPECT_TRUE(std::filesystem::exists(stale)) << "a shared open cannot prove it stale";
  { auto exclusive = B().Open(path_, Exclusive()); }
  EXPECT_FALSE(std::filesystem::exists(stale));
}

TEST(DurableRenameTest, ReplacesTheTargetWholeOrLeavesIt) {
  TempFolder dir;
  std::ofstream(dir / "old") << "old";
  std::ofstream(dir / "new") << "new";
  ASSERT_TRUE(DurableRename(dir / "new", dir / "old"));
  std::ifstream in(dir / "old");
  std::string text;
  in >> text;
  EXPECT_EQ(text, "new");
  EXPECT_FALSE(std::filesystem::exists(dir / "new"));
  EXPECT_FALSE(DurableRename(dir / "missing", dir / "old"));
  EXPECT_TRUE(std::filesystem::exists(dir / "old"));
}

} // namespace
