// Tables of the engine on SQLCipher: files, structure, cursor, editing, indexes, maintenance and
// encryption.
#include "db/engine/Table.h"

#include "db/engine/DatabaseError.h"
#include "db/engine/EngineInternal.h"
#include "db/engine/Settings.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>

namespace engine {

namespace {

constexpr const char* kFormat = "qorvane table 1";
constexpr size_t kWindow = 64;       // records read ahead while walking
constexpr int kBulkBatch = 50000;    // posts per transaction in bulk work
constexpr int64_t kScanChunk = 2000; // records per query while building indexes

using VT = Value::Type;

// Names of fields, indexes and files are ASCII; folding only a-z keeps the locale out of it.
char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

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

std::string Col(size_t i) { return "c" + std::to_string(i + 1); }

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
std::string FormatNumber(double n, const FieldDef& f) {
  char buf[400];  // room for the widest fixed form of a double
  std::to_chars_result r{};
  if (f.type == FieldType::Integer || f.type == FieldType::AutoInc)
    r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(std::llround(n)));
  else if (f.type == FieldType::Numeric)
    r = std::to_chars(buf, buf + sizeof buf, n, std::chars_format::fixed, f.decimals);
  else
    r = std::to_chars(buf, buf + sizeof buf, n, std::chars_format::general, 15);
  return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string();
}

// A number with blanks around it and nothing else.
bool ParseNumber(const std::string& text, double& out) {
  const size_t b = text.find_first_not_of(' ');
  if (b == std::string::npos) return false;
  const char* p = text.c_str() + b;
  char* end = nullptr;
  errno = 0;
  out = std::strtod(p, &end);
  if (end == p || errno != 0 || !std::isfinite(out)) return false;
  const size_t rest = static_cast<size_t>(end - text.c_str());
  return text.find_first_not_of(' ', rest) == std::string::npos;
}

std::string TimeStampText(double days) {
  const int32_t day = static_cast<int32_t>(std::floor(days));
  long secs = std::lround((days - day) * 86400.0);
  if (secs >= 86400) secs = 86399;
  char buf[64];
  std::snprintf(buf, sizeof buf, " %02ld:%02ld:%02ld", secs / 3600, (secs / 60) % 60, secs % 60);
  return DateToText(day) + buf;
}

bool ParseTimeStamp(const std::string& text, double& out) {
  const std::string t = RightTrim(text);
  const size_t space = t.find(' ');
  const int32_t day = DateFromText(t.substr(0, space));
  if (!day) return false;
  int h = 0, m = 0, s = 0;
  if (space != std::string::npos && std::sscanf(t.c_str() + space, " %d:%d:%d", &h, &m, &s) < 2) return false;
  out = day + (h * 3600 + m * 60 + s) / 86400.0;
  return true;
}

} // namespace

// Gives the expression evaluator the values of a record.
class Table::Reader : public RowReader {
public:
  explicit Reader(const std::vector<Value>& values) : values_(values) {}
  Value FieldValue(int field) const override { return values_[static_cast<size_t>(field)]; }

private:
  const std::vector<Value>& values_;
};

// ---- files -------------------------------------------------------------------------------------

bool Table::Exists(const std::string& path) { return FileExists(ResolveCase(path)); }

std::string Table::IndexFilePath(const std::string& path) {
  const std::string name = NameOf(path);
  const size_t dot = name.find_last_of('.');
  const std::string base = dot == std::string::npos ? name : name.substr(0, dot);
  return FolderOf(path) + base + ".ADI";
}

void Table::Create(const std::string& path, const std::vector<FieldDef>& fields) {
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
  if (::link(temp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    Raise(err == EEXIST ? code::kAlreadyExists : err == EACCES || err == EROFS ? code::kReadOnly : code::kCannotOpen,
          routine, path, std::string("cannot create the file: ") + std::strerror(err));
  }
  ::unlink(temp.c_str());
}

std::unique_ptr<Table> Table::Open(const std::string& path, const OpenOptions& options) {
  std::unique_ptr<Table> table(new Table());
  table->OpenFiles(path.empty() ? path : ResolveCase(path), options);
  return table;
}

void Table::OpenFiles(const std::string& path, const OpenOptions& options) {
  const char* routine = "OpenTable";
  path_ = path;
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) Fail(routine, code::kTableNotFound, "the table file does not exist");
  if (!S_ISREG(st.st_mode)) Fail(routine, code::kNotATable, "not a table file");
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path.c_str(), W_OK) != 0)
    Fail(routine, code::kReadOnly, "the table file is read-only");

  const std::string lockPath = FolderOf(path) + "." + NameOf(path) + ".lck";
  if (!lock_.Open(lockPath)) Fail(routine, code::kCannotOpen, std::string("cannot open the lock file: ") + std::strerror(errno));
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
  if (!attach) return;

  indexPath_ = ResolveCase(indexPath_);
  if (!FileExists(indexPath_)) Fail(routine, code::kIndexMissing, "the index file " + NameOf(indexPath_) + " is missing");
  AttachIndexFile(false);
  LoadIndexes();
  First();
}

void Table::AttachIndexFile(bool create) {
  const char* routine = "OpenIndex";
  try {
    if (create) {
      if (indexAttached_) db_.Exec("DETACH DATABASE ix");
      indexAttached_ = false;
      for (Index& ix : indexes_) {
        ix.forward = {}; ix.backward = {}; ix.first = {}; ix.last = {};
        ix.insert = {}; ix.erase = {}; ix.duplicate = {};
      }
      indexes_.clear();
      current_ = -1;
      ::unlink(indexPath_.c_str());
      ::unlink((indexPath_ + "-journal").c_str());
      // The main connection opens files without creating them: the new file is made here.
      sql::Db fresh;
      fresh.Open(indexPath_, true);
      if (encrypted_) fresh.Key(password_);
      fresh.Exec("PRAGMA user_version = 1");
    }
    // The key is always given: without it an attached file is read as plain.
    sql::Stmt attach(db_, "ATTACH DATABASE ?1 AS ix KEY ?2");
    attach.BindText(1, indexPath_);
    attach.BindText(2, encrypted_ ? password_ : std::string());
    attach.Run();
    indexAttached_ = true;
    if (create) {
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
    FailSql(routine, f, true);
  }
}

void Table::LoadIndexes() {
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
        ix.key = Expression::Parse(ix.def.expression, fields_, Expression::Kind::Key);
        if (!RightTrim(ix.def.condition).empty())
          ix.condition = Expression::Parse(ix.def.condition, fields_, Expression::Kind::Condition);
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
    FailSql(routine, f, true);
  }
}

Table::~Table() {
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
}

// ---- helpers -------------------------------------------------------------------------------------

