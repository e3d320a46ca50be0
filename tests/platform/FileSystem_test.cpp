// Files in use, file versions and file-name case on Linux.
#include "platform/FileSystem.h"

#include "tests/support/TempDir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A file image carrying a VS_FIXEDFILEINFO at the given offset.
std::string WithVersionResource(size_t offset, uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
  std::string bytes(offset, 'M');
  auto dword = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  dword(0xFEEF04BD);
  dword(0x00010000);
  dword(static_cast<uint32_t>(a) << 16 | b);
  dword(static_cast<uint32_t>(c) << 16 | d);
  dword(0);
  dword(0);
  return bytes + "tail";
}

TEST(FileSystem, OpenFilesAreInUseUntilClosed) {
  TempDir dir;
  const std::string file = dir.Write("debug.log", "x");
  EXPECT_FALSE(FileIsOpenAnywhere(file));
  const int fd = open(file.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(FileIsOpenAnywhere(file));
  close(fd);
  EXPECT_FALSE(FileIsOpenAnywhere(file));
  EXPECT_FALSE(FileIsOpenAnywhere(dir.File("missing")));
}

// A file this process holds a record lock on stays locked after the test: closing any
// descriptor of a file would drop every lock the process holds on it.
TEST(FileSystem, ThisProcessKeepsItsRecordLocksOnTheFileTested) {
  TempDir dir;
  const std::string file = dir.Write("REPORTS.ADT", "records");
  const int fd = open(file.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_len = 1;
  ASSERT_EQ(fcntl(fd, F_SETLK, &lock), 0);
  EXPECT_TRUE(FileIsOpenAnywhere(file));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int other = open(file.c_str(), O_RDWR);
    struct flock attempt {};
    attempt.l_type = F_WRLCK;
    attempt.l_whence = SEEK_SET;
    attempt.l_len = 1;
    _exit(other >= 0 && fcntl(other, F_SETLK, &attempt) == 0 ? 1 : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "another process took the lock";
  close(fd);
}

// An open by another process, for reading or for writing, and an open through another name of
// the same file all count; the file is free again once the other process has ended. Each
// child opens after the tests before it: a test that kept a hold on the file would stall it.
TEST(FileSystem, OpensOfOtherProcessesAndOtherNamesAreInUse) {
  TempDir dir;
  const std::string file = dir.Write("SYS.ADT", "x");
  const std::string link = dir.File("LINK.ADT");
  ASSERT_EQ(::link(file.c_str(), link.c_str()), 0);
  struct Case {
    const char* what;
    std::string opened;
    int flags;
  };
  for (const Case& c : {Case{"reader", file, O_RDONLY}, Case{"writer", file, O_WRONLY | O_APPEND},
                        Case{"other name", link, O_RDWR}}) {
    SCOPED_TRACE(c.what);
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const int fd = open(c.opened.c_str(), c.flags);
      char byte = fd >= 0 ? 'y' : 'n';
      (void)!write(ready[1], &byte, 1);
      (void)!read(done[0], &byte, 1);
      _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    EXPECT_EQ(byte, 'y');
    EXPECT_TRUE(FileIsOpenAnywhere(file));
    EXPECT_TRUE(FileIsOpenAnywhere(link));
    (void)!write(done[1], &byte, 1);
    int status = 0;
    waitpid(child, &status, 0);
    for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
    EXPECT_FALSE(FileIsOpenAnywhere(file));
  }
}

TEST(FileSystem, FileVersionReadsTheFixedVersion) {
  TempDir dir;
  EXPECT_EQ(FileVersion(dir.Write("VSDK.DLL", WithVersionResource(600, 1507, 3, 1, 33864))),
            "1507.3.1.33864");
  // A resource that straddles the reader's chunk boundary is still found.
  EXPECT_EQ(FileVersion(dir.Write("big.dll", WithVersionResource((1 << 20) - 6, 2, 0, 0, 65535))),
            "2.0.0.65535");
}

TEST(FileSystem, FileVersionIsEmptyWithoutResource) {
  TempDir dir;
  EXPECT_EQ(FileVersion(dir.Write("plain.dll", std::string(5000, '\0'))), "");
  EXPECT_EQ(FileVersion(dir.Write("short.dll", "\xBD\x04\xEF\xFE")), "");
  EXPECT_EQ(FileVersion(dir.File("missing.dll")), "");
}

TEST(FileSystem, ResolveFileNameCaseFindsTheFileInAnyCase) {
  TempDir dir;
  dir.Write("SYS.ADT", "");
  EXPECT_EQ(ResolveFileNameCase(dir.File("sys.adt")), dir.File("SYS.ADT"));
  EXPECT_EQ(ResolveFileNameCase(dir.File("SYS.ADT")), dir.File("SYS.ADT"));
  EXPECT_EQ(ResolveFileNameCase(dir.File("other.adt")), dir.File("other.adt"));
}

}  // namespace
