// The embedded backend: files, opening a table, its structure and index data, and helpers
// shared by the backend's files.
#include "db/engine/sqlcipher/SqlCipherTable.h"

#include "db/engine/EngineInternal.h"
#include "db/engine/Settings.h"
#include "platform/Durable.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <chrono>
#include <thread>
#include <vector>

namespace engine::sqlcipher {

using VT = Value::Type;

std::string UpperCopy(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AsciiUpper(c);
  return out;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return AsciiUpper(x) == AsciiUpper(y); });
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path with its file name matched without regard to case; unchanged when nothing matches.
std::string ResolveCase(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return path;
  const std::string folder = FolderOf(path);
  const std::string name = NameOf(path);
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return path;
  std::string found;
  while (dirent* e = ::readdir(dir)) {
    if (EqualNoCase(e->d_name, name)) {
      found = folder + e->d_name;
      break;
    }
  }
  ::closedir(dir);
  return found.empty() ? path : found;
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::string RandomId() {
  std::random_device rd;
  std::mt19937_64 gen((static_cast<uint64_t>(rd()) << 32) ^ rd());
  char buf[40];
  std::snprintf(buf, sizeof buf, "%016llx%016llx", static_cast<unsigned long long>(gen()),
                static_cast<unsigned long long>(gen()));
  return buf;
}

namespace {

const char* TypeCode(FieldType t) { return FieldTypeName(t); }

bool TypeFromCode(const std::string& s, FieldType& t) {
  for (FieldType c : {FieldType::Char, FieldType::Numeric, FieldType::Double, FieldType::Integer,
                      FieldType::AutoInc, FieldType::Date, FieldType::Logical, FieldType::Memo,
                      FieldType::Binary, FieldType::TimeStamp}) {
    if (s == FieldTypeName(c)) {
      t = c;
      return true;
    }
  }
  return false;
}

} // namespace

int ErrorCodeOf(const sql::Failure& f, bool indexData) {
  switch (f.sqliteCode & 0xff) {
  case SQLITE_CORRUPT: case SQLITE_NOTADB: case SQLITE_FORMAT:
    return indexData ? code::kIndexDamaged : code::kNotATable;
  case SQLITE_BUSY: case SQLITE_LOCKED: return code::kTableInUse;
  case SQLITE_READONLY: case SQLITE_PERM: return code::kReadOnly;
  case SQLITE_CANTOPEN: return code::kCannotOpen;
  case SQLITE_CONSTRAINT: return code::kDuplicateKey;
  default: return code::kIoError;
  }
}

// Written as printf's "%lld", "%.*f" and "%.15g" write them; to_chars gives the same digits
// without the format parsing, which matters when every record of a table is written out.

// ---- files -------------------------------------------------------------------------------------

bool SqlCipherTable::Exists(const std::string& path) { return FileExists(ResolveCase(path)); }

void SqlCipherTable::DeriveKeysAhead(const std::string& path, const std::string& password) {
  // A table file and its index file share one salt unless an older build made them.
  for (const std::string& file : {ResolveCase(path), ResolveCase(IndexFilePath(path))}) {
    if (!FileExists(file)) continue;
    try {
      sql::keys::DeriveAhead(password, sql::Db::HeaderOf(file, 16));
    } catch (const sql::Failure&) {
      // Not readable now: its opening says why.
    }
  }
}

std::string SqlCipherTable::IndexFilePath(const std::string& path) {
  const std::string name = NameOf(path);
  const size_t dot = name.find_last_of('.');
  const std::string base = dot == std::string::npos ? name : name.substr(0, dot);
  return FolderOf(path) + base + ".ADI";
}

void SqlCipherTable::Create(const std::string& path, const std::vector<FieldDef>& fields, const std::string& password) {
  const char* routine = "CreateTable";
  if (fields.empty()) Raise(code::kInvalidArgument, routine, path, "no fields defined");
  for (size_t i = 0; i < fields.size(); ++i) {
    const FieldDef& f = fields[i];
    if (f.name.empty() || f.name.size() > 128)
      Raise(code::kInvalidArgument, routine, path, "field " + std::to_string(i + 1) + " has no valid name");
    for (size_t j = 0; j < i; ++j)
      if (EqualNoCase(fields[j].name, f.name))
        Raise(code::kInvalidArgument, routine, path, "field " + f.name + " is defined twice");
    if (f.type == FieldType::Char && (f.length < 1 || f.length > 65530))
      Raise(code::kInvalidArgument, routine, path, "field " + f.name + " needs a length of 1 or more");
    if (f.type == FieldType::Numeric && (f.length < 1 || f.length > 32 || f.decimals < 0 || f.decimals > 15))
      Raise(code::kInvalidArgument, routine, path, "field " + f.name + " has no valid length or decimals");
  }
  if (Exists(path)) Raise(code::kAlreadyExists, routine, path, "the file exists already");

  // Built under a temporary name and linked into place, so the table appears whole or not at all.
  const std::string temp = path + ".creating-" + RandomId().substr(0, 8);
  try {
    sql::Db db;
    db.Open(temp, true);
    if (!password.empty()) db.Key(password);
    sql::Transaction tx(db);
    db.Exec("CREATE TABLE qorv_meta(key TEXT PRIMARY KEY, value TEXT)");
    db.Exec("CREATE TABLE qorv_fields(pos INTEGER PRIMARY KEY, name TEXT NOT NULL, type TEXT NOT NULL,"
            " length INTEGER NOT NULL, decimals INTEGER NOT NULL)");
    std::string cols;
    for (size_t i = 0; i < fields.size(); ++i) cols += ", " + Col(i);
    db.Exec("CREATE TABLE records(recno INTEGER PRIMARY KEY, del INTEGER NOT NULL DEFAULT 0" + cols + ")");
    sql::Stmt meta(db, "INSERT INTO qorv_meta(key, value) VALUES (?1, ?2)");
    for (const auto& [k, v] : {std::pair<std::string, std::string>{"format", kFormat},
                               {"id", RandomId()}, {"index_file", "0"}, {"autoinc", "1"}}) {
      meta.BindText(1, k);
      meta.BindText(2, v);
      meta.Run();
    }
    sql::Stmt field(db, "INSERT INTO qorv_fields(pos, name, type, length, decimals) VALUES (?1, ?2, ?3, ?4, ?5)");
    for (size_t i = 0; i < fields.size(); ++i) {
      field.Bind(1, static_cast<int64_t>(i + 1));
      field.BindText(2, fields[i].name);
      field.BindText(3, TypeCode(fields[i].type));
      field.Bind(4, static_cast<int64_t>(fields[i].length));
      field.Bind(5, static_cast<int64_t>(fields[i].decimals));
      field.Run();
    }
    tx.Commit();
  } catch (const sql::Failure& f) {
    ::unlink(temp.c_str());
    Raise(ErrorCodeOf(f, false), routine, path, f.message);
  }
  // The file reaches the disk before its name does.
  if (!SyncFile(temp) || ::link(temp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    Raise(err == EEXIST ? code::kAlreadyExists : err == EACCES || err == EROFS ? code::kReadOnly : code::kCannotOpen,
          routine, path, std::string("cannot create the file: ") + std::strerror(err));
  }
  ::unlink(temp.c_str());
  SyncFolder(FolderOf(path).empty() ? "." : FolderOf(path));
}

std::unique_ptr<Table> SqlCipherTable::Open(const std::string& path, const OpenOptions& options) {
  // A lock SQLite meets while another open commits (or recovers a journal) is transient: the
  // open waits for it as long as a record lock is waited for, then reports the table in use.
  constexpr auto kTransientLockWait = std::chrono::seconds(60);
  const auto start = std::chrono::steady_clock::now();
  const std::string resolved = path.empty() ? path : ResolveCase(path);
  for (int attempt = 0;; ++attempt) {
    std::unique_ptr<SqlCipherTable> table(new SqlCipherTable());
    try {
      table->OpenFiles(resolved, options);
      return table;
    } catch (const EDatabaseError& e) {
      if (!table->transientLock_ || std::chrono::steady_clock::now() - start >= kTransientLockWait) throw;
    }
    table.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(20 * (attempt + 1), 250)));
  }
}

