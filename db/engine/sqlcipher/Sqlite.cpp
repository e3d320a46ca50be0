// Thin RAII layer over the SQLCipher C interface.
#include "db/engine/sqlcipher/Sqlite.h"

#include "db/engine/Settings.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engine::sql {
namespace {

// Every open connection, so that a process that must end at once can roll back what is unfinished.
std::mutex gOpenMutex;
// Never destroyed: tables held by objects that outlive main close their connections during
// the program's own static destruction, after a list destroyed at exit would be gone.
std::vector<sqlite3*>& OpenConnections() {
  static auto* open = new std::vector<sqlite3*>;
  return *open;
}

void Register(sqlite3* db) {
  std::lock_guard lock(gOpenMutex);
  OpenConnections().push_back(db);
}

void Unregister(sqlite3* db) {
  std::lock_guard lock(gOpenMutex);
  auto& open = OpenConnections();
  open.erase(std::remove(open.begin(), open.end(), db), open.end());
}

} // namespace

void Db::Open(const std::string& path, bool create) {
  Close();
  if (create) {
    // Tables and index data are the user's alone whatever the umask; SQLite gives its journals
    // the mode of the file they belong to.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::fchmod(fd, 0600);
      ::close(fd);
    }
  }
  const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
  const int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
  if (rc != SQLITE_OK) {
    Failure f{rc, db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc)};
    Close();
    throw f;
  }
  sqlite3_extended_result_codes(db_, 0);
  sqlite3_busy_timeout(db_, 10000);
  Register(db_);
}

void Db::Close() {
  if (db_) {
    Unregister(db_);
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
}

void Db::KeyWith(const std::string& key) {
  const int rc = sqlite3_key(db_, key.data(), static_cast<int>(key.size()));
  if (rc != SQLITE_OK) Fail(rc);
}

bool Db::Reads(const std::string& schema) {
  sqlite3_stmt* stmt = nullptr;
  const std::string sql = "SELECT count(*) FROM " + schema + ".sqlite_master";
  int rc = sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_step(stmt);
  sqlite3_finalize(stmt);
  // Only a page that does not decrypt says the key is wrong; any other failure shows again at
  // the caller's own first read.
  return (rc & 0xff) != SQLITE_NOTADB;
}

void Db::Key(const std::string& password, const std::string& newFileSalt) {
  const std::string header = ReadHeader(16);
  const bool newFile = header.empty();
  const std::string key = keys::For(password, newFile ? newFileSalt : header, newFile);
  KeyWith(key);
  if (key == password || newFile || keys::Known()) return;
  // The first file this process opens with a derived key shows whether the derivation matches
  // the library's; where it does not, the password opens the file as before.
  if (Reads("main")) return keys::Confirm(true);
  const std::string path = sqlite3_db_filename(db_, "main");
  Open(path, false);
  KeyWith(password);
  if (Reads("main")) keys::Confirm(false);
}

std::string Db::HeaderOf(const std::string& path, size_t bytes) {
  // Read through SQLite's own file handling: a descriptor opened and closed here would drop
  // the locks that other connections of this process hold on the file.
  Db probe;
  probe.Open(path, false);
  return probe.ReadHeader(bytes);
}

void Db::Attach(const std::string& path, const std::string& schema, const std::string& password,
                const std::string& newFileSalt) {
  const std::string header = password.empty() ? std::string() : HeaderOf(path, 16);
  const bool newFile = header.empty();
  auto attach = [&](const std::string& key) {
    Stmt stmt(*this, "ATTACH DATABASE ?1 AS " + schema + " KEY ?2");
    stmt.BindText(1, path);
    stmt.BindText(2, key);
    stmt.Run();
  };
  const std::string key = keys::For(password, newFile ? newFileSalt : header, newFile);
  attach(key);
  if (key == password || newFile || keys::Known()) return;
  if (Reads(schema)) return keys::Confirm(true);
  Exec("DETACH DATABASE " + schema);
  attach(password);
  if (Reads(schema)) keys::Confirm(false);
}

void Db::Exec(const std::string& sql) {
  char* error = nullptr;
  const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error);
  if (rc != SQLITE_OK) {
    Failure f{rc, error ? error : sqlite3_errstr(rc)};
    sqlite3_free(error);
    throw f;
  }
}

