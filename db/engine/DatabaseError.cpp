// The database-error exception of the table engine and the record of the last error.
#include "db/engine/DatabaseError.h"

#include <mutex>
#include <utility>

// Gives engine errors one way out: Raise formats the text, stores code and text as the
// process-wide last error under a mutex, then throws. LastError copies that record under the same
// mutex.
EDatabaseError::EDatabaseError(int code, const std::string& message, std::string databaseName,
                               std::string tableName)
    : std::runtime_error(message), code_(code), databaseName_(std::move(databaseName)),
      tableName_(std::move(tableName)) {}

namespace engine {
namespace {
std::mutex gLastErrorMutex;
LastErrorInfo gLastError;
} // namespace

LastErrorInfo LastError() {
  std::lock_guard lock(gLastErrorMutex);
  return gLastError;
}

void ClearLastError() {
  std::lock_guard lock(gLastErrorMutex);
  gLastError = {};
}

void Raise(int code, const std::string& routine, const std::string& table,
           const std::string& detail) {
  std::string text;
  if (!routine.empty()) text = routine + ": ";
  text += detail;
  if (!table.empty()) text += " (table " + table + ", error " + std::to_string(code) + ")";
  else text += " (error " + std::to_string(code) + ")";
  {
    // The record is written before the throw, so a handler that calls LastError finds this error
    // unless another one was raised or the record was cleared since.
    std::lock_guard lock(gLastErrorMutex);
    gLastError = {code, text};
  }
  // "/data/USERS.ADT" splits into "/data/" and "USERS.ADT".
  const size_t slash = table.rfind('/');
  if (slash == std::string::npos) throw EDatabaseError(code, text, "", table);
  throw EDatabaseError(code, text, table.substr(0, slash + 1), table.substr(slash + 1));
}

} // namespace engine
