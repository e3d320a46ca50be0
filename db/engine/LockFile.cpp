// Open and record locks between processes on a lock file beside the table.
#include "db/engine/LockFile.h"

#include <fcntl.h>
#include <unistd.h>

namespace engine {
namespace {
constexpr off_t kOpenByte = 0;
constexpr off_t kRecordBase = 16;

bool SetLock(int fd, short type, off_t offset) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = offset;
  lock.l_len = 1;
  return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}
} // namespace

bool LockFile::Open(const std::string& path) {
  Close();
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  return fd_ >= 0;
}

void LockFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool LockFile::LockOpen(bool exclusive) { return SetLock(fd_, exclusive ? F_WRLCK : F_RDLCK, kOpenByte); }

bool LockFile::LockRecord(int64_t recno) { return SetLock(fd_, F_WRLCK, kRecordBase + recno); }

void LockFile::UnlockRecord(int64_t recno) { SetLock(fd_, F_UNLCK, kRecordBase + recno); }

bool LockFile::RecordLockedByOther(int64_t recno) const {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = kRecordBase + recno;
  lock.l_len = 1;
  if (fcntl(fd_, F_OFD_GETLK, &lock) != 0) return false;
  return lock.l_type != F_UNLCK;
}

} // namespace engine
