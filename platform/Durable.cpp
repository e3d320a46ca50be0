// Durable file replacement with fsync on the file and then on its folder.
#include "platform/Durable.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

// Opens a file or folder, flushes it with fsync and closes it; the durable rename builds on this
// by flushing the source, renaming it, then flushing each folder involved.
bool SyncPath(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  // close may change errno, so the value left by fsync is put back for the caller.
  const int err = errno;
  ::close(fd);
  errno = err;
  return ok;
}

std::string FolderOfPath(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

bool SyncFile(const std::string& path) { return SyncPath(path, O_RDONLY); }

bool SyncFolder(const std::string& folder) { return SyncPath(folder.empty() ? "." : folder, O_RDONLY | O_DIRECTORY); }

bool DurableRename(const std::string& from, const std::string& to) {
  if (!SyncFile(from)) return false;
  if (std::rename(from.c_str(), to.c_str()) != 0) return false;
  const std::string toFolder = FolderOfPath(to), fromFolder = FolderOfPath(from);
  if (!SyncFolder(toFolder)) return false;
  // Folders are compared as text: two spellings of the same folder merely cost a second flush.
  return fromFolder == toFolder || SyncFolder(fromFolder);
}
