// The trace file, the dated error logs, the message boxes, the status notice and the cursor.
#include "log/Reporting.h"

#include "platform/CrashLog.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/UserInterface.h"
#include "util/DateUtils.h"
#include "util/FileUtils.h"
#include "util/StrUtils.h"
#include "util/Timing.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <unistd.h>

namespace {

struct TraceState {
  std::string fileName;
  bool nameSet = false;
  bool debug = false;
  std::function<void()> inUseWait;
  bool failureSaid = false;
};

TraceState& Trace() {
  static TraceState state;
  return state;
}

std::string& ErrorFolder() {
  static std::string folder;
  return folder;
}

// Tests of a trace file held by another program before the line is dropped.
constexpr int kInUseWaits = 10;

// A session never ends over its trace: a line that cannot be written is dropped, and the
// first such failure is said once on standard error.
void AppendTraceLine(const std::string& line, bool stamp) {
  const std::string name = TraceFileName();
  try {
    // A trace file held open elsewhere is tested once a second, ten times; then the line goes.
    for (int wait = 0; FileInUse(name); ++wait) {
      if (wait == kInUseWaits) return;
      if (Trace().inUseWait)
        Trace().inUseWait();
      else
        Pause(18);
    }
    // The in-use test above is the append's whole wait: a second one would scan every
    // process's open files again for each line.
    AppendLineNow(name, EscapeControlChars(line), stamp);
  } catch (const std::exception& error) {
    if (Trace().failureSaid) return;
    Trace().failureSaid = true;
    std::fprintf(stderr, "Warning: trace lines cannot be written, they are dropped: %s\n",
                 EscapeControlChars(error.what()).c_str());
  }
}

// The user's own data folder for the logs, when the installation's folder cannot take them.
std::string PrivateLogFolder() {
  const std::string folder = GetAppDataDir("quorvane") + "logs/";
  ForceFolder(folder);
  return folder;
}

bool WritableFolder(const std::string& folder) { return access(folder.c_str(), W_OK) == 0; }

// An entry stays one line: line breaks become blanks.
std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  return text;
}

}  // namespace

// ---- Trace file ----

std::string TraceFileName() {
  TraceState& state = Trace();
  if (!state.nameSet) {
    // An installation shared by several users has a program folder none of them may write to.
    const std::string folder = JustPath(ProgramFilePath());
    state.fileName = (WritableFolder(folder) ? folder : PrivateLogFolder()) + "debug.log";
    state.nameSet = true;
  }
  return state.fileName;
}

void SetTraceFileName(const std::string& fileName) {
  Trace().fileName = fileName;
  Trace().nameSet = !fileName.empty();
  Trace().failureSaid = false;  // another file earns its own warning
}

void SetTraceInUseWait(std::function<void()> wait) { Trace().inUseWait = std::move(wait); }

void SetDebugLogging(bool on) { Trace().debug = on; }
bool DebugLogging() { return Trace().debug; }

void TraceLog(const std::string& routine, const std::string& text) {
  AppendTraceLine(routine + ": " + text, false);
}

void DebugLog(const std::string& routine, const std::string& text) {
  if (Trace().debug) AppendTraceLine(routine + ": " + text, true);
}

// ---- Dated error logs ----

void SetErrorLogFolder(const std::string& folder) {
  ErrorFolder() = folder.empty() ? std::string() : IncludeTrailingPathDelimiter(NativePath(folder));
  // A crash writes its line to the same logs.
  const std::string program = JustFileName(ProgramFilePath());
  SetCrashLogTarget(ErrorFolder(), program, AnsiUpperCase(std::filesystem::path(program).stem().string()));
}

std::string ErrorLogFolder() { return ErrorFolder(); }

void WriteErrorLog(const std::string& name, const std::string& detail,
                   const std::string& message, int logNumber, int daysToKeep) {
  std::string folder = ErrorLogFolder();
  if (folder.empty()) return;
  if (!ForceFolder(folder) || !WritableFolder(folder)) {
    folder = PrivateLogFolder() + "errors/";
    if (!ForceFolder(folder)) return;
  }
  const std::string today = TodayStr();
  const std::string yymmdd = DateToYYMMDD(today);
  if (yymmdd.size() != 6) return;
  const std::string fileName = folder + yymmdd + (logNumber == 2 ? ".2" : ".1");
  TextFile file;
  try {
    AppendTextEx(file, fileName);  // creates a missing file
  } catch (const std::exception&) {
    return;  // an entry that cannot be written is dropped without a word
  }
  const std::string program = JustFileName(ProgramFilePath());
  file.WriteLine(today + "^" + NowTimeStr() + "^" + AnsiUpperCase(program) + "^" +
                 AnsiUpperCase(name) + "^" + AnsiUpperCase(detail) + "^" +
                 AnsiUpperCase(OneLine(message)));
  file.Close();
  if (daysToKeep == -1) daysToKeep = 60;
  if (daysToKeep > 0) {
    PurgeFiles(folder, "??????.1", daysToKeep);
    PurgeFiles(folder, "??????.2", daysToKeep);
  }
}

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

// Local paths separate with "/", host paths with "\": either counts.
std::string ShortPath(const std::string& path) {
  size_t count = 0;
  for (char c : path)
    if (c == '/' || c == '\\') ++count;
  if (count == 0) return path + '/';
  if (count < 3) return path;
  size_t position = path.size();
  for (int found = 0; found < 3; ++found) position = path.find_last_of("/\\", position - 1);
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