void Table::Fail(const std::string& routine, int errorCode, const std::string& detail) const {
  Raise(errorCode, routine, path_, detail);
}

void Table::FailSql(const std::string& routine, const sql::Failure& f, bool indexData) const {
  Raise(ErrorCodeOf(f, indexData), routine, path_, f.message);
}

void Table::RequireExclusive(const char* routine) const {
  if (!exclusive_) Fail(routine, code::kNeedsExclusive, "the table must be open exclusively");
}

int Table::FieldIndex(std::string_view name) const {
  const auto found = fieldByName_.find(UpperCopy(name));
  return found == fieldByName_.end() ? -1 : found->second;
}

int Table::RequireField(std::string_view name) const {
  const int i = FieldIndex(name);
  if (i < 0) Fail("Field", code::kFieldNotFound, "no field named " + std::string(name));
  return i;
}

int Table::IndexOrder(std::string_view tag) const {
  for (size_t i = 0; i < indexes_.size(); ++i)
    if (EqualNoCase(indexes_[i].def.tag, tag)) return static_cast<int>(i);
  return -1;
}

std::string Table::Columns() const {
  std::string cols;
  for (size_t i = 0; i < fields_.size(); ++i) cols += (i ? ", t." : "t.") + Col(i);
  return cols;
}

void Table::Ensure(sql::Stmt& s, const std::string& sqlText) {
  if (!s.Prepared()) s.Prepare(db_, sqlText);
}

Value Table::ColumnValue(sql::Stmt& s, int col, int field) const {
  if (s.Type(col) == SQLITE_NULL) return Value::Null();
  switch (fields_[static_cast<size_t>(field)].type) {
  case FieldType::Char: case FieldType::Memo: case FieldType::Binary: return Value::OfText(s.Text(col));
  case FieldType::Numeric: case FieldType::Double: case FieldType::TimeStamp: return Value::OfNumber(s.Real(col));
  case FieldType::Integer: case FieldType::AutoInc: return Value::OfNumber(static_cast<double>(s.Int(col)));
  case FieldType::Date: return Value::OfDate(static_cast<int32_t>(s.Int(col)));
  case FieldType::Logical: return Value::OfLogical(s.Int(col) != 0);
  }
  return Value::Null();
}

Table::Row Table::ReadRow(sql::Stmt& s, bool withKey) const {
  Row row;
  int c = 0;
  if (withKey) row.key = s.Text(c++);
  row.recno = s.Int(c++);
  row.deleted = s.Int(c++) != 0;
  row.values.reserve(fields_.size());
  for (size_t i = 0; i < fields_.size(); ++i) row.values.push_back(ColumnValue(s, c + static_cast<int>(i), static_cast<int>(i)));
  return row;
}

std::string Table::StoredKey(const Index& ix, const std::vector<Value>& values, bool& inIndex) const {
  Reader reader(values);
  inIndex = !ix.condition.Valid() || ix.condition.Holds(reader);
  std::string key = ix.key.Key(reader);
  return (ix.def.options & kIndexDescending) ? InvertKey(std::move(key)) : key;
}

