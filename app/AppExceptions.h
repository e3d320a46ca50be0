// The application exception handler: a hidden window whose handler decides, per error that no
// code caught, whether to show it, reload the voice client, reconnect to the database, ask, or
// end the program; and whose timer ends the program when the system goes down for maintenance.
#pragma once

#include <QTimer>
#include <QWidget>
#include <exception>
#include <functional>
#include <memory>
#include <string>

class TFormAppExceptions : public QWidget {
  Q_OBJECT

public:
  explicit TFormAppExceptions(QWidget* parent = nullptr);

  // Every 10 seconds from creation.
  QTimer* TimerSystemDown;
  // Set when an error is to end the program; every later error is then ignored.
  bool FatalError = false;

  // The application's exception handler. Never lets an error out: its own failures are shown
  // as "FormAppExceptions: " and their message.
  void AppException(const std::exception& E);
  // Off for good at its first tick unless the Source code is "1"; then, once the system is
  // down, a 10-second notice and the end of the program.
  void TimerSystemDownTimer();

  // How the program ends at once (EndProgramNow) and how the notice waits (Pause, in ticks of
  // 1/18 second). Tests replace them.
  std::function<void()> EndProgram;
  std::function<void(int ticks)> PauseTicks;
};

extern std::unique_ptr<TFormAppExceptions> FormAppExceptions;

// Initialisation step 4: creates the window and makes its handler the application's; the
// reconnect loop's halt ends the program the same way, and a crash leaves its line in the log.
void CreateAppExceptions();
// The first step of the finalisation.
void FreeAppExceptions();

// Ends the program at once, never halfway through a change: every transaction of the engine
// still open is rolled back and its table named in the dated error log 2; then the process ends
// with status 1.
[[noreturn]] void EndProgramNow();

// The program name as the handler sees it (the program file's name, upper case) and its class.
std::string ExceptionProgramName();
bool IsClientProgram(const std::string& programName);

inline constexpr const char* SystemShutdownNotice = "Quorvane will be shutting down in 10 seconds...";
