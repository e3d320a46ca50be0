// The database-error exception of the table engine and the engine's error codes.
#pragma once

#include <stdexcept>
#include <string>

// Raised by the table engine and by the table layer. code() is the engine's error code (1 for
// the table layer's own checks); the message names the routine and the table.
class EDatabaseError : public std::runtime_error {
public:
  EDatabaseError(int code, const std::string& message, std::string databaseName = {},
                 std::string tableName = {});
  int code() const { return code_; }
  // The dataset the error belongs to: its folder (trailing "/") and its table file name; both
  // empty when the error belongs to no table.
  const std::string& databaseName() const { return databaseName_; }
  const std::string& tableName() const { return tableName_; }

private:
  int code_;
  std::string databaseName_;
  std::string tableName_;
};

namespace engine {

// Error codes the table layer acts on or reports.
namespace code {
inline constexpr int kTableLayer = 1;         // raised by the table layer itself
inline constexpr int kExpression = 2115;      // expression does not parse or does not fit
inline constexpr int kInvalidArgument = 5005; // an argument the call cannot take
inline constexpr int kNoCurrentRecord = 5012; // no record is current (empty table, at the end)
inline constexpr int kAborted = 5013;         // the progress callback asked to stop
inline constexpr int kNotOpen = 5018;         // the table handle is closed
inline constexpr int kWrongState = 5026;      // edit/post/cancel in a state that does not allow it
inline constexpr int kRecordLocked = 5035;    // another open holds the record lock
inline constexpr int kFieldNotFound = 5056;   // no field of that name
inline constexpr int kRecordNotLocked = 5062; // unlock of a record this open does not hold
inline constexpr int kIndexNotFound = 5099;   // no index of that tag
inline constexpr int kBadPassword = 5132;     // encrypted table, password missing or wrong
inline constexpr int kNeedsExclusive = 5140;  // the operation needs an exclusive open
inline constexpr int kCannotOpen = 7008;      // the table file cannot be opened
inline constexpr int kTableInUse = 7009;      // an open conflicts with another open
inline constexpr int kReadOnly = 7013;        // the table file is read-only
inline constexpr int kIndexMissing = 7015;    // the index data of the table is missing
inline constexpr int kNotATable = 7016;       // not a table file, or damaged table data
inline constexpr int kIoError = 7022;         // reading or writing the file failed
inline constexpr int kIndexDamaged = 7038;    // the index data is damaged or stale
inline constexpr int kAlreadyExists = 7040;   // create over an existing file
inline constexpr int kTableNotFound = 7041;   // the table file does not exist
inline constexpr int kDuplicateKey = 7057;    // a unique index already holds the key
// A lost database connection: the callers reconnect on these two.
inline constexpr int kConnectionLost = 6313;  // the connection a table uses is gone or unreachable
inline constexpr int kCommunication = 6624;   // the server stopped answering during an operation
} // namespace code

// The last error raised by the engine in this process (code 0 and empty text when none since
// ClearLastError).
struct LastErrorInfo {
  int code = 0;
  std::string text;
};
LastErrorInfo LastError();
void ClearLastError();

// Records the error as the last one and throws it. `routine` and `table` are put in front and
// behind the detail: "Routine: detail (table /path/USERS.ADT, error 7041)".
[[noreturn]] void Raise(int code, const std::string& routine, const std::string& table,
                        const std::string& detail);

} // namespace engine
