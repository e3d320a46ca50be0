// The fatal-signal line of the dated error log. Inside the handler only async-signal-safe calls
// run (time, open, write, close, mkdir, sigaction, raise) on buffers prepared beforehand.
#include "platform/CrashLog.h"

#include <atomic>
#include <cctype>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Leaves one line in the dated error log when a fatal signal arrives. Ordinary code first copies
// the folder, the names and the local time offset into fixed buffers, and the installed handler
// later works from these alone, without allocating memory. It computes the date itself, appends
// the line to the day's ".2" file and passes the signal to the handler that was there before.
// Until a target with a folder is set, the handler writes nothing but still passes the signal on.
constexpr int kSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
constexpr size_t kPathMax = 4096;
constexpr size_t kNameMax = 256;

// Written by ordinary code, read by the handler; `ready` is cleared while they change.
char gFolder[kPathMax];
char gProgramFile[kNameMax];
char gProgramName[kNameMax];
volatile std::sig_atomic_t gReady = 0;
// Taken in advance because localtime_r is not async-signal-safe.
volatile long gOffsetSeconds = 0;
// Runs parallel to kSignals: entry i holds the earlier action of kSignals[i].
struct sigaction gPrevious[sizeof kSignals / sizeof kSignals[0]];
std::atomic<bool> gInstalled{false};

// Appends text to the buffer at pos, keeping room for the final bytes.
void Put(char* buffer, size_t size, size_t& pos, const char* text) {
  while (*text != '\0' && pos + 1 < size) buffer[pos++] = *text++;
  // The loop stops one byte short of size, so the terminator fits even when the text is cut.
  buffer[pos] = '\0';
}

// Converts ASCII letters only, by arithmetic, so it does not depend on the locale.
void PutUpper(char* buffer, size_t size, size_t& pos, const char* text) {
  while (*text != '\0' && pos + 1 < size) {
    char c = *text++;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    buffer[pos++] = c;
  }
  buffer[pos] = '\0';
}

// Writes the last two digits with a leading zero: 7 gives "07".
void PutTwo(char* buffer, size_t size, size_t& pos, long value) {
  const char digits[3] = {static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10), '\0'};
  Put(buffer, size, pos, digits);
}

