// Open and record locks between processes on a lock file beside the table.
#include "db/engine/LockFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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
  // A link planted in its place is never followed: it could make us create or lock any file.
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd_ < 0) return false;
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    Close();
    errno = ELOOP;
    return false;
  }
  return true;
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