void Table::PrepareIndexStatements(Index& ix) {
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

// ---- cursor --------------------------------------------------------------------------------------

void Table::ClearWindow() {
  window_.clear();
  windowPos_ = 0;
  windowAtEdge_ = false;
}

// Reads up to `limit` records after (forward) or before the anchor (from the edge when
// anchorKey is null) into the window, keeping those that pass the filter; reads on until one
// passes or the records run out.
bool Table::Fetch(bool forward, const std::string* anchorKey, int64_t anchorRecno, size_t limit) {
  ClearWindow();
  windowForward_ = forward;
  const char* routine = forward ? "Next" : "Prior";
  std::string key = anchorKey ? *anchorKey : std::string();
  int64_t recno = anchorKey ? anchorRecno : (forward ? -1 : std::numeric_limits<int64_t>::max());
  bool fromEdge = anchorKey == nullptr;
  try {
    while (true) {
      sql::Stmt* s = nullptr;
      const bool indexed = current_ >= 0;
      if (indexed) {
        Index& ix = indexes_[static_cast<size_t>(current_)];
        PrepareIndexStatements(ix);
        if (!forward && fromEdge) {
          s = &ix.last;
        } else {
          s = forward ? &ix.forward : &ix.backward;
          s->BindBlob(1, key);
          s->Bind(2, recno);
        }
      } else {
        const std::string select = "SELECT recno, del, " + Columns() + " FROM main.records AS t ";
        Ensure(natForward_, select + "WHERE recno > ?1 AND (del = 0 OR ?2) ORDER BY recno LIMIT ?3");
        Ensure(natBackward_, select + "WHERE recno < ?1 AND (del = 0 OR ?2) ORDER BY recno DESC LIMIT ?3");
        s = forward ? &natForward_ : &natBackward_;
        s->Bind(1, recno);
        s->Bind(2, static_cast<int64_t>(ShowDeleted() ? 1 : 0));
      }
      s->Bind(3, static_cast<int64_t>(limit));
      size_t got = 0;
      try {
        while (s->Step()) {
          ++got;
          Row row = ReadRow(*s, indexed);
          key = row.key;
          recno = row.recno;
          if (filter_.Valid() && !filter_.Holds(Reader(row.values))) continue;
          window_.push_back(std::move(row));
        }
      } catch (...) {
        s->Reset();
        throw;
      }
      s->Reset();
      fromEdge = false;
      if (got < limit) {
        windowAtEdge_ = true;
        break;
      }
      if (!window_.empty()) break;
    }
  } catch (const sql::Failure& f) {
    FailSql(routine, f, current_ >= 0);
  }
  return !window_.empty();
}

void Table::SetCurrent(Row row) {
  row_ = std::move(row);
  has_ = true;
}

void Table::First() {
  if (!db_.IsOpen()) return;
  if (state_ != EditState::Browse) Post();
  if (Fetch(true, nullptr, 0, kWindow)) {
    SetCurrent(std::move(window_[0]));
    windowPos_ = 0;
    eof_ = false;
    bof_ = true;
  } else {
    has_ = false;
    eof_ = bof_ = true;
  }
}

void Table::Last() {
  if (state_ != EditState::Browse) Post();
  if (Fetch(false, nullptr, 0, kWindow)) {
    SetCurrent(std::move(window_[0]));
    windowPos_ = 0;
    eof_ = true;
    bof_ = false;
  } else {
    has_ = false;
    eof_ = bof_ = true;
  }
}

void Table::Next() {
  if (state_ != EditState::Browse) Post();
  if (!has_) {
    eof_ = true;
    return;
  }
  if (windowForward_ && windowPos_ + 1 < window_.size()) {
    SetCurrent(std::move(window_[++windowPos_]));
    eof_ = bof_ = false;
    return;
  }
  if (windowForward_ && !window_.empty() && windowAtEdge_) {
    eof_ = true;
    return;
  }
  std::string key = row_.key;
  if (current_ >= 0 && key.empty()) {
    bool in = false;
    key = StoredKey(indexes_[static_cast<size_t>(current_)], row_.values, in);
  }
  if (Fetch(true, &key, row_.recno, kWindow)) {
    SetCurrent(std::move(window_[0]));
    eof_ = bof_ = false;
  } else {
    eof_ = true;
  }
}

void Table::Prior() {
  if (state_ != EditState::Browse) Post();
  if (!has_) {
    bof_ = true;
    return;
  }
  if (!windowForward_ && windowPos_ + 1 < window_.size()) {
    SetCurrent(std::move(window_[++windowPos_]));
    eof_ = bof_ = false;
    return;
  }
  if (!windowForward_ && !window_.empty() && windowAtEdge_) {
    bof_ = true;
    return;
  }
  std::string key = row_.key;
  if (current_ >= 0 && key.empty()) {
    bool in = false;
    key = StoredKey(indexes_[static_cast<size_t>(current_)], row_.values, in);
  }
  if (Fetch(false, &key, row_.recno, kWindow)) {
    SetCurrent(std::move(window_[0]));
    eof_ = bof_ = false;
  } else {
    bof_ = true;
  }
}

bool Table::LoadRecord(int64_t recno, Row& out) {
  try {
    Ensure(byRecno_, "SELECT recno, del, " + Columns() + " FROM main.records AS t WHERE recno = ?1");
    byRecno_.Bind(1, recno);
    const bool found = byRecno_.Step();
    if (found) out = ReadRow(byRecno_, false);
    byRecno_.Reset();
    if (found && current_ >= 0) {
      bool in = false;
      out.key = StoredKey(indexes_[static_cast<size_t>(current_)], out.values, in);
    }
    return found;
  } catch (const sql::Failure& f) {
    byRecno_.Reset();
    FailSql("GotoRecord", f);
  }
}

bool Table::GoTo(int64_t recno) {
  if (state_ != EditState::Browse) Post();
  Row row;
  if (recno <= 0 || !LoadRecord(recno, row)) return false;
  ClearWindow();
  SetCurrent(std::move(row));
  eof_ = bof_ = false;
  return true;
}

int64_t Table::RecordCount() {
  try {
    sql::Stmt s(db_, "SELECT count(*) FROM main.records WHERE del = 0");
    s.Step();
    return s.Int(0);
  } catch (const sql::Failure& f) {
    FailSql("RecordCount", f);
  }
}

void Table::SelectIndex(std::string_view tag) {
  const int i = IndexOrder(tag);
  if (i < 0) Fail("SelectIndex", code::kIndexNotFound, "no index named " + std::string(tag));
  if (state_ != EditState::Browse) Post();
  current_ = i;
  ClearWindow();
  First();
}

void Table::SelectNaturalOrder() {
  if (state_ != EditState::Browse) Post();
  current_ = -1;
  ClearWindow();
  First();
}

std::string Table::CurrentIndexExpression() const {
  return current_ >= 0 ? indexes_[static_cast<size_t>(current_)].def.expression : std::string();
}

void Table::SetFilter(const std::string& expression) {
  if (RightTrim(expression).empty()) {
    filter_ = Expression();
    filterText_.clear();
  } else {
    try {
      filter_ = Expression::Parse(expression, fields_, Expression::Kind::Condition);
    } catch (const EDatabaseError& e) {
      Fail("SetFilter", e.code(), e.what());
    }
    filterText_ = expression;
  }
  ClearWindow();
  First();
}

bool Table::PassesFilter() const {
  return !filter_.Valid() || (has_ && filter_.Holds(Reader(row_.values)));
}

// ---- searches ------------------------------------------------------------------------------------

bool Table::SeekStored(const std::string& storedPrefix, bool nearest) {
  if (current_ < 0) Fail(nearest ? "FindNearest" : "FindKey", code::kIndexNotFound, "no index is selected");
  if (state_ != EditState::Browse) Post();
  // Keys are bytes; (prefix, -1) sits just before the first entry at or above the prefix.
  if (Fetch(true, &storedPrefix, -1, nearest ? kWindow : 1)) {
    const Row& found = window_[0];
    if (!nearest && found.key.compare(0, storedPrefix.size(), storedPrefix) != 0) {
      ClearWindow();
      return false;
    }
    SetCurrent(std::move(window_[0]));
    windowPos_ = 0;
    if (!nearest) ClearWindow();
    eof_ = bof_ = false;
    return true;
  }
  ClearWindow();
  if (nearest) {
    Last();
    eof_ = true;
  }
  return false;
}

bool Table::FindKey(const std::vector<Value>& values) {
  if (current_ < 0) Fail("FindKey", code::kIndexNotFound, "no index is selected");
  const Index& ix = indexes_[static_cast<size_t>(current_)];
  std::string key;
  const size_t n = std::min(values.size(), ix.key.Segments().size());
  // With exact matching (the default) a text value matches the whole key part, never a prefix
  // of a longer one; without it the last part matches as a prefix of its own length.
  for (size_t i = 0; i < n; ++i) key += ix.key.SegmentKey(i, values[i], Exact() || i + 1 < n);
  if (ix.def.options & kIndexDescending) key = InvertKey(key);
  return SeekStored(key, false);
}

void Table::FindNearest(const std::vector<Value>& values) {
  if (current_ < 0) Fail("FindNearest", code::kIndexNotFound, "no index is selected");
  const Index& ix = indexes_[static_cast<size_t>(current_)];
  std::string key;
  const size_t n = std::min(values.size(), ix.key.Segments().size());
  for (size_t i = 0; i < n; ++i) key += ix.key.SegmentKey(i, values[i], i + 1 < n);
  if (ix.def.options & kIndexDescending) key = InvertKey(key);
  SeekStored(key, true);
}

bool Table::Seek(const std::string& rawKey) {
  if (current_ < 0) Fail("Seek", code::kIndexNotFound, "no index is selected");
  const bool descending = indexes_[static_cast<size_t>(current_)].def.options & kIndexDescending;
  return SeekStored(descending ? InvertKey(rawKey) : rawKey, false);
}

void Table::SeekNearest(const std::string& rawKey) {
  if (current_ < 0) Fail("Seek", code::kIndexNotFound, "no index is selected");
  const bool descending = indexes_[static_cast<size_t>(current_)].def.options & kIndexDescending;
  SeekStored(descending ? InvertKey(rawKey) : rawKey, true);
}

std::string Table::ExtractKey() const {
  if (current_ < 0 || !has_) return {};
  const Index& ix = indexes_[static_cast<size_t>(current_)];
  bool in = false;
  const std::string stored = StoredKey(ix, state_ == EditState::Browse ? row_.values : buffer_, in);
  return (ix.def.options & kIndexDescending) ? InvertKey(stored) : stored;
}

bool Table::Locate(const std::vector<std::string>& fieldNames, const std::vector<Value>& values,
                   bool caseInsensitive, bool partial) {
  if (fieldNames.size() != values.size()) Fail("Locate", code::kInvalidArgument, "one value per field is needed");
  std::vector<int> idx;
  std::vector<Value> wanted;
  for (size_t i = 0; i < fieldNames.size(); ++i) {
    idx.push_back(RequireField(fieldNames[i]));
    Value v = values[i];
    if (v.type != VT::Null) v = Convert(idx.back(), v);
    wanted.push_back(v);
  }
  auto fold = [&](std::string s) { return caseInsensitive ? UpperCopy(s) : s; };
  auto matches = [&](const std::vector<Value>& row) {
    for (size_t i = 0; i < idx.size(); ++i) {
      const Value& a = row[static_cast<size_t>(idx[i])];
      const Value& b = wanted[i];
      if (b.type == VT::Null) {
        if (!a.empty) return false;
        continue;
      }
      if (a.type == VT::Null) {
        if (!b.empty) return false;
        continue;
      }
      if (b.type == VT::Text) {
        const std::string x = fold(RightTrim(a.text)), y = fold(RightTrim(b.text));
        if (partial ? x.compare(0, y.size(), y) != 0 : x != y) return false;
      } else if (b.type == VT::Number) {
        if (a.number != b.number) return false;
      } else if (b.type == VT::Date) {
        if (a.day != b.day) return false;
      } else if (b.type == VT::Logical) {
        if (a.logical != b.logical) return false;
      }
    }
    return true;
  };
  const Row saved = row_;
  const bool hadRecord = has_, savedEof = eof_, savedBof = bof_;
  First();
  while (has_) {
    if (matches(row_.values)) return true;
    Next();
    if (eof_) break;
  }
  // Not found: back where we were.
  ClearWindow();
  row_ = saved;
  has_ = hadRecord;
  eof_ = savedEof;
  bof_ = savedBof;
  return false;
}

// ---- values --------------------------------------------------------------------------------------

const Value& Table::ValueAt(int field) const {
  static const Value kNull;
  if (field < 0 || static_cast<size_t>(field) >= fields_.size())
    Fail("GetField", code::kFieldNotFound, "no field number " + std::to_string(field + 1));
  if (state_ != EditState::Browse) return buffer_[static_cast<size_t>(field)];
  if (!has_) return kNull;
  return row_.values[static_cast<size_t>(field)];
}

std::string Table::GetText(int field) const {
  const Value& v = ValueAt(field);
  if (v.type == VT::Null) return "";
  const FieldDef& f = fields_[static_cast<size_t>(field)];
  switch (f.type) {
  case FieldType::Char: return RightTrim(v.text);
  case FieldType::Memo: case FieldType::Binary: return v.text;
  case FieldType::Date: return DateToText(v.day);
  case FieldType::Logical: return v.logical ? "T" : "F";
  case FieldType::TimeStamp: return TimeStampText(v.number);
  default: return FormatNumber(v.number, f);
  }
}

Value Table::Convert(int field, Value v) const {
  const FieldDef& f = fields_[static_cast<size_t>(field)];
  auto bad = [&](const std::string& what) {
    Fail("SetField", code::kInvalidArgument, "field " + f.name + " cannot take " + what);
  };
  if (v.type == VT::Null) return Value::Null();
  switch (f.type) {
  case FieldType::Char: {
    std::string s;
    switch (v.type) {
    case VT::Text: s = std::move(v.text); break;
    case VT::Number: s = FormatNumber(v.number, FieldDef{f.name, FieldType::Double, 0, 0}); break;
    case VT::Date: s = DateToText(v.day); break;
    case VT::Logical: s = v.logical ? "T" : "F"; break;
    default: break;
    }
    if (s.size() > static_cast<size_t>(f.length)) s.resize(static_cast<size_t>(f.length));
    return Value::OfText(RightTrim(std::move(s)));
  }
  case FieldType::Memo: case FieldType::Binary:
    if (v.type != VT::Text) bad("a value that is not text");
    return v;
  case FieldType::Numeric: case FieldType::Double: case FieldType::Integer: case FieldType::AutoInc: {
    double n = 0;
    if (v.type == VT::Number) n = v.number;
    else if (v.type == VT::Text) {
      if (RightTrim(v.text).find_first_not_of(' ') == std::string::npos) return Value::Null();
      if (!ParseNumber(v.text, n)) bad("\"" + v.text + "\"");
    } else if (v.type == VT::Logical) n = v.logical ? 1 : 0;
    else bad("a date");
    if (!std::isfinite(n)) bad("a number that is not finite");
    if (f.type == FieldType::Numeric) {
      const double scale = std::pow(10.0, f.decimals);
      n = std::round(n * scale) / scale;
    } else if (f.type == FieldType::Integer || f.type == FieldType::AutoInc) {
      if (std::fabs(n) > 9.2e18) bad("a number out of the integer range");
      n = static_cast<double>(std::llround(n));
    }
    return Value::OfNumber(n);
  }
  case FieldType::Date: {
    if (v.type == VT::Date) return v.day ? v : Value::Null();
    if (v.type == VT::Text) {
      if (RightTrim(v.text).find_first_not_of(' ') == std::string::npos) return Value::Null();
      int32_t day = DateFromText(v.text);
      if (!day) day = DateFromKeyText(RightTrim(v.text));
      if (!day) bad("\"" + v.text + "\" as a date");
      return Value::OfDate(day);
    }
    if (v.type == VT::Number) {
      if (!(v.number >= 1 && v.number < 1e7)) bad("a number as a date");
      return Value::OfDate(static_cast<int32_t>(std::floor(v.number)));
    }
    bad("a logical value");
    return Value::Null();
  }
  case FieldType::Logical: {
    if (v.type == VT::Logical) return v;
    if (v.type == VT::Number) return Value::OfLogical(v.number != 0);
    if (v.type == VT::Text) {
      const std::string t = UpperCopy(RightTrim(v.text));
      if (t.empty()) return Value::Null();
      return Value::OfLogical(t == "T" || t == "Y" || t == "TRUE" || t == ".T." || t == "1" || t == "YES");
    }
    bad("a date");
    return Value::Null();
  }
  case FieldType::TimeStamp: {
    if (v.type == VT::Number) {
      if (!(v.number >= 0 && v.number < 1e7)) bad("a number as a time stamp");
      return v;
    }
    if (v.type == VT::Date) return v.day ? Value::OfNumber(v.day) : Value::Null();
    if (v.type == VT::Text) {
      if (RightTrim(v.text).empty()) return Value::Null();
      double days = 0;
      if (!ParseTimeStamp(v.text, days)) bad("\"" + v.text + "\" as a time stamp");
      return Value::OfNumber(days);
    }
    bad("a logical value");
    return Value::Null();
  }
  }
  return Value::Null();
}

void Table::Set(int field, Value value) {
  if (field < 0 || static_cast<size_t>(field) >= fields_.size())
    Fail("SetField", code::kFieldNotFound, "no field number " + std::to_string(field + 1));
  if (state_ == EditState::Browse) Fail("SetField", code::kWrongState, "the table is not in edit or insert state");
  buffer_[static_cast<size_t>(field)] = Convert(field, std::move(value));
}

Value Table::Evaluate(const std::string& expression) const {
  Expression e;
  try {
    e = Expression::Parse(expression, fields_, Expression::Kind::Key);
  } catch (const EDatabaseError& err) {
    Fail("Evaluate", err.code(), err.what());
  }
  std::vector<Value> empty(fields_.size());
  return e.Evaluate(Reader(state_ != EditState::Browse ? buffer_ : has_ ? row_.values : empty));
}

void Table::BindValue(sql::Stmt& s, int col, int field, const Value& v) const {
  if (v.type == VT::Null) {
    s.BindNull(col);
    return;
  }
  switch (fields_[static_cast<size_t>(field)].type) {
  case FieldType::Char: s.BindText(col, v.text); break;
  case FieldType::Memo: case FieldType::Binary: s.BindBlob(col, v.text); break;
  case FieldType::Numeric: case FieldType::Double: case FieldType::TimeStamp: s.Bind(col, v.number); break;
  case FieldType::Integer: case FieldType::AutoInc: s.Bind(col, static_cast<int64_t>(std::llround(v.number))); break;
  case FieldType::Date:
    if (v.day) s.Bind(col, static_cast<int64_t>(v.day));
    else s.BindNull(col);
    break;
  case FieldType::Logical: s.Bind(col, static_cast<int64_t>(v.logical ? 1 : 0)); break;
  }
}

// ---- writing -------------------------------------------------------------------------------------

void Table::BeginWrite() {
  // Inside a bulk batch a post of one statement is atomic by itself; more need a savepoint.
  bool needsSavepoint = !indexes_.empty();
  for (const FieldDef& f : fields_) needsSavepoint = needsSavepoint || f.type == FieldType::AutoInc;
  savepointOpen_ = bulkDepth_ > 0 && needsSavepoint;
  if (bulkDepth_ > 0) {
    if (!savepointOpen_) {
      inWrite_ = true;
      return;
    }
    Ensure(savepoint_, "SAVEPOINT post");
    savepoint_.Run();
  } else {
    db_.Exec("BEGIN IMMEDIATE");
  }
  inWrite_ = true;
}

void Table::EndWrite(bool ok) {
  inWrite_ = false;
  if (bulkDepth_ > 0) {
    if (!ok) {
      if (savepointOpen_) sqlite3_exec(db_.Handle(), "ROLLBACK TO post; RELEASE post", nullptr, nullptr, nullptr);
      return;
    }
    if (savepointOpen_) {
      Ensure(release_, "RELEASE post");
      release_.Run();
    }
    if (++bulkPending_ >= kBulkBatch) {
      db_.Exec("COMMIT");
      bulkPending_ = 0;
      db_.Exec("BEGIN IMMEDIATE");
    }
    return;
  }
  if (ok) {
    try {
      db_.Exec("COMMIT");
    } catch (...) {
      sqlite3_exec(db_.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  } else {
    sqlite3_exec(db_.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
  }
}

void Table::RotateIdentity() {
  // Records change while the index data is not attached: the index file no longer fits.
  if (indexAttached_ || !indexExpected_ || identityRotated_) return;
  tableId_ = RandomId();
  sql::Stmt s(db_, "UPDATE main.qorv_meta SET value = ?1 WHERE key = 'id'");
  s.BindText(1, tableId_);
  s.Run();
  identityRotated_ = true;
}

int64_t Table::NextAutoInc(int) {
  Ensure(autoIncGet_, "SELECT value FROM main.qorv_meta WHERE key = 'autoinc'");
  Ensure(autoIncSet_, "UPDATE main.qorv_meta SET value = ?1 WHERE key = 'autoinc'");
  autoIncGet_.Step();
  const int64_t next = std::max<int64_t>(1, std::atoll(autoIncGet_.Text(0).c_str()));
  autoIncGet_.Reset();
  autoIncSet_.BindText(1, std::to_string(next + 1));
  autoIncSet_.Run();
  return next;
}

void Table::WriteIndexEntries(const std::vector<Value>* oldValues, const std::vector<Value>* newValues, int64_t recno) {
  for (Index& ix : indexes_) {
    PrepareIndexStatements(ix);
    bool inOld = false, inNew = false;
    std::string oldKey, newKey;
    if (oldValues) oldKey = StoredKey(ix, *oldValues, inOld);
    if (newValues) newKey = StoredKey(ix, *newValues, inNew);
    if (inOld && inNew && oldKey == newKey) continue;
    if (inOld) {
      ix.erase.BindBlob(1, oldKey);
      ix.erase.Bind(2, recno);
      ix.erase.Run();
    }
    if (inNew) {
      if (ix.def.options & kIndexUnique) {
        ix.duplicate.BindBlob(1, newKey);
        ix.duplicate.Bind(2, recno);
        const bool taken = ix.duplicate.Step();
        ix.duplicate.Reset();
        if (taken) Fail("Post", code::kDuplicateKey, "the unique index " + ix.def.tag + " already holds this key");
      }
      ix.insert.BindBlob(1, newKey);
      ix.insert.Bind(2, recno);
      ix.insert.Run();
    }
  }
}

void Table::Append() {
  if (state_ != EditState::Browse) Post();
  buffer_.assign(fields_.size(), Value::Null());
  original_.clear();
  state_ = EditState::Insert;
}

void Table::Edit() {
  if (state_ != EditState::Browse) return;
  if (!has_ || row_.deleted) Fail("Edit", code::kNoCurrentRecord, "no current record to edit");
  const int64_t recno = row_.recno;
  const bool took = !locks_.count(recno);
  if (took) LockRecord();
  Row fresh;
  if (!LoadRecord(recno, fresh) || fresh.deleted) {
    if (took) {
      lock_.UnlockRecord(recno);
      locks_.erase(recno);
    }
    Fail("Edit", code::kNoCurrentRecord, "the record was deleted by another user");
  }
  row_ = fresh;
  original_ = fresh.values;
  buffer_ = fresh.values;
  editLockTaken_ = took;
  state_ = EditState::Edit;
}

void Table::ReleaseEditLock() {
  if (has_ && locks_.count(row_.recno)) {
    lock_.UnlockRecord(row_.recno);
    locks_.erase(row_.recno);
  }
  editLockTaken_ = false;
}

void Table::Post() {
  if (state_ == EditState::Browse) return;
  const bool inserting = state_ == EditState::Insert;
  std::vector<Value> values = std::move(buffer_);
  buffer_.clear();
  int64_t recno = inserting ? 0 : row_.recno;
  try {
    BeginWrite();
    try {
      RotateIdentity();
      if (inserting) {
        for (size_t i = 0; i < fields_.size(); ++i)
          if (fields_[i].type == FieldType::AutoInc && values[i].type == VT::Null)
            values[i] = Value::OfNumber(static_cast<double>(NextAutoInc(static_cast<int>(i))));
        if (!insertRow_.Prepared()) {
          std::string cols, params;
          for (size_t i = 0; i < fields_.size(); ++i) {
            cols += ", " + Col(i);
            params += ", ?" + std::to_string(i + 1);
          }
          insertRow_.Prepare(db_, "INSERT INTO main.records(del" + cols + ") VALUES (0" + params + ")");
        }
        for (size_t i = 0; i < fields_.size(); ++i) BindValue(insertRow_, static_cast<int>(i + 1), static_cast<int>(i), values[i]);
        insertRow_.Run();
        recno = sqlite3_last_insert_rowid(db_.Handle());
        WriteIndexEntries(nullptr, &values, recno);
      } else {
        if (!updateRow_.Prepared()) {
          std::string sets;
          for (size_t i = 0; i < fields_.size(); ++i) sets += (i ? ", " : "") + Col(i) + " = ?" + std::to_string(i + 1);
          updateRow_.Prepare(db_, "UPDATE main.records SET " + sets + " WHERE recno = ?" + std::to_string(fields_.size() + 1));
        }
        for (size_t i = 0; i < fields_.size(); ++i) BindValue(updateRow_, static_cast<int>(i + 1), static_cast<int>(i), values[i]);
        updateRow_.Bind(static_cast<int>(fields_.size() + 1), recno);
        updateRow_.Run();
        WriteIndexEntries(&original_, &values, recno);
      }
    } catch (...) {
      EndWrite(false);
      buffer_ = std::move(values);  // the edit stays open
      throw;
    }
    EndWrite(true);
  } catch (const sql::Failure& f) {
    if (buffer_.empty()) buffer_ = std::move(values);
    FailSql("Post", f, false);
  }
  Row posted;
  posted.recno = recno;
  posted.values = std::move(values);
  if (current_ >= 0) {
    bool in = false;
    posted.key = StoredKey(indexes_[static_cast<size_t>(current_)], posted.values, in);
  }
  if (!inserting) ReleaseEditLock();
  state_ = EditState::Browse;
  buffer_.clear();
  original_.clear();
  ClearWindow();
  SetCurrent(std::move(posted));
  eof_ = bof_ = false;
}

void Table::Cancel() {
  if (state_ == EditState::Browse) return;
  if (state_ == EditState::Edit) ReleaseEditLock();
  state_ = EditState::Browse;
  buffer_.clear();
  original_.clear();
}

void Table::Delete() {
  if (state_ == EditState::Insert) {
    Cancel();
    return;
  }
  if (state_ == EditState::Edit) {
    buffer_.clear();
    state_ = EditState::Browse;
  }
  if (!has_ || row_.deleted) Fail("Delete", code::kNoCurrentRecord, "no current record to delete");
  const int64_t recno = row_.recno;
  const bool took = !locks_.count(recno);
  if (took) LockRecord();
  try {
    BeginWrite();
    try {
      RotateIdentity();
      Ensure(deleteRow_, "UPDATE main.records SET del = 1 WHERE recno = ?1");
      deleteRow_.Bind(1, recno);
      deleteRow_.Run();
      WriteIndexEntries(&row_.values, nullptr, recno);
    } catch (...) {
      EndWrite(false);
      throw;
    }
    EndWrite(true);
  } catch (const sql::Failure& f) {
    if (took || editLockTaken_) ReleaseEditLock();
    FailSql("Delete", f);
  } catch (...) {
    if (took || editLockTaken_) ReleaseEditLock();
    throw;
  }
  ReleaseEditLock();
  // The deleted record left the order; its neighbours are found from its place.
  Row gone = row_;
  if (Fetch(true, &gone.key, gone.recno, kWindow)) {
    SetCurrent(std::move(window_[0]));
    eof_ = bof_ = false;
    return;
  }
  if (Fetch(false, &gone.key, gone.recno, kWindow)) {
    SetCurrent(std::move(window_[0]));
    eof_ = bof_ = false;
    return;
  }
  ClearWindow();
  has_ = false;
  eof_ = bof_ = true;
}

// ---- locks ---------------------------------------------------------------------------------------

void Table::LockRecord() {
  if (!has_) Fail("LockRecord", code::kNoCurrentRecord, "no current record to lock");
  const int64_t recno = row_.recno;
  if (locks_.count(recno)) return;
  if (!lock_.LockRecord(recno))
    Fail("LockRecord", code::kRecordLocked, "record " + std::to_string(recno) + " is locked by another user");
  locks_.insert(recno);
}

void Table::UnlockRecord() {
  if (!has_ || !locks_.count(row_.recno))
    Fail("UnlockRecord", code::kRecordNotLocked, "the record is not locked");
  lock_.UnlockRecord(row_.recno);
  locks_.erase(row_.recno);
}

bool Table::RecordLockedByOther() const { return has_ && lock_.RecordLockedByOther(row_.recno); }

// ---- bulk ----------------------------------------------------------------------------------------

void Table::BeginBulk() {
  if (bulkDepth_++ > 0) return;
  try {
    db_.Exec("BEGIN IMMEDIATE");
  } catch (const sql::Failure& f) {
    bulkDepth_ = 0;
    FailSql("BeginBulk", f);
  }
  bulkPending_ = 0;
}

void Table::EndBulk() {
  if (bulkDepth_ == 0 || --bulkDepth_ > 0) return;
  try {
    db_.Exec("COMMIT");
  } catch (const sql::Failure& f) {
    sqlite3_exec(db_.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    FailSql("EndBulk", f);
  }
}

// ---- indexes -------------------------------------------------------------------------------------

void Table::BuildIndex(Index& ix) {
  PrepareIndexStatements(ix);
  sql::Stmt count(db_, "SELECT count(*) FROM main.records WHERE del = 0");
  count.Step();
  const int64_t total = std::max<int64_t>(1, count.Int(0));
  sql::Stmt scan(db_, "SELECT recno, del, " + Columns() + " FROM main.records AS t WHERE recno > ?1 AND del = 0 ORDER BY recno LIMIT ?2");
  int64_t after = 0, done = 0;
  int lastPercent = -1;
  while (true) {
    std::vector<Row> chunk;
    scan.Bind(1, after);
    scan.Bind(2, kScanChunk);
    while (scan.Step()) chunk.push_back(ReadRow(scan, false));
    scan.Reset();
    if (chunk.empty()) break;
    for (const Row& row : chunk) {
      bool in = false;
      const std::string key = StoredKey(ix, row.values, in);
      after = row.recno;
      ++done;
      if (!in) continue;
      if (ix.def.options & kIndexUnique) {
        ix.duplicate.BindBlob(1, key);
        ix.duplicate.Bind(2, row.recno);
        const bool taken = ix.duplicate.Step();
        ix.duplicate.Reset();
        if (taken) Fail("CreateIndex", code::kDuplicateKey, "the unique index " + ix.def.tag + " meets a key twice");
      }
      ix.insert.BindBlob(1, key);
      ix.insert.Bind(2, row.recno);
      ix.insert.Run();
    }
    const int percent = static_cast<int>(done * 100 / total);
    if (percent != lastPercent) {
      lastPercent = percent;
      if (ReportProgress(std::min(percent, 100))) Fail("CreateIndex", code::kAborted, "stopped by the user");
    }
  }
  if (lastPercent < 100 && ReportProgress(100)) Fail("CreateIndex", code::kAborted, "stopped by the user");
}

void Table::CreateIndex(const IndexDef& def) {
  const char* routine = "CreateIndex";
  RequireExclusive(routine);
  if (state_ != EditState::Browse) Post();
  if (def.tag.empty() || def.tag.size() > 128) Fail(routine, code::kInvalidArgument, "the index needs a tag");
  Index ix;
  ix.def = def;
  try {
    ix.key = Expression::Parse(def.expression, fields_, Expression::Kind::Key);
    if (!RightTrim(def.condition).empty())
      ix.condition = Expression::Parse(def.condition, fields_, Expression::Kind::Condition);
  } catch (const EDatabaseError& e) {
    Fail(routine, e.code(), e.what());
  }
  if (!indexAttached_) AttachIndexFile(true);
  const int existing = IndexOrder(def.tag);
  try {
    sql::Transaction tx(db_);
    if (existing >= 0) {
      Index& old = indexes_[static_cast<size_t>(existing)];
      old.forward = {}; old.backward = {}; old.first = {}; old.last = {};
      old.insert = {}; old.erase = {}; old.duplicate = {};
      db_.Exec("DROP TABLE ix.k" + std::to_string(old.ord));
      db_.Exec("DELETE FROM ix.qorv_indexes WHERE ord = " + std::to_string(old.ord));
    }
    sql::Stmt maxOrd(db_, "SELECT coalesce(max(ord), 0) + 1 FROM ix.qorv_indexes");
    maxOrd.Step();
    ix.ord = maxOrd.Int(0);
    maxOrd.Reset();
    sql::Stmt add(db_, "INSERT INTO ix.qorv_indexes(ord, tag, expression, condition, options, page_size)"
                       " VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    add.Bind(1, ix.ord);
    add.BindText(2, def.tag);
    add.BindText(3, def.expression);
    add.BindText(4, def.condition);
    add.Bind(5, static_cast<int64_t>(def.options));
    add.Bind(6, static_cast<int64_t>(def.pageSize));
    add.Run();
    db_.Exec("CREATE TABLE ix.k" + std::to_string(ix.ord) + "(k BLOB NOT NULL, r INTEGER NOT NULL, PRIMARY KEY(k, r)) WITHOUT ROWID");
    BuildIndex(ix);
    tx.Commit();
  } catch (const sql::Failure& f) {
    if (existing >= 0) indexes_.erase(indexes_.begin() + existing);
    FailSql(routine, f, true);
  } catch (...) {
    // The old index of that tag was dropped in the rolled-back transaction: reload what is stored.
    indexes_.clear();
    current_ = -1;
    try {
      LoadIndexes();
    } catch (...) {
    }
    throw;
  }
  ix.forward = {}; ix.backward = {}; ix.first = {}; ix.last = {};
  ix.insert = {}; ix.erase = {}; ix.duplicate = {};
  if (existing >= 0) {
    indexes_.erase(indexes_.begin() + existing);
    current_ = -1;
  }
  indexes_.push_back(std::move(ix));
  ClearWindow();
  First();
}

void Table::Reindex() {
  const char* routine = "Reindex";
  RequireExclusive(routine);
  if (state_ != EditState::Browse) Post();
  for (Index& ix : indexes_) {
    try {
      sql::Transaction tx(db_);
      db_.Exec("DELETE FROM ix.k" + std::to_string(ix.ord));
      BuildIndex(ix);
      tx.Commit();
    } catch (const sql::Failure& f) {
      FailSql(routine, f, true);
    }
  }
  ClearWindow();
  First();
}

// ---- maintenance ---------------------------------------------------------------------------------

void Table::Pack() {
  const char* routine = "PackTable";
  RequireExclusive(routine);
  if (state_ != EditState::Browse) Post();
  if (bulkDepth_ > 0) Fail(routine, code::kWrongState, "bulk work is running");
  natForward_ = {}; natBackward_ = {}; byRecno_ = {}; insertRow_ = {}; updateRow_ = {}; deleteRow_ = {};
  for (Index& ix : indexes_) {
    ix.forward = {}; ix.backward = {}; ix.first = {}; ix.last = {};
    ix.insert = {}; ix.erase = {}; ix.duplicate = {};
  }
  try {
    sql::Transaction tx(db_);
    std::string cols, plainCols;
    for (size_t i = 0; i < fields_.size(); ++i) {
      cols += ", " + Col(i);
      plainCols += ", " + Col(i);
    }
    db_.Exec("CREATE TABLE main.records_packed(recno INTEGER PRIMARY KEY, del INTEGER NOT NULL DEFAULT 0" + cols + ")");
    db_.Exec("INSERT INTO main.records_packed(del" + plainCols + ") SELECT 0" + plainCols +
             " FROM main.records WHERE del = 0 ORDER BY recno");
    db_.Exec("DROP TABLE main.records");
    db_.Exec("ALTER TABLE main.records_packed RENAME TO records");
    RotateIdentity();
    for (Index& ix : indexes_) {
      db_.Exec("DELETE FROM ix.k" + std::to_string(ix.ord));
      BuildIndex(ix);
    }
    if (ReportProgress(100)) Fail(routine, code::kAborted, "stopped by the user");
    tx.Commit();
  } catch (const sql::Failure& f) {
    FailSql(routine, f);
  }
  try {
    db_.Exec("VACUUM");
  } catch (const sql::Failure&) {
    // the records are packed; the file only keeps its free pages
  }
  ClearWindow();
  First();
}

void Table::Zap() {
  const char* routine = "ZapTable";
  RequireExclusive(routine);
  if (state_ != EditState::Browse) Cancel();
  try {
    BeginWrite();
    try {
      RotateIdentity();
      db_.Exec("DELETE FROM main.records");
      for (Index& ix : indexes_) db_.Exec("DELETE FROM ix.k" + std::to_string(ix.ord));
    } catch (...) {
      EndWrite(false);
      throw;
    }
    EndWrite(true);
  } catch (const sql::Failure& f) {
    FailSql(routine, f);
  }
  ClearWindow();
  First();
}

void Table::CopyContents(Table& from, Table& to) {
  const char* routine = "CopyTableContents";
  std::vector<std::pair<int, int>> map;  // (from field, to field)
  for (size_t i = 0; i < to.fields_.size(); ++i) {
    const int f = from.FieldIndex(to.fields_[i].name);
    if (f >= 0) map.emplace_back(f, static_cast<int>(i));
  }
  if (to.state_ != EditState::Browse) to.Post();
  const int64_t total = std::max<int64_t>(1, from.RecordCount());
  int64_t after = 0, done = 0;
  int lastPercent = -1;
  BulkBatch batch(to);
  try {
    sql::Stmt scan(from.db_, "SELECT recno, del, " + from.Columns() +
                                 " FROM main.records AS t WHERE recno > ?1 AND del = 0 ORDER BY recno LIMIT ?2");
    while (true) {
      std::vector<Row> chunk;
      scan.Bind(1, after);
      scan.Bind(2, kScanChunk);
      while (scan.Step()) chunk.push_back(from.ReadRow(scan, false));
      scan.Reset();
      if (chunk.empty()) break;
      for (const Row& row : chunk) {
        after = row.recno;
        to.Append();
        for (const auto& [f, t] : map) {
          try {
            to.Set(t, row.values[static_cast<size_t>(f)]);
          } catch (const EDatabaseError&) {
            // a value the new field type cannot take stays empty
          }
        }
        to.Post();
        ++done;
      }
      const int percent = static_cast<int>(done * 100 / total);
      if (percent != lastPercent) {
        lastPercent = percent;
        if (ReportProgress(std::min(percent, 100))) to.Fail(routine, code::kAborted, "stopped by the user");
      }
    }
  } catch (const sql::Failure& f) {
    from.FailSql(routine, f);
  }
}

// ---- encryption ----------------------------------------------------------------------------------

void Table::EnableEncryption(const std::string& password) {
  if (password.empty()) Fail("EnableEncryption", code::kInvalidArgument, "the password is empty");
  if (encrypted_ && password != password_) Fail("EnableEncryption", code::kBadPassword, "wrong password for the encrypted table");
  password_ = password;
}

void Table::EncryptTable() {
  const char* routine = "EncryptTable";
  RequireExclusive(routine);
  if (encrypted_) return;
  if (password_.empty()) Fail(routine, code::kInvalidArgument, "encryption is not enabled");
  if (state_ != EditState::Browse) Post();
  if (bulkDepth_ > 0) Fail(routine, code::kWrongState, "bulk work is running");

  const bool hadIndex = indexAttached_;
  const std::string tableTemp = path_ + ".encrypting";
  const std::string indexTemp = indexPath_ + ".encrypting";
  auto exportTo = [&](sql::Db& db, const std::string& target) {
    ::unlink(target.c_str());
    {
      sql::Db create;  // an empty file: ATTACH does not create files on this connection
      create.Open(target, true);
    }
    sql::Stmt attach(db, "ATTACH DATABASE ?1 AS enc KEY ?2");
    attach.BindText(1, target);
    attach.BindText(2, password_);
    attach.Run();
    try {
      db.Exec("SELECT sqlcipher_export('enc')");
    } catch (...) {
      sqlite3_exec(db.Handle(), "DETACH DATABASE enc", nullptr, nullptr, nullptr);
      throw;
    }
    db.Exec("DETACH DATABASE enc");
  };
  try {
    // Statements hold the schema; they are prepared again after the swap.
    natForward_ = {}; natBackward_ = {}; byRecno_ = {}; insertRow_ = {}; updateRow_ = {}; deleteRow_ = {};
    autoIncGet_ = {}; autoIncSet_ = {};
    for (Index& ix : indexes_) {
      ix.forward = {}; ix.backward = {}; ix.first = {}; ix.last = {};
      ix.insert = {}; ix.erase = {}; ix.duplicate = {};
    }
    if (indexAttached_) db_.Exec("DETACH DATABASE ix");
    indexAttached_ = false;
    exportTo(db_, tableTemp);
    if (hadIndex) {
      sql::Db index;
      index.Open(indexPath_, false);
      exportTo(index, indexTemp);
    }
  } catch (const sql::Failure& f) {
    ::unlink(tableTemp.c_str());
    ::unlink(indexTemp.c_str());
    FailSql(routine, f);
  }
  // Swap: the table file first; an index file left plain by a crash here is found damaged at
  // the next open and rebuilt.
  db_.Close();
  if (::rename(tableTemp.c_str(), path_.c_str()) != 0)
    Fail(routine, code::kIoError, std::string("cannot replace the table file: ") + std::strerror(errno));
  if (hadIndex && ::rename(indexTemp.c_str(), indexPath_.c_str()) != 0)
    Fail(routine, code::kIoError, std::string("cannot replace the index file: ") + std::strerror(errno));
  try {
    db_.Open(path_, false);
    db_.Key(password_);
    encrypted_ = true;
    if (hadIndex) {
      sql::Stmt attach(db_, "ATTACH DATABASE ?1 AS ix KEY ?2");
      attach.BindText(1, indexPath_);
      attach.BindText(2, password_);
      attach.Run();
      indexAttached_ = true;
    }
    sql::Stmt check(db_, "SELECT count(*) FROM main.qorv_fields");
    check.Step();
  } catch (const sql::Failure& f) {
    FailSql(routine, f);
  }
  ClearWindow();
  First();
}

} // namespace engine