void PutNumber(char* buffer, size_t size, size_t& pos, long value) {
  char digits[24];
  int n = 0;
  if (value < 0) value = -value;
  do {
    // Digits come out lowest first, so 1970 is stored as "0791" and turned round below.
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0 && n < 23);
  char text[24];
  for (int i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
  text[n] = '\0';
  Put(buffer, size, pos, text);
}

struct Civil {
  long year, month, day, hour, minute, second;
};

// Calendar date and time of a count of seconds (days-from-civil inverse, pure arithmetic).
Civil ToCivil(long long seconds) {
  long long days = seconds / 86400;
  long long rest = seconds % 86400;
  // Division truncates toward zero, so a moment before 1970 needs a correction: second -1 becomes
  // second 86399 of day -1.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  // Moves day 0 from 1970-01-01 to 0000-03-01. With years starting in March, the leap day is the
  // last day of its year. An era is 400 years, or 146097 days.
  days += 719468;
  const long long era = (days >= 0 ? days : days - 146096) / 146097;
  const long long doe = days - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March as 0. Day 19782 since 1970 gives doe 8765, yoe 23, doy 365 and mp 11,
  // which is 29 February; January and February belong to the next calendar year, so the year is
  // 2024.
  const long long mp = (5 * doy + 2) / 153;
  const long long day = doy - (153 * mp + 2) / 5 + 1;
  const long long month = mp < 10 ? mp + 3 : mp - 9;
  const long long year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  return {static_cast<long>(year), static_cast<long>(month), static_cast<long>(day),
          static_cast<long>(rest / 3600), static_cast<long>(rest / 60 % 60), static_cast<long>(rest % 60)};
}

const char* SignalName(int signal) {
  switch (signal) {
  case SIGSEGV: return "SIGSEGV";
  case SIGABRT: return "SIGABRT";
  case SIGBUS: return "SIGBUS";
  case SIGFPE: return "SIGFPE";
  case SIGILL: return "SIGILL";
  default: return "SIGNAL";
  }
}

// The line without its line end, into buffer.
void BuildLine(char* buffer, size_t size, int signal, const Civil& at, const char* programFile,
               const char* programName) {
  // Signal 11 at 01:00 on the first day of 1970 gives "01/01/1970^01:00:00^FILE^NAME^^PROGRAM
  // ENDED BY THE FATAL SIGNAL SIGSEGV (11)" for the names "file" and "name".
  size_t pos = 0;
  buffer[0] = '\0';
  PutTwo(buffer, size, pos, at.month);
  Put(buffer, size, pos, "/");
  PutTwo(buffer, size, pos, at.day);
  Put(buffer, size, pos, "/");
  PutNumber(buffer, size, pos, at.year);
  Put(buffer, size, pos, "^");
  PutTwo(buffer, size, pos, at.hour);
  Put(buffer, size, pos, ":");
  PutTwo(buffer, size, pos, at.minute);
  Put(buffer, size, pos, ":");
  PutTwo(buffer, size, pos, at.second);
  Put(buffer, size, pos, "^");
  PutUpper(buffer, size, pos, programFile);
  Put(buffer, size, pos, "^");
  PutUpper(buffer, size, pos, programName);
  Put(buffer, size, pos, "^^PROGRAM ENDED BY THE FATAL SIGNAL ");
  Put(buffer, size, pos, SignalName(signal));
  Put(buffer, size, pos, " (");
  PutNumber(buffer, size, pos, signal);
  Put(buffer, size, pos, ")");
}

// mkdir of every missing folder of the path (it ends with "/").
void MakeFolders(const char* folder) {
  char partial[kPathMax];
  const size_t length = std::strlen(folder);
  for (size_t i = 1; i < length && i < kPathMax - 1; ++i) {
    if (folder[i] != '/') continue;
    std::memcpy(partial, folder, i);
    partial[i] = '\0';
    ::mkdir(partial, 0755);
  }
}

void WriteCrashLine(int signal) {
  if (!gReady || gFolder[0] == '\0') return;
  const long long now = static_cast<long long>(::time(nullptr)) + gOffsetSeconds;
  const Civil at = ToCivil(now);
  MakeFolders(gFolder);
  char path[kPathMax + 16];
  size_t pos = 0;
  path[0] = '\0';
  Put(path, sizeof path, pos, gFolder);
  PutTwo(path, sizeof path, pos, at.year % 100);
  PutTwo(path, sizeof path, pos, at.month);
  PutTwo(path, sizeof path, pos, at.day);
  Put(path, sizeof path, pos, ".2");
  char line[kPathMax];
  // The reduced size leaves room for the line feed, which overwrites the terminator; from there on
  // only length marks the end.
  BuildLine(line, sizeof line - 2, signal, at, gProgramFile, gProgramName);
  size_t length = std::strlen(line);
  line[length++] = '\n';
  const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const char* rest = line;
  while (length > 0) {
    const ssize_t written = ::write(fd, rest, length);
    if (written <= 0) break;
    // A write may take only part of the line, so the loop goes on with the remainder.
    rest += written;
    length -= static_cast<size_t>(written);
  }
  ::close(fd);
}

void OnFatalSignal(int signal, siginfo_t* info, void*) {
  // A second fatal signal, even one raised while the line is being written, skips the writing and
  // goes straight to the earlier handler.
  static volatile std::sig_atomic_t entered = 0;
  if (!entered) {
    entered = 1;
    WriteCrashLine(signal);
  }
  // The signal goes on to its earlier handler: a fault happens again on return, a signal sent by
  // a process (abort, kill) is raised again.
  for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i)
    if (kSignals[i] == signal) ::sigaction(signal, &gPrevious[i], nullptr);
  if (info == nullptr || info->si_code <= 0) ::raise(signal);
}

void CopyInto(char* target, size_t size, const std::string& text) {
  const size_t n = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(target, text.data(), n);
  target[n] = '\0';
}

long LocalOffsetNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (::localtime_r(&now, &local) == nullptr) return 0;
  return local.tm_gmtoff;
}

}  // namespace

void SetCrashLogTarget(const std::string& folder, const std::string& programFile,
                       const std::string& programName) {
  // Cleared before the buffers change, so a signal arriving in between does not use a half-copied
  // folder or name.
  gReady = 0;
  std::string withSlash = folder;
  if (!withSlash.empty() && withSlash.back() != '/') withSlash += '/';
  // A folder that does not fit becomes empty, which turns the line off, rather than being cut to a
  // different path.
  CopyInto(gFolder, sizeof gFolder, withSlash.size() < kPathMax ? withSlash : std::string());
  CopyInto(gProgramFile, sizeof gProgramFile, programFile);
  CopyInto(gProgramName, sizeof gProgramName, programName);
  gOffsetSeconds = LocalOffsetNow();
  gReady = 1;
}

void InstallCrashLog() {
  // Only the first call goes on. A second one would save OnFatalSignal as its own predecessor, and
  // the signal would never reach the earlier handler.
  if (gInstalled.exchange(true)) return;
  // A stack overflow still gets its line: the handler runs on a stack of its own.
  static char alternate[64 * 1024];
  stack_t stack{};
  stack.ss_sp = alternate;
  stack.ss_size = sizeof alternate;
  ::sigaltstack(&stack, nullptr);
  struct sigaction action {};
  action.sa_sigaction = OnFatalSignal;
  // SA_NODEFER leaves the signal unblocked inside the handler, so the raise at its end is
  // delivered at once.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i)
    ::sigaction(kSignals[i], &action, &gPrevious[i]);
}

std::string CrashLogLine(int signal, long long secondsUtc, long offsetSeconds) {
  char line[kPathMax];
  BuildLine(line, sizeof line, signal, ToCivil(secondsUtc + offsetSeconds), gProgramFile, gProgramName);
  return line;
}
