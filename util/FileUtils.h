// Path and name helpers, file tests, erasing, copying, renaming, folders, text and record files.
// "\" in a local path means the native separator; masks and single names match the file-name
// part without regard to case. Quiet forms never raise; "Ex" forms raise EQorvError.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>


// ---- Paths and names (pure text; "/" and "\" both separate folders) ----

// Right-trimmed, with a separator added when the path does not end in one: "\" for a path
// written only with backslashes (a host path), otherwise the native "/".
std::string AddBackslash(std::string_view path);
std::string AddSlash(std::string_view address);
// Right-trimmed, one trailing separator dropped.
std::string RemoveBackslash(std::string_view path);
std::string JustFileName(std::string_view path);
std::string JustPath(std::string_view path);
std::string RemoveExtension(std::string_view name);
std::string ExtractExtUpper(std::string_view name);
std::string ForceExtension(std::string_view name, std::string_view ext);
std::string RootFromBinFolder(std::string_view path);
// The full path under which the program folder, the current folder or PATH finds the name.
std::string SearchPathFor(std::string_view fileName);
std::string DefaultPrinterName();

// True when the name holds "*" or "?".
bool HasWildcards(std::string_view name);
// Windows mask matching without regard to case: "*", "?", and "name.*" / "*.*" also match a
// name without an extension.
bool MatchesMask(std::string_view fileName, std::string_view mask);

// ---- File tests, sizes and dates ----

// The packed date-time stamp of the file system: bits 25-31 year - 1980, 21-24 month,
// 16-20 day, 11-15 hour, 5-10 minute, 0-4 seconds / 2 (local time); -1 for none.
using FileStamp = std::int32_t;
FileStamp PackFileStamp(int year, int month, int day, int hour, int minute, int second);
// False for -1 or a stamp whose parts are not a date and time.
bool UnpackFileStamp(FileStamp stamp, int& year, int& month, int& day, int& hour, int& minute,
                     int& second);

// False for a blank name; otherwise true while any open of the file exists (Linux has no
// sharing modes, so another open is what "in use" means).
bool FileInUse(const std::string& name);
// True when an ordinary file (not a folder, not hidden) matches the name or mask.
bool FileFound(const std::string& nameOrMask);
// Size in bytes; -1 when the file cannot be opened for reading.
long long FileSizeOf(const std::string& name);
FileStamp FileAgeOf(const std::string& name);
bool SetFileAge(const std::string& name, FileStamp stamp);
// "mm/dd/yyyy" and "mm/dd/yyyy hh:mm:ss" of the first file matching; empty when none does.
std::string FileDateText(const std::string& nameOrMask);
std::string FileDateTimeText(const std::string& nameOrMask);
// False at once when the file does not exist; otherwise pauses a second while it is in use and
// returns true when it is still in use after tries pauses.
bool WaitWhileInUse(const std::string& name, int tries);
// The read-only attribute is the owner's missing write permission.
bool IsReadOnly(const std::string& name);
bool ClearReadOnly(const std::string& name);
// True for a missing file or one starting with the zip local-header signature; a file shorter
// than four bytes raises "Read beyond end of file".
bool IsZipFile(const std::string& name);
// One line per ordinary file matching folder and mask, sorted without regard to case: the bare
// name with order "NAME" or empty, otherwise yyyymmdd + hh:mm:ss + ";" + name.
void ListFiles(const std::string& folder, const std::string& mask, const std::string& order,
               bool includeHidden, std::vector<std::string>& list);

// ---- Erasing ----

bool EraseFiles(const std::string& nameOrMask);
void EraseFileEx(const std::string& name);
bool EraseFolderFiles(const std::string& folder, const std::string& mask);
void EraseFilesEx(const std::string& folder, const std::string& mask);
// Erases the folder with everything in it; symbolic links are removed, never followed.
bool RemoveFolderTree(const std::string& folder);
// The newest ordinary file matching folder and mask, upper case; empty when none.
std::string NewestFileName(const std::string& folder, const std::string& mask);
// Erases the files matching mask (empty: "*.*") in folder (empty: the current one) older than
// days whole days (days 0: all of them).
void PurgeFiles(const std::string& folder, const std::string& mask, int days);
void PurgeFilesKeepNewest(const std::string& folder, const std::string& mask, int days);

