// The server backend: the catalogue, making and opening a table, its structure, and helpers
// shared by the backend's files.
#include "db/engine/postgres/PgTable.h"

#include "db/engine/ServerBackend.h"
#include "db/engine/Settings.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>

namespace engine::postgres {

// Folds only the letters a to z and leaves other bytes alone, so UTF-8 names stay intact and the
// result depends on no locale. The uname column, the keys of fieldByName_ and the tags in rebuilt_
// hold this form: change the folding and names stored earlier are no longer found.
std::string UpperCopy(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  return out;
}

bool EqualNoCase(std::string_view a, std::string_view b) { return UpperCopy(a) == UpperCopy(b); }

// The slash stays with the folder, so FolderOf plus NameOf gives the path back: "data/orders.adt"
// splits into "data/" and "orders.adt". A path without a slash has an empty folder.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace {

// ReadRow reads each column with the accessor that fits the type given here, so the two switches
// must change together. Text is kept as bytea, which stores the bytes as they come, with no
// encoding check by the server.
const char* ColumnType(FieldType t) {
  switch (t) {
  case FieldType::Char: case FieldType::Memo: case FieldType::Binary: return "bytea";
  case FieldType::Numeric: case FieldType::Double: case FieldType::TimeStamp: return "double precision";
  case FieldType::Integer: case FieldType::AutoInc: return "bigint";
  case FieldType::Date: return "integer";
  case FieldType::Logical: return "boolean";
  }
  return "bytea";
}

// Undoes FieldTypeName by trying the types in turn. A field type left out of this list can be
// written by Create, but its table then fails to open. On false, t is left untouched.
bool TypeFromName(const std::string& s, FieldType& t) {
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

// The password is kept only as a salted PBKDF2 verifier.
std::string Verifier(const std::string& password, const std::string& salt) {
  unsigned char out[32];
  // The digest, the 50000 rounds and the 32 bytes are not stored beside the verifier. Changing one
  // of them makes every verifier already in the catalogue stop matching its password. A failed
  // derivation gives an empty string, which callers have to check for.
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                        reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()), 50000,
                        EVP_sha256(), sizeof out, out) != 1)
    return {};
  return std::string(reinterpret_cast<const char*>(out), sizeof out);
}

// Maps PostgreSQL's states to the engine's codes: 23505 is a unique violation, 42P01 an undefined
// table, 57014 a cancelled query, 40P01 a deadlock and 55P03 a lock that was not available. A lost
// connection is tested first, since it decides the code whatever the state says.
int CodeOf(const pq::Failure& f) {
  if (f.connectionLost) return code::kConnectionLost;
  if (f.sqlstate == "23505") return code::kDuplicateKey;
  if (f.sqlstate == "42P01") return code::kNotATable;
  if (f.sqlstate == "57014") return code::kCommunication;
  if (f.sqlstate == "40P01" || f.sqlstate == "55P03") return code::kTableInUse;
  return code::kIoError;
}

} // namespace

