// The installation settings file.
#include "platform/InstallationSettings.h"

#include "platform/Ini.h"
#include "platform/Registry.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Both Installation() and SetInstallation() go through this one object. It is built on first use,
// so a call made during static initialisation finds it ready, holding the struct's defaults.
InstallationSettings& Current() {
  static InstallationSettings settings;
  return settings;
}

// The identifier becomes part of file names: only letters, digits, "-", "_" and ".".
bool UsableInFileName(const std::string& identifier) {
  // The empty test is needed because all_of is true for an empty range. ".." is refused although
  // single dots pass: "site-1.a" is accepted, "a..b" and "a/b" are not.
  return !identifier.empty() && identifier.find("..") == std::string::npos &&
         std::all_of(identifier.begin(), identifier.end(), [](unsigned char c) {
           // The parameter is unsigned char because isalnum is undefined for negative values,
           // which a plain char can give for bytes above 127.
           return std::isalnum(c) || c == '-' || c == '_' || c == '.';
         });
}

// Every line is blank, a comment, a section head or a key with "=": anything else (binary
// bytes, a truncated write) means the file is not an INI file.
std::string GarbledLine(const std::string& content) {
  if (content.find('\0') != std::string::npos) return "it holds binary bytes";
  size_t number = 0;
  for (size_t start = 0; start < content.size();) {
    size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    std::string line = content.substr(start, end - start);
    // Stepping past the break also ends the loop: with "a=1\nb" the starts are 0, 4 and then 6,
    // beyond the size of 5.
    start = end + 1;
    // Blank and comment lines are counted too, so the reported number matches an editor's: in
    // "a=1\n\nfoo" the bad line is 3.
    ++number;
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) continue;
    line = line.substr(first);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
      line.pop_back();
    if (line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[' && line.back() == ']') continue;
    // An empty value passes but an empty key does not: "a=" is accepted, "=x" is refused. An
    // unclosed head such as "[a=b" is refused despite its "=".
    if (line[0] != '[' && line.find('=') != std::string::npos && line[0] != '=') continue;
    return "line " + std::to_string(number) + " is neither a [section] nor a key=value line";
  }
  return "";
}

// The file's content, or why it cannot be had. A FIFO or device would block or never end.
std::string ReadSettingsFile(const std::string& fileName, std::string& content) {
  // With O_NONBLOCK, opening a FIFO returns at once instead of waiting for a writer, so the file
  // type check below is reached.
  const int fd = open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENOENT) return "is missing";
    return std::string("cannot be read (") + std::strerror(errno) + ")";
  }
  struct stat info {};
  // The open descriptor is examined, not the name, so the check applies to the very object that is
  // read.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return "is not a regular file";
  }
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first because close may overwrite errno.
      const int error = errno;
      close(fd);
      return std::string("cannot be read (") + std::strerror(error) + ")";
    }
    if (n == 0) break;
    content.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  if (const std::string garbled = GarbledLine(content); !garbled.empty())
    return "is garbled: " + garbled;
  return "";
}
}  // namespace

// Nothing is published here: the caller passes the result to SetInstallation. On a problem the
// struct's defaults stay, so dataDictionaryUser is still "adssys".
InstallationSettings LoadInstallationSettings(const std::string& fileName) {
  InstallationSettings settings;
  std::string content;
  // This pass only decides whether the file is usable; content is then dropped and TIniFile
  // supplies the values by file name. The returned problem is a sentence fragment, completed by
  // the prefix below.
  if (const std::string problem = ReadSettingsFile(fileName, content); !problem.empty()) {
    settings.problem = "The installation settings file " + fileName + " " + problem;
    return settings;
  }
  struct stat info {};
  if (stat(fileName.c_str(), &info) != 0) return settings;
  // Any group or other permission bit counts, not just reading: 0640 leaves 040 and warns, 0600
  // leaves 0. Loading goes on either way.
  if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    // Static, so the warning appears once per process, even if different files are loaded.
    static bool said = false;
    if (!said)
      std::fprintf(stderr,
                   "%s can be read by other users; it holds the installation's secrets. "
                   "Restrict it to its owner: chmod 600 %s\n",
                   fileName.c_str(), fileName.c_str());
    said = true;
  }
  const TIniFile ini(fileName);
  settings.identifier = ini.ReadString("installation", "Identifier", "");
  // A missing identifier is accepted silently; an unusable one is dropped whole instead of being
  // repaired, so later code sees either a valid identifier or "".
  if (!settings.identifier.empty() && !UsableInFileName(settings.identifier)) {
    std::fprintf(stderr,
                 "%s: the installation Identifier may hold only letters, digits, \"-\", \"_\" "
                 "and \".\"; it is ignored\n",
                 fileName.c_str());
    settings.identifier.clear();
  }
  settings.name = ini.ReadString("installation", "Name", "");
  settings.scrambleKey = ini.ReadString("secrets", "ScrambleKey", "");
  settings.downloadKey = ini.ReadString("secrets", "DownloadKey", "");
  settings.systemAccountPassword = ini.ReadString("secrets", "SystemAccountPassword", "");
  settings.uploadUser = ini.ReadString("secrets", "UploadUser", "");
  settings.uploadPassword = ini.ReadString("secrets", "UploadPassword", "");
  // The same default stands in the struct's initialiser for the paths that return early; change
  // both together.
  settings.dataDictionaryUser = ini.ReadString("secrets", "DataDictionaryUser", "adssys");
  settings.dataDictionaryPassword = ini.ReadString("secrets", "DataDictionaryPassword", "");
  settings.tableEncryptionPassword = ini.ReadString("secrets", "TableEncryptionPassword", "");
  settings.customerInfoURL = ini.ReadString("secrets", "CustomerInfoURL", "");
  settings.managerSeedPassword = ini.ReadString("secrets", "ManagerSeedPassword", "");
  settings.sdkLibraryPath = ini.ReadString("settings", "SDKLibrary", "");
  settings.databaseServer = ini.ReadString("settings", "DatabaseServer", "");
  settings.caFile = ini.ReadString("settings", "CAFile", "");
  settings.registryFile = ini.ReadString("settings", "RegistryFile", "");
  // Only a whole number other than 0 permits this; a text such as "yes" falls back to false.
  settings.allowClockSet = ini.ReadBool("settings", "AllowClockSet", false);
  return settings;
}

// The reference stays valid for later calls, but SetInstallation assigns into the same object, so
// its holders see the new values.
const InstallationSettings& Installation() { return Current(); }

void SetInstallation(InstallationSettings settings) {
  // Must come before the move, which leaves the strings of settings with unspecified contents.
  SetRegistryStoreFile(settings.registryFile);
  Current() = std::move(settings);
}