void Db::Fail(int rc) const { throw Failure{rc, db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc)}; }

std::string Db::ReadHeader(size_t bytes) const {
  sqlite3_file* file = nullptr;
  if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
      !file->pMethods)
    return {};
  sqlite3_int64 size = 0;
  if (file->pMethods->xFileSize(file, &size) != SQLITE_OK || size <= 0) return {};
  std::string header(static_cast<size_t>(std::min<sqlite3_int64>(size, static_cast<sqlite3_int64>(bytes))), '\0');
  if (file->pMethods->xRead(file, header.data(), static_cast<int>(header.size()), 0) != SQLITE_OK) return {};
  return header;
}

int64_t Db::FileSize() const {
  sqlite3_file* file = nullptr;
  if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
      !file->pMethods)
    return -1;
  sqlite3_int64 size = 0;
  if (file->pMethods->xFileSize(file, &size) != SQLITE_OK) return -1;
  return size;
}

void Stmt::Prepare(const Db& db, const std::string& sql) {
  if (stmt_) sqlite3_finalize(stmt_);
  stmt_ = nullptr;
  db_ = db.Handle();
  const int rc = sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &stmt_, nullptr);
  if (rc != SQLITE_OK) throw Failure{rc, sqlite3_errmsg(db_)};
}

bool Stmt::Step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  Failure f{rc, sqlite3_errmsg(db_)};
  sqlite3_reset(stmt_);
  throw f;
}

Transaction::Transaction(Db& db, bool immediate) : db_(db) {
  db_.Exec(immediate ? "BEGIN IMMEDIATE" : "BEGIN");
}

Transaction::~Transaction() {
  // SQLite may have rolled back by itself already (a full disk, an I/O error).
  if (!done_ && db_.IsOpen() && !sqlite3_get_autocommit(db_.Handle()))
    sqlite3_exec(db_.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::Commit() {
  ReachedStep("commit");
  db_.Exec("COMMIT");  // on failure the destructor rolls back what is left
  done_ = true;
  ReachedStep("committed");
}

Savepoint::Savepoint(Db& db, Stmt& begin, Stmt& release, const char* name) : db_(db), release_(release), name_(name) {
  begin.Run();
}

Savepoint::~Savepoint() {
  if (done_ || !db_.IsOpen() || sqlite3_get_autocommit(db_.Handle())) return;
  const std::string undo = "ROLLBACK TO " + name_ + "; RELEASE " + name_;
  sqlite3_exec(db_.Handle(), undo.c_str(), nullptr, nullptr, nullptr);
}

void Savepoint::Release() {
  release_.Run();
  done_ = true;
}

namespace keys {
namespace {

constexpr size_t kSaltBytes = 16;  // SQLCipher's salt, the first bytes of an encrypted file
constexpr size_t kKeyBytes = 32;   // AES-256

enum class Match { Unknown, Yes, No };

struct Kdf {
  const EVP_MD* digest = nullptr;  // null: the library's derivation is not known here
  int iterations = 0;
};

// Never destroyed: a derivation running ahead on another thread may end while the program's
// static objects go.
std::mutex& KeyMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}
std::condition_variable& KeyDerived() {
  static auto* derived = new std::condition_variable;
  return *derived;
}
Match gMatch = Match::Unknown;
int gDerivations = 0;

// One key: derived, being derived, or failed (empty once done).
struct Slot {
  std::string key;
  bool done = false;
  ~Slot() { OPENSSL_cleanse(key.data(), key.size()); }
};

// Derived keys by password and salt; never destroyed, wiped when forgotten.
std::map<std::pair<std::string, std::string>, std::shared_ptr<Slot>>& Cache() {
  static auto* cache = new std::map<std::pair<std::string, std::string>, std::shared_ptr<Slot>>;
  return *cache;
}

// A slot still being derived is wiped by its own destructor once its deriver lets it go.
void Wipe() { Cache().clear(); }

// The library's default key derivation, asked from the library itself.
const Kdf& LibraryKdf() {
  static const Kdf kdf = [] {
    Kdf k;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
      sqlite3_close(db);
      return k;
    }
    auto text = [&](const char* sql) {
      std::string out;
      sqlite3_stmt* stmt = nullptr;
      if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW &&
          sqlite3_column_text(stmt, 0))
        out = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
      sqlite3_finalize(stmt);
      return out;
    };
    const std::string version = text("PRAGMA cipher_version");
    const int iterations = std::atoi(text("PRAGMA cipher_default_kdf_iter").c_str());
    // Version 3 derives with PBKDF2-HMAC-SHA1 only; version 4 names its algorithm.
    const std::string algorithm =
        version.rfind("3.", 0) == 0 ? "PBKDF2_HMAC_SHA1" : text("PRAGMA cipher_default_kdf_algorithm");
    sqlite3_close(db);
    if (algorithm == "PBKDF2_HMAC_SHA1") k.digest = EVP_sha1();
    else if (algorithm == "PBKDF2_HMAC_SHA256") k.digest = EVP_sha256();
    else if (algorithm == "PBKDF2_HMAC_SHA512") k.digest = EVP_sha512();
    k.iterations = iterations;
    if (iterations <= 0) k.digest = nullptr;
    return k;
  }();
  return kdf;
}

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

} // namespace