// Opens and commits a transaction of its own, so it must not be called inside another one: its
// COMMIT would end that one early.
void EnsureCatalogue(pq::Conn& c) {
  c.Command("BEGIN");
  try {
    // Two sessions running CREATE TABLE IF NOT EXISTS at the same moment can still collide in the
    // system catalogue, so they take turns here. The lock belongs to the transaction and ends with
    // the COMMIT or the ROLLBACK.
    c.Exec("SELECT pg_advisory_xact_lock($1)", pq::Params().Int8(kCatalogueLockKey));
    // The cascades let DropObjects delete just the qorv_tables row and have the field and index
    // rows go with it. IF NOT EXISTS leaves a table that is already there as it is, so a column
    // added to this text does not reach an existing catalogue.
    c.Command(
        "CREATE TABLE IF NOT EXISTS qorv_tables(id bigserial PRIMARY KEY, name text NOT NULL,"
        " uname text NOT NULL UNIQUE, salt bytea, verifier bytea);"
        "CREATE TABLE IF NOT EXISTS qorv_fields(tid bigint NOT NULL REFERENCES qorv_tables(id) ON DELETE CASCADE,"
        " pos integer NOT NULL, name text NOT NULL, type text NOT NULL, length integer NOT NULL,"
        " decimals integer NOT NULL, PRIMARY KEY (tid, pos));"
        "CREATE TABLE IF NOT EXISTS qorv_indexes(tid bigint NOT NULL REFERENCES qorv_tables(id) ON DELETE CASCADE,"
        " ord bigint NOT NULL, tag text NOT NULL, expression text NOT NULL, condition text NOT NULL,"
        " options integer NOT NULL, page_size integer NOT NULL, PRIMARY KEY (tid, ord))");
    c.Command("COMMIT");
  } catch (...) {
    // On a lost connection the ROLLBACK fails too; that second error is swallowed so that the
    // first one reaches the caller.
    try {
      c.Command("ROLLBACK");
    } catch (...) {
    }
    throw;
  }
}

// ---- tables ------------------------------------------------------------------------------------

bool PgTable::Exists(const std::string& path) {
  // Asks on a session of its own and takes no lock, so the answer may be out of date by the time
  // it is used. Create does not rely on it and lets the unique uname decide.
  pq::Conn c;
  try {
    c.Open();
    return c.Exec("SELECT 1 FROM qorv_tables WHERE uname = $1", pq::Params().Text(UpperCopy(ServerTableName(path)))).Rows() > 0;
  } catch (const pq::Failure& f) {
    if (f.sqlstate == "42P01") return false;  // no catalogue: no table yet
    Raise(CodeOf(f), "TableExists", path, f.message);
  }
}

void PgTable::Create(const std::string& path, const std::vector<FieldDef>& fields) {
  const char* routine = "CreateTable";
  if (fields.empty()) Raise(code::kInvalidArgument, routine, path, "no fields defined");
  const std::string name = ServerTableName(path);
  if (NameOf(name).empty()) Raise(code::kInvalidArgument, routine, path, "the table needs a file name");
  // The definitions are checked before a connection is made, so a bad one costs no round trip and
  // leaves no trace on the server. Names are compared without regard to case, because fieldByName_
  // could hold only one of "Name" and "NAME".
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
  pq::Conn c;
  try {
    c.Open();
    // Has to come before the BEGIN below, as it commits by itself. The catalogue therefore stays
    // even when making the table fails.
    EnsureCatalogue(c);
    // One transaction: the table appears whole or not at all.
    c.Command("BEGIN");
    try {
      // A taken name gives no row back instead of an error. If another session is inserting the
      // same name, this statement waits for that transaction to end before it decides.
      const pq::Result r = c.Exec("INSERT INTO qorv_tables(name, uname) VALUES ($1, $2) ON CONFLICT (uname) DO NOTHING RETURNING id",
                                  pq::Params().Text(name).Text(UpperCopy(name)));
      if (r.Rows() == 0) {
        // Rolled back by hand, because the handler below does so for pq failures only.
        c.Command("ROLLBACK");
        Raise(code::kAlreadyExists, routine, path, "the table exists already");
      }
      const int64_t id = r.Int8(0, 0);
      std::string cols;
      // Columns are named by position, so field names go to the server only as parameters and need
      // no quoting in the DDL. A Char field followed by a Date field gives ", c1 bytea, c2
      // integer".
      for (size_t i = 0; i < fields.size(); ++i) {
        c.Exec("INSERT INTO qorv_fields(tid, pos, name, type, length, decimals) VALUES ($1, $2, $3, $4, $5, $6)",
               pq::Params().Int8(id).Int4(static_cast<int32_t>(i + 1)).Text(fields[i].name)
                   .Text(FieldTypeName(fields[i].type)).Int4(fields[i].length).Int4(fields[i].decimals));
        cols += ", c" + std::to_string(i + 1) + " " + ColumnType(fields[i].type);
      }
      // The server objects are named by the id, not by the table's name: id 7 has qorv_r7 and
      // qorv_a7. This is what lets GiveWayTo rename a table by changing its catalogue row alone.
      const std::string t = "qorv_r" + std::to_string(id);
      c.Command("CREATE TABLE " + t + "(recno bigserial PRIMARY KEY, del boolean NOT NULL DEFAULT false" + cols + ")");
      // No column owns this sequence, so dropping the records table does not remove it;
      // DropObjects drops it separately.
      c.Command("CREATE SEQUENCE qorv_a" + std::to_string(id));
      c.Command("COMMIT");
    } catch (const pq::Failure&) {
      try {
        c.Command("ROLLBACK");
      } catch (...) {
      }
      throw;
    }
  } catch (const pq::Failure& f) {
    // While a table is being made, a unique violation means that a name was taken, so it is
    // reported as such and not as the duplicate key CodeOf would give.
    Raise(f.sqlstate == "23505" ? code::kAlreadyExists : CodeOf(f), routine, path, f.message);
  }
}

