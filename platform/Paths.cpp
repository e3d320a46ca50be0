// Folders of the machine on Linux.
#include "platform/Paths.h"

#include "platform/Text.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
// Building a std::string from a null pointer is undefined, hence the test. Unset and empty
// variables look alike to callers, so both lead to their fallbacks.
std::string EnvOrEmpty(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}
}  // namespace

// An empty folder must stay empty, since adding the delimiter would turn it into the root "/".
std::string IncludeTrailingPathDelimiter(const std::string& folder) {
  if (folder.empty() || folder.back() == PathDelim) return folder;
  return folder + PathDelim;
}

std::string NativePath(const std::string& path) {
  std::string native = path;
  std::replace(native.begin(), native.end(), '\\', PathDelim);
  return native;
}

// Asks the kernel through /proc, so the result does not depend on argv[0] or the working folder;
// empty when the link cannot be read.
std::string ProgramFilePath() {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  return error ? std::string() : self.string();
}

std::string GetTempDir() {
  std::string base = EnvOrEmpty("TMPDIR");
  if (base.empty()) base = "/tmp";
  const std::string folder =
      IncludeTrailingPathDelimiter(base) + "quorvane-" + std::to_string(getuid());
  // Private to this user: created 0700, and refused when someone else owns it or it is a link.
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    throw std::runtime_error("Unable to create directory: " + folder);
  struct stat info {};
  // lstat does not follow links, so a link to a folder fails the S_ISDIR test. This also covers
  // the EEXIST case above, where the folder was not made by this call.
  if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid())
    throw std::runtime_error("The temporary folder " + folder + " is not private to this user");
  if ((info.st_mode & 077) != 0) chmod(folder.c_str(), 0700);
  return folder + PathDelim;
}

bool CreatePrivateFolder(const std::string& folder) {
  std::error_code error;
  if (folder.empty()) return false;
  // Folding "." and ".." first keeps a path such as "a/../b" from creating "a".
  const fs::path path = fs::path(folder).lexically_normal();
  fs::path built;
  for (const fs::path& part : path) {
    built /= part;
    // A trailing "/" yields an empty last part, which has nothing to create.
    if (part.empty() || part == "/" || fs::is_directory(built, error)) continue;
    if (::mkdir(built.c_str(), 0700) == 0) ::chmod(built.c_str(), 0700);  // the umask may take owner bits
    else if (errno != EEXIST) return false;
  }
  // EEXIST above may also mean a plain file of that name; this last test turns that into false.
  return fs::is_directory(path, error);
}

// With HOME "/home/u", neither override set and name " app ", the result is
// "/home/u/.config/app/". The path is returned whatever CreatePrivateFolder reports.
std::string GetAppDataDir(const std::string& name) {
  std::string base = EnvOrEmpty("AppData");
  if (base.empty()) base = EnvOrEmpty("XDG_CONFIG_HOME");
  if (base.empty() && !EnvOrEmpty("HOME").empty()) base = EnvOrEmpty("HOME") + "/.config";
  if (base.empty()) base = GetTempDir();
  std::string folder = IncludeTrailingPathDelimiter(base);
  const std::string trimmed = TrimChars(name, " \t\r\n");
  if (!trimmed.empty()) folder += trimmed + PathDelim;
  CreatePrivateFolder(folder);
  return folder;
}

std::string GetEnvVar(const std::string& name) { return EnvOrEmpty(name.c_str()).substr(0, 256); }

std::string MachineName() {
  std::string name = GetEnvVar("COMPUTERNAME");
  if (name.empty()) {
    // Zero filled and passed one byte short, so the name stays terminated even if gethostname
    // truncates it.
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) == 0) name = host;
  }
  if (!name.empty()) return AsciiUpper(name);
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // For example "PC240305140709" for 5 March 2024, 14:07:09. It follows the clock, so calls in
  // different seconds give different names.
  std::strftime(stamp, sizeof stamp, "PC%y%m%d%H%M%S", &local);
  return stamp;
}
