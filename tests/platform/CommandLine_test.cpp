// The program's own arguments, and the password kept off them.
#include "platform/CommandLine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Arguments in writable memory, as the program entry gets them.
struct Argv {
  explicit Argv(std::vector<std::string> texts) : storage(std::move(texts)) {
    // The pointers lead into the strings of storage, so storage must not change afterwards and an
    // Argv must not be copied. The null at the end matches what main receives.
    for (auto& text : storage) pointers.push_back(text.data());
    pointers.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(storage.size()); }
  char** argv() { return pointers.data(); }
  // The argument as the process's own memory (and /proc/<pid>/cmdline) holds it.
  std::string Memory(size_t index) const { return std::string(storage[index].c_str()); }

  std::vector<std::string> storage;
  std::vector<char*> pointers;
};

// The text is written before anyone reads, which works because it fits the pipe's buffer. Closing
// the write end lets the reader see the end of input. The caller closes the descriptor returned.
int PipeWith(const std::string& text) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  EXPECT_EQ(write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fds[1]);
  return fds[0];
}

TEST(CommandLine, APasswordGivenIsWipedFromTheArgumentMemoryButKept) {
  Argv args({"qvorvex", "/LoginID=jdoe", "/Password=s3cret", "/PasswordRules=8"});
  SetProgramArguments(args.argc(), args.argv());
  const int input = PipeWith("ignored\n");
  TakePasswordArgument(args.argc(), args.argv(), input);
  close(input);
  // Memory stops at the first zero byte, so this shows the value wiped right after the equals
  // sign. ProgramArguments leaves out the program name, hence index 1 for the same argument.
  EXPECT_EQ(args.Memory(2), "/Password=");
  EXPECT_EQ(args.Memory(3), "/PasswordRules=8");
  EXPECT_EQ(ProgramArguments()[1], "/Password=s3cret");
}

TEST(CommandLine, PasswordDashReadsTheFirstLineOfStandardInput) {
  struct Case {
    const char* argument;
    const char* input;
    const char* kept;
  };
  // Only the first line counts, without its line ending but with inner blanks. Empty input gives
  // an empty password.
  for (const Case& c : {Case{"/Password=-", "s3cret\nmore\n", "/Password=s3cret"},
                        Case{"x/PASSWORD=-", "pa ss\r\n", "x/PASSWORD=pa ss"},
                        Case{"/Password=-", "", "/Password="}}) {
    Argv args({"qvorvex", c.argument});
    SetProgramArguments(args.argc(), args.argv());
    const int input = PipeWith(c.input);
    TakePasswordArgument(args.argc(), args.argv(), input);
    close(input);
    EXPECT_EQ(ProgramArguments()[0], c.kept) << c.argument;
    EXPECT_EQ(args.Memory(1).find('-'), std::string::npos);
  }
}

}  // namespace