std::unique_ptr<Table> PgTable::Open(const std::string& path, const OpenOptions& options) {
  std::unique_ptr<PgTable> table(new PgTable());
  // The pointer already owns the object here: when OpenTable throws, the destructor runs and lets
  // go of the locks taken so far.
  table->OpenTable(path, options);
  return table;
}

void PgTable::OpenTable(const std::string& path, const OpenOptions& options) {
  const char* routine = "OpenTable";
  path_ = path;
  try {
    conn_.Open();
    pq::Result t, f;
    // The name is looked up before the open's lock is taken: a table replaced or dropped in
    // between has no fields left under its old id, and the name is looked up again.
    for (int attempt = 0;; ++attempt) {
      try {
        t = conn_.Exec("SELECT id, name, verifier IS NOT NULL, salt, verifier FROM qorv_tables WHERE uname = $1",
                       pq::Params().Text(UpperCopy(ServerTableName(path))));
      } catch (const pq::Failure& e) {
        if (e.sqlstate == "42P01") Fail(routine, code::kTableNotFound, "the table does not exist on the server");
        throw;
      }
      if (t.Rows() == 0) Fail(routine, code::kTableNotFound, "the table does not exist on the server");
      id_ = t.Int8(0, 0);
      // The folder is the caller's, the name is spelt as stored: opening "data/ORDERS.adt" when
      // "Orders.adt" is stored gives "data/Orders.adt" in later messages.
      path_ = FolderOf(path) + NameOf(t.Bytes(0, 1));
      const int64_t key = LockKeyOf(0, routine);
      // Record 0 stands for the table itself. Ordinary opens share this lock and an exclusive open
      // needs it alone; LockForRemoval tries for the same key. The try form returns false at once
      // instead of waiting. The lock belongs to the session and outlives the statement.
      const pq::Result locked = conn_.Exec(options.exclusive ? "SELECT pg_try_advisory_lock($1)"
                                                             : "SELECT pg_try_advisory_lock_shared($1)",
                                           pq::Params().Int8(key));
      if (!locked.Bool(0, 0))
        Fail(routine, code::kTableInUse,
             options.exclusive ? "the table is open elsewhere; it cannot be opened exclusively"
                               : "the table is open exclusively elsewhere");
      // Must be read after the lock is held: from then on no removal can get past LockForRemoval,
      // so the fields found here stay.
      f = conn_.Exec("SELECT name, type, length, decimals FROM qorv_fields WHERE tid = $1 ORDER BY pos",
                     pq::Params().Int8(id_));
      // Three lookups at most, with attempt 0, 1 and 2. If the last one finds no fields either,
      // the loop ends with the lock held and the check for empty fields_ below refuses the table.
      if (f.Rows() > 0 || attempt == 2) break;
      // The lock on the old id is let go in the mode it was taken in; PostgreSQL does not release
      // a shared lock through the exclusive call, or the reverse.
      conn_.Exec(options.exclusive ? "SELECT pg_advisory_unlock($1)" : "SELECT pg_advisory_unlock_shared($1)",
                 pq::Params().Int8(key));
    }
    exclusive_ = options.exclusive;
    if (t.Bool(0, 2)) {
      if (options.password.empty())
        Fail(routine, code::kBadPassword, "the table is encrypted and no password was given");
      const std::string v = Verifier(options.password, t.Bytes(0, 3));
      const std::string stored = t.Bytes(0, 4);
      // The sizes are compared first because CRYPTO_memcmp reads the given length from both
      // buffers. The time it takes does not depend on where the bytes differ.
      if (v.size() != stored.size() || CRYPTO_memcmp(v.data(), stored.data(), v.size()) != 0)
        Fail(routine, code::kBadPassword, "wrong password for the encrypted table");
      encrypted_ = true;
    }
    // Kept for a table that is not encrypted too: EncryptTable can use it later without a call to
    // EnableEncryption.
    password_ = options.password;

    for (int i = 0; i < f.Rows(); ++i) {
      FieldDef def;
      def.name = f.Bytes(i, 0);
      if (!TypeFromName(f.Bytes(i, 1), def.type)) Fail(routine, code::kNotATable, "unknown field type " + f.Bytes(i, 1));
      def.length = f.Int4(i, 2);
      def.decimals = f.Int4(i, 3);
      // The map holds positions from 0 while the columns count from 1, so the field at position 0
      // is column c1.
      fieldByName_.emplace(UpperCopy(def.name), static_cast<int>(fields_.size()));
      fields_.push_back(def);
    }
    if (fields_.empty()) Fail(routine, code::kNotATable, "the table has no fields");
    // An open without index data starts with no indexes. Each CreateIndex then notes its tag in
    // rebuilt_, LoadIndexes shows only those tags, and the destructor drops the rest through
    // DropIndexesNotRebuilt.
    rebuilding_ = !options.openIndexes;
    if (options.openIndexes) LoadIndexes();
  } catch (const pq::Failure& f) {
    FailPq(routine, f);
  }
  First();
}