void SqlCipherTable::RemoveStaleJournals() const {
  // Super-journals (USERS.ADT-mj...) of commits across both files, left by killed processes.
  // Under an exclusive open, after SQLite has rolled back any hot journal, a super-journal is
  // stale when neither file has a journal that could still name it.
  if (!exclusive_ || FileExists(path_ + "-journal") || FileExists(indexPath_ + "-journal")) return;
  const std::string folder = FolderOf(path_);
  const std::string prefix = NameOf(path_) + "-mj";
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return;
  std::vector<std::string> stale;
  while (dirent* e = ::readdir(dir))
    if (std::string_view(e->d_name).substr(0, prefix.size()) == prefix) stale.push_back(folder + e->d_name);
  ::closedir(dir);
  for (const std::string& f : stale) ::unlink(f.c_str());
}

void SqlCipherTable::OpenFiles(const std::string& path, const OpenOptions& options) {
  const char* routine = "OpenTable";
  path_ = path;
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) Fail(routine, code::kTableNotFound, "the table file does not exist");
  if (!S_ISREG(st.st_mode)) Fail(routine, code::kNotATable, "not a table file");
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path.c_str(), W_OK) != 0)
    Fail(routine, code::kReadOnly, "the table file is read-only");

  const std::string lockPath = FolderOf(path) + "." + NameOf(path) + ".lck";
  if (!lock_.Open(lockPath)) {
    if (errno == ELOOP)
      Fail(routine, code::kCannotOpen, "the lock file " + NameOf(lockPath) + " is a link or not a plain file; remove it");
    Fail(routine, code::kCannotOpen, std::string("cannot open the lock file: ") + std::strerror(errno));
  }
  if (!lock_.LockOpen(options.exclusive))
    Fail(routine, code::kTableInUse,
         options.exclusive ? "the table is open elsewhere; it cannot be opened exclusively"
                           : "the table is open exclusively elsewhere");
  exclusive_ = options.exclusive;
  password_ = options.password;

  try {
    db_.Open(path, false);
  } catch (const sql::Failure& f) {
    FailSql(routine, f);
  }
  // A first read lets SQLite roll back a journal left by a commit that was cut short; only then
  // does the header tell the table's true size. (An encrypted file cannot be read yet: its
  // journal is recovered once the key is given.)
  try {
    db_.Exec("PRAGMA schema_version");
  } catch (const sql::Failure& f) {
    const int rc = f.sqliteCode & 0xff;
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) FailSql(routine, f);
  }
  const std::string header = db_.ReadHeader(100);
  if (header.empty()) Fail(routine, code::kNotATable, "the file is empty");
  const bool plain = header.size() >= 16 && std::memcmp(header.data(), "SQLite format 3", 16) == 0;
  if (plain) {
    // A file cut short: SQLite would only notice when it reaches the missing pages. The header
    // holds the page size and, while its change counters agree, the number of pages.
    if (header.size() < 100) Fail(routine, code::kNotATable, "the table file is truncated");
    auto be = [&](size_t at, size_t n) {
      uint64_t v = 0;
      for (size_t i = 0; i < n; ++i) v = (v << 8) | static_cast<unsigned char>(header[at + i]);
      return v;
    };
    const uint64_t pageSize = be(16, 2) == 1 ? 65536 : be(16, 2);
    const bool countValid = be(24, 4) == be(92, 4);
    const int64_t size = db_.FileSize();
    if (countValid && size >= 0 && be(28, 4) * pageSize > static_cast<uint64_t>(size))
      Fail(routine, code::kNotATable, "the table file is truncated");
  }
  if (!plain) {
    const int64_t size = db_.FileSize();
    if (size < 1024 || size % 512 != 0) Fail(routine, code::kNotATable, "not a table file");
    if (password_.empty()) Fail(routine, code::kBadPassword, "the table is encrypted (or not a table file) and no password was given");
    try {
      db_.Key(password_);
    } catch (const sql::Failure& f) {
      FailSql(routine, f);
    }
    encrypted_ = true;
  }

  // The structure is read in one read transaction: one round of file locks.
  try {
    db_.Exec("BEGIN");
  } catch (const sql::Failure& f) {
    FailSql(routine, f);
  }
  struct EndRead {
    sql::Db& db;
    ~EndRead() { sqlite3_exec(db.Handle(), "COMMIT", nullptr, nullptr, nullptr); }
  } endRead{db_};
  try {
    sql::Stmt meta(db_, "SELECT key, value FROM qorv_meta");
    bool format = false;
    while (meta.Step()) {
      const std::string key = meta.Text(0);
      if (key == "format") format = meta.Text(1) == kFormat;
      else if (key == "id") tableId_ = meta.Text(1);
      else if (key == "index_file") indexExpected_ = meta.Text(1) == "1";
    }
    if (!format) Fail(routine, code::kNotATable, "not a table file");
  } catch (const sql::Failure& f) {
    if (encrypted_ && (f.sqliteCode == SQLITE_NOTADB))
      Fail(routine, code::kBadPassword, "wrong password for the encrypted table (or not a table file)");
    if (f.message.find("no such table") != std::string::npos) Fail(routine, code::kNotATable, "not a table file");
    FailSql(routine, f);
  }

  try {
    if (encrypted_) {
      // The header is encrypted: the page count comes from SQLite.
      sql::Stmt pages(db_, "PRAGMA page_count");
      pages.Step();
      const int64_t pageCount = pages.Int(0);
      sql::Stmt pageSize(db_, "PRAGMA page_size");
      pageSize.Step();
      const int64_t size = db_.FileSize();
      if (size >= 0 && size < pageCount * pageSize.Int(0)) Fail(routine, code::kNotATable, "the table file is truncated");
    }

    sql::Stmt fields(db_, "SELECT name, type, length, decimals FROM qorv_fields ORDER BY pos");
    while (fields.Step()) {
      FieldDef f;
      f.name = fields.Text(0);
      if (!TypeFromCode(fields.Text(1), f.type)) Fail(routine, code::kNotATable, "unknown field type " + fields.Text(1));
      f.length = static_cast<int>(fields.Int(2));
      f.decimals = static_cast<int>(fields.Int(3));
      fieldByName_.emplace(UpperCopy(f.name), static_cast<int>(fields_.size()));
      fields_.push_back(f);
    }
    if (fields_.empty()) Fail(routine, code::kNotATable, "the table has no fields");
    // Every column must be there: a damaged structure is found now, not while reading records.
    const std::string select = "SELECT recno, del, " + Columns() + " FROM main.records AS t ";
    natForward_.Prepare(db_, select + "WHERE recno > ?1 AND (del = 0 OR ?2) ORDER BY recno LIMIT ?3");
  } catch (const sql::Failure& f) {
    FailSql(routine, f);
  }
  // Index data exists once an index was created; only then is the folder searched for it.
  indexPath_ = IndexFilePath(path);
  const bool attach = options.openIndexes && indexExpected_;
  if (!attach) First();  // still inside the read transaction
  sqlite3_exec(db_.Handle(), "COMMIT", nullptr, nullptr, nullptr);
  if (!attach) {
    RemoveStaleJournals();
    return;
  }

  indexPath_ = ResolveCase(indexPath_);
  if (!FileExists(indexPath_)) Fail(routine, code::kIndexMissing, "the index file " + NameOf(indexPath_) + " is missing");
  AttachIndexFile(false);
  LoadIndexes();
  RemoveStaleJournals();
  First();
}

