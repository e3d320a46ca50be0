// The trace file, the dated error logs, the message boxes, the status notice and the cursor.
#include "log/Reporting.h"

#include "platform/UserInterface.h"

// ---- Message boxes ----

void ErrMsg(const std::string& message, int kind) {
  MessageKind look = MessageKind::Information;
  if (kind == 1) look = MessageKind::Error;
  else if (kind == 2) look = MessageKind::Warning;
  UI().ShowMessage(look, message);
}

bool ConfirmMsg(const std::string& message) { return UI().Confirm(message); }

// ---- Status notice ----

void ShowStatus(const std::string& message) {
  UserInterface& ui = UI();
  if (ui.StatusWindowState() == StatusState::Visible) return;
  ui.CloseStatusWindow();  // a hidden one is discarded
  ui.SetBusyCursor(true);
  ui.OpenStatusWindow(message);
  ui.ProcessMessages();
}

void UpdateStatus(const std::string& message) {
  UserInterface& ui = UI();
  if (ui.StatusWindowState() == StatusState::None) {
    ShowStatus(message);
    return;
  }
  ui.SetStatusMessage(message);
  ui.ProcessMessages();
}

void HideStatus() {
  UserInterface& ui = UI();
  if (ui.StatusWindowState() == StatusState::None) return;
  ui.CloseStatusWindow();
  ui.SetBusyCursor(false);
  ui.ProcessMessages();
}

bool StatusCancelled() { return UI().StatusCancelRequested(); }

// ---- Cursor ----

void BusyCursor() {
  UI().SetBusyCursor(true);
  UI().ProcessMessages();
}

void NormalCursor() {
  UI().SetBusyCursor(false);
  UI().ProcessMessages();
}

// ---- Paths for display ----

std::string ShortPath(const std::string& path) {
  size_t count = 0;
  for (char c : path)
    if (c == '/') ++count;
  if (count == 0) return path + '/';
  if (count < 3) return path;
  size_t position = path.size();
  for (int found = 0; found < 3; ++found) position = path.rfind('/', position - 1);
  return "..." + path.substr(position);
}

// ---- Working window and prompt ----

void ShowWorking(const std::string& message) {
  UI().ShowWorkingWindow(message);
  UI().ProcessMessages();
}

void CloseWorking() {
  UI().CloseWorkingWindow();
  UI().ProcessMessages();
}

std::string PromptText(const std::string& prompt, int maxLength, const std::string& editMask,
                       const std::string& defaultText) {
  return UI().Prompt("Prompt", prompt, defaultText, maxLength, editMask);
}
