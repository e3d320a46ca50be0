// The zip archive wrapper on libzip.
#include "host/ZipForge.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zip.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <unordered_map>

#include "platform/UserInterface.h"
#include "util/FileUtils.h"
#include "util/StrUtils.h"

namespace fs = std::filesystem;

namespace {

// Holds the one process-wide window maker, built on first use so it is ready however early another
// part installs one. It starts empty, and an empty maker leaves a wrapper without a window.
TZipProgressViewFactory& ViewFactory() {
  static TZipProgressViewFactory factory;
  return factory;
}

// Reads the steady clock, so a change of the system time cannot stall or flood the message pumping
// in PumpMessages.
std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string ZipErrorText(zip_error_t* error) { return zip_error_strerror(error); }

std::string ArchiveErrorText(zip_t* archive) { return zip_strerror(archive); }

// The entry's name as a path below the base folder: "\" counts as a separator; an absolute
// name, a drive, or a ".." part makes it unusable (empty result).
std::string SafeRelativeName(const char* rawName) {
  std::string name = rawName ? rawName : "";
  for (char& c : name)
    if (c == '\\') c = '/';
  if (name.empty() || name.front() == '/') return {};
  if (name.size() >= 2 && name[1] == ':') return {};
  std::string out;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    std::string part = name.substr(start, end - start);
    if (part == "..") return {};
    if (!part.empty() && part != ".") {
      if (part.find('\0') != std::string::npos) return {};
      if (!out.empty()) out += '/';
      out += part;
    }
    start = end + 1;
  }
  // The closing slash is kept because Extract tells a folder entry from a file entry by it alone.
  // A name such as "./" has no part left and stays empty.
  if (!name.empty() && name.back() == '/' && !out.empty()) out += '/';
  return out;
}

// For entries made on Unix the upper 16 bits of the attributes hold the file mode: 0xA1FF0000
// shifted by 16 is octal 120777, a link. Attributes that cannot be read count as no link.
bool IsLinkEntry(zip_t* archive, zip_uint64_t index) {
  zip_uint8_t opsys = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(archive, index, 0, &opsys, &attributes) != 0) return false;
  return opsys == ZIP_OPSYS_UNIX && S_ISLNK(attributes >> 16);
}

mode_t EntryMode(zip_t* archive, zip_uint64_t index) {
  zip_uint8_t opsys = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(archive, index, 0, &opsys, &attributes) == 0 &&
      opsys == ZIP_OPSYS_UNIX) {
    // The mask keeps the nine permission bits, so octal 4755 becomes 0755 and set-user-ID is
    // dropped. The owner's read bit is added, and a mode of 0 falls through to the defaults below.
    mode_t mode = (attributes >> 16) & 0777;
    if (mode != 0) return mode | S_IRUSR;
  }
  // DOS attributes: bit 0 is read-only.
  if (zip_file_get_external_attributes(archive, index, 0, &opsys, &attributes) == 0 &&
      (attributes & 1))
    return 0444;
  return 0644;
}

// Open folders below the base folder, each reached without following a link.
class FolderHandles {
public:
  // The base handle is only borrowed: the destructor closes the handles in open_ and leaves base_
  // to the caller, which must keep it open as long as this object lives.
  explicit FolderHandles(int base) : base_(base) {}
  ~FolderHandles() {
    for (auto& [name, fd] : open_) ::close(fd);
  }
  // The handle of the folder (relative, "" for the base), created when missing; -1 with errno
  // set when a part is no folder or cannot be made.
  int Get(const std::string& folder) {
    if (folder.empty()) return base_;
    if (auto it = open_.find(folder); it != open_.end()) return it->second;
    const std::size_t slash = folder.rfind('/');
    const int parent = Get(slash == std::string::npos ? std::string() : folder.substr(0, slash));
    if (parent < 0) return -1;
    const std::string part = slash == std::string::npos ? folder : folder.substr(slash + 1);
    // EEXIST is accepted whatever already has that name. The openat below sorts it out: a file or
    // a link fails there. O_NOFOLLOW guards just the last part of a path, which is why folders are
    // opened one part at a time.
    if (::mkdirat(parent, part.c_str(), 0755) != 0 && errno != EEXIST) return -1;
    const int fd = ::openat(parent, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    open_.emplace(folder, fd);
    return fd;
  }

private:
  int base_;
  std::unordered_map<std::string, int> open_;
};

struct CallbackState {
  TfrmZipForge* form;
};

}  // namespace

