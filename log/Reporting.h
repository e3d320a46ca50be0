// The common reporting layer: the trace file, the dated error logs, the message boxes, the
// status notice, the working window, the prompt and the busy cursor.
#pragma once

#include <functional>
#include <string>

// Trace lines "routine: text" go to "debug.log" in the program's folder, or in the user's own
// data folder ("quorvane/logs/" under AppData) when the program folder is not writable.
// Control bytes are written escaped ("\x1B"). A line that cannot be written is dropped; the
// first such failure is said once on standard error, and nothing is raised.
void TraceLog(const std::string& routine, const std::string& text);
// The same line after the current date and time, only while debug lines are switched on.
void DebugLog(const std::string& routine, const std::string& text);
void SetDebugLogging(bool on);
bool DebugLogging();
std::string TraceFileName();
// Another trace file (tools, tests); "" goes back to "debug.log" beside the program.
void SetTraceFileName(const std::string& fileName);
// How a writer waits between two tests of a trace file held in use (one second by default).
void SetTraceInUseWait(std::function<void()> wait);

// Appends name, detail and message (upper case, "^"-separated, after today's date and the time)
// to today's dated log yymmdd.1 (maintenance) or yymmdd.2 (errors; any other number counts as
// 1), then deletes the dated logs of both numbers older than daysToKeep days (-1 means 60, 0
// keeps every file). When the folder cannot be made or written, the logs go to "errors/" in the
// user's own log folder instead. A log that cannot be opened drops the entry and the purge.
void WriteErrorLog(const std::string& name, const std::string& detail,
                   const std::string& message, int logNumber, int daysToKeep = -1);
// The folder of the dated logs; nothing is written while it is empty (before start-up sets it).
void SetErrorLogFolder(const std::string& folder);
std::string ErrorLogFolder();

// A message box of kind 1 (error icon), 2 (warning icon) or 4 (plain; also any other kind),
// with OK. "|" in the message is a line break.
void ErrMsg(const std::string& message, int kind = 1);
// The Yes/No question; true only for Yes.
bool ConfirmMsg(const std::string& message);

// The status notice: at most one non-modal status window for long waits.
void ShowStatus(const std::string& message);
void UpdateStatus(const std::string& message);
void HideStatus();
bool StatusCancelled();

void BusyCursor();
void NormalCursor();

// A path for display: "..." and the tail from the third-last "/" when it has at least three;
// otherwise the path, with a "/" appended when it has none.
std::string ShortPath(const std::string& path);

// The working window while long updates run.
void ShowWorking(const std::string& message);
void CloseWorking();
// The modal prompt: the text typed, or "" when cancelled. maxLength 0 means no limit; editMask
// "PASSWORD" (any case) hides the typed characters, any other non-empty mask is an edit mask.
std::string PromptText(const std::string& prompt, int maxLength, const std::string& editMask,
                       const std::string& defaultText);