// Reads the list afresh from the catalogue, so positions in indexes_ held from before no longer
// count; CreateIndex remembers the current tag and looks it up again. pq failures pass through,
// and the caller turns them into engine errors. After a failure half-way, indexes_ holds just the
// entries read before it.
void PgTable::LoadIndexes() {
  const char* routine = "OpenIndex";
  indexes_.clear();
  ++generation_;
  // The key column is not in the catalogue but is found through the btree: for table 7 and ord 2,
  // it is the first column of qorv_x7_2 on qorv_r7. to_regclass gives NULL for a name that does
  // not exist, so a missing btree shows up as a NULL column and not as an SQL error.
  const pq::Result r = conn_.Exec(
      "SELECT ord, tag, expression, condition, options, page_size,"
      " (SELECT a.attname::text FROM pg_index AS i JOIN pg_attribute AS a ON a.attrelid = i.indrelid AND a.attnum = i.indkey[0]"
      "  WHERE i.indexrelid = to_regclass('qorv_x' || tid || '_' || ord) AND i.indrelid = to_regclass('qorv_r' || tid))"
      " FROM qorv_indexes WHERE tid = $1 ORDER BY ord",
      pq::Params().Int8(id_));
  for (int i = 0; i < r.Rows(); ++i) {
    if (rebuilding_ && !rebuilt_.count(UpperCopy(r.Bytes(i, 1)))) continue;  // not part of this open's index data
    // The index's btree names the column of its keys.
    if (r.IsNull(i, 6)) Fail(routine, code::kIndexMissing, "the keys of index " + r.Bytes(i, 1) + " are missing on the server");
    Index ix;
    ix.column = r.Bytes(i, 6);
    // The name is pasted unquoted into later statements, so only the form FreeKeyColumn makes is
    // let through: "k3" passes, while "k", "c1" and "recno" do not.
    if (ix.column.size() < 2 || ix.column[0] != 'k' ||
        ix.column.find_first_not_of("0123456789", 1) != std::string::npos)
      Fail(routine, code::kIndexDamaged, "the keys of index " + r.Bytes(i, 1) + " are in no key column");
    ix.ord = r.Int8(i, 0);
    ix.def.tag = r.Bytes(i, 1);
    ix.def.expression = r.Bytes(i, 2);
    ix.def.condition = r.Bytes(i, 3);
    ix.def.options = r.Int4(i, 4);
    ix.def.pageSize = static_cast<uint16_t>(r.Int4(i, 5));
    // The stored expression is parsed against the fields of this table; a failure is raised again
    // as a damaged index, naming the tag.
    try {
      ParseKeys(ix);
    } catch (const EDatabaseError& e) {
      Fail(routine, code::kIndexDamaged, "index " + ix.def.tag + " does not fit the table: " + e.what());
    }
    indexes_.push_back(std::move(ix));
  }
}