void SqlCipherTable::AttachIndexFile(bool create) {
  const char* routine = "OpenIndex";
  // A new index file is written beside the table's own and swapped in whole when done.
  const std::string file = create ? indexPath_ + ".new" : indexPath_;
  try {
    if (create) {
      if (indexAttached_) db_.Exec("DETACH DATABASE ix");
      indexAttached_ = false;
      for (Index& ix : indexes_) ix.Forget();
      indexes_.clear();
      current_ = -1;
      ::unlink(file.c_str());
      ::unlink((file + "-journal").c_str());
      // The main connection opens files without creating them: the new file is made here.
      sql::Db fresh;
      fresh.Open(file, true);
      // The index file takes the table file's salt: one derived key opens both.
      if (encrypted_) fresh.Key(password_, db_.ReadHeader(16));
      fresh.Exec("PRAGMA user_version = 1");
    }
    // The key is always given: without it an attached file is read as plain.
    db_.Attach(file, "ix", encrypted_ ? password_ : std::string());
    indexAttached_ = true;
    if (create) {
      pendingIndex_ = file;
      // The new file counts only once it is whole and swapped in, which syncs it: until then its
      // commits need no syncs of their own, nor a super-journal with the table file.
      db_.Exec("PRAGMA ix.synchronous = OFF");
      sql::Transaction tx(db_);
      db_.Exec("CREATE TABLE ix.qorv_index_meta(key TEXT PRIMARY KEY, value TEXT)");
      db_.Exec("CREATE TABLE ix.qorv_indexes(ord INTEGER PRIMARY KEY, tag TEXT NOT NULL, expression TEXT NOT NULL,"
               " condition TEXT NOT NULL, options INTEGER NOT NULL, page_size INTEGER NOT NULL)");
      sql::Stmt meta(db_, "INSERT INTO ix.qorv_index_meta(key, value) VALUES ('table_id', ?1)");
      meta.BindText(1, tableId_);
      meta.Run();
      db_.Exec("UPDATE main.qorv_meta SET value = '1' WHERE key = 'index_file'");
      tx.Commit();
      indexExpected_ = true;
    } else {
      sql::Stmt meta(db_, "SELECT value FROM ix.qorv_index_meta WHERE key = 'table_id'");
      if (!meta.Step() || meta.Text(0) != tableId_)
        Fail(routine, code::kIndexDamaged, "the index file " + NameOf(indexPath_) + " does not belong to the table");
    }
  } catch (const sql::Failure& f) {
    if (!create) FailIndexData(routine, f);
    FailSql(routine, f, true);
  }
}

