// Process-wide settings of the table engine and its progress callback.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Server types; the embedded engine serves every one of them from the local files.
inline constexpr int kServerLocal = 1;
inline constexpr int kServerRemote = 2;
inline constexpr int kServerInternet = 4;

// Applies to the opens that follow, process-wide. Default kServerLocal.
void SetServerType(int serverTypes);
int ServerType();

// Exact matching of "=" on text in filters and conditions: whole values compared after
// right-trimming. Default on; off makes "=" true when the left text begins with the right one.
void SetExact(bool exact);
bool Exact();

// Date format of CTOD, DTOC and the text form of date fields, built from MM, DD and YYYY (or YY)
// with any separators. Default "MM/DD/YYYY".
void SetDateFormat(const std::string& format);
std::string DateFormat();

// Whether navigation in natural order shows records carrying the deleted mark. Default off.
void SetShowDeleted(bool show);
bool ShowDeleted();

// Number of closed tables the engine may keep open. The engine keeps none, whatever the count:
// a closed table leaves no file open. Default 0.
void SetCachedTables(int count);
int CachedTables();

// Long operations (create index, reindex, copy, pack) report progress in percent; a callback
// answering true stops the operation, which then raises code::kAborted and leaves the data as
// it was before that step. An empty function clears the callback.
using ProgressCallback = std::function<bool(int percent)>;
void SetProgressCallback(ProgressCallback callback);
void ClearProgressCallback();

// Crash tests stop a process between the steps of work that must survive it: the callback hears
// each step as it is reached ("commit" as a transaction starts committing, "committed" once it
// has; the table layer names its own, such as the files of a restructure moved). None by default.
using StepCallback = std::function<void(std::string_view step)>;
void SetStepCallback(StepCallback callback);
void ReachedStep(std::string_view step);

// For a process that has to end at once: rolls back every transaction of the embedded backend
// still open (a bulk batch, a post interrupted by a nested event) so that no table is left
// half-written, and answers the files of the tables concerned. Tables stay open; nothing else
// may use them afterwards.
std::vector<std::string> RollBackUnfinishedWork();

} // namespace engine
