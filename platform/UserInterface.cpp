// The installed user-interface port and the headless implementation.
#include "platform/UserInterface.h"

#include <cstdio>

namespace {
std::unique_ptr<UserInterface>& Installed() {
  static std::unique_ptr<UserInterface> ui = std::make_unique<HeadlessUserInterface>(true);
  return ui;
}
}  // namespace

UserInterface& UI() { return *Installed(); }

std::unique_ptr<UserInterface> InstallUserInterface(std::unique_ptr<UserInterface> ui) {
  Installed().swap(ui);
  return ui;
}

HeadlessUserInterface::HeadlessUserInterface(bool echoToStderr) : echo_(echoToStderr) {}

void HeadlessUserInterface::Echo(const char* what, const std::string& text) const {
  if (echo_) std::fprintf(stderr, "%s: %s\n", what, text.c_str());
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
  if (!answers_.empty()) {
    answer = answers_.front();
    answers_.erase(answers_.begin());
  }
  if (echo_) std::fprintf(stderr, "question: %s (answered %s)\n", text.c_str(), answer ? "Yes" : "No");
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
