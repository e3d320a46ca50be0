// Runs part of a test under a given umask, put back afterwards.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

class ScopedUmask {
public:
  explicit ScopedUmask(mode_t mask) : saved_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(saved_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
  mode_t saved_;
};

// The permission bits of a file or folder (not following a link); -1 when it does not exist.
inline int ModeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}
