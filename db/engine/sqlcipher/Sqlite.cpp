// Thin RAII layer over the SQLCipher C interface.
#include "db/engine/sqlcipher/Sqlite.h"

#include "db/engine/Settings.h"

#include <algorithm>
#include <mutex>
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

void Db::Key(const std::string& password) {
  const int rc = sqlite3_key(db_, password.data(), static_cast<int>(password.size()));
  if (rc != SQLITE_OK) Fail(rc);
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
