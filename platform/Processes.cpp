// Starting, waiting for, finding and ending programs on Linux.
#include "platform/Processes.h"

#include "platform/FileSystem.h"
#include "platform/Signals.h"
#include "platform/Text.h"
#include "platform/UserInterface.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// Splits a parameter text at blanks; double quotes group and are removed.
std::vector<std::string> SplitParameters(const std::string& parameters) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false, any = false;
  for (char c : parameters) {
    if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (any) words.push_back(word);
      word.clear();
      any = false;
    } else {
      word += c;
      any = true;
    }
  }
  if (any) words.push_back(word);
  return words;
}

// Starts program with the arguments in the program's own folder, inheriting no descriptors
// beyond the standard three (standard input from inputFd when given). Returns the pid, or -errno.
pid_t Spawn(const std::string& program, const std::vector<std::string>& arguments,
            int inputFd = -1) {
  const std::string file = ResolveFileNameCase(program);
  std::vector<std::string> argvText{file};
  argvText.insert(argvText.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& a : argvText) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string folder = fs::path(file).parent_path().string();
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  if (inputFd >= 0) posix_spawn_file_actions_adddup2(&actions, inputFd, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = 0;
  const int error = posix_spawn(&pid, file.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return error == 0 ? pid : -error;
}

// How long a child asked to end by a stop signal has before it is killed.
constexpr auto kStopGrace = std::chrono::seconds(3);

// Waits for the child, letting the pump run between polls. Returns the wait status.
// When the launcher is asked to stop, the child is asked to end too (and killed after a grace
// period), so that the launcher's own shutdown can run.
int WaitPumping(pid_t pid, PumpMode mode, std::chrono::milliseconds step) {
  int status = 0;
  std::chrono::steady_clock::time_point stopAsked{};
  bool asked = false, killed = false;
  for (;;) {
    // Windows are painted at least once per wait, however short the child's life.
    UI().ProcessMessages(mode);
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return status;
    if (done < 0 && errno != EINTR) return status;
    if (StopRequested()) {
      const auto now = std::chrono::steady_clock::now();
      if (!asked) {
        kill(pid, SIGTERM);
        asked = true;
        stopAsked = now;
      } else if (!killed && now - stopAsked > kStopGrace) {
        kill(pid, SIGKILL);
        killed = true;
      }
      step = std::min(step, std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(step);
  }
}

// The executable's file name of a running process; empty when it cannot be told.
std::string ExecutableName(const std::string& pidFolder) {
  std::error_code error;
  std::string exe = fs::read_symlink(pidFolder + "/exe", error).string();
  if (!error && !exe.empty()) {
    const std::string deleted = " (deleted)";
    if (exe.size() > deleted.size() && exe.ends_with(deleted)) exe.resize(exe.size() - deleted.size());
    return fs::path(exe).filename().string();
  }
  std::ifstream cmdline(pidFolder + "/cmdline", std::ios::binary);
  std::string first;
  std::getline(cmdline, first, '\0');
  return first.empty() ? std::string() : fs::path(first).filename().string();
}

// Running processes whose executable file name equals fileName without regard to case,
// in ascending process id order.
std::vector<pid_t> MatchingProcesses(const std::string& fileName) {
  std::vector<pid_t> pids;
  const std::string wanted = AsciiUpper(fileName);
  std::error_code error;
  for (fs::directory_iterator entry("/proc", error), end; !error && entry != end;
       entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    // A process that has ended but not been reaped is no longer running.
    std::ifstream stat(entry->path() / "stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z') continue;
    if (AsciiUpper(ExecutableName(entry->path().string())) == wanted) pids.push_back(std::stoi(name));
  }
  std::sort(pids.begin(), pids.end());
  return pids;
}

// Running processes of this user whose program file is programFile (the same file, or the
// same path when the file was replaced since), in ascending process id order.
std::vector<pid_t> ProcessesOfProgram(const std::string& programFile) {
  std::vector<pid_t> pids;
  struct stat program {};
  const bool known = stat(programFile.c_str(), &program) == 0;
  std::error_code error;
  const fs::path canonical = fs::weakly_canonical(programFile, error);
  for (fs::directory_iterator entry("/proc", error), end; !error && entry != end;
       entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    struct stat owner {};
    if (stat(entry->path().c_str(), &owner) != 0 || owner.st_uid != geteuid()) continue;
    const std::string folder = entry->path().string();
    struct stat image {};
    bool same = known && stat((folder + "/exe").c_str(), &image) == 0 &&
                image.st_dev == program.st_dev && image.st_ino == program.st_ino;
    if (!same) {
      std::error_code linkError;
      std::string exe = fs::read_symlink(folder + "/exe", linkError).string();
      const std::string deleted = " (deleted)";
      if (exe.ends_with(deleted)) exe.resize(exe.size() - deleted.size());
      same = !linkError && !exe.empty() && fs::path(exe) == canonical;
    }
    if (!same) continue;
    std::ifstream stat(entry->path() / "stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z') continue;
    pids.push_back(std::stoi(name));
  }
  std::sort(pids.begin(), pids.end());
  return pids;
}

bool Running(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const auto close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'Z';
}

}  // namespace

bool RunAndWait(const std::string& program, const std::string& parameters, int /*showMode*/) {
  const pid_t pid = Spawn(program, {parameters});
  if (pid <= 0) return false;
  WaitPumping(pid, PumpMode::PaintOnly, std::chrono::milliseconds(20));
  return true;
}

bool RunAndWaitWithInput(const std::string& program, const std::string& parameters,
                         const std::string& input, int& startError) {
  startError = 0;
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) {
    startError = errno;
    return false;
  }
  const pid_t pid = Spawn(program, {parameters}, pipeFds[0]);
  close(pipeFds[0]);
  if (pid <= 0) {
    close(pipeFds[1]);
    startError = -pid;
    return false;
  }
  // Well below the pipe's capacity: written whole before the child reads, then closed.
  const auto previous = signal(SIGPIPE, SIG_IGN);
  size_t written = 0;
  while (written < input.size()) {
    const ssize_t n = write(pipeFds[1], input.data() + written, input.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  signal(SIGPIPE, previous);
  close(pipeFds[1]);
  WaitPumping(pid, PumpMode::PaintOnly, std::chrono::milliseconds(20));
  return true;
}

bool RunProgram(const std::string& program, const std::string& parameters, bool wait,
                int& exitCode) {
  std::string file = TrimChars(program);
  file.erase(std::remove(file.begin(), file.end(), '"'), file.end());
  exitCode = 0;
  const pid_t pid = Spawn(file, SplitParameters(parameters));
  if (pid <= 0) {
    exitCode = -pid;
    return false;
  }
  if (!wait) return true;
  const int status = WaitPumping(pid, PumpMode::All, std::chrono::milliseconds(500));
  if (WIFEXITED(status)) exitCode = WEXITSTATUS(status) & 0xFFFF;
  else if (WIFSIGNALED(status)) exitCode = (128 + WTERMSIG(status)) & 0xFFFF;
  return true;
}

bool StartProgramWithInput(const std::string& program, const std::string& input) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return false;
  const pid_t pid = Spawn(program, {}, pipeFds[0]);
  close(pipeFds[0]);
  if (pid <= 0) {
    close(pipeFds[1]);
    return false;
  }
  // A reader that ends early must not end us with SIGPIPE.
  const auto previous = signal(SIGPIPE, SIG_IGN);
  size_t written = 0;
  while (written < input.size()) {
    const ssize_t n = write(pipeFds[1], input.data() + written, input.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  signal(SIGPIPE, previous);
  close(pipeFds[1]);
  return true;
}

int FindProcess(const std::string& fileName) {
  const auto pids = MatchingProcesses(fileName);
  return pids.empty() ? -1 : pids.front();
}

namespace {

// Ends each process but this one at once and waits briefly for it to be gone.
int EndProcesses(const std::vector<pid_t>& pids) {
  int ended = 0;
  for (const pid_t pid : pids) {
    if (pid == getpid()) continue;
    if (kill(pid, SIGKILL) != 0) continue;
    ++ended;
    // Our own children are reaped here so that they do not linger as zombies.
    waitpid(pid, nullptr, WNOHANG);
    for (int i = 0; i < 100 && Running(pid); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      waitpid(pid, nullptr, WNOHANG);
    }
  }
  return ended;
}

} // namespace

int KillProcess(const std::string& fileName) { return EndProcesses(MatchingProcesses(fileName)); }

int FindProgramProcess(const std::string& programFile) {
  const auto pids = ProcessesOfProgram(programFile);
  return pids.empty() ? -1 : pids.front();
}

int KillProgramProcesses(const std::string& programFile) {
  return EndProcesses(ProcessesOfProgram(programFile));
}
