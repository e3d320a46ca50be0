// Path and name helpers, file tests, erasing, copying, renaming, folders, text and record files.
#include "util/FileUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string_view>
#include <thread>
#include <utility>

#include "core/Errors.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/UserInterface.h"
#include "util/DateUtils.h"
#include "util/StrUtils.h"
#include "util/Timing.h"

namespace fs = std::filesystem;

namespace {

// Gives callers DOS and Windows file habits on a POSIX file system: "\" separates folders, file
// names match without regard to case, dates travel as packed stamps and failures as Windows-style
// error codes. Names pass through Native or Resolve before a system call, and masks go through
// FindFiles, which existence tests, purges, listings and mask erasing share. Helpers return 0 or a
// code from SystemErrorCode, and the functions ending in Ex turn a failure code or a false result
// into a raised error. TextFile and RecordFile own their handles and need a successful Open before
// they read or write.
bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// A local path as the file system wants it: "\" turned into "/".
std::string Native(const std::string& path) { return NativePath(path); }

// A local path with the file-name part matched without regard to case.
std::string Resolve(const std::string& path) {
  std::string native = Native(path);
  if (native.empty()) return native;
  try {
    return ResolveFileNameCase(native);
  } catch (...) {
    // A folder changing under the listing; the name as given is the best answer.
    return native;
  }
}

// Folder part (with its trailing "/", or empty) and name part of a native path.
void SplitNative(const std::string& native, std::string& folder, std::string& name) {
  // Folder and name together always give back the input: "in/a.txt" splits into "in/" and "a.txt".
  // For "in/" the name is empty, which FindFiles takes as nothing to find.
  std::size_t slash = native.rfind('/');
  if (slash == std::string::npos) {
    folder.clear();
    name = native;
  } else {
    folder = native.substr(0, slash + 1);
    name = native.substr(slash + 1);
  }
}

std::string JoinFolder(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  // Native runs first, so a folder written with backslashes is joined in the local style; "in" and
  // "in\" both give "in/a.txt" for the name "a.txt".
  return AddBackslash(Native(folder)) + name;
}

bool IsHiddenName(const std::string& name) { return !name.empty() && name[0] == '.'; }

// Follows links, so a link to a folder counts as one. An empty path, a missing entry and a failed
// stat all give false.
bool IsFolder(const std::string& native) {
  struct stat st {};
  return !native.empty() && stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Compares device and inode instead of the path texts, so two spellings, a link and its target, or
// two hard links are recognised as one file. False when either one is missing.
bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// The stat result stays with the name, so callers take the write time from it without asking the
// file system again.
struct FoundFile {
  std::string name;  // as on disk
  std::string path;  // folder + name, native
  struct stat st {};
};

// The ordinary files (regular, after links) matching a name or mask. Hidden files only when
// asked. Names of a listed folder come sorted by name so that "the first one found" is stable.
std::vector<FoundFile> FindFiles(const std::string& nameOrMask, bool includeHidden,
                                 std::size_t limit = SIZE_MAX) {
  std::vector<FoundFile> found;
  std::string native = Native(nameOrMask);
  if (native.empty()) return found;
  std::string folder, mask;
  SplitNative(native, folder, mask);
  if (mask.empty()) return found;
  // A plain name skips the listing: Resolve finds its spelling on disk, and file.name is taken
  // from that result. At most one file can come out, so limit plays no part here.
  if (!HasWildcards(mask)) {
    FoundFile file;
    file.path = Resolve(native);
    SplitNative(file.path, folder, file.name);
    if (stat(file.path.c_str(), &file.st) == 0 && S_ISREG(file.st.st_mode) &&
        (includeHidden || !IsHiddenName(file.name)))
      found.push_back(std::move(file));
    return found;
  }
  std::error_code error;
  // The error code overloads keep a missing or unreadable folder from throwing; it simply yields
  // no files. A listing that breaks off midway yields the names read up to then.
  fs::directory_iterator it(folder.empty() ? fs::path(".") : fs::path(folder), error);
  std::vector<std::string> names;
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    std::string name = it->path().filename().string();
    if (!includeHidden && IsHiddenName(name)) continue;
    if (MatchesMask(name, mask)) names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  for (std::string& name : names) {
    FoundFile file;
    file.path = folder + name;
    // Folders, dangling links and files gone since the listing drop out here, before they could
    // count against limit. As the names are already sorted, a limit of 1 gives the first ordinary
    // file by name.
    if (stat(file.path.c_str(), &file.st) != 0 || !S_ISREG(file.st.st_mode)) continue;
    file.name = std::move(name);
    found.push_back(std::move(file));
    if (found.size() >= limit) break;
  }
  return found;
}

FileStamp StampFromTime(std::time_t when) {
  std::tm parts {};
  if (localtime_r(&when, &parts) == nullptr) return -1;
  int year = parts.tm_year + 1900;
  // The packed form has seven bits for the year, counted from 1980, so 1980 + 127 = 2107 is the
  // last one that fits. Times outside that range have no stamp and give -1.
  if (year < 1980 || year > 2107) return -1;
  return PackFileStamp(year, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min,
                       parts.tm_sec);
}

std::string Two(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

std::string DateText(int year, int month, int day) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", month, day, year);
  return text;
}

std::string TimeText(int hour, int minute, int second) {
  return Two(hour) + ":" + Two(minute) + ":" + Two(second);
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
long long DaysFromCivil(int year, int month, int day) {
  using namespace std::chrono;
  // Day numbers turn an age into a plain subtraction across month ends and leap days: 1 March 2024
  // minus 28 February 2024 is 2.
  return sys_days(std::chrono::year(year) / std::chrono::month(static_cast<unsigned>(month)) /
                  std::chrono::day(static_cast<unsigned>(day)))
      .time_since_epoch()
      .count();
}

std::tm LocalNowParts() {
  std::time_t now = std::time(nullptr);
  std::tm parts {};
  localtime_r(&now, &parts);
  return parts;
}

// Removes one file; 0 or the system error code (a missing file counts as removed when asked).
int RemoveOneFile(const std::string& native, bool missingIsFine) {
  if (unlink(native.c_str()) == 0) return 0;
  // errno is copied at once, because later calls may change it; SystemErrorCode itself runs a stat
  // when the code is ENOENT.
  int code = errno;
  if (code == ENOENT && missingIsFine) return 0;
  return SystemErrorCode(code, native);
}

// Copies the last-write time of one file to another.
bool CopyWriteTime(const std::string& source, const std::string& target) {
  struct stat st {};
  if (stat(source.c_str(), &st) != 0) return false;
  struct timespec times[2];
  times[0].tv_sec = 0;
  // Index 0 is the access time, which UTIME_OMIT leaves alone; only the write time at index 1 is
  // changed.
  times[0].tv_nsec = UTIME_OMIT;
  times[1] = st.st_mtim;
  return utimensat(AT_FDCWD, target.c_str(), times, 0) == 0;
}

// Makes target an empty file (creating or truncating it); 0 or the system error code.
int MakeEmptyFile(const std::string& target) {
  int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return SystemErrorCode(errno, target);
  close(fd);
  return 0;
}

// The operating system's copy, overwriting the target and keeping the source's write time;
// 0 or the system error code. Copying a file onto itself is refused (sharing violation).
int SystemCopy(const std::string& source, const std::string& target) {
  if (SameFile(source, target)) return 32;
  // A folder cannot be overwritten by a file; the code is the one SystemErrorCode gives for
  // EISDIR.
  if (IsFolder(target)) return 5;
  std::error_code error;
  fs::copy_file(source, target, fs::copy_options::overwrite_existing, error);
  if (error) return SystemErrorCode(error.value(), target);
  // The result is not used: once the bytes are copied the copy counts as done, even if the write
  // time could not be set.
  CopyWriteTime(source, target);
  return 0;
}

// Folder given by a purge or listing call; empty means the current one.
std::string PatternIn(const std::string& folder, const std::string& mask) {
  return folder.empty() ? mask : AddBackslash(folder) + mask;
}

// Message handlers run inside this call and may start other file work. Purge and ListFiles
// therefore walk a list of files gathered beforehand and not an open folder listing.
void Yield() {
  UI().ProcessMessages();
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Restores the current folder when a purge ends, however it ends.
class CurrentFolderGuard {
public:
  CurrentFolderGuard() {
    std::error_code error;
    saved_ = fs::current_path(error);
    // An empty saved_ marks a current folder that could not be read; the destructor then leaves
    // the current folder as it is.
    if (error) saved_.clear();
  }
  ~CurrentFolderGuard() {
    if (saved_.empty()) return;
    std::error_code error;
    fs::current_path(saved_, error);
  }
  // A copy would switch the current folder back a second time when it is destroyed, so copying is
  // ruled out.
  CurrentFolderGuard(const CurrentFolderGuard&) = delete;
  CurrentFolderGuard& operator=(const CurrentFolderGuard&) = delete;

private:
  fs::path saved_;
};

void Purge(const std::string& folder, const std::string& mask, int days, bool keepNewest) {
  const std::string pattern = mask.empty() ? "*.*" : mask;
  // The folder saved here is local to the call, so purges started from a pumped message
  // during another purge do not lose the outer one's folder.
  CurrentFolderGuard guard;
  if (!folder.empty()) {
    // ChangeFolder creates a missing folder, so the IsFolder test must come first; otherwise
    // purging a folder that does not exist would make it.
    if (!IsFolder(Native(folder)) || !ChangeFolder(folder)) return;
  }
  // Found after the change of folder, so the empty folder name means the one being purged, and
  // before the first erase, so the newest of all matching files is the one kept.
  const std::string newest = keepNewest ? NewestFileName("", pattern) : "";
  const std::tm now = LocalNowParts();
  const long long today = DaysFromCivil(now.tm_year + 1900, now.tm_mon + 1, now.tm_mday);
  int count = 0;
  for (const FoundFile& file : FindFiles(pattern, false)) {
    try {
      bool erase = true;
      // With days at 0 there is no age test, and files written today go as well.
      if (days != 0) {
        // A file whose stamp cannot be unpacked keeps age 0 and so counts as written today, which
        // any positive days value spares.
        long long age = 0;
        int y, mo, d, h, mi, s;
        if (UnpackFileStamp(StampFromTime(file.st.st_mtime), y, mo, d, h, mi, s))
          age = today - DaysFromCivil(y, mo, d);
        // The limit itself is still kept: with days at 7, a file last written 7 days ago stays and
        // one written 8 days ago goes.
        if (age <= days) erase = false;
      }
      // NewestFileName returns its result in upper case, so the found name is raised the same way
      // before comparing. Names that differ only in case are then all kept.
      if (erase && keepNewest && AnsiUpperCase(file.name) == newest) erase = false;
      // The exact file found, never a mask: a name may itself hold "*" or "?".
      if (erase) RemoveOneFile(file.path, true);
    } catch (...) {
      // One bad file must not stop the purge.
    }
    if (++count % 101 == 0) Yield();
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Paths and names

std::string AddBackslash(std::string_view path) {
  std::string result = TrimRight(path);
  // An empty path stays empty, so an empty folder goes on meaning the current one and does not
  // turn into the root.
  if (result.empty() || IsSeparator(result.back())) return result;
  // A host path written only with backslashes keeps its style; local paths get the native one.
  bool hostStyle = result.find('\\') != std::string::npos && result.find('/') == std::string::npos;
  result += hostStyle ? '\\' : PathDelim;
  return result;
}

std::string AddSlash(std::string_view address) {
  std::string result = TrimRight(address);
  if (!result.empty() && result.back() != '/') result += '/';
  return result;
}

std::string RemoveBackslash(std::string_view path) {
  std::string result = TrimRight(path);
  // Takes off one separator at most. The root "/" becomes empty, which ChangeFolder puts right
  // again for its own use.
  if (!result.empty() && IsSeparator(result.back())) result.pop_back();
  return result;
}

std::string JustFileName(std::string_view path) {
  // The colon counts as a separator too, so "C:a.txt" gives "a.txt". The result is cut to 255
  // characters.
  std::size_t cut = path.find_last_of(":/\\");
  std::string_view name = cut == std::string_view::npos ? path : path.substr(cut + 1);
  return std::string(name.substr(0, 255));
}

std::string JustPath(std::string_view path) {
  std::string trimmed = TrimRight(path);
  std::size_t slash = trimmed.find_last_of("/\\");
  // The separator stays on the result: "in/a.txt" gives "in/". A bare name gives an empty text
  // further down, which CopyFileEx reads as no folder to create.
  if (slash != std::string::npos) return trimmed.substr(0, slash + 1);
  std::size_t colon = trimmed.rfind(':');
  if (colon != std::string::npos) return trimmed.substr(0, colon + 1) + '\\';  // a drive: Windows form
  return "";
}

std::string RemoveExtension(std::string_view name) {
  // Searches backwards and stops at a separator, so a dot in a folder name is not taken for an
  // extension: "v1.2/data" stays whole, while "v1.2/data.txt" loses ".txt". A name whose only dot
  // comes first gives an empty text.
  for (std::size_t i = name.size(); i > 0; --i) {
    char c = name[i - 1];
    if (IsSeparator(c)) break;
    if (c == '.') return std::string(name.substr(0, i - 1));
  }
  return std::string(name);
}

std::string ExtractExtUpper(std::string_view name) {
  // Takes what follows the last dot: "a.tar.gz" gives "GZ". A name without a dot, or ending in
  // one, gives an empty text, and RenameFiles then adds no extension.
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot + 1 >= name.size()) return "";
  return TrimRight(AnsiUpperCase(name.substr(dot + 1, 99)));
}

std::string ForceExtension(std::string_view name, std::string_view ext) {
  // Only the file-name part is upper-cased: Linux folders keep their spelling.
  std::string trimmed = TrimRight(name);
  std::size_t slash = trimmed.find_last_of("/\\");
  std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  std::string upper = trimmed.substr(0, nameStart) + AnsiUpperCase(trimmed.substr(nameStart));
  std::string extension = AnsiUpperCase(TrimRight(ext));
  if (AnsiFindText(upper, "." + extension) != std::string::npos) return upper;
  // A different extension is kept and not replaced: "in/a.dat" with "txt" gives "in/A.DAT.TXT".
  return upper + "." + extension;
}

std::string RootFromBinFolder(std::string_view path) {
  std::string upper = AnsiUpperCase(path);
  std::size_t a = upper.find("\\BIN");
  std::size_t b = upper.find("/BIN");
  // npos is the largest value of its type, so min picks the earlier match, or the only one. The
  // position found in the upper-cased text is used to cut path, which relies on upper-casing
  // keeping the length.
  std::size_t at = std::min(a, b);
  if (at == std::string::npos) return std::string(path);
  // The folder keeps the separator it was written with.
  return std::string(path.substr(0, at + 1));
}

std::string SearchPathFor(std::string_view fileName) {
  std::string name = TrimRight(fileName).substr(0, 128);
  if (name.empty()) return "";
  name = Native(name);
  // Gives the full path of a regular file, or an empty text when the candidate is none.
  // Normalising takes out the "./" that the current folder's entry brings in.
  auto check = [](const std::string& candidate) -> std::string {
    std::string resolved = Resolve(candidate);
    struct stat st {};
    if (stat(resolved.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "";
    std::error_code error;
    fs::path absolute = fs::absolute(resolved, error);
    return error ? resolved : absolute.lexically_normal().string();
  };
  // A name that carries a folder is tested just where it says; the search list is for bare names.
  if (name.find('/') != std::string::npos) return check(name);
  std::vector<std::string> folders;
  // The order of the list is the order of preference: the program's own folder, the current
  // folder, then the PATH entries from left to right. The first hit wins.
  std::string program = ProgramFilePath();
  if (!program.empty()) folders.push_back(fs::path(program).parent_path().string());
  folders.push_back(".");
  std::string path;
  if (const char* value = std::getenv("PATH")) path = value;
  std::size_t start = 0;
  // For "a:b" the parts start at 0 and 2; after the last one start becomes 4, beyond the size of
  // 3, and the loop ends. Empty parts between colons are skipped.
  while (start <= path.size()) {
    std::size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) folders.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  for (const std::string& folder : folders) {
    std::string found = check(AddBackslash(folder) + name);
    if (!found.empty()) return found;
  }
  return "";
}

std::string DefaultPrinterName() {
  try {
    std::string printer = UI().DefaultPrinter();
    // Drops a port given after the name: "LASER ON LPT1" gives "LASER". A text without " ON " is
    // returned whole.
    std::size_t on = AnsiFindText(printer, " ON ");
    return on == std::string::npos ? printer : printer.substr(0, on);
  } catch (...) {
    return "";
  }
}

bool HasWildcards(std::string_view name) {
  return name.find_first_of("*?") != std::string_view::npos;
}

namespace {

// "*" and "?" without regard to case; linear backtracking on the last star.
bool GlobMatch(std::string_view name, std::string_view mask) {
  // starMask and starName remember the last star and where its share of the name ends. On a
  // mismatch that share grows by one character and matching resumes behind the star: for "aab" and
  // "*ab" the second "a" fails against "b", the star takes the first "a", and the rest matches.
  std::size_t n = 0, m = 0;
  std::size_t starMask = std::string_view::npos, starName = 0;
  while (n < name.size()) {
    if (m < mask.size() && mask[m] == '*') {
      starMask = m++;
      starName = n;
    } else if (m < mask.size() &&
               (mask[m] == '?' || AnsiUpperChar(mask[m]) == AnsiUpperChar(name[n]))) {
      ++m;
      ++n;
    } else if (starMask != std::string_view::npos) {
      m = starMask + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

}  // namespace

bool MatchesMask(std::string_view fileName, std::string_view mask) {
  if (GlobMatch(fileName, mask)) return true;
  // The second try is for names without a dot. "README" fails against "*.*" because nothing
  // matches the dot, but it matches the "*" left once ".*" is cut off.
  bool hasDot = fileName.find('.') != std::string_view::npos;
  // "name.*" and "*.*" also match a name without an extension; "name." matches only such names.
  if (!hasDot && mask.size() >= 2 && mask.substr(mask.size() - 2) == ".*")
    return GlobMatch(fileName, mask.substr(0, mask.size() - 2));
  if (!hasDot && mask.size() >= 2 && mask.back() == '.')
    return GlobMatch(fileName, mask.substr(0, mask.size() - 1));
  return false;
}

// ---------------------------------------------------------------------------------------------
// File tests, sizes and dates

FileStamp PackFileStamp(int year, int month, int day, int hour, int minute, int second) {
  // Year since 1980, month and day fill the upper 16 bits, hour, minute and half the seconds the
  // lower 16, so later times give larger unsigned values. Seconds lose their last bit: 45 is
  // stored as 22 and read back as 44. The parts are not checked here, so the year must already lie
  // in 1980 to 2107.
  std::uint32_t date = static_cast<std::uint32_t>(((year - 1980) << 9) | (month << 5) | day);
  std::uint32_t time = static_cast<std::uint32_t>((hour << 11) | (minute << 5) | (second / 2));
  return static_cast<FileStamp>((date << 16) | time);
}

bool UnpackFileStamp(FileStamp stamp, int& year, int& month, int& day, int& hour, int& minute,
                     int& second) {
  if (stamp == -1) return false;
  std::uint32_t packed = static_cast<std::uint32_t>(stamp);
  std::uint32_t date = packed >> 16, time = packed & 0xFFFF;
  int y = static_cast<int>(date >> 9) + 1980;
  int mo = static_cast<int>((date >> 5) & 0x0F);
  int d = static_cast<int>(date & 0x1F);
  int h = static_cast<int>(time >> 11);
  int mi = static_cast<int>((time >> 5) & 0x3F);
  int s = static_cast<int>(time & 0x1F) * 2;
  // The bit fields can hold more than a real date or time, such as month 15 or second 62. The ok()
  // test further down also refuses days the month does not have, such as 30 February.
  if (mo < 1 || mo > 12 || d < 1 || h > 23 || mi > 59 || s > 59) return false;
  auto ymd = std::chrono::year(y) / std::chrono::month(static_cast<unsigned>(mo)) /
             std::chrono::day(static_cast<unsigned>(d));
  if (!ymd.ok()) return false;
  // The outputs are written only after all the checks, so values a caller set beforehand survive a
  // bad stamp; ListFiles depends on that.
  year = y;
  month = mo;
  day = d;
  hour = h;
  minute = mi;
  second = s;
  return true;
}

bool FileInUse(const std::string& name) {
  if (IsBlankText(name)) return false;
  try {
    // A check that throws counts as not in use, so callers go on to their own open or write and
    // meet the actual error there.
    return FileIsOpenAnywhere(Resolve(name));
  } catch (...) {
    return false;
  }
}

bool FileFound(const std::string& nameOrMask) {
  if (IsBlankText(nameOrMask)) return false;
  // One match is enough, so the search stops at the first. Hidden names do not count, even when
  // given in full, so CopyFileBool and CopyFileEx pass over a source whose name starts with a dot.
  return !FindFiles(nameOrMask, false, 1).empty();
}

long long FileSizeOf(const std::string& name) {
  std::string path = Resolve(name);
  if (path.empty()) return -1;
  // Opening first means that a file this process may not read also gives -1, and that the size
  // belongs to the very file opened.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  long long size = (fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode)) ? st.st_size : -1;
  close(fd);
  return size;
}

FileStamp FileAgeOf(const std::string& name) {
  std::string path = Resolve(name);
  struct stat st {};
  if (path.empty() || stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return -1;
  return StampFromTime(st.st_mtime);
}

bool SetFileAge(const std::string& name, FileStamp stamp) {
  std::string path = Resolve(name);
  if (path.empty()) return false;
  // Opened for writing although no data is written, so a file this process may not write to is
  // refused before its time is touched.
  int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int y, mo, d, h, mi, s;
  bool ok = false;
  if (UnpackFileStamp(stamp, y, mo, d, h, mi, s)) {
    std::tm parts {};
    parts.tm_year = y - 1900;
    parts.tm_mon = mo - 1;
    parts.tm_mday = d;
    parts.tm_hour = h;
    parts.tm_min = mi;
    parts.tm_sec = s;
    // Lets mktime work out whether daylight saving applied on that date, in keeping with the local
    // time that StampFromTime packs.
    parts.tm_isdst = -1;
    std::time_t when = std::mktime(&parts);
    if (when != static_cast<std::time_t>(-1)) {
      struct timespec times[2];
      times[0].tv_sec = 0;
      times[0].tv_nsec = UTIME_OMIT;
      times[1].tv_sec = when;
      times[1].tv_nsec = 0;
      ok = futimens(fd, times) == 0;
    }
  }
  close(fd);
  return ok;
}

std::string FileDateText(const std::string& nameOrMask) {
  // For a mask the first name in sort order decides, not the newest file. Hidden files count here,
  // unlike in FileFound.
  std::vector<FoundFile> files = FindFiles(nameOrMask, true, 1);
  int y, mo, d, h, mi, s;
  if (files.empty() || !UnpackFileStamp(StampFromTime(files[0].st.st_mtime), y, mo, d, h, mi, s))
    return "";
  return DateText(y, mo, d);
}

std::string FileDateTimeText(const std::string& nameOrMask) {
  std::vector<FoundFile> files = FindFiles(nameOrMask, true, 1);
  int y, mo, d, h, mi, s;
  if (files.empty() || !UnpackFileStamp(StampFromTime(files[0].st.st_mtime), y, mo, d, h, mi, s))
    return "";
  return DateText(y, mo, d) + " " + TimeText(h, mi, s);
}

bool WaitWhileInUse(const std::string& name, int tries) {
  std::string path = Resolve(name);
  struct stat st {};
  // A file that does not exist is not in use, so OpenTextFile can go on and create it.
  if (path.empty() || stat(path.c_str(), &st) != 0) return false;
  // True means still in use after all tries. Each try is a test followed by a pause, and one last
  // test follows the loop: 20 tries make up to 21 tests.
  for (int i = 0; i < tries; ++i) {
    if (!FileInUse(path)) return false;
    Pause(18);
  }
  return FileInUse(path);
}

bool IsReadOnly(const std::string& name) {
  std::string path = Resolve(name);
  struct stat st {};
  if (path.empty() || stat(path.c_str(), &st) != 0) return false;
  // Looks at the owner's write bit alone, not at whether this process could write. A missing file
  // is not read-only.
  return (st.st_mode & S_IWUSR) == 0;
}

bool ClearReadOnly(const std::string& name) {
  std::string path = Resolve(name);
  struct stat st {};
  if (path.empty() || stat(path.c_str(), &st) != 0) return false;
  if (st.st_mode & S_IWUSR) return true;
  // The mask 07777 keeps the permission bits and drops the file type that st_mode also holds. Only
  // the owner gains write access.
  return chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR) == 0;
}

bool IsZipFile(const std::string& name) {
  std::string path = Resolve(name);
  struct stat st {};
  // True is no proof that the file exists: an empty name, a missing file and a folder give it too,
  // so callers that care must test for the file themselves.
  if (path.empty() || stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return true;  // no such file
  RecordFile file;
  ResetFileEx(file, name, 1);
  unsigned char head[4] = {0, 0, 0, 0};
  int error = 0;
  long long got = file.BlockRead(head, 4, error);
  if (got < 0) RaiseError("Error " + std::to_string(error) + " reading file: " + name);
  // A file shorter than four bytes raises an error instead of giving false.
  if (got < 4) RaiseError("Read beyond end of file");
  return head[0] == 0x50 && head[1] == 0x4B && head[2] == 0x03 && head[3] == 0x04;
}

void ListFiles(const std::string& folder, const std::string& mask, const std::string& order,
               bool includeHidden, std::vector<std::string>& list) {
  list.clear();
  std::string upperOrder = AnsiUpperCase(order);
  bool byName = upperOrder.empty() || upperOrder == "NAME";
  int count = 0;
  for (const FoundFile& file : FindFiles(PatternIn(folder, mask), includeHidden)) {
    if (byName) {
      list.push_back(file.name);
    } else {
      // Files without a usable stamp keep these defaults and so sort before the dated ones.
      int y = 1980, mo = 1, d = 1, h = 0, mi = 0, s = 0;
      UnpackFileStamp(StampFromTime(file.st.st_mtime), y, mo, d, h, mi, s);
      char date[16];
      std::snprintf(date, sizeof date, "%04d%02d%02d", y, mo, d);
      // Year first and fixed widths make text order the same as time order, as in
      // "2024031510:30:44;a.txt". The prefix stays in the list, so callers using such an order
      // must cut the name out after the ";".
      list.push_back(date + TimeText(h, mi, s) + ";" + file.name);
    }
    if (++count % 201 == 0) Yield();
  }
  // The files arrive sorted by exact spelling. The stable sort keeps that order for names that
  // compare equal without regard to case, so the result is repeatable.
  std::stable_sort(list.begin(), list.end(), [](const std::string& a, const std::string& b) {
    return AnsiCompareText(a, b) < 0;
  });
}

// ---------------------------------------------------------------------------------------------
// Erasing

bool EraseFiles(const std::string& nameOrMask) {
  std::string native = Native(nameOrMask);
  std::string folder, mask;
  SplitNative(native, folder, mask);
  // A single name goes straight to its removal, so a hidden file can be erased by name, while a
  // mask leaves hidden files alone. A blank or missing name counts as success.
  if (!HasWildcards(mask)) {
    if (IsBlankText(native)) return true;
    return RemoveOneFile(Resolve(native), true) == 0;
  }
  bool ok = true;
  // One failure does not stop the loop; the remaining matches are still erased and the result
  // turns false.
  for (const FoundFile& file : FindFiles(native, false))
    if (RemoveOneFile(file.path, true) != 0) ok = false;
  return ok;
}

void EraseFileEx(const std::string& name) {
  // No mask is expanded here, so wildcard characters are taken as part of the name. A blank name
  // or a missing file is no error.
  int code = IsBlankText(name) ? 0 : RemoveOneFile(Resolve(name), true);
  if (code != 0)
    RaiseError("EraseFileEx failed. File=" + name + " Error=" + std::to_string(code));
}

bool EraseFolderFiles(const std::string& folder, const std::string& mask) {
  std::vector<std::string> names;
  // Hidden files are included, unlike in EraseFiles with a mask. This method goes on after a
  // failure and returns false, whereas EraseFilesEx stops at the first one and leaves the later
  // files in place.
  ListFiles(folder, mask, "NAME", true, names);
  bool ok = true;
  for (const std::string& name : names) {
    std::string path = JoinFolder(folder, name);
    if (IsReadOnly(path)) ClearReadOnly(path);
    if (RemoveOneFile(path, true) != 0) ok = false;
  }
  return ok;
}

void EraseFilesEx(const std::string& folder, const std::string& mask) {
  std::vector<std::string> names;
  ListFiles(folder, mask, "NAME", true, names);
  for (const std::string& name : names) {
    std::string path = JoinFolder(folder, name);
    if (IsReadOnly(path)) ClearReadOnly(path);
    int code = RemoveOneFile(path, true);
    if (code != 0)
      RaiseError("EraseFilesEx failed.  Path=" + folder + " File=" + name +
                 " Error=" + std::to_string(code));
  }
}

namespace {

// Erases what a folder holds, depth first, going on after errors; false when anything stayed.
bool EmptyFolder(const std::string& folder) {
  bool ok = true;
  std::error_code error;
  std::vector<std::string> names;
  fs::directory_iterator it(folder, error);
  if (error) return false;
  // All names are gathered before anything is erased, because removing entries during a listing
  // may change what the listing still returns.
  for (; !error && it != fs::directory_iterator(); it.increment(error))
    names.push_back(it->path().filename().string());
  if (error) ok = false;
  for (const std::string& name : names) {
    std::string path = folder + "/" + name;
    struct stat st {};
    // lstat looks at the entry itself, so a link to a folder is unlinked like a file and the tree
    // behind it is never entered. An entry that has gone meanwhile is skipped without spoiling the
    // result.
    if (lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (!EmptyFolder(path) || rmdir(path.c_str()) != 0) ok = false;
    } else if (unlink(path.c_str()) != 0 && errno != ENOENT) {
      ok = false;
    }
  }
  return ok;
}

}  // namespace

bool RemoveFolderTree(const std::string& folder) {
  std::string native = Native(TrimRight(folder));
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  // True means that no folder remains under the name, so an empty name, a missing entry and a
  // plain file, which is left in place, all give true.
  if (native.empty()) return true;
  // Never the whole file system.
  if (native == "/") return false;
  struct stat st {};
  if (lstat(native.c_str(), &st) != 0) return errno == ENOENT;
  // A link to a folder is removed itself; what it points to stays.
  if (S_ISLNK(st.st_mode)) {
    struct stat target {};
    if (stat(native.c_str(), &target) != 0 || !S_ISDIR(target.st_mode)) return true;
    return unlink(native.c_str()) == 0;
  }
  if (!S_ISDIR(st.st_mode)) return true;
  // The result is not needed: rmdir refuses a folder that still holds something, so its outcome
  // covers whatever could not be erased.
  EmptyFolder(native);
  return rmdir(native.c_str()) == 0;
}

std::string NewestFileName(const std::string& folder, const std::string& mask) {
  std::string newest;
  std::uint32_t best = 0;
  bool any = false;
  for (const FoundFile& file : FindFiles(PatternIn(folder, mask), false)) {
    FileStamp stamp = StampFromTime(file.st.st_mtime);
    // Compared unsigned so that stamps from 2044 on stay in order; a missing stamp is oldest.
    std::uint32_t key = stamp == -1 ? 0 : static_cast<std::uint32_t>(stamp);
    // any lets the first file win even when its key is 0. Stamps move in steps of two seconds, and
    // on a tie the earlier name in sort order stays.
    if (!any || key > best) {
      any = true;
      best = key;
      newest = AnsiUpperCase(file.name);
    }
  }
  return newest;
}

void PurgeFiles(const std::string& folder, const std::string& mask, int days) {
  Purge(folder, mask, days, false);
}

void PurgeFilesKeepNewest(const std::string& folder, const std::string& mask, int days) {
  Purge(folder, mask, days, true);
}

// ---------------------------------------------------------------------------------------------
// Copying and renaming

bool CopyFileBool(const std::string& source, const std::string& target) {
  if (!FileFound(source)) return false;
  std::string from = Resolve(source);
  std::string to = Resolve(target);
  // An empty source is not copied but made anew at the target, which therefore carries the present
  // time and not the source's write time.
  if (FileSizeOf(from) == 0) return MakeEmptyFile(to) == 0;
  int code = SystemCopy(from, to);
  if (code == 0) return true;
  // The block copy reads what the system copy refuses (files that report a wrong size).
  if (code == 87) {
    try {
      // CopyFileZel reports failure by raising, so the catch turns that into the false promised
      // here.
      return CopyFileZel(source, target);
    } catch (...) {
      return false;
    }
  }
  return false;
}

void CopyFileEx(const std::string& source, const std::string& target) {
  // A missing source is passed over in silence, so a normal return does not prove that a target
  // was written.
  if (!FileFound(source)) return;
  std::string from = Resolve(source);
  std::string to = Resolve(target);
  std::string folder = JustPath(to);
  if (!folder.empty() && !IsFolder(folder)) {
    std::error_code error;
    fs::create_directories(folder, error);
    // The folder itself is tested and not the error code, so one created by another process at the
    // same moment is accepted. Code 5 stands in when creation reported no error and yet no folder
    // is there.
    if (!IsFolder(folder)) {
      int code = error ? SystemErrorCode(error.value(), folder) : 5;
      RaiseError("New directory add failed with error : " + std::to_string(code));
    }
  }
  int code = FileSizeOf(from) == 0 ? MakeEmptyFile(to) : SystemCopy(from, to);
  if (code != 0)
    RaiseError("CopyFileEx failed. Source=" + source + " Target=" + target +
               " Error=" + std::to_string(code));
}

bool CopyFileZel(const std::string& source, const std::string& target) {
  RecordFile in;
  RecordFile out;
  // The source is opened first, so a missing one raises an error before the target is created or
  // truncated.
  ResetFileEx(in, source, 1);
  // Creating the target would truncate the source when both are the same file.
  if (SameFile(Resolve(source), Resolve(target)))
    RaiseError("Error 32 opening file for write: " + target);
  RewriteFileEx(out, target, 1);
  // Both files are opened with record size 1, so the counts of BlockRead and BlockWrite are bytes
  // here.
  std::vector<char> block(32768);
  int blocks = 0;
  for (;;) {
    if (in.Eof()) {
      in.Close();
      out.Close();
      // The time is copied after both files are closed, because a later write would set the
      // target's time to the present again.
      CopyWriteTime(Resolve(source), Resolve(target));
      return true;
    }
    int error = 0;
    long long got = in.BlockRead(block.data(), static_cast<long long>(block.size()), error);
    if (got < 0)
      RaiseError("I/O error reading ASource file (CopyFileZel). Error=" + std::to_string(error));
    if (got == 0) continue;
    long long written = out.BlockWrite(block.data(), got, error);
    if (written != got) RaiseError("Error writing to destination file (CopyFileZel)");
    if (++blocks % 6 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

bool RenameFileBool(const std::string& oldName, const std::string& newName) {
  std::string from = Resolve(oldName);
  std::string to = Native(newName);
  struct stat st {};
  // lstat looks at the link itself, so a link can be renamed even when what it points to is gone.
  if (from.empty() || to.empty() || lstat(from.c_str(), &st) != 0) return false;
  if (from == to) return true;
  // Like the Windows rename, an existing target (in any letter case) is never replaced.
  std::string existing = Resolve(to);
  struct stat other {};
  if (lstat(existing.c_str(), &other) == 0) {
    // The same device and inode mean that the name found is the file itself, as when "a.txt"
    // becomes "A.TXT"; that change of case goes through. Another file under the name refuses the
    // rename.
    if (!(other.st_dev == st.st_dev && other.st_ino == st.st_ino)) return false;
    return std::rename(from.c_str(), to.c_str()) == 0;
  }
  // The flag makes the test for an existing target and the rename one step, so a file created
  // after the check above is not replaced. Kernels or file systems without it answer EINVAL or
  // ENOSYS, and the plain rename takes over.
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  return std::rename(from.c_str(), to.c_str()) == 0;
}

void RenameFileEx(const std::string& oldName, const std::string& newName) {
  if (!RenameFileBool(oldName, newName))
    RaiseError("Unable to rename " + oldName + " to " + newName);
}

void RenameFiles(const std::string& folder, const std::string& oldBaseName,
                 const std::string& newBaseName) {
  // The list is complete before the first rename, so a renamed file is not met again. Through
  // MatchesMask the pattern also finds the base name without an extension.
  std::vector<FoundFile> files = FindFiles(PatternIn(folder, oldBaseName + ".*"), false);
  if (files.empty()) RaiseError("RenameFiles: No files that have Name of " + oldBaseName);
  for (const FoundFile& file : files) {
    // Just the last extension is carried over, in upper case: "a.txt" renamed to base "b" becomes
    // "b.TXT". A failure raises at once, and files already renamed keep their new names.
    std::string ext = ExtractExtUpper(file.name);
    std::string newName = ext.empty() ? newBaseName : newBaseName + "." + ext;
    RenameFileEx(JoinFolder(folder, file.name), JoinFolder(folder, newName));
  }
}

// ---------------------------------------------------------------------------------------------
// Folders

bool ForceFolder(const std::string& folder) {
  // A blank folder means the current one, so there is nothing to create and the result is true.
  if (IsBlankText(folder)) return true;
  std::string native = Native(folder);
  if (IsFolder(native)) return true;
  std::error_code error;
  fs::create_directories(native, error);
  // The outcome decides and not the error, so a folder made by someone else in the meantime is a
  // success.
  return IsFolder(native);
}

void ForceFolderEx(const std::string& folder) {
  if (!ForceFolder(folder)) RaiseError("Unable to create directory: " + folder);
}

std::string ResolveFolderCase(const std::string& path) {
  const std::string native = Native(path);
  std::string resolved;
  size_t start = 0;
  if (!native.empty() && native[0] == '/') {
    resolved = "/";
    start = 1;
  }
  while (start < native.size()) {
    size_t end = native.find('/', start);
    const bool last = end == std::string::npos;
    if (last) end = native.size();
    const std::string part = native.substr(start, end - start);
    // Works from left to right, because each part can be looked up only in a parent whose spelling
    // is already settled. With "/data/in" on disk, "/Data/In" becomes "/data" first, and then
    // "/data/In" becomes "/data/in".
    if (!part.empty()) resolved = ResolveFileNameCase(resolved + part);
    if (!last) resolved += '/';
    start = end + 1;
  }
  return resolved;
}

bool IsPlainName(const std::string& name) {
  // "." and ".." would lead to another folder instead of naming an entry, and 255 bytes is the
  // usual limit for one name on Linux.
  if (name.empty() || name.size() > 255 || name == "." || name == "..") return false;
  if (name.front() == ' ' || name.back() == ' ') return false;
  return std::none_of(name.begin(), name.end(), [](unsigned char c) {
    // The unsigned type keeps bytes from 0x80 up positive, so letters in UTF-8 are not mistaken
    // for control characters.
    return c < 0x20 || c == 0x7F || std::string_view("/\\:*?\"<>|").find(static_cast<char>(c)) !=
                                        std::string_view::npos;
  });
}

void CheckPlainName(const std::string& what, const std::string& value) {
  if (IsPlainName(value)) return;
  RaiseError("The " + what + " \"" + EscapeControlChars(value) +
             "\" cannot be used: it becomes a folder or file name, so it must be a plain name "
             "without \"/\", \"\\\", \"..\", control characters or any of : * ? \" < > |");
}

bool ChangeFolder(const std::string& folder) {
  std::string native = Native(RemoveBackslash(folder));
  // RemoveBackslash turns the root into an empty text, so it is put back here; without this "/"
  // would fail.
  if (native.empty() && !folder.empty() && IsSeparator(folder[0])) native = "/";
  if (chdir(native.c_str()) == 0) return true;
  // Creation is tried only when the folder is missing; a refused access or a file in the way gives
  // false. An empty folder also ends in false, since ForceFolder makes nothing for it and chdir
  // refuses an empty path.
  if (errno != ENOENT) return false;
  if (!ForceFolder(folder)) return false;
  return chdir(native.c_str()) == 0;
}

// ---------------------------------------------------------------------------------------------
// Text and record files

int SystemErrorCode(int errnoValue, const std::string& path) {
  switch (errnoValue) {
    case 0: return 0;
    case ENOENT: {
      if (!path.empty()) {
        std::string folder = fs::path(path).parent_path().string();
        // Tells a missing folder (3) from a missing file (2). OpenTextFile builds on the
        // difference: 2 makes it create the file and 3 the folder. Without a path the answer is 2.
        if (!folder.empty() && !IsFolder(folder)) return 3;
      }
      return 2;
    }
    case ENOTDIR: return 3;
    case EMFILE:
    case ENFILE: return 4;
    case EACCES:
    case EPERM:
    case EISDIR: return 5;
    case EXDEV: return 17;
    case EROFS: return 19;
    case EBUSY:
    case ETXTBSY: return 32;
    case EEXIST: return 80;
    case EINVAL: return 87;
    case ENOSPC: return 112;
    case ENOTEMPTY: return 145;
    case ENAMETOOLONG: return 206;
    case EIO: return 1117;
    case ELOOP: return 1921;
    // Other values pass through unchanged, so a reported number can also be a plain errno value.
    default: return errnoValue;
  }
}

TextFile::~TextFile() {
  // A failed final write goes unnoticed here, as a destructor should not raise; callers that need
  // to know must call Close.
  if (file_) std::fclose(file_);
}

TextFile::TextFile(TextFile&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)), name_(std::move(other.name_)) {}

TextFile& TextFile::operator=(TextFile&& other) noexcept {
  if (this != &other) {
    if (file_) std::fclose(file_);
    file_ = std::exchange(other.file_, nullptr);
    name_ = std::move(other.name_);
  }
  return *this;
}

int TextFile::Open(const std::string& name, const char* mode) {
  // An object can be reused: the earlier file is closed first, and the object stays closed if the
  // new open fails.
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  name_ = name;
  std::string path = Resolve(name);
  if (path.empty()) return 2;
  int flags = O_CLOEXEC;
  const char* fmode = "r";
  switch (mode[0]) {
    case 'r': flags |= O_RDONLY; fmode = "r"; break;
    case 'w': flags |= O_WRONLY | O_CREAT | O_TRUNC; fmode = "w"; break;
    case 'a': flags |= O_WRONLY | O_APPEND; fmode = "a"; break;           // existing file only
    case 'c': flags |= O_WRONLY | O_APPEND | O_CREAT; fmode = "a"; break;  // append, creating
    default: return 87;
  }
  // Logs and exports hold the user's data: a file made here is the user's alone, whatever the umask.
  int fd = open(path.c_str(), flags, 0600);
  if (fd < 0) return SystemErrorCode(errno, path);
  struct stat st {};
  // POSIX lets a folder be opened for reading, so it has to be turned away here and not at the
  // first read.
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    return 5;
  }
  file_ = fdopen(fd, fmode);
  if (!file_) {
    // The code is worked out before close, which could change errno. When fdopen fails it has not
    // taken over the descriptor, so it must be closed here.
    int code = SystemErrorCode(errno, path);
    close(fd);
    return code;
  }
  return 0;
}

bool TextFile::ReadLine(std::string& line) {
  line.clear();
  if (!file_) return false;
  int c = std::getc(file_);
  if (c == EOF) {
    if (std::ferror(file_)) RaiseError("Error " + std::to_string(SystemErrorCode(errno)) +
                                       " reading file: " + name_);
    return false;
  }
  while (c != EOF && c != '\n' && c != '\r') {
    line += static_cast<char>(c);
    c = std::getc(file_);
  }
  // CR LF, LF and a lone CR each end one line. The character after a lone CR belongs to the next
  // line and is put back.
  if (c == '\r') {
    int next = std::getc(file_);
    if (next != '\n' && next != EOF) std::ungetc(next, file_);
  }
  // Reaching the end without a line end still returns the last piece as a line; only a read error
  // on the way raises.
  if (c == EOF && std::ferror(file_))
    RaiseError("Error " + std::to_string(SystemErrorCode(errno)) + " reading file: " + name_);
  return true;
}

bool TextFile::Eof() {
  if (!file_) return true;
  // The end shows only on an attempt to read, so one character is read and put back.
  int c = std::getc(file_);
  if (c == EOF) return true;
  std::ungetc(c, file_);
  return false;
}

void TextFile::Write(std::string_view text) {
  if (!file_) RaiseError("Error 6 writing file: " + name_);
  // The stream is buffered, so a full disk may not show here but only in a later Write or in
  // Close.
  if (!text.empty() && std::fwrite(text.data(), 1, text.size(), file_) != text.size())
    RaiseError("Error " + std::to_string(SystemErrorCode(errno)) + " writing file: " + name_);
}

void TextFile::WriteLine(std::string_view text) {
  Write(text);
  Write("\n");
}

void TextFile::Close() {
  if (!file_) return;
  // file_ is cleared before fclose, so if the error is raised the destructor does not close the
  // stream a second time.
  std::FILE* file = std::exchange(file_, nullptr);
  if (std::fclose(file) != 0)
    RaiseError("Error " + std::to_string(SystemErrorCode(errno)) + " writing file: " + name_);
}

RecordFile::~RecordFile() {
  if (fd_ >= 0) close(fd_);
}

int RecordFile::Open(const std::string& name, int recordSize, bool create) {
  Close();
  name_ = name;
  // BlockRead and FileSize divide by the record size, so it must never be below 1.
  recordSize_ = recordSize < 1 ? 1 : recordSize;
  std::string path = Resolve(name);
  if (path.empty()) return 2;
  // Without create the file is open for reading alone, so a BlockWrite on it fails; with create
  // any earlier content is gone.
  int flags = O_CLOEXEC | (create ? (O_RDWR | O_CREAT | O_TRUNC) : O_RDONLY);
  int fd = open(path.c_str(), flags, 0666);
  if (fd < 0) return SystemErrorCode(errno, path);
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    return 5;
  }
  fd_ = fd;
  return 0;
}

long long RecordFile::BlockRead(void* buffer, long long count, int& error) {
  error = 0;
  if (fd_ < 0) {
    error = 6;
    return -1;
  }
  std::size_t wanted = static_cast<std::size_t>(count) * static_cast<std::size_t>(recordSize_);
  std::size_t done = 0;
  char* out = static_cast<char*>(buffer);
  while (done < wanted) {
    // A read may deliver less than was asked for, so the loop goes on until the request is filled
    // or the file ends. EINTR means a signal came before any data, and the read is simply
    // repeated.
    ssize_t got = read(fd_, out + done, wanted - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      error = SystemErrorCode(errno);
      return -1;
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  // A partial record at the end is given back to the file.
  std::size_t whole = done / static_cast<std::size_t>(recordSize_);
  std::size_t extra = done - whole * static_cast<std::size_t>(recordSize_);
  // With 25 bytes and record size 10, two records count, 5 bytes are left over, and the position
  // goes back from 25 to 20.
  if (extra > 0) lseek(fd_, -static_cast<off_t>(extra), SEEK_CUR);
  return static_cast<long long>(whole);
}

long long RecordFile::BlockWrite(const void* buffer, long long count, int& error) {
  error = 0;
  if (fd_ < 0) {
    error = 6;
    return -1;
  }
  std::size_t wanted = static_cast<std::size_t>(count) * static_cast<std::size_t>(recordSize_);
  std::size_t done = 0;
  const char* in = static_cast<const char*>(buffer);
  while (done < wanted) {
    ssize_t put = write(fd_, in + done, wanted - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      error = SystemErrorCode(errno);
      // A failure after some data returns the number of whole records written, with error set.
      // Callers must compare the result with count, as CopyFileZel does, and not just test for -1.
      return done == 0 ? -1 : static_cast<long long>(done / static_cast<std::size_t>(recordSize_));
    }
    done += static_cast<std::size_t>(put);
  }
  return count;
}

bool RecordFile::Eof() {
  if (fd_ < 0) return true;
  struct stat st {};
  off_t at = lseek(fd_, 0, SEEK_CUR);
  if (at < 0 || fstat(fd_, &st) != 0) return true;
  // Compares bytes and not records. With 25 bytes and record size 10, BlockRead leaves the
  // position at 20, so this stays false while further reads give 0 records.
  return at >= st.st_size;
}

long long RecordFile::FileSize() {
  struct stat st {};
  if (fd_ < 0 || fstat(fd_, &st) != 0) return 0;
  // Counts whole records: 25 bytes at record size 10 give 2. A file that is not open gives 0.
  return st.st_size / recordSize_;
}

void RecordFile::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

void ResetTextEx(TextFile& file, const std::string& name) {
  int code = file.Open(name, "r");
  if (code != 0)
    RaiseError("Error " + std::to_string(code) + " opening file for read: " + name);
}

void RewriteTextEx(TextFile& file, const std::string& name) {
  int code = file.Open(name, "w");
  if (code != 0)
    RaiseError("Error " + std::to_string(code) + " opening file for write: " + name);
}

void AppendTextEx(TextFile& file, const std::string& name) {
  int code = file.Open(name, "a");
  // A missing file is created, without truncating one that another writer just made.
  if (code == 2) code = file.Open(name, "c");
  if (code != 0)
    RaiseError("Error " + std::to_string(code) + " opening file for append: " + name);
}

void ResetFileEx(RecordFile& file, const std::string& name, int recordSize) {
  int code = file.Open(name, recordSize, false);
  if (code != 0)
    RaiseError("Error " + std::to_string(code) + " opening file for read: " + name);
}

void RewriteFileEx(RecordFile& file, const std::string& name, int recordSize) {
  int code = file.Open(name, recordSize, true);
  if (code != 0)
    RaiseError("Error " + std::to_string(code) + " opening file for write: " + name);
}

void OpenTextFile(const std::string& folder, const std::string& name, TextFile& file,
                  bool& created, bool eraseFirst) {
  created = false;
  const std::string dir = AddBackslash(folder);
  const std::string path = dir + name;
  if (!dir.empty() && !IsFolder(Native(dir)) && !ForceFolder(dir))
    RaiseError("OpenTextFile: Could not create directory- " + dir);
  if (WaitWhileInUse(path, 20))
    RaiseError("OpenTextFile: File " + dir + name + " in-use after 20 attempts");
  if (eraseFirst) {
    // An erase that fails is tried once more after a second before it counts as an error; a
    // missing file is already a success.
    if (!EraseFiles(path)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1000));
      if (!EraseFiles(path)) RaiseError("OpenTextFile: Could not erase file " + dir + name);
    }
    // After the erase the open below starts a new file, so created is set even if someone else
    // makes the file first.
    created = true;
  }
  for (int attempt = 0; attempt < 6; ++attempt) {
    // Mode "a" fails with code 2 on a missing file, and only then does "c" create it; that is how
    // created learns whether the file was there before.
    int code = file.Open(path, "a");
    if (code == 0) return;
    if (code == 2 && file.Open(path, "c") == 0) {
      created = true;
      return;
    }
    // The folder can vanish between the check at the top and the open, so it is made again for the
    // next attempt.
    if (code == 3) ForceFolder(dir);
    Pause(5);
  }
  RaiseError("OpenTextFile: Unable to open " + dir + name + " after 5 attempts");
}

void AppendLineToFile(const std::string& name, const std::string& line, bool stamp) {
  // A file that stays in use means the line is dropped without an error; AppendLineNow writes
  // without waiting and raises if it cannot open the file.
  if (WaitWhileInUse(name, 10)) return;
  AppendLineNow(name, line, stamp);
}

void AppendLineNow(const std::string& name, const std::string& line, bool stamp) {
  TextFile file;
  AppendTextEx(file, name);
  // The stamp goes in front of the line, as in "03/15/2024 10:30:45 text", and follows the site
  // time zone when one is set.
  if (stamp) file.Write(TodayStr() + " " + NowTimeStr() + " ");
  file.WriteLine(line);
  // Closed explicitly, because Close raises when the buffered line cannot be written, while the
  // destructor would stay silent.
  file.Close();
}
