// Open and record locks between processes: open-file-description byte-range locks on a small
// lock file beside the table. They vanish with the descriptor, so with the process.
#pragma once

#include <cstdint>
#include <string>

namespace engine {

class LockFile {
public:
  LockFile() = default;
  ~LockFile() { Close(); }
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;

  // Opens (creating when missing, mode 0600) the lock file; false with errno set on failure,
  // ELOOP when the name is a symbolic link or anything but a plain file.
  bool Open(const std::string& path);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

  // Every open holds the open byte: shared opens share it, an exclusive open owns it. Fails at
  // once (false) when another open conflicts.
  bool LockOpen(bool exclusive);
  // The record byte of `recno`, owned by this open. Fails at once when another open holds it;
  // true when this open holds it already.
  bool LockRecord(int64_t recno);
  void UnlockRecord(int64_t recno);
  // Whether another open holds the record byte.
  bool RecordLockedByOther(int64_t recno) const;

private:
  int fd_ = -1;
};

} // namespace engine
