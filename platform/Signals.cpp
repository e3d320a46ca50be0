// Stop signals on Linux.
#include "platform/Signals.h"

#include <atomic>
#include <csignal>
#include <unistd.h>

namespace {

// Turns the first stop signal into a flag for the program to poll and bounds the following
// shutdown with an alarm. Once InstallStopSignals has run, OnStopSignal records the signal and
// starts the timer; a second signal or SIGALRM then ends the process. The handlers share
// firstSignal, which is set once and not reset.
std::atomic<int> firstSignal{0};
unsigned shutdownLimit = 30;

void WriteStderr(const char* text) {
  size_t length = 0;
  while (text[length] != '\0') ++length;
  [[maybe_unused]] const ssize_t ignored = write(STDERR_FILENO, text, length);
}

// Only async-signal-safe calls here.
void OnStopSignal(int signalNumber) {
  int expected = 0;
  if (firstSignal.compare_exchange_strong(expected, signalNumber)) {
    alarm(shutdownLimit);
    return;
  }
  WriteStderr("Second stop signal: ending at once without the rest of the shutdown\n");
  // _exit skips destructors and atexit handlers, which must not run inside a signal handler;
  // SIGTERM (15) gives exit code 143.
  _exit(128 + signalNumber);
}

void OnShutdownTimeout(int) {
  WriteStderr("The shutdown took too long: ending at once\n");
  const int first = firstSignal.load();
  _exit(128 + (first != 0 ? first : SIGALRM));
}

}  // namespace

void InstallStopSignals(unsigned limitSeconds) {
  // alarm(0) would cancel the timer instead of starting it, so 0 becomes 1.
  shutdownLimit = limitSeconds == 0 ? 1 : limitSeconds;
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  action.sa_handler = OnStopSignal;
  for (const int number : {SIGTERM, SIGHUP, SIGINT}) sigaction(number, &action, nullptr);
  action.sa_handler = OnShutdownTimeout;
  sigaction(SIGALRM, &action, nullptr);
}

bool StopRequested() { return firstSignal.load() != 0; }

int StopSignal() { return firstSignal.load(); }

const char* StopSignalName(int signalNumber) {
  switch (signalNumber) {
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGINT: return "SIGINT";
    default: return "signal";
  }
}
