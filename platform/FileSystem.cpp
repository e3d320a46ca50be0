// File facts the Windows design relies on, answered on Linux.
#include "platform/FileSystem.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

enum class OpenElsewhere { No, Maybe };

// The kernel grants a write lease only when no other open of the file exists anywhere, so a
// granted lease answers "not open" at the cost of a few system calls, where the scan of every
// process's file table costs milliseconds. The lease is given back at once. An opener that
// comes in meanwhile waits only that long, and its break notice is a signal ignored by
// default. Anything else (a refusal, a file of another owner, a file system without leases)
// leaves the answer to the scan.
OpenElsewhere QuickOpenTest(const std::string& fileName, const struct stat& target) {
  if (!S_ISREG(target.st_mode)) return OpenElsewhere::Maybe;
  const int fd = open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return OpenElsewhere::Maybe;
  OpenElsewhere answer = OpenElsewhere::Maybe;
  struct stat opened {};
  if (fstat(fd, &opened) == 0 && opened.st_dev == target.st_dev && opened.st_ino == target.st_ino &&
      fcntl(fd, F_SETSIG, SIGURG) == 0 && fcntl(fd, F_SETLEASE, F_WRLCK) == 0) {
    fcntl(fd, F_SETLEASE, F_UNLCK);
    answer = OpenElsewhere::No;
  }
  close(fd);
  return answer;
}

// Whether a process's descriptor folder (opened; closed here) holds an open of the target file.
bool ProcessHasOpen(int fdFolder, const struct stat& target) {
  DIR* descriptors = fdopendir(fdFolder);
  if (!descriptors) {
    close(fdFolder);
    return false;
  }
  bool found = false;
  while (const dirent* fd = readdir(descriptors)) {
    if (fd->d_name[0] == '.') continue;
    struct stat opened {};
    if (fstatat(fdFolder, fd->d_name, &opened, 0) == 0 && opened.st_dev == target.st_dev &&
        opened.st_ino == target.st_ino) {
      found = true;
      break;
    }
  }
  closedir(descriptors);  // closes fdFolder
  return found;
}

}  // namespace

bool FileIsOpenAnywhere(const std::string& fileName) {
  struct stat target {};
  if (stat(fileName.c_str(), &target) != 0) return false;
  // This process's own opens come first: the lease test opens and closes the file, and closing
  // any descriptor of a file drops every record lock this process holds on it (a table's, say).
  const int own = open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (own >= 0 && ProcessHasOpen(own, target)) return true;
  if (QuickOpenTest(fileName, target) == OpenElsewhere::No) return false;
  // Every descriptor of every process is looked at: each one relative to its process's open
  // folder, with no path built per descriptor. Processes come and go during the scan: every
  // step takes its error quietly.
  DIR* processes = opendir("/proc");
  if (!processes) return false;
  bool found = false;
  while (!found) {
    const dirent* process = readdir(processes);
    if (!process) break;
    const char* c = process->d_name;
    while (*c != '\0' && std::isdigit(static_cast<unsigned char>(*c))) ++c;
    if (*c != '\0' || c == process->d_name) continue;
    const std::string folder = std::string("/proc/") + process->d_name + "/fd";
    const int fdFolder = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fdFolder >= 0) found = ProcessHasOpen(fdFolder, target);
  }
  closedir(processes);
  return found;
}

std::string FileVersion(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return "";
  // VS_FIXEDFILEINFO: signature, structure version, file version MS, file version LS, ...
  static constexpr std::array<unsigned char, 4> signature{0xBD, 0x04, 0xEF, 0xFE};
  constexpr size_t kNeeded = 16;
  std::vector<unsigned char> buffer;
  std::vector<unsigned char> chunk(1 << 20);
  for (;;) {
    in.read(reinterpret_cast<char*>(chunk.data()), static_cast<std::streamsize>(chunk.size()));
    const auto got = static_cast<size_t>(in.gcount());
    buffer.insert(buffer.end(), chunk.begin(), chunk.begin() + static_cast<long>(got));
    for (size_t i = 0; i + kNeeded <= buffer.size(); ++i) {
      if (!std::equal(signature.begin(), signature.end(), buffer.begin() + static_cast<long>(i)))
        continue;
      auto dword = [&](size_t at) {
        return static_cast<uint32_t>(buffer[at]) | static_cast<uint32_t>(buffer[at + 1]) << 8 |
               static_cast<uint32_t>(buffer[at + 2]) << 16 | static_cast<uint32_t>(buffer[at + 3]) << 24;
      };
      const uint32_t ms = dword(i + 8), ls = dword(i + 12);
      char text[64];
      std::snprintf(text, sizeof text, "%u.%u.%u.%u", ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF);
      return text;
    }
    if (got == 0) return "";
    // Keep only the tail that may hold the start of a signature split across chunks.
    if (buffer.size() > kNeeded) {
      buffer.erase(buffer.begin(), buffer.end() - static_cast<long>(kNeeded - 1));
    }
  }
}

std::string ResolveFileNameCase(const std::string& fileName) {
  std::error_code error;
  const fs::path path(fileName);
  if (fs::exists(path, error)) return fileName;
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  const std::string wanted = path.filename().string();
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (name.size() == wanted.size() && strcasecmp(name.c_str(), wanted.c_str()) == 0)
      return (path.has_parent_path() ? (path.parent_path() / name) : fs::path(name)).string();
  }
  return fileName;
}