// An edit still open is cancelled, not posted. Each step has its own try, because an exception
// leaving a destructor ends the program and because one failed step must not keep the next from
// running. The advisory locks go last, so dropping old indexes still happens under the exclusive
// lock.
PgTable::~PgTable() {
  try {
    if (state_ != EditState::Browse) Cancel();
  } catch (...) {
  }
  try {
    if (bulkDepth_ > 0) {
      // Bulk work may be nested; with the depth set to 1, a single EndBulk is the outermost one.
      bulkDepth_ = 1;
      EndBulk();
    }
  } catch (...) {
  }
  try {
    DropIndexesNotRebuilt();
  } catch (...) {
    // the indexes not rebuilt stay; each is whole
  }
  // Closing the session ends its advisory locks, but only once the server has seen the session
  // end, a moment after this returns: they are let go first, so that an open right after the
  // close (an exclusive one of this process, say) never meets them.
  try {
    if (conn_.IsOpen()) conn_.Exec("SELECT pg_advisory_unlock_all()");
  } catch (...) {
  }
}

void PgTable::DropIndexesNotRebuilt() {
  // Old indexes go only when this open left them unread, built at least one anew, had no build
  // fail and holds the table exclusively. An open that built none thus leaves them all in place.
  // After a replacement exclusive_ is false, so the id that is gone is not touched.
  if (!rebuilding_ || rebuildFailed_ || rebuilt_.empty() || !exclusive_) return;
  InTransaction("OpenIndex", [&] {
    const pq::Result r = conn_.Exec("SELECT ord, tag FROM qorv_indexes WHERE tid = $1", pq::Params().Int8(id_));
    for (int i = 0; i < r.Rows(); ++i) {
      // With NAME, CITY and DATE in the catalogue and only NAME rebuilt, CITY and DATE are
      // dropped.
      if (rebuilt_.count(UpperCopy(r.Bytes(i, 1)))) continue;
      const int64_t ord = r.Int8(i, 0);
      // This drops the btrees but not the key column in the records table. With no btree on it,
      // the column counts as free for FreeKeyColumn.
      DropIndexData(ord);
      conn_.Exec("DELETE FROM qorv_indexes WHERE tid = $1 AND ord = $2", pq::Params().Int8(id_).Int8(ord));
    }
  });
  // Reached only once the transaction has gone through, so a failed drop leaves the flag as it
  // was.
  rebuilding_ = false;
}

// ---- helpers -------------------------------------------------------------------------------------

void PgTable::FailPq(const std::string& routine, const pq::Failure& f) const {
  Raise(CodeOf(f), routine, path_, f.message);
}

