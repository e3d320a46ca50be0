// The one port through which everything below the windows reaches the person: message boxes,
// confirmation, status notice, working window, prompt, cursor, title caption and message pumping.
// The program installs the Qt implementation; tests and unattended runs use HeadlessUserInterface.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

enum class MessageKind { Error = 1, Warning = 2, Information = 4 };

// The one status notice: none, shown, or still there but hidden (the person closed it).
enum class StatusState { None, Hidden, Visible };

// Which pending window messages a pump lets run.
enum class PumpMode {
  All,        // every message, user input included
  PaintOnly,  // keep windows painted, take no input (waiting for the editor)
};

class UserInterface {
public:
  virtual ~UserInterface() = default;

  // False when nobody is there to answer (an unattended run): nothing may wait for a person.
  virtual bool Attended() { return true; }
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

  // The status window: a non-modal notice with a message and a Cancel button.
  virtual StatusState StatusWindowState() = 0;
  // Discards any status window, then creates one with the message and shows it without waiting.
  virtual void OpenStatusWindow(const std::string& message) = 0;
  // Replaces the message of the status window, redraws it and clears its cancel request.
  virtual void SetStatusMessage(const std::string& message) = 0;
  // Hides and discards the status window.
  virtual void CloseStatusWindow() = 0;
  // True once Cancel was pressed in the status window, until the next message; false without one.
  virtual bool StatusCancelRequested() = 0;

  // The working window: a plain non-modal message while long updates run.
  virtual void ShowWorkingWindow(const std::string& message) = 0;
  virtual void CloseWorkingWindow() = 0;

  // A modal one-line input. maxLength 0 means no limit; mask is empty, "PASSWORD" (any case,
  // typed characters hidden) or an edit mask. Returns the text typed, or "" on Cancel.
  virtual std::string Prompt(const std::string& caption, const std::string& label,
                             const std::string& defaultText, int maxLength,
                             const std::string& mask) = 0;
};

// The installed port. Until the program installs one, an unattended headless port answers.
UserInterface& UI();
// Installs a port and returns the previous one (tests put it back).
std::unique_ptr<UserInterface> InstallUserInterface(std::unique_ptr<UserInterface> ui);

// Records what was shown and answers confirmations and prompts from a script; without a script
// every confirmation is answered No and every prompt with "". Unattended runs also echo every
// message to standard error.
class HeadlessUserInterface : public UserInterface {
public:
  explicit HeadlessUserInterface(bool echoToStderr = false);

  bool Attended() override { return attended; }
  void ShowMessage(MessageKind kind, const std::string& text) override;
  bool Confirm(const std::string& text) override;
  void ProcessMessages(PumpMode mode = PumpMode::All) override;
  void SetBusyCursor(bool busy) override;
  void SetTitle(const std::string& caption) override;
  std::string DefaultPrinter() override;
  int ScreenWidth() override;
  StatusState StatusWindowState() override;
  void OpenStatusWindow(const std::string& message) override;
  void SetStatusMessage(const std::string& message) override;
  void CloseStatusWindow() override;
  bool StatusCancelRequested() override;
  void ShowWorkingWindow(const std::string& message) override;
  void CloseWorkingWindow() override;
  std::string Prompt(const std::string& caption, const std::string& label,
                     const std::string& defaultText, int maxLength,
                     const std::string& mask) override;

  // Answers for the next confirmations, in order.
  void QueueAnswers(std::vector<bool> answers);
  // Answers for the next prompts, in order; std::nullopt stands for Cancel.
  void QueuePromptAnswers(std::vector<std::optional<std::string>> answers);

  struct Shown {
    // "error", "warning", "information", "confirm", "title", "status", "working", "prompt"
    std::string what;
    std::string text;
  };
  std::vector<Shown> shown;
  bool busy = false;
  std::string title;
  std::string printer;       // no printer
  int screenWidth = 1920;    // wide enough
  int pumps = 0;
  // The status window as a test sees it; a test presses Cancel by setting statusCancel.
  StatusState status = StatusState::None;
  std::string statusMessage;
  bool statusCancel = false;
  bool working = false;
  std::string workingMessage;
  // A person answers (tests of attended behaviour); the echoing port of unattended runs: nobody.
  bool attended;

private:
  void Echo(const char* what, const std::string& text) const;
  bool echo_;
  std::vector<bool> answers_;
  std::vector<std::optional<std::string>> promptAnswers_;
};