namespace {

// The key of the password and salt, slow on purpose; empty when the library refuses it.
std::string Derive(const Kdf& kdf, const std::string& password, const std::string& salt) {
  std::string key(kKeyBytes, '\0');
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                        reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                        kdf.iterations, kdf.digest, static_cast<int>(key.size()),
                        reinterpret_cast<unsigned char*>(key.data())) != 1) {
    OPENSSL_cleanse(key.data(), key.size());
    return {};
  }
  return key;
}

// Hands a derived key to its slot and to whoever waits for it. Called with the lock held.
void Fill(Slot& slot, std::string key) {
  slot.key = std::move(key);
  slot.done = true;
  ++gDerivations;
  KeyDerived().notify_all();
}

// Whether a key may be derived here for the password and the salt of an existing file, or a
// new file's salt: otherwise the library derives from the password. Called with the lock held.
bool Derivable(const Kdf& kdf, const std::string& password, const std::string& salt, bool newFile) {
  // A new file takes a derived key only once the derivation has read a file of the library.
  // A plain file (an index file left unencrypted by a crash) has no salt: it is keyed as before.
  const bool plain = !newFile && salt == std::string("SQLite format 3\0", kSaltBytes);
  return !password.empty() && kdf.digest && gMatch != Match::No && (!newFile || gMatch == Match::Yes) && !plain &&
         (salt.size() == kSaltBytes || (newFile && salt.empty()));
}

// A thread deriving ahead, and whether it has handed its key over (read and set under the lock).
struct AheadThread {
  std::thread thread;
  std::shared_ptr<bool> finished;
};

// Never destroyed, like the lock. Called with the lock held.
std::vector<AheadThread>& AheadThreads() {
  static auto* threads = new std::vector<AheadThread>;
  return *threads;
}

// Joins the threads that have handed their keys over, so that they do not pile up in a long
// run. Called with the lock held; such a thread only has its exit left.
void JoinFinishedThreads() {
  auto& threads = AheadThreads();
  std::erase_if(threads, [](AheadThread& ahead) {
    if (!*ahead.finished) return false;
    ahead.thread.join();
    return true;
  });
}

// Whether every thread deriving ahead has handed its key over. Called with the lock held.
bool AllHandedOver() {
  return std::ranges::all_of(AheadThreads(), [](const AheadThread& ahead) { return *ahead.finished; });
}

// The program ends only after the threads deriving ahead have ended, the state OpenSSL keeps
// for each of them freed: OpenSSL cleans up at exit.
void JoinThreadsAhead() {
  std::vector<AheadThread> threads;
  {
    std::lock_guard lock(KeyMutex());
    threads.swap(AheadThreads());
  }
  for (auto& ahead : threads) ahead.thread.join();
}

} // namespace

