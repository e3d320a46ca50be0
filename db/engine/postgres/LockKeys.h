// The server backend's session advisory lock keys: one bigint for the opens of a table (record
// 0) and one for each of its records. A key is composed directly of the table's id and the record
// number, never hashed, so two different records of any tables never share one.
#pragma once

#include <cstdint>
#include <optional>

namespace engine::postgres {

inline constexpr int kLockRecordBits = 40;
inline constexpr int64_t kLockMaxRecord = (int64_t{1} << kLockRecordBits) - 1;             // 1,099,511,627,775
inline constexpr int64_t kLockMaxTable = (int64_t{1} << (63 - kLockRecordBits)) - 1;      // 8,388,607
// The catalogue's own lock: negative, where no table's key lies.
inline constexpr int64_t kCatalogueLockKey = -0x716f7276636174;

// Nothing when the pair lies beyond the key space: such a table or record cannot be locked.
constexpr std::optional<int64_t> LockKey(int64_t tableId, int64_t recno) {
  if (tableId < 1 || tableId > kLockMaxTable || recno < 0 || recno > kLockMaxRecord) return std::nullopt;
  return (tableId << kLockRecordBits) | recno;
}

} // namespace engine::postgres