// For table 3 and record 5 the key is 3 * 2^40 + 5 = 3298534883333. An id or record number outside
// the limits raises an error instead of sharing another record's key.
int64_t PgTable::LockKeyOf(int64_t recno, const char* routine) const {
  const std::optional<int64_t> key = LockKey(id_, recno);
  if (!key) Fail(routine, code::kIoError, "table " + std::to_string(id_) + " record " + std::to_string(recno) + " lies beyond the lock keys");
  return *key;
}

// For alias "t" and three fields this gives "t.c1, t.c2, t.c3". ReadRow takes the values by
// position, so the order here has to be that of fields_.
std::string PgTable::Columns(const char* alias) const {
  std::string cols;
  for (size_t i = 0; i < fields_.size(); ++i) cols += std::string(i ? ", " : "") + alias + ".c" + std::to_string(i + 1);
  return cols;
}

// Assigning in place keeps the row's buffers for the next record read into it.
void PgTable::ReadRow(const pq::Result& r, int row, bool withKey, Row& out) const {
  // The result must hold, in this order, the key if withKey is set, then recno, del and the
  // columns of Columns(); c walks along them. BuildIndex's scan, for one, has no key and starts at
  // recno.
  int c = 0;
  if (withKey) out.key.assign(r.BytesView(row, c++));
  else out.key.clear();
  out.recno = r.Int8(row, c++);
  out.deleted = r.Bool(row, c++);
  out.values.resize(fields_.size());
  for (size_t i = 0; i < fields_.size(); ++i, ++c) {
    Value& v = out.values[i];
    // NULL is handled before the accessors, which expect a value. The continue still moves c on,
    // since the loop header does that.
    if (r.IsNull(row, c)) {
      v = Value::Null();
      continue;
    }
    switch (fields_[i].type) {
    case FieldType::Char: case FieldType::Memo: case FieldType::Binary: v.SetText(r.BytesView(row, c)); break;
    case FieldType::Numeric: case FieldType::Double: case FieldType::TimeStamp: v = Value::OfNumber(r.Float8(row, c)); break;
    case FieldType::Integer: case FieldType::AutoInc: v = Value::OfNumber(static_cast<double>(r.Int8(row, c))); break;
    case FieldType::Date: v = Value::OfDate(r.Int4(row, c)); break;
    case FieldType::Logical: v = Value::OfLogical(r.Bool(row, c)); break;
    }
  }
}

PgTable::Row PgTable::ReadRow(const pq::Result& r, int row, bool withKey) const {
  Row out;
  ReadRow(r, row, withKey, out);
  return out;
}

// ---- dropping and replacing tables ---------------------------------------------------------------