std::string For(const std::string& password, const std::string& salt, bool newFile) {
  const Kdf& kdf = LibraryKdf();
  std::unique_lock lock(KeyMutex());
  if (!Derivable(kdf, password, salt, newFile)) {
    if (!password.empty()) ++gDerivations;  // the library derives from the password
    return password;
  }
  std::string fileSalt = salt;
  if (fileSalt.empty()) {
    unsigned char fresh[kSaltBytes];
    if (RAND_bytes(fresh, sizeof fresh) != 1) {
      ++gDerivations;
      return password;
    }
    fileSalt.assign(reinterpret_cast<const char*>(fresh), sizeof fresh);
  }
  auto& cache = Cache();
  std::shared_ptr<Slot>& entry = cache[{password, fileSalt}];
  std::shared_ptr<Slot> slot = entry;
  if (!slot) {
    // Derived here, outside the lock, so that other keys are derived meanwhile.
    slot = entry = std::make_shared<Slot>();
    lock.unlock();
    std::string key = Derive(kdf, password, fileSalt);
    lock.lock();
    Fill(*slot, std::move(key));
    if (cache.size() >= 512) Wipe();
  } else {
    // Being derived ahead, or by another opening: that derivation serves this one too.
    KeyDerived().wait(lock, [&] { return slot->done; });
  }
  if (slot->key.empty()) {
    const auto failed = cache.find({password, fileSalt});
    if (failed != cache.end() && failed->second == slot) cache.erase(failed);
    return password;
  }
  return "x'" + Hex(slot->key) + Hex(fileSalt) + "'";
}

void DeriveAhead(const std::string& password, const std::string& salt) {
  const Kdf& kdf = LibraryKdf();
  std::lock_guard lock(KeyMutex());
  if (!Derivable(kdf, password, salt, false)) return;
  std::shared_ptr<Slot>& entry = Cache()[{password, salt}];
  if (entry) return;  // derived, or on its way
  entry = std::make_shared<Slot>();
  static const bool joinsAtExit = std::atexit(JoinThreadsAhead) == 0;
  (void)joinsAtExit;
  JoinFinishedThreads();
  try {
    // Room first: a thread that could not be kept would end the program.
    AheadThreads().reserve(AheadThreads().size() + 1);
    auto finished = std::make_shared<bool>(false);
    std::thread thread([&kdf, password, salt, slot = entry, finished] {
      std::string key = Derive(kdf, password, salt);
      std::lock_guard done(KeyMutex());
      *finished = true;
      Fill(*slot, std::move(key));
    });
    AheadThreads().push_back({std::move(thread), std::move(finished)});
  } catch (const std::exception&) {
    // No thread or memory to spare: the opening derives the key itself.
    Cache().erase({password, salt});
  }
}

bool Known() {
  std::lock_guard lock(KeyMutex());
  return gMatch != Match::Unknown;
}

void Confirm(bool matches) {
  std::lock_guard lock(KeyMutex());
  gMatch = matches ? Match::Yes : Match::No;
  if (!matches) Wipe();
}

void Forget() {
  std::lock_guard lock(KeyMutex());
  Wipe();
  gMatch = Match::Unknown;
}

int Derivations() {
  std::unique_lock lock(KeyMutex());
  // Derivations running ahead count once they are done.
  KeyDerived().wait(lock, AllHandedOver);
  return gDerivations;
}

} // namespace keys

} // namespace engine::sql

namespace engine {

std::vector<std::string> RollBackUnfinishedWork() {
  std::vector<std::string> files;
  std::lock_guard lock(sql::gOpenMutex);
  for (sqlite3* db : sql::OpenConnections()) {
    if (sqlite3_get_autocommit(db) != 0) continue;  // no transaction open
    const char* file = sqlite3_db_filename(db, "main");
    files.emplace_back(file != nullptr ? file : "");
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  return files;
}

} // namespace engine
