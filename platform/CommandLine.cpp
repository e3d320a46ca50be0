// The program's own arguments.
#include "platform/CommandLine.h"

#include <cerrno>
#include <cstring>
#include <strings.h>
#include <termios.h>
#include <unistd.h>

namespace {
// Records the arguments after the program name in one process-wide list, then wipes the password
// from the process's argument memory while the list keeps it. The recording has to run first,
// because a password read from the input is written into the entry already recorded.
std::vector<std::string>& Arguments() {
  static std::vector<std::string> arguments;
  return arguments;
}

constexpr const char* kPasswordKey = "/password=";

// One line from the descriptor, without its line end; the terminal does not echo it.
std::string ReadSecretLine(int fd) {
  termios saved {};
  const bool terminal = isatty(fd) && tcgetattr(fd, &saved) == 0;
  if (terminal) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // TCSAFLUSH also throws away input typed before the echo went off.
    tcsetattr(fd, TCSAFLUSH, &quiet);
  }
  std::string line;
  char c = 0;
  for (;;) {
    const ssize_t n = read(fd, &c, 1);
    // A signal that interrupts the read does not end the line.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || c == '\n') break;
    line += c;
  }
  if (terminal) tcsetattr(fd, TCSAFLUSH, &saved);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}
}  // namespace

void SetProgramArguments(int argc, const char* const* argv) {
  Arguments().assign(argv + (argc > 0 ? 1 : 0), argv + argc);
}

const std::vector<std::string>& ProgramArguments() { return Arguments(); }

void TakePasswordArgument(int argc, char** argv, int inputFd) {
  const size_t keyLength = std::strlen(kPasswordKey);
  for (int i = 1; i < argc; ++i) {
    char* argument = argv[i];
    char* key = nullptr;
    for (char* at = argument; *at != '\0'; ++at)
      if (strncasecmp(at, kPasswordKey, keyLength) == 0) {
        key = at;
        break;
      }
    if (key == nullptr) continue;
    char* value = key + keyLength;
    const size_t offset = static_cast<size_t>(value - argument);
    std::vector<std::string>& recorded = Arguments();
    // The recorded list starts at argv[1], hence i - 1; "/Password=-" has offset 10, so the entry
    // becomes those ten characters plus the line read.
    if (std::strcmp(value, "-") == 0 && static_cast<size_t>(i - 1) < recorded.size()) {
      std::string& kept = recorded[static_cast<size_t>(i - 1)];
      kept = kept.substr(0, offset) + ReadSecretLine(inputFd);
    }
    std::memset(value, 0, std::strlen(value));
    return;
  }
}