void SqlCipherTable::FailIndexData(const std::string& routine, const sql::Failure& f) const {
  // An index file that is empty, half written or missing its tables is damaged index data,
  // which a rebuild repairs; only a lock held elsewhere is something else.
  const int rc = f.sqliteCode & 0xff;
  if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) FailSql(routine, f, true);
  Raise(code::kIndexDamaged, routine, path_, "the index file " + NameOf(indexPath_) + " is damaged: " + f.message);
}

void SqlCipherTable::SwapInPendingIndex() {
  if (pendingIndex_.empty()) return;
  const std::string pending = std::move(pendingIndex_);
  pendingIndex_.clear();
  const bool failed = pendingFailed_;
  pendingFailed_ = false;
  for (Index& ix : indexes_) ix.Forget();
  if (indexAttached_) {
    try {
      db_.Exec("DETACH DATABASE ix");
    } catch (const sql::Failure& f) {
      FailSql("OpenIndex", f, true);
    }
    indexAttached_ = false;
  }
  if (failed) {
    // A build that failed part-way never replaces the table's index file.
    ::unlink(pending.c_str());
    return;
  }
  if (!DurableRename(pending, indexPath_))
    Fail("OpenIndex", code::kIoError, "cannot put the new index file in place: " + std::string(std::strerror(errno)));
}