namespace {

// The id and stored name of a table, locked against opens for the rest of the transaction;
// id 0 when there is no such table.
std::pair<int64_t, std::string> LockForRemoval(pq::Conn& c, const std::string& path, const char* routine) {
  // FOR UPDATE holds the catalogue row until the transaction ends, so a second removal of the same
  // name waits here and then sees what the first one left.
  const pq::Result r = c.Exec("SELECT id, name FROM qorv_tables WHERE uname = $1 FOR UPDATE",
                              pq::Params().Text(UpperCopy(ServerTableName(path))));
  if (r.Rows() == 0) return {0, ""};
  const int64_t id = r.Int8(0, 0);
  const std::optional<int64_t> key = LockKey(id, 0);
  if (!key) Raise(code::kIoError, routine, path, "the table's number lies beyond the lock keys");
  // Fails at once if another session has the table open, shared or exclusive. Being a transaction
  // lock, it needs no unlock; it must therefore be taken inside the transaction that does the
  // removal.
  if (!c.Exec("SELECT pg_try_advisory_xact_lock($1)", pq::Params().Int8(*key)).Bool(0, 0))
    Raise(code::kTableInUse, routine, path, "the table is open elsewhere");
  return {id, r.Bytes(0, 1)};
}

// Needs a transaction around it, so that a failure part-way brings everything back. The ords are
// read first because the last DELETE takes the index rows with it. The btrees go with the records
// table.
void DropObjects(pq::Conn& c, int64_t id) {
  const pq::Result ix = c.Exec("SELECT ord FROM qorv_indexes WHERE tid = $1", pq::Params().Int8(id));
  for (int i = 0; i < ix.Rows(); ++i)
    c.Command("DROP TABLE IF EXISTS qorv_k" + std::to_string(id) + "_" + std::to_string(ix.Int8(i, 0)));  // earlier layout
  c.Command("DROP TABLE IF EXISTS qorv_r" + std::to_string(id));
  c.Command("DROP SEQUENCE IF EXISTS qorv_a" + std::to_string(id));
  c.Exec("DELETE FROM qorv_tables WHERE id = $1", pq::Params().Int8(id));
}

// Runs `work` in one transaction on a fresh session; pq failures raise naming the table.
template <class F> void Transaction(const std::string& path, const char* routine, F&& work) {
  pq::Conn c;
  try {
    c.Open();
    c.Command("BEGIN");
    try {
      // Errors that are not pq failures, such as those Raise throws inside the work, are rolled
      // back as well and then pass on unchanged.
      work(c);
      c.Command("COMMIT");
    } catch (...) {
      try {
        c.Command("ROLLBACK");
      } catch (...) {
      }
      throw;
    }
  } catch (const pq::Failure& f) {
    if (f.sqlstate == "42P01") return;  // no catalogue: no table
    Raise(CodeOf(f), routine, path, f.message);
  }
}

} // namespace

void DropTable(const std::string& path) {
  Transaction(path, "DropTable", [&](pq::Conn& c) {
    const auto [id, name] = LockForRemoval(c, path, "DropTable");
    // Id 0 means there is no such table, so dropping a missing table succeeds quietly.
    if (id) DropObjects(c, id);
  });
}

// Gives this table's name to the replacement and drops this table, in one transaction. Afterwards
// the object stands on no record and its id is gone from the server; what remains is to destroy
// it.
void PgTable::GiveWayTo(const std::string& replacement) {
  const char* routine = "ReplaceTable";
  RequireExclusive(routine);
  if (state_ != EditState::Browse) Post();
  if (bulkDepth_ > 0) Fail(routine, code::kWrongState, "bulk work is running");
  try {
    InTransaction(routine, [&] {
      const auto [newId, newName] = LockForRemoval(conn_, replacement, routine);
      if (!newId) Raise(code::kTableNotFound, routine, replacement, "the table does not exist on the server");
      // Leaves only the lambda: nothing changes on the server, but the object is still put out of
      // use below.
      if (newId == id_) return;
      // This session holds the table's exclusive lock: no other open gets in until the commit,
      // and afterwards it finds the replacement under the name. Its password check goes with it.
      const pq::Result old = conn_.Exec("SELECT name, salt, verifier FROM qorv_tables WHERE id = $1 FOR UPDATE",
                                        pq::Params().Int8(id_));
      if (old.Rows() == 0) Fail(routine, code::kTableNotFound, "the table does not exist on the server");
      const std::string name = old.Bytes(0, 0);
      // The old row has to go before the update, because uname is unique and two rows cannot hold
      // the name even for a moment.
      DropObjects(conn_, id_);
      pq::Params update = pq::Params().Int8(newId).Text(name).Text(UpperCopy(name));
      // The salt is of use only with the verifier made from it, so both are passed or both are
      // NULL. The coalesce in the update keeps the replacement's own pair if it has one.
      if (old.IsNull(0, 2)) update.Null(pq::kBytea).Null(pq::kBytea);
      else update.Bytes(old.Bytes(0, 1)).Bytes(old.Bytes(0, 2));
      conn_.Exec("UPDATE qorv_tables SET name = $2, uname = $3, salt = coalesce(salt, $4), verifier = coalesce(verifier, $5)"
                 " WHERE id = $1", update);
      ReachedStep("replace: the replacement holds the name");
    });
  } catch (const pq::Failure& f) {
    FailPq(routine, f);
  }
  ClearWindow();
  has_ = false;
  eof_ = bof_ = true;
  // Only the flag changes; the session's advisory lock is held until the destructor lets it go.
  exclusive_ = false;
}

