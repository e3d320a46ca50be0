// The one port through which everything below the windows reaches the person: message boxes,
// confirmation, status notice, working window, prompt, cursor, title caption and message pumping.
// The program installs the Qt implementation; tests and unattended runs use HeadlessUserInterface.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

enum class MessageKind { Error = 1, Warning = 2, Information = 4 };

// Which pending window messages a pump lets run.
enum class PumpMode {
  All,        // every message, user input included
  PaintOnly,  // keep windows painted, take no input (waiting for the editor)
};

class UserInterface {
public:
  virtual ~UserInterface() = default;

  // A message box; "|" in the text is a line break. Returns when it is closed.
  virtual void ShowMessage(MessageKind kind, const std::string& text) = 0;
  // A Yes/No question; true only for Yes.
  virtual bool Confirm(const std::string& text) = 0;
  // Lets pending window messages run once.
  virtual void ProcessMessages(PumpMode mode = PumpMode::All) = 0;
  virtual void SetBusyCursor(bool busy) = 0;
  // The main window's title caption.
  virtual void SetTitle(const std::string& caption) = 0;
  // The name of the default printer; empty when there is none.
  virtual std::string DefaultPrinter() = 0;
  // The width of the screen in pixels.
  virtual int ScreenWidth() = 0;
};

// The installed port. Until the program installs one, an unattended headless port answers.
UserInterface& UI();
// Installs a port and returns the previous one (tests put it back).
std::unique_ptr<UserInterface> InstallUserInterface(std::unique_ptr<UserInterface> ui);

// Records what was shown and answers confirmations from a script; without a script every
// confirmation is answered No. Unattended runs also echo every message to standard error.
class HeadlessUserInterface : public UserInterface {
public:
  explicit HeadlessUserInterface(bool echoToStderr = false);

  void ShowMessage(MessageKind kind, const std::string& text) override;
  bool Confirm(const std::string& text) override;
  void ProcessMessages(PumpMode mode = PumpMode::All) override;
  void SetBusyCursor(bool busy) override;
  void SetTitle(const std::string& caption) override;
  std::string DefaultPrinter() override;
  int ScreenWidth() override;

  // Answers for the next confirmations, in order.
  void QueueAnswers(std::vector<bool> answers);

  struct Shown {
    std::string what;  // "error", "warning", "information", "confirm", "title"
    std::string text;
  };
  std::vector<Shown> shown;
  bool busy = false;
  std::string title;
  std::string printer;       // no printer
  int screenWidth = 1920;    // wide enough
  int pumps = 0;

private:
  void Echo(const char* what, const std::string& text) const;
  bool echo_;
  std::vector<bool> answers_;
};
