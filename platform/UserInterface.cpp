// The installed user-interface port and the headless implementation.
#include "platform/UserInterface.h"

#include "platform/Text.h"

#include <cctype>
#include <cstdio>

namespace {
std::unique_ptr<UserInterface>& Installed() {
  static std::unique_ptr<UserInterface> ui = std::make_unique<HeadlessUserInterface>(true);
  return ui;
}
}  // namespace

UserInterface& UI() { return *Installed(); }

std::unique_ptr<UserInterface> InstallUserInterface(std::unique_ptr<UserInterface> ui) {
  // After the swap the parameter holds the previous port, so the caller becomes its owner. The new
  // port must not be null, since UI() dereferences it unchecked.
  Installed().swap(ui);
  return ui;
}

// Echoing and attendance are opposites at the start, but attended is public and can be changed
// later without affecting the echo.
HeadlessUserInterface::HeadlessUserInterface(bool echoToStderr) : attended(!echoToStderr), echo_(echoToStderr) {}

void HeadlessUserInterface::Echo(const char* what, const std::string& text) const {
  // Escaping keeps each message on one line: a line feed in the text appears as \x0A.
  if (echo_) std::fprintf(stderr, "%s: %s\n", what, EscapeControlChars(text).c_str());
}

void HeadlessUserInterface::ShowMessage(MessageKind kind, const std::string& text) {
  const char* what = kind == MessageKind::Error     ? "error"
                     : kind == MessageKind::Warning ? "warning"
                                                    : "information";
  shown.push_back({what, text});
  Echo(what, text);
}

bool HeadlessUserInterface::Confirm(const std::string& text) {
  shown.push_back({"confirm", text});
  bool answer = false;
  // Each question uses up one queued answer; an empty queue means No, so an unattended run agrees
  // to nothing.
  if (!answers_.empty()) {
    answer = answers_.front();
    answers_.erase(answers_.begin());
  }
  if (echo_)
    std::fprintf(stderr, "question: %s (answered %s)\n", EscapeControlChars(text).c_str(),
                 answer ? "Yes" : "No");
  return answer;
}

void HeadlessUserInterface::ProcessMessages(PumpMode) { ++pumps; }
void HeadlessUserInterface::SetBusyCursor(bool isBusy) { busy = isBusy; }

void HeadlessUserInterface::SetTitle(const std::string& caption) {
  title = caption;
  shown.push_back({"title", caption});
}

std::string HeadlessUserInterface::DefaultPrinter() { return printer; }
int HeadlessUserInterface::ScreenWidth() { return screenWidth; }

void HeadlessUserInterface::QueueAnswers(std::vector<bool> answers) {
  answers_.insert(answers_.end(), answers.begin(), answers.end());
}

void HeadlessUserInterface::QueuePromptAnswers(std::vector<std::optional<std::string>> answers) {
  promptAnswers_.insert(promptAnswers_.end(), answers.begin(), answers.end());
}

StatusState HeadlessUserInterface::StatusWindowState() { return status; }

void HeadlessUserInterface::OpenStatusWindow(const std::string& message) {
  status = StatusState::Visible;
  statusMessage = message;
  statusCancel = false;
  shown.push_back({"status", message});
  Echo("status", message);
}

void HeadlessUserInterface::SetStatusMessage(const std::string& message) {
  // Without a status window the message is dropped and not recorded. A hidden window takes the new
  // text but stays hidden.
  if (status == StatusState::None) return;
  statusMessage = message;
  statusCancel = false;
  shown.push_back({"status", message});
  Echo("status", message);
}

void HeadlessUserInterface::CloseStatusWindow() {
  status = StatusState::None;
  statusMessage.clear();
  statusCancel = false;
}

bool HeadlessUserInterface::StatusCancelRequested() {
  // A hidden window still reports its cancel request; only a closed one cannot.
  return status != StatusState::None && statusCancel;
}

void HeadlessUserInterface::ShowWorkingWindow(const std::string& message) {
  working = true;
  workingMessage = message;
  shown.push_back({"working", message});
  Echo("working", message);
}

void HeadlessUserInterface::CloseWorkingWindow() {
  working = false;
  workingMessage.clear();
}

std::string HeadlessUserInterface::Prompt(const std::string& caption, const std::string& label,
                                          const std::string& defaultText, int maxLength,
                                          const std::string& mask) {
  (void)caption;
  (void)defaultText;
  shown.push_back({"prompt", label});
  std::string answer;
  if (!promptAnswers_.empty()) {
    // A queued nullopt leaves the answer empty but is still removed, so later prompts stay in step
    // with the script.
    if (promptAnswers_.front()) answer = *promptAnswers_.front();
    promptAnswers_.erase(promptAnswers_.begin());
  }
  // The field never holds more than its maximum length.
  if (maxLength > 0 && answer.size() > static_cast<size_t>(maxLength)) answer.resize(maxLength);
  if (echo_) {
    // A password typed into a prompt is never written out.
    std::string upper = mask;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Only the echoed copy is masked, one star for each byte; the caller still gets the text
    // itself.
    const std::string shownAnswer = upper == "PASSWORD" ? std::string(answer.size(), '*') : answer;
    std::fprintf(stderr, "prompt: %s (answered \"%s\")\n", EscapeControlChars(label).c_str(),
                 EscapeControlChars(shownAnswer).c_str());
  }
  return answer;
}