// ---- Copying and renaming ----

bool CopyFileBool(const std::string& source, const std::string& target);
void CopyFileEx(const std::string& source, const std::string& target);
bool CopyFileZel(const std::string& source, const std::string& target);
bool RenameFileBool(const std::string& oldName, const std::string& newName);
void RenameFileEx(const std::string& oldName, const std::string& newName);
void RenameFiles(const std::string& folder, const std::string& oldBaseName,
                 const std::string& newBaseName);

// ---- Folders ----

bool ForceFolder(const std::string& folder);
void ForceFolderEx(const std::string& folder);
bool ChangeFolder(const std::string& folder);
// The path with each of its folders and its file written as an existing entry of that name is
// written, matched without regard to case ("SYSTEM/x" gives "system/x" when "system" exists);
// the parts that do not exist stay as given. Used before creating folders, so that a folder
// is never made twice in two letter cases.
std::string ResolveFolderCase(const std::string& path);

// ---- Names that become folder or file names ----

// A plain name: not empty, at most 255 characters, not "." or "..", no "/" or "\", none of
// the characters Windows refuses in names (: * ? " < > |), no control characters and no blank
// at either end. Anything else could lead out of the folder the name is put in.
bool IsPlainName(const std::string& name);
// Raises EQorvError naming what the value is ("login ID") when it is not a plain name.
void CheckPlainName(const std::string& what, const std::string& value);

// ---- Text and record files ----

// The system error code (Windows numbering: 2 not found, 3 path not found, 5 access denied,
// ...) of an errno value; path decides between 2 and 3 for a missing entry.
int SystemErrorCode(int errnoValue, const std::string& path = "");

// A text file open for reading, writing or appending; closed by its destructor.
// Lines end in "\n" when written; reading accepts "\r\n", "\n" and "\r".
class TextFile {
public:
  TextFile() = default;
  ~TextFile();
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  TextFile(TextFile&& other) noexcept;
  TextFile& operator=(TextFile&& other) noexcept;

  bool IsOpen() const { return file_ != nullptr; }
  const std::string& Name() const { return name_; }

  // False at the end of the file; raises on a read error.
  bool ReadLine(std::string& line);
  bool Eof();
  // Raise "Error n writing file: name" on failure.
  void Write(std::string_view text);
  void WriteLine(std::string_view text);
  // Raises when buffered text cannot be written; closing a closed file does nothing.
  void Close();

  // The open itself; returns 0 or the system error code. Mode "r", "w" or "a".
  int Open(const std::string& name, const char* mode);

private:
  std::FILE* file_ = nullptr;
  std::string name_;
};

// A file of fixed-size records; closed by its destructor.
class RecordFile {
public:
  RecordFile() = default;
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  const std::string& Name() const { return name_; }
  int RecordSize() const { return recordSize_; }

  // Reads up to count records; returns how many whole records were read, or -1 with the
  // system error code in error.
  long long BlockRead(void* buffer, long long count, int& error);
  // Writes count records; returns how many were written, or -1 with the error code.
  long long BlockWrite(const void* buffer, long long count, int& error);
  bool Eof();
  // Size in records.
  long long FileSize();
  void Close();

  int Open(const std::string& name, int recordSize, bool create);

private:
  int fd_ = -1;
  int recordSize_ = 1;
  std::string name_;
};

void ResetTextEx(TextFile& file, const std::string& name);
void RewriteTextEx(TextFile& file, const std::string& name);
void AppendTextEx(TextFile& file, const std::string& name);
void ResetFileEx(RecordFile& file, const std::string& name, int recordSize);
void RewriteFileEx(RecordFile& file, const std::string& name, int recordSize);

// Opens folder + name for appending with waits and retries; created tells whether the file was
// made (or erased first).
void OpenTextFile(const std::string& folder, const std::string& name, TextFile& file,
                  bool& created, bool eraseFirst);
// Appends one line (stamped with the date and time when asked); the line is dropped when the
// file stays in use for 10 tries.
void AppendLineToFile(const std::string& name, const std::string& line, bool stamp);
// The append itself, for a caller that has made its own in-use waits.
void AppendLineNow(const std::string& name, const std::string& line, bool stamp);
