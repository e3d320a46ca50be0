// The table-progress callback and its hooks.
#include "log/TableProgress.h"

// Keeps one process-wide set of hooks: the progress callback reads it at each report, and the
// reset empties what is displayed while leaving the installed functions in place.
TableProgressHooks& TableProgress() {
  static TableProgressHooks hooks;
  return hooks;
}

int TableProgressCallback(int percent, unsigned long callbackId) {
  if (callbackId == 0) return 0;
  TableProgressHooks& hooks = TableProgress();
  // An abort leaves the display as it stands.
  if (hooks.abort) return 1;
  if (hooks.progressBar) hooks.progressBar(percent);
  if (hooks.caption) hooks.caption("Progress: " + std::to_string(percent) + "%");
  return 0;
}

void ResetTableProgress() {
  TableProgressHooks& hooks = TableProgress();
  hooks.abort = false;
  if (hooks.caption) hooks.caption("");
  if (hooks.operationName) hooks.operationName("");
  if (hooks.progressBar) hooks.progressBar(0);
}
