// Four processes append and edit records of one table on the server at once: no post is lost,
// no record is half-written, every conflict is the record-locked error and is retried, and the
// table ends holding exactly what the processes report.
#include "db/engine/DatabaseError.h"
#include "db/engine/ServerBackend.h"
#include "db/engine/Table.h"
#include "tests/db/engine/Backends.h"
#include "tests/db/engine/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

using namespace engine;
using namespace enginetest;

namespace {

constexpr int kWriters = 4;
constexpr int kShared = 10;  // records every process edits
constexpr auto kDuration = std::chrono::seconds(10);

// Goes through a pipe as raw bytes, so it must stay a plain struct without pointers or strings.
struct Report {
  int64_t appends = 0, increments = 0, conflicts = 0, failures = 0;
};

// Ties the text to both numbers of its record: id 3 at count 7 gives 3-7 and twenty # signs. A
// record mixing two posts would not match its own ID and N.
std::string Body(int64_t id, int64_t n) { return std::to_string(id) + "-" + std::to_string(n) + std::string(20, '#'); }

// Runs in a child process until the time is up, appending in about one turn of three and otherwise
// raising the counter of a shared record. An error counts as a failure and the loop goes on, so
// the report covers the whole run.
Report Work(const std::string& path, int writer) {
  Report r;
  auto t = ServerBackend().Open(path);
  t->SelectIndex("PRIMARY");
  // Seeding with the writer's number gives each process its own sequence of choices, the same on
  // every run, though how the processes interleave still varies.
  std::mt19937 random(static_cast<unsigned>(writer));
  const auto end = std::chrono::steady_clock::now() + kDuration;
  int64_t seq = 0;
  while (std::chrono::steady_clock::now() < end) {
    try {
      if (random() % 3 == 0) {
        // Each writer has its own range above the shared ids 1 to 10: writer 0 starts at 1000001,
        // writer 3 at 4000001. The unique index therefore never sees the same id from two writers.
        const int64_t id = 1000000 * (writer + 1) + ++seq;
        t->Append();
        t->Set("ID", N(static_cast<double>(id)));
        t->Set("WRITER", N(writer));
        t->Set("N", N(0));
        t->Set("BODY", T(Body(id, 0)));
        t->Post();
        ++r.appends;
        continue;
      }
      const int id = 1 + static_cast<int>(random() % kShared);
      if (!t->FindKey({N(id)})) {
        ++r.failures;
        continue;
      }
      // The lock waits of the table layer: retried a while, then given up.
      for (int attempt = 0;; ++attempt) {
        try {
          t->Edit();
          break;
        } catch (const EDatabaseError& e) {
          // Only a record lock is worth waiting for. Other errors, and a lock still held after
          // some 500 waits of 2 ms, about a second, go to the outer handler and count as a
          // failure.
          if (e.code() != code::kRecordLocked || attempt > 500) throw;
          ++r.conflicts;
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
      }
      // N is read only once Edit holds the lock. A value read before the wait could have been
      // raised by another process since, and writing it plus one would lose that increment.
      const int64_t n = static_cast<int64_t>(t->Get("N").number) + 1;
      t->Set("N", N(static_cast<double>(n)));
      t->Set("BODY", T(Body(id, n)));
      t->Post();
      ++r.increments;
    } catch (const std::exception&) {
      ++r.failures;
    }
  }
  return r;
}

TEST(ServerConcurrency, FourProcessesAppendAndEditWithoutLosingAPost) {
  TestServer();
  ResetServerDatabase();
  TempFolder dir;
  const std::string path = dir / "COUNTERS.ADT";
  ServerBackend().Create(path, {{"ID", FieldType::Integer, 8, 0}, {"WRITER", FieldType::Integer, 4, 0},
                                {"N", FieldType::Integer, 8, 0}, {"BODY", FieldType::Char, 60, 0}});
  {
    // The exclusive open ends with this block, before the fork, so that the writers can open the
    // table.
    OpenOptions exclusive;
    exclusive.exclusive = true;
    auto t = ServerBackend().Open(path, exclusive);
    for (int id = 1; id <= kShared; ++id) {
      t->Append();
      t->Set("ID", N(id));
      // Marks the shared records as belonging to no writer, so the count per writer below skips
      // them.
      t->Set("WRITER", N(-1));
      t->Set("N", N(0));
      t->Set("BODY", T(Body(id, 0)));
      t->Post();
    }
    t->CreateIndex({"PRIMARY", "ID", "", kIndexUnique});
  }

  std::vector<std::pair<pid_t, int>> children;
  for (int w = 0; w < kWriters; ++w) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(fds[0]);
      Report r;
      try {
        r = Work(path, w);
      } catch (...) {
        // Work catches errors inside its loop, so this stands for one outside it, such as a failed
        // open. The parent expects 0 and fails on -1 too.
        r.failures = -1;
      }
      const bool sent = ::write(fds[1], &r, sizeof r) == static_cast<ssize_t>(sizeof r);
      ::_exit(sent ? 0 : 4);
    }
    ::close(fds[1]);
    // The parent has closed its write end before the next fork, so no other process holds it. A
    // writer that dies without a report then ends the read below instead of hanging it.
    children.emplace_back(pid, fds[0]);
  }
  Report total;
  std::vector<int64_t> appendsOf(kWriters);
  for (int w = 0; w < kWriters; ++w) {
    Report r;
    // Blocks until this writer is done. Reports of writers that finish earlier wait in their own
    // pipes, which easily hold one.
    ASSERT_EQ(::read(children[w].second, &r, sizeof r), static_cast<ssize_t>(sizeof r));
    ::close(children[w].second);
    int status = 0;
    ::waitpid(children[w].first, &status, 0);
    EXPECT_EQ(r.failures, 0) << "writer " << w;
    appendsOf[static_cast<size_t>(w)] = r.appends;
    total.appends += r.appends;
    total.increments += r.increments;
    total.conflicts += r.conflicts;
  }
  RecordProperty("appends", std::to_string(total.appends));
  RecordProperty("increments", std::to_string(total.increments));
  RecordProperty("conflicts", std::to_string(total.conflicts));
  // Without any increment the sums below would agree while proving nothing.
  EXPECT_GT(total.increments, 0);

  auto t = ServerBackend().Open(path);
  std::vector<int64_t> found(kWriters);
  int64_t sum = 0, records = 0;
  std::set<int64_t> natural;
  for (t->First(); !t->Eof(); t->Next()) {
    const int64_t id = static_cast<int64_t>(t->Get("ID").number);
    const int64_t n = static_cast<int64_t>(t->Get("N").number);
    // The text is rebuilt from the ID and N found in the same record, then trimmed and cut to the
    // 60 characters of the field.
    EXPECT_EQ(t->GetText(t->FieldIndex("BODY")), RightTrim(Body(id, n)).substr(0, 60)) << id;
    const int writer = static_cast<int>(t->Get("WRITER").number);
    if (writer >= 0) ++found[static_cast<size_t>(writer)];
    sum += n;
    ++records;
    natural.insert(t->RecNo());
  }
  EXPECT_EQ(found, appendsOf);
  // Shared and appended records all start with N at 0 and each reported increment adds 1, so a
  // lost update would make the sum smaller than the reports.
  EXPECT_EQ(sum, total.increments);
  EXPECT_EQ(records, kShared + total.appends);
  std::set<int64_t> indexed;
  t->SelectIndex("PRIMARY");
  for (t->First(); !t->Eof(); t->Next()) indexed.insert(t->RecNo());
  // The walk in record order and the walk through the index must meet the same records.
  EXPECT_EQ(natural, indexed);
}

} // namespace