// Wrappers that already exist keep the view they were built with, since the maker is called in
// their constructor.
TZipProgressViewFactory SetZipProgressViewFactory(TZipProgressViewFactory factory) {
  TZipProgressViewFactory previous = std::move(ViewFactory());
  ViewFactory() = std::move(factory);
  return previous;
}

TfrmZipForge::TfrmZipForge() {
  // The maker receives this object so that the window can call CancelRequest on it. view_ may stay
  // null, so each use of it is guarded.
  if (ViewFactory()) view_ = ViewFactory()(*this);
}

TfrmZipForge::~TfrmZipForge() {
  // Discarding drops pending changes. Only AddToZip writes an archive, through zip_close.
  if (archive_) zip_discard(archive_);
}

// Has to come before each ExtractZip or AddToZip, because both leave archive_ null and would then
// find nothing to do. An archive still open from an earlier call is discarded. The masks are not
// reset here and carry over.
void TfrmZipForge::OpenZip(const std::string& archiveFile, const std::string& baseFolder,
                           TZipGauge overallGauge, TZipGauge fileGauge, bool show) {
  overallGauge_ = std::move(overallGauge);
  fileGauge_ = std::move(fileGauge);
  show_ = show;
  errorCode_ = 0;
  errorText_.clear();
  cancel_ = false;
  archiveFile_ = archiveFile;
  baseFolder_ = AddBackslash(baseFolder);
  if (archive_) {
    zip_discard(archive_);
    archive_ = nullptr;
  }
  std::error_code ec;
  const bool exists = fs::exists(archiveFile, ec);
  int error = 0;
  readOnly_ = false;
  if (exists) {
    archive_ = zip_open(archiveFile.c_str(), ZIP_CHECKCONS, &error);
    // When access is denied the archive is tried once more as read-only. That is enough for
    // Extract; Add checks readOnly_ and records a failure instead.
    if (!archive_ && (error == ZIP_ER_OPEN || error == ZIP_ER_READ) && errno == EACCES) {
      archive_ = zip_open(archiveFile.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
      readOnly_ = archive_ != nullptr;
    }
  } else {
    archive_ = zip_open(archiveFile.c_str(), ZIP_CREATE, &error);
  }
  if (!archive_) {
    zip_error_t z;
    zip_error_init_with_code(&z, error);
    // The text is copied into a string before zip_error_fini releases the error's own storage.
    const std::string text = ZipErrorText(&z);
    zip_error_fini(&z);
    throw EZipError("Archive error: " + text + ": " + archiveFile);
  }
}

void TfrmZipForge::AddFileMask(const std::string& mask) { masks_.push_back(mask); }

void TfrmZipForge::Begin() {
  cancel_ = false;
  errorCode_ = 0;
  errorText_.clear();
  // No real percentage equals -1, so the first overall value is passed on even when it is 0.
  lastOverall_ = -1;
  if (show_ && view_) view_->Show();
}

// Decides the outcome in a fixed order: a recorded failure first, then a failed close, then the
// cancel. A cancel makes zip_close fail as well, and the test on cancel_ keeps that from being
// reported as an archive error.
void TfrmZipForge::Finish(bool closeFailed, const std::string& closeMessage) {
  if (view_) view_->Hide();
  if (closeFailed && errorCode_ <= 0 && !cancel_) {
    errorCode_ = 2;
    errorText_ = closeMessage;
  }
  if (errorCode_ > 0) throw EZipError("Archive error: " + errorText_);
  if (cancel_) throw EZipError("Cancelled by user.");
}

void TfrmZipForge::PumpMessages() {
  const std::int64_t now = NowNs();
  // Handles messages at most once in 20 ms, about 50 times a second, so that small blocks of data
  // do not spend their time on the window.
  if (now - lastPumpNs_ < 20'000'000) return;
  lastPumpNs_ = now;
  UI().ProcessMessages();
}

// A later failure overwrites an earlier one, so the exception raised by Finish carries the last.
// The code must be above 0, or Finish takes the operation for a success.
void TfrmZipForge::OnFileFailure(const std::string& fileName, int errorCode,
                                 const std::string& message) {
  errorCode_ = errorCode;
  errorText_ = message.empty() ? fileName : message;
}

bool TfrmZipForge::OnFileProgress(const std::string& fileName, double percent) {
  if (cancel_) return false;
  if (show_) {
    // A gauge supplied by the caller takes the place of the window's own bar; the file name still
    // goes to the window.
    if (fileGauge_) fileGauge_(static_cast<int>(std::lround(percent)));
    else if (view_) view_->SetFileGauge(static_cast<int>(std::lround(percent)));
    if (view_) view_->SetFileName(JustFileName(fileName));
    PumpMessages();
  }
  // Read again because PumpMessages may have run the Cancel button's handler since the test at the
  // top.
  return !cancel_;
}

void TfrmZipForge::OnOverallProgress(double percent) {
  if (!show_) return;
  const int whole = static_cast<int>(std::lround(percent));
  // Passes on changes of the whole number only: 41.6 and 42.3 both round to 42 and move the gauge
  // once.
  if (whole != lastOverall_) {
    lastOverall_ = whole;
    if (overallGauge_) overallGauge_(whole);
    else if (view_) view_->SetOverallGauge(whole);
  }
  PumpMessages();
}

// The archive is released before Finish may throw, so no path leaves it open. Failures noted by
// Extract surface only here, after the remaining entries have had their turn.
void TfrmZipForge::ExtractZip() {
  Begin();
  try {
    Extract();
  } catch (...) {
    if (archive_) zip_discard(archive_);
    archive_ = nullptr;
    if (view_) view_->Hide();
    throw;
  }
  zip_discard(archive_);  // nothing was changed: nothing to write back
  archive_ = nullptr;
  Finish(false, "");
}

void TfrmZipForge::Extract() {
  if (!archive_) return;
  const zip_int64_t count = zip_get_num_entries(archive_, 0);
  // An archive without entries ends without an error and without creating the base folder.
  if (count <= 0) return;
  // The whole archive is checked before anything is written.
  if (count > kMaxZipEntries) {
    OnFileFailure(archiveFile_, 3,
                  "Too many entries in " + archiveFile_ + " (" + std::to_string(count) +
                      "; at most " + std::to_string(kMaxZipEntries) + ")");
    return;
  }
  struct Entry {
    std::string name;
    zip_uint64_t size = 0;
    bool folder = false;
    bool encrypted = false;
    time_t mtime = 0;
  };
  std::vector<Entry> entries(static_cast<std::size_t>(count));
  // A floating sum cannot wrap round, whatever sizes the entries announce, so the disk space test
  // below cannot be passed through overflow.
  long double total = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive_, static_cast<zip_uint64_t>(i), 0, &st) != 0) {
      OnFileFailure(archiveFile_, 2, ArchiveErrorText(archive_));
      return;
    }
    Entry& e = entries[static_cast<std::size_t>(i)];
    e.name = SafeRelativeName(st.name);
    // One unusable name refuses the whole archive. This first pass only collects and checks, so
    // nothing is on the disk yet.
    if (e.name.empty()) {
      OnFileFailure(st.name ? st.name : "", 4,
                    std::string("Entry outside the base folder refused: ") + (st.name ? st.name : ""));
      return;
    }
    if (IsLinkEntry(archive_, static_cast<zip_uint64_t>(i))) {
      OnFileFailure(e.name, 5, "Link entry refused: " + e.name);
      return;
    }
    // The slash is taken off once the kind is known, because FolderHandles expects folder names
    // without one.
    e.folder = e.name.back() == '/';
    if (e.folder) e.name.pop_back();
    // A size the archive does not give counts as 0, and the copy loop then fails the entry at its
    // first byte.
    e.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    e.encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
    e.mtime = (st.valid & ZIP_STAT_MTIME) ? st.mtime : 0;
    // Encrypted entries are skipped later, so they count neither for the space needed nor for the
    // overall gauge.
    if (!e.encrypted) total += e.size;
  }
  // The folder must exist before statvfs can report on its file system. If statvfs fails, the
  // space test is left out and extraction goes on.
  ForceFolderEx(baseFolder_);
  struct statvfs space {};
  if (::statvfs(baseFolder_.c_str(), &space) == 0) {
    const long double free = static_cast<long double>(space.f_bavail) * space.f_frsize;
    if (total > free) {
      OnFileFailure(archiveFile_, 6,
                    "Not enough disk space to extract " + archiveFile_ + " (" +
                        std::to_string(static_cast<unsigned long long>(total)) +
                        " bytes needed, " +
                        std::to_string(static_cast<unsigned long long>(free)) + " free)");
      return;
    }
  }

  const int base = ::open(baseFolder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (base < 0) {
    OnFileFailure(baseFolder_, 2, "Cannot open " + baseFolder_ + ": " + std::strerror(errno));
    return;
  }
  // Declared before the folder handles, so it is destroyed after them and the base stays open
  // while they are in use.
  struct CloseBase {
    int fd;
    ~CloseBase() { ::close(fd); }
  } closeBase{base};
  FolderHandles folders(base);
  // Shared by all wrappers of the process and atomic, so two extractions never pick the same
  // number. The process id in the name keeps separate programs apart.
  static std::atomic<unsigned> serial{0};
  std::vector<char> buffer(1 << 18);
  long double done = 0;
  for (zip_int64_t i = 0; i < count && !cancel_; ++i) {
    const Entry& e = entries[static_cast<std::size_t>(i)];
    const std::size_t slash = e.name.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : e.name.substr(0, slash);
    const std::string leaf = slash == std::string::npos ? e.name : e.name.substr(slash + 1);
    // Failures in this loop concern one entry: they are recorded and the next entry follows. Only
    // a cancel ends the loop early.
    if (e.folder) {
      if (folders.Get(e.name) < 0)
        OnFileFailure(e.name, 2, "Cannot create folder " + baseFolder_ + e.name + ": " +
                                     std::strerror(errno));
      continue;
    }
    if (e.encrypted) {
      // Password-protected entries are not supported: skipped, the operation fails at the end.
      OnFileFailure(e.name, 1, "Invalid password");
      continue;
    }
    // Parent folders are made here too, since an archive may hold "a/b.txt" without an entry for
    // "a/".
    const int dir = folders.Get(folder);
    if (dir < 0) {
      OnFileFailure(e.name, 2, "Cannot create folder " + baseFolder_ + folder + ": " +
                                   std::strerror(errno));
      continue;
    }
    zip_file_t* in = zip_fopen_index(archive_, static_cast<zip_uint64_t>(i), 0);
    if (!in) {
      OnFileFailure(e.name, 2, e.name + ": " + ArchiveErrorText(archive_));
      continue;
    }
    // Written under a temporary name and renamed when whole.
    const std::string temp = "." + leaf.substr(0, 200) + ".qzx" + std::to_string(::getpid()) +
                             "-" + std::to_string(++serial);
    const mode_t mode = EntryMode(archive_, static_cast<zip_uint64_t>(i));
    // O_EXCL refuses a name that already exists, and 0600 keeps the unfinished content to the
    // owner until the final mode is set.
    const int out = ::openat(dir, temp.c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
      zip_fclose(in);
      OnFileFailure(e.name, 2, "Cannot create " + baseFolder_ + e.name + ": " + std::strerror(errno));
      continue;
    }
    std::string failure;
    zip_uint64_t written = 0;
    for (;;) {
      const zip_int64_t n = zip_fread(in, buffer.data(), buffer.size());
      if (n < 0) {
        failure = e.name + ": " + zip_file_strerror(in);
        break;
      }
      if (n == 0) break;
      written += static_cast<zip_uint64_t>(n);
      // The space test relied on the announced sizes, so an entry that unpacks to more is stopped
      // before the surplus is written.
      if (written > e.size) {
        failure = e.name + ": more data than the archive announces";
        break;
      }
      // write may take only part of the block. The pointer moves on by what was taken, and an
      // interrupted call is simply repeated.
      for (const char* p = buffer.data(); p < buffer.data() + n;) {
        const ssize_t w = ::write(out, p, static_cast<std::size_t>(buffer.data() + n - p));
        if (w < 0) {
          if (errno == EINTR) continue;
          failure = "Cannot write " + baseFolder_ + e.name + ": " + std::strerror(errno);
          break;
        }
        p += w;
      }
      // The break above leaves only the inner loop; this one ends the copying.
      if (!failure.empty()) break;
      done += n;
      // A cancel leaves the loop with no failure text, so the steps below test cancel_ as well.
      if (!OnFileProgress(e.name, e.size ? static_cast<double>(100.0L * written / e.size) : 100.0)) break;
      if (total > 0) OnOverallProgress(static_cast<double>(100.0L * done / total));
    }
    zip_fclose(in);
    if (failure.empty() && !cancel_ && written != e.size)
      failure = e.name + ": the entry is shorter than the archive announces";
    // Mode and time are set on the open handle before the rename, so the file appears under its
    // real name complete. A final mode without write permission does no harm here, as the handle
    // is already open for writing.
    if (failure.empty() && !cancel_) {
      ::fchmod(out, mode);
      if (e.mtime > 0) {
        const timespec times[2] = {{e.mtime, 0}, {e.mtime, 0}};
        ::futimens(out, times);
      }
      // A file that replaces another reaches the disk before it takes the other's place.
      struct stat existing {};
      if (::fstatat(dir, leaf.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 && ::fdatasync(out) != 0)
        failure = "Cannot write " + baseFolder_ + e.name + ": " + std::strerror(errno);
    }
    // Some file systems report a write error only on close, so the result counts as part of the
    // writing.
    if (::close(out) != 0 && failure.empty())
      failure = "Cannot write " + baseFolder_ + e.name + ": " + std::strerror(errno);
    // The rename swaps the name in one step. It needs write permission on the folder, not on the
    // old file, so read-only files are replaced too, and a link at that name is replaced rather
    // than followed.
    if (failure.empty() && !cancel_ && ::renameat(dir, temp.c_str(), dir, leaf.c_str()) != 0)
      failure = "Cannot replace " + baseFolder_ + e.name + ": " + std::strerror(errno);
    if (!failure.empty() || cancel_) {
      ::unlinkat(dir, temp.c_str(), 0);
      if (!failure.empty()) OnFileFailure(e.name, 2, failure);
    }
  }
  // Needed when the total is 0, for instance with only empty files, because the loop then never
  // reports overall progress.
  if (!cancel_) OnOverallProgress(100);
}

// Add only registers the files; libzip reads and compresses them inside zip_close. Progress and
// cancel therefore come from the two callbacks, which receive this object as their state.
void TfrmZipForge::AddToZip() {
  Begin();
  bool closeFailed = false;
  std::string closeMessage;
  try {
    Add();
    if (archive_) {
      // The step of 0.01 asks for a report about once per percent. libzip passes a fraction, so
      // 0.37 becomes 37.
      zip_register_progress_callback_with_state(
          archive_, 0.01,
          [](zip_t*, double progress, void* state) {
            static_cast<TfrmZipForge*>(state)->OnOverallProgress(progress * 100.0);
          },
          nullptr, this);
      // A result other than 0 makes zip_close give up. The call also keeps the window alive, as
      // OnFileProgress handles waiting messages when the window is shown.
      zip_register_cancel_callback_with_state(
          archive_,
          [](zip_t*, void* state) -> int {
            auto* form = static_cast<TfrmZipForge*>(state);
            return form->OnFileProgress(form->ArchiveFile(), 0) ? 0 : 1;
          },
          nullptr, this);
      if (cancel_ || errorCode_ > 0) {
        zip_discard(archive_);  // nothing half-made replaces the archive
      } else if (zip_close(archive_) != 0) {
        // A failed zip_close leaves the archive open, so the message is fetched first and the
        // handle then discarded.
        closeFailed = true;
        closeMessage = ArchiveErrorText(archive_);
        zip_discard(archive_);
      }
      archive_ = nullptr;
    }
  } catch (...) {
    if (archive_) zip_discard(archive_);
    archive_ = nullptr;
    if (view_) view_->Hide();
    throw;
  }
  Finish(closeFailed, closeMessage);
}

void TfrmZipForge::Add() {
  if (!archive_) return;
  if (readOnly_) {
    OnFileFailure(archiveFile_, 2, "The archive is read-only: " + archiveFile_);
    return;
  }
  std::error_code ec;
  const fs::path base(baseFolder_);
  if (!fs::is_directory(base, ec)) return;
  // weakly_canonical also accepts a path that does not exist yet, as with a new archive, which
  // reaches the disk only in zip_close.
  const fs::path self = fs::weakly_canonical(archiveFile_, ec);
  std::vector<fs::path> files;
  for (fs::recursive_directory_iterator it(base, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    // Links are not followed: only what really lies in the folder goes into the archive.
    if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
    const std::string name = it->path().filename().string();
    bool matches = false;
    // One matching mask is enough. Without masks no file matches and nothing is added.
    for (const std::string& mask : masks_)
      if (MatchesMask(name, mask)) {
        matches = true;
        break;
      }
    if (!matches) continue;
    if (fs::weakly_canonical(it->path(), ec) == self) continue;  // never the archive itself
    files.push_back(it->path());
  }
  for (const fs::path& file : files) {
    if (cancel_) return;
    // With the base /data, the file /data/sub/a.txt is stored as sub/a.txt, always with forward
    // slashes.
    const std::string relative = file.lexically_relative(base).generic_string();
    // Start 0 and length -1 stand for the whole file. The file must still be there when zip_close
    // reads it.
    zip_source_t* source = zip_source_file(archive_, file.c_str(), 0, -1);
    if (!source) {
      OnFileFailure(relative, 2, relative + ": " + ArchiveErrorText(archive_));
      continue;
    }
    // An entry of the same name is replaced. On success the archive owns the source; on failure it
    // stays with the caller, hence the zip_source_free below.
    const zip_int64_t index =
        zip_file_add(archive_, relative.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_GUESS);
    if (index < 0) {
      zip_source_free(source);
      OnFileFailure(relative, 2, relative + ": " + ArchiveErrorText(archive_));
      continue;
    }
    // libzip's own default is the slowest level; 6 is the usual balance (as the zip program).
    zip_set_file_compression(archive_, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 6);
    struct stat st {};
    // Stores the mode where EntryMode looks for it: a file with 0644 gives octal 100644 in the
    // upper 16 bits. If stat fails, the entry stays without these attributes.
    if (::stat(file.c_str(), &st) == 0)
      zip_file_set_external_attributes(archive_, static_cast<zip_uint64_t>(index), 0,
                                       ZIP_OPSYS_UNIX,
                                       static_cast<zip_uint32_t>(S_IFREG | (st.st_mode & 0777)) << 16);
  }
}