void SqlCipherTable::LoadIndexes() {
  const char* routine = "OpenIndex";
  try {
    sql::Stmt s(db_, "SELECT ord, tag, expression, condition, options, page_size FROM ix.qorv_indexes ORDER BY ord");
    while (s.Step()) {
      Index ix;
      ix.ord = s.Int(0);
      ix.def.tag = s.Text(1);
      ix.def.expression = s.Text(2);
      ix.def.condition = s.Text(3);
      ix.def.options = static_cast<int>(s.Int(4));
      ix.def.pageSize = static_cast<uint16_t>(s.Int(5));
      try {
        ParseKeys(ix);
      } catch (const EDatabaseError& e) {
        Fail(routine, code::kIndexDamaged, "index " + ix.def.tag + " does not fit the table: " + e.what());
      }
      indexes_.push_back(std::move(ix));
    }
    for (Index& ix : indexes_) {
      sql::Stmt probe(db_, "SELECT k, r FROM ix.k" + std::to_string(ix.ord) + " LIMIT 0");
      probe.Step();
    }
  } catch (const sql::Failure& f) {
    FailIndexData(routine, f);
  }
}

SqlCipherTable::~SqlCipherTable() {
  try {
    if (state_ != EditState::Browse) Cancel();
  } catch (...) {
  }
  try {
    if (bulkDepth_ > 0) {
      bulkDepth_ = 1;
      EndBulk();
    }
  } catch (...) {
  }
  try {
    // An index file built on this open takes the place of the table's own when it is whole.
    SwapInPendingIndex();
  } catch (...) {
  }
}

