// The progress callback of long table operations and the display hooks it drives.
#pragma once

#include <functional>
#include <string>

// Process-wide and empty unless the embedding program sets them.
struct TableProgressHooks {
  std::function<void(int percent)> progressBar;           // shows the position 0-100
  std::function<void(const std::string&)> caption;       // shows "Progress: 42%"
  std::function<void(const std::string&)> operationName;  // names the operation
  bool abort = false;                                     // asks the running operation to stop
};
TableProgressHooks& TableProgress();

// The engine's progress callback: 1 asks the engine to abort, 0 lets it go on. Callback
// identifier 0 always answers 0.
int TableProgressCallback(int percent, unsigned long callbackId);
// Clears the abort flag, empties the caption and the operation name and sets the bar to 0.
void ResetTableProgress();
