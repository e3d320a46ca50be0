// Process-wide settings of the table engine.
#include "db/engine/Settings.h"

#include "db/engine/EngineInternal.h"

#include <atomic>
#include <mutex>

namespace engine {
namespace {
// The scalar settings are independent atomics, read and written without the mutex.
std::atomic<int> gServerTypes{kServerLocal};
std::atomic<bool> gExact{true};
std::atomic<bool> gShowDeleted{false};
std::atomic<int> gCachedTables{0};
// Guards the date format and both callbacks below, whose types cannot be read while another thread
// assigns them.
std::mutex gMutex;
std::string gDateFormat = "MM/DD/YYYY";
ProgressCallback gProgress;
StepCallback gStep;
} // namespace

void SetServerType(int serverTypes) { gServerTypes = serverTypes; }
int ServerType() { return gServerTypes; }
void SetExact(bool exact) { gExact = exact; }
bool Exact() { return gExact; }
void SetShowDeleted(bool show) { gShowDeleted = show; }
bool ShowDeleted() { return gShowDeleted; }
void SetCachedTables(int count) { gCachedTables = count; }
int CachedTables() { return gCachedTables; }

void SetDateFormat(const std::string& format) {
  std::lock_guard lock(gMutex);
  gDateFormat = format;
}

std::string DateFormat() {
  std::lock_guard lock(gMutex);
  return gDateFormat;
}

void SetProgressCallback(ProgressCallback callback) {
  std::lock_guard lock(gMutex);
  gProgress = std::move(callback);
}

void ClearProgressCallback() { SetProgressCallback({}); }

// True asks the caller to stop; with no callback set the answer is false and the work goes on.
bool ReportProgress(int percent) {
  ProgressCallback callback;
  {
    // Only the copy is made under the lock. The callback runs after its release, so it may call
    // the setters here without deadlocking on this non-recursive mutex.
    std::lock_guard lock(gMutex);
    callback = gProgress;
  }
  return callback ? callback(percent) : false;
}

void SetStepCallback(StepCallback callback) {
  std::lock_guard lock(gMutex);
  gStep = std::move(callback);
}

// Copies the callback and calls it unlocked, as ReportProgress does, but gives the caller no
// answer.
void ReachedStep(std::string_view step) {
  StepCallback callback;
  {
    std::lock_guard lock(gMutex);
    callback = gStep;
  }
  if (callback) callback(step);
}

} // namespace engine
