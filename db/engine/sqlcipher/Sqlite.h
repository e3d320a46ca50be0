// Thin RAII layer over the SQLCipher C interface, used by the embedded backend only.
#pragma once

#ifndef SQLITE_HAS_CODEC
#define SQLITE_HAS_CODEC 1  // declares sqlite3_key
#endif
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace engine::sql {

// Thrown by this layer; the table module turns it into the database error naming the table.
struct Failure {
  int sqliteCode;
  std::string message;
};

class Db {
public:
  Db() = default;
  ~Db() { Close(); }
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;
  Db(Db&& other) noexcept : db_(other.db_) { other.db_ = nullptr; }

  // Opens an existing file (create=false) or creates it.
  void Open(const std::string& path, bool create);
  void Close();
  bool IsOpen() const { return db_ != nullptr; }
  // Whether a transaction is open (SQLite ends one by itself on a full disk or an I/O error).
  bool InTransaction() const { return db_ && !sqlite3_get_autocommit(db_); }
  sqlite3* Handle() const { return db_; }

  // Keys the connection for its main file with the password. An existing file is keyed with
  // the key derived from the password and the file's salt, derived once per process and salt
  // (SQLCipher's raw-key form: the same key the password gives, without deriving it at every
  // open); a new file gets the salt given (a table's index file takes the table's, so that one
  // derivation serves both) or a fresh one. The password itself is the fallback where the
  // derived key does not read the file.
  void Key(const std::string& password, const std::string& newFileSalt = {});
  // ATTACH DATABASE of the file under the schema name, keyed as Key keys (plain without password).
  void Attach(const std::string& path, const std::string& schema, const std::string& password,
              const std::string& newFileSalt = {});
  // The first bytes of a file, read through SQLite's own file handling (see Attach).
  static std::string HeaderOf(const std::string& path, size_t bytes);
  void Exec(const std::string& sql);
  [[noreturn]] void Fail(int rc) const;
  // The first bytes of the main file read through the connection's own file handle (so that no
  // other descriptor is opened on it); empty when the file is empty.
  std::string ReadHeader(size_t bytes) const;
  int64_t FileSize() const;

private:
  void KeyWith(const std::string& key);
  // Whether the schema (main or attached) reads with the key given.
  bool Reads(const std::string& schema);
  sqlite3* db_ = nullptr;
};

// The derived keys of this process.
namespace keys {
// The key text for a file with the given salt (its first 16 bytes; for a new file the salt to
// give it, or empty for a fresh one): the raw-key form "x'<key hex><salt hex>'" or, where the
// derivation is not known to match the library's, the password.
std::string For(const std::string& password, const std::string& salt, bool newFile);
// Starts deriving, on a thread of its own, the key of an existing encrypted file with this salt
// (its first 16 bytes), so that opening the file finds the key ready or on its way. Nothing for
// a plain file, a key derived or being derived, or where the library derives from the password.
void DeriveAhead(const std::string& password, const std::string& salt);
// What opening a file with the raw-key form showed: the derivation matches the library's or not.
void Confirm(bool matches);
// Whether a file has shown it.
bool Known();
// Forgets every derived key (the tests check files written with either form).
void Forget();
// Number of key derivations made by this process, once those running ahead are done.
int Derivations();
} // namespace keys

class Stmt {
public:
  Stmt() = default;
  Stmt(const Db& db, const std::string& sql) { Prepare(db, sql); }
  ~Stmt() { if (stmt_) sqlite3_finalize(stmt_); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  Stmt(Stmt&& o) noexcept : stmt_(o.stmt_), db_(o.db_) { o.stmt_ = nullptr; }
  Stmt& operator=(Stmt&& o) noexcept {
    if (this != &o) {
      if (stmt_) sqlite3_finalize(stmt_);
      stmt_ = o.stmt_;
      db_ = o.db_;
      o.stmt_ = nullptr;
    }
    return *this;
  }

  void Prepare(const Db& db, const std::string& sql);
  bool Prepared() const { return stmt_ != nullptr; }
  // Steps once: true while a row is available.
  bool Step();
  void Run() { Step(); Reset(); }
  void Reset() { sqlite3_reset(stmt_); sqlite3_clear_bindings(stmt_); }

  void BindNull(int i) { sqlite3_bind_null(stmt_, i); }
  void Bind(int i, int64_t v) { sqlite3_bind_int64(stmt_, i, v); }
  void Bind(int i, double v) { sqlite3_bind_double(stmt_, i, v); }
  void BindText(int i, std::string_view v) {
    sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
  }
  void BindBlob(int i, std::string_view v) {
    sqlite3_bind_blob(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
  }

  int Type(int col) const { return sqlite3_column_type(stmt_, col); }
  int64_t Int(int col) const { return sqlite3_column_int64(stmt_, col); }
  double Real(int col) const { return sqlite3_column_double(stmt_, col); }
  // The column's bytes, valid until the statement steps, resets or reads the column otherwise.
  std::string_view Bytes(int col) const {
    const void* p = sqlite3_column_blob(stmt_, col);
    const int n = sqlite3_column_bytes(stmt_, col);
    return p ? std::string_view(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string_view();
  }
  std::string Text(int col) const { return std::string(Bytes(col)); }
  sqlite3_stmt* Handle() const { return stmt_; }

private:
  sqlite3_stmt* stmt_ = nullptr;
  sqlite3* db_ = nullptr;
};

// A transaction for the lifetime of the object: rolled back in the destructor unless Commit
// ran. Every rollback of the engine happens here or in Savepoint.
class Transaction {
public:
  explicit Transaction(Db& db, bool immediate = true);
  ~Transaction();
  // Raises when the commit fails; what the transaction wrote is then rolled back.
  void Commit();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

private:
  Db& db_;
  bool done_ = false;
};

// A savepoint inside a transaction, begun and released with the caller's prepared statements
// (bulk work takes one per post); rolled back to in the destructor unless Release ran.
class Savepoint {
public:
  Savepoint(Db& db, Stmt& begin, Stmt& release, const char* name);
  ~Savepoint();
  void Release();
  Savepoint(const Savepoint&) = delete;
  Savepoint& operator=(const Savepoint&) = delete;

private:
  Db& db_;
  Stmt& release_;
  std::string name_;
  bool done_ = false;
};

} // namespace engine::sql