// ---- encryption ------------------------------------------------------------------------------------
// The server keeps the records; what an encrypted table asks of it is that only the password
// opens the table. The password is kept as a salted verifier, never as itself.

void PgTable::EnableEncryption(const std::string& password) { password_ = password; }

// Changes only the catalogue row; no record is rewritten. On a table already encrypted it does
// nothing, so it cannot be used to change the password.
void PgTable::EncryptTable() {
  const char* routine = "EncryptTable";
  RequireExclusive(routine);
  if (password_.empty()) Fail(routine, code::kInvalidArgument, "no password was given for the encryption");
  if (encrypted_) return;
  // A fresh salt for each table makes the same password give different verifiers in two tables.
  std::string salt(16, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), static_cast<int>(salt.size())) != 1)
    Fail(routine, code::kIoError, "no random salt for the password");
  const std::string verifier = Verifier(password_, salt);
  // Storing an empty verifier would still mark the table as encrypted, since OpenTable only asks
  // whether it is NULL, and no derived password would match it.
  if (verifier.empty()) Fail(routine, code::kIoError, "cannot derive the password verifier");
  try {
    // One statement sets both columns, so an open never sees a verifier without its salt.
    conn_.Exec("UPDATE qorv_tables SET salt = $2, verifier = $3 WHERE id = $1",
               pq::Params().Int8(id_).Bytes(salt).Bytes(verifier));
  } catch (const pq::Failure& f) {
    FailPq(routine, f);
  }
  encrypted_ = true;
}

// ---- the backend -------------------------------------------------------------------------------------

namespace {

// Holds no state and passes the calls on to PgTable and DropTable, so one shared const object can
// serve all callers.
class ServerEngine final : public Backend {
public:
  const char* Name() const override { return "server"; }
  bool Exists(const std::string& path) const override { return PgTable::Exists(path); }
  void Create(const std::string& path, const std::vector<FieldDef>& fields) const override {
    PgTable::Create(path, fields);
  }
  // The index data lives in the same database; the name is kept for callers that list files.
  std::string IndexFilePath(const std::string& path) const override {
    const std::string name = NameOf(path);
    // The dot is looked for in the name only, so one in a folder does no harm: "v1.2/orders" gives
    // "v1.2/orders.ADI", and "data/orders.adt" gives "data/orders.ADI".
    const size_t dot = name.find_last_of('.');
    return FolderOf(path) + (dot == std::string::npos ? name : name.substr(0, dot)) + ".ADI";
  }
  std::unique_ptr<Table> Open(const std::string& path, const OpenOptions& options) const override {
    return PgTable::Open(path, options);
  }
  bool TablesAreFiles() const override { return false; }
  void Drop(const std::string& path) const override { DropTable(path); }
  // Takes the table over: it is destroyed when the call ends, also by an exception, and that
  // closes its session and frees its locks.
  void Replace(std::unique_ptr<Table> table, const std::string& replacement) const override {
    // The cast gives null for a table of another backend and for an empty pointer, so both are
    // refused.
    auto* own = dynamic_cast<PgTable*>(table.get());
    if (!own) Raise(code::kInvalidArgument, "ReplaceTable", replacement, "the table to replace is no table of the server");
    own->GiveWayTo(replacement);
  }
};

} // namespace

} // namespace engine::postgres

namespace engine {

const Backend& ServerBackend() {
  // Made on the first call, which C++ guards against threads arriving together; the reference
  // stays valid until the program exits.
  static const postgres::ServerEngine backend;
  return backend;
}

} // namespace engine