// ---- helpers -------------------------------------------------------------------------------------

void SqlCipherTable::FailSql(const std::string& routine, const sql::Failure& f, bool indexData) const {
  const int rc = f.sqliteCode & 0xff;
  transientLock_ = rc == SQLITE_BUSY || rc == SQLITE_LOCKED;
  Raise(ErrorCodeOf(f, indexData), routine, path_, f.message);
}

std::string SqlCipherTable::Columns() const {
  std::string cols;
  for (size_t i = 0; i < fields_.size(); ++i) cols += (i ? ", t." : "t.") + Col(i);
  return cols;
}

void SqlCipherTable::Ensure(sql::Stmt& s, const std::string& sqlText) {
  if (!s.Prepared()) s.Prepare(db_, sqlText);
}

// Assigning in place keeps the value's text buffer for the next record read into it.
void SqlCipherTable::ReadColumn(sql::Stmt& s, int col, int field, Value& into) const {
  if (s.Type(col) == SQLITE_NULL) {
    into = Value::Null();
    return;
  }
  switch (fields_[static_cast<size_t>(field)].type) {
  case FieldType::Char: case FieldType::Memo: case FieldType::Binary: into.SetText(s.Bytes(col)); return;
  case FieldType::Numeric: case FieldType::Double: case FieldType::TimeStamp: into = Value::OfNumber(s.Real(col)); return;
  case FieldType::Integer: case FieldType::AutoInc: into = Value::OfNumber(static_cast<double>(s.Int(col))); return;
  case FieldType::Date: into = Value::OfDate(static_cast<int32_t>(s.Int(col))); return;
  case FieldType::Logical: into = Value::OfLogical(s.Int(col) != 0); return;
  }
  into = Value::Null();
}

void SqlCipherTable::ReadRow(sql::Stmt& s, bool withKey, Row& row) const {
  int c = 0;
  if (withKey) row.key.assign(s.Bytes(c++));
  else row.key.clear();
  row.recno = s.Int(c++);
  row.deleted = s.Int(c++) != 0;
  row.values.resize(fields_.size());
  for (size_t i = 0; i < fields_.size(); ++i) ReadColumn(s, c + static_cast<int>(i), static_cast<int>(i), row.values[i]);
}

SqlCipherTable::Row SqlCipherTable::ReadRow(sql::Stmt& s, bool withKey) const {
  Row row;
  ReadRow(s, withKey, row);
  return row;
}

void SqlCipherTable::PrepareIndexStatements(Index& ix) {
  if (ix.forward.Prepared()) return;
  const std::string t = "ix.k" + std::to_string(ix.ord);
  const std::string select = "SELECT i.k, t.recno, t.del, " + Columns() + " FROM " + t +
                             " AS i JOIN main.records AS t ON t.recno = i.r ";
  ix.forward.Prepare(db_, select + "WHERE (i.k, i.r) > (?1, ?2) ORDER BY i.k, i.r LIMIT ?3");
  ix.backward.Prepare(db_, select + "WHERE (i.k, i.r) < (?1, ?2) ORDER BY i.k DESC, i.r DESC LIMIT ?3");
  ix.last.Prepare(db_, select + "ORDER BY i.k DESC, i.r DESC LIMIT ?3");
  ix.insert.Prepare(db_, "INSERT INTO " + t + "(k, r) VALUES (?1, ?2)");
  ix.erase.Prepare(db_, "DELETE FROM " + t + " WHERE k = ?1 AND r = ?2");
  ix.duplicate.Prepare(db_, "SELECT r FROM " + t + " WHERE k = ?1 AND r <> ?2 LIMIT 1");
}


} // namespace engine::sqlcipher
