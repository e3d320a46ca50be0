// The table of the engine, as every backend offers it: a table file (USERS.ADT) with its index
// data, opened shared or exclusive, and a navigational cursor over its records in natural or
// index order. Backends implement Table and Backend; the table layer sees only these.
//
// Record numbers are stable physical numbers; a deleted record keeps its number and its deleted
// mark until a pack, and navigation does not show it. Every post is atomic, records and index
// data together. Failures raise EDatabaseError with a message naming the routine and the table.
#pragma once

#include "db/engine/Schema.h"
#include "db/engine/Value.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct OpenOptions {
  bool exclusive = false;  // default shared; exclusive fails at once while any other open exists
  std::string password;    // default none; needed for an encrypted table
  bool openIndexes = true; // default true; false opens the records without the index data, so
                           // that a lost or damaged index file can be rebuilt with CreateIndex
};

enum class EditState { Browse, Edit, Insert };

class Table {
public:
  virtual ~Table() = default;  // an unfinished edit is cancelled, a running bulk batch committed
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  virtual const std::string& Path() const = 0;
  virtual bool Exclusive() const = 0;

  // ---- structure ----
  virtual const std::vector<FieldDef>& Fields() const = 0;
  // Position of the field (name without regard to case); -1 when there is none.
  virtual int FieldIndex(std::string_view name) const = 0;
  virtual size_t IndexCount() const = 0;
  virtual const IndexDef& IndexAt(size_t i) const = 0;
  // Position of the index of that tag (without regard to case); -1 when there is none.
  virtual int IndexOrder(std::string_view tag) const = 0;

  // ---- indexes (REQUIRES: exclusive open) ----
  // Builds the index from the records (replacing one of the same tag). Raises kExpression for a
  // bad expression or condition, kDuplicateKey when a unique index meets a key twice.
  virtual void CreateIndex(const IndexDef& def) = 0;
  // Rebuilds every index from the records. The old index data stays whole until the new is.
  virtual void Reindex() = 0;

  // ---- order; afterwards positioned on the first record ----
  virtual void SelectIndex(std::string_view tag) = 0;  // raises kIndexNotFound and keeps the order
  virtual void SelectNaturalOrder() = 0;
  virtual int CurrentIndex() const = 0;  // -1 in natural order
  // Expression of the current index; empty in natural order.
  virtual std::string CurrentIndexExpression() const = 0;

  // ---- navigation: afterwards HasRecord() tells whether a record is current ----
  virtual void First() = 0;
  virtual void Last() = 0;
  // At the end, Eof() becomes true and the last record stays current.
  virtual void Next() = 0;
  // At the beginning, Bof() becomes true and the first record stays current.
  virtual void Prior() = 0;
  virtual bool Eof() const = 0;
  virtual bool Bof() const = 0;
  virtual bool HasRecord() const = 0;
  // Physical number of the current record; 0 when none.
  virtual int64_t RecNo() const = 0;
  // Goes to a physical record (also a deleted one); false, and nothing moves, when there is none.
  virtual bool GoTo(int64_t recno) = 0;
  // Records without the deleted mark, filters ignored.
  virtual int64_t RecordCount() = 0;
  // Whether the table holds no record at all, deleted ones counted.
  virtual bool HoldsNoRecords() = 0;

  // Bookmarks are physical record numbers.
  int64_t Bookmark() const { return RecNo(); }
  bool GotoBookmark(int64_t bookmark) { return GoTo(bookmark); }

  // ---- filter: a logical expression; blank clears it. Afterwards on the first record ----
  virtual void SetFilter(const std::string& expression) = 0;
  virtual const std::string& Filter() const = 0;
  // Whether the current record passes the filter (true without a filter).
  virtual bool PassesFilter() const = 0;

  // ---- searches on the current index ----
  // One value per leading key part, each matched whole (text padded to its width); with exact
  // matching off (SetExact) the last text part matches as a prefix of its own length. Found:
  // the first record with that key is current. Not found: nothing moves.
  virtual bool FindKey(const std::vector<Value>& values) = 0;
  // Lands on the first record whose key is at or above the given one; at the end (Eof) when none.
  virtual void FindNearest(const std::vector<Value>& values) = 0;
  // The same with raw key bytes (as ExtractKey gives them), matched as a prefix.
  virtual bool Seek(const std::string& rawKey) = 0;
  virtual void SeekNearest(const std::string& rawKey) = 0;
  // The raw key of the current record for the current index; empty in natural order.
  virtual std::string ExtractKey() const = 0;
  // Searches in the current order from the first record for a record whose fields hold the
  // values (text compared right-trimmed; `partial` matches text prefixes). Found: it is current.
  virtual bool Locate(const std::vector<std::string>& fieldNames, const std::vector<Value>& values,
                      bool caseInsensitive = false, bool partial = false) = 0;

  // ---- values of the current record, or of the record being edited ----
  Value Get(int field) const { return ValueAt(field); }
  // The same without a copy; valid until the cursor moves or the field is set.
  virtual const Value& ValueAt(int field) const = 0;
  Value Get(std::string_view name) const { return Get(RequireField(name)); }
  // The text form: text right-trimmed, numbers with their decimals, dates in the date format,
  // logicals "T"/"F", empty values as "".
  virtual std::string GetText(int field) const = 0;
  // REQUIRES: State() is Edit or Insert. Converts the value to the field's type (text is read
  // as a number or date when needed); raises kInvalidArgument when it cannot.
  virtual void Set(int field, Value value) = 0;
  void Set(std::string_view name, Value value) { Set(RequireField(name), std::move(value)); }
  // Evaluates an expression against the current record.
  virtual Value Evaluate(const std::string& expression) const = 0;

  // ---- editing ----
  virtual EditState State() const = 0;
  // A new empty record in the edit buffer.
  virtual void Append() = 0;
  // Locks the current record (kRecordLocked when another open holds it) and reads it afresh.
  virtual void Edit() = 0;
  // Writes the edit buffer atomically, then releases the record lock. The posted record is
  // current. A failed post leaves the table unchanged and the edit open.
  virtual void Post() = 0;
  // Drops the edit buffer and releases the record lock.
  virtual void Cancel() = 0;
  // Sets the deleted mark of the current record; the next record becomes current (else the prior).
  virtual void Delete() = 0;
  virtual bool IsDeleted() const = 0;

  // ---- record locks ----
  virtual void LockRecord() = 0;    // current record; kRecordLocked when another open holds it
  virtual void UnlockRecord() = 0;  // current record; kRecordNotLocked when this open does not hold it
  virtual bool RecordLockedByOther() const = 0;

  // ---- bulk work: posts between BeginBulk and EndBulk share transactions committed in
  // batches; what was posted and committed stays when a later post fails. A commit that fails
  // raises (its batch is rolled back): callers count only what a finished EndBulk confirmed ----
  virtual void BeginBulk() = 0;
  virtual void EndBulk() = 0;

  // ---- maintenance (REQUIRES: exclusive open) ----
  // Removes deleted records; records are numbered afresh. Afterwards on the first record.
  virtual void Pack() = 0;
  // Removes every record.
  virtual void Zap() = 0;
  // Appends every record of this table (deleted ones and filters aside) to `to`, which may be of
  // another backend, fields matched by name; fields only one side has are left out or stay
  // empty. Raises unless every record was written and committed.
  virtual void CopyContentsTo(Table& to) = 0;
  static void CopyContents(Table& from, Table& to) { from.CopyContentsTo(to); }
  // Writes the table's records as last committed into a new table file `target` of this
  // backend, in one pass of the engine instead of record by record: the same fields, encrypted
  // with the table's password where the table is, no index data. Raises when the table has
  // unfinished work or `target` exists. False, with nothing written, where the backend's tables
  // are not files of its own (CopyContentsTo serves there).
  virtual bool CopyToNewFile(const std::string& target) {
    (void)target;
    return false;
  }

  // ---- encryption ----
  virtual bool IsEncrypted() const = 0;
  // Remembers the password for EncryptTable (an encrypted table was opened with it already).
  virtual void EnableEncryption(const std::string& password) = 0;
  // REQUIRES: exclusive open, EnableEncryption. Writes an encrypted copy of the table and its
  // index data and swaps it in atomically; afterwards the table is open and encrypted.
  virtual void EncryptTable() = 0;

protected:
  Table() = default;
  // Position of the named field; raises kFieldNotFound when there is none.
  int RequireField(std::string_view name) const;
};

// A backend: makes and opens its tables. The connection chooses one (see TableBackend).
class Backend {
public:
  virtual ~Backend() = default;
  virtual const char* Name() const = 0;
  // True when the table file exists (the file name matched without regard to case).
  virtual bool Exists(const std::string& path) const = 0;
  // Creates the table file with the fields in their order, and no indexes. Raises when the file
  // exists or a definition is not valid. The file appears whole or not at all.
  virtual void Create(const std::string& path, const std::vector<FieldDef>& fields) const = 0;
  // Creates the table as Create does, encrypted with the password from its first page: the
  // file that encrypting the new empty table would give, without writing it in the clear first.
  // False, with nothing created, where the backend keeps no encrypted files.
  virtual bool CreateEncrypted(const std::string& path, const std::vector<FieldDef>& fields,
                               const std::string& password) const {
    (void)path, (void)fields, (void)password;
    return false;
  }
  // The companion index file of a table file (USERS.ADT -> USERS.ADI).
  virtual std::string IndexFilePath(const std::string& path) const = 0;
  // Opens the table. Raises code::kTableNotFound (missing file), kReadOnly (file not writable),
  // kTableInUse (conflicting open), kBadPassword, kNotATable (not a table, damaged, truncated),
  // kIndexMissing / kIndexDamaged (index data lost or not matching). A transient lock held by
  // another open is waited for within the table waits. Afterwards the table is in natural
  // order, positioned on its first record.
  virtual std::unique_ptr<Table> Open(const std::string& path, const OpenOptions& options = {}) const = 0;
  // Starts, on other threads, what opening these tables with the password will spend long on
  // (the embedded backend: deriving each encrypted file's key), so that the opens that follow
  // find it done or on its way. Nothing for a table that does not exist.
  virtual void PrepareToOpen(const std::vector<std::string>& paths, const std::string& password) const {
    (void)paths, (void)password;
  }
  // Whether the tables are files that the table layer may move, copy and remove itself. A
  // backend whose tables are not (a database server) offers the two operations below instead.
  virtual bool TablesAreFiles() const { return true; }
  // REQUIRES: !TablesAreFiles(). Removes the table with its index data; nothing when there is
  // none. Raises kTableInUse while it is open anywhere.
  virtual void Drop(const std::string& path) const;
  // REQUIRES: !TablesAreFiles(); `table` open exclusively by the caller. The closed table
  // `replacement` takes the place (and the name) of `table`, whose records and index data go,
  // atomically and while the caller's exclusive open still holds, so that no other open comes in
  // between; `table` is closed afterwards, also when this raises. Raises kTableInUse while
  // `replacement` is open anywhere, kNeedsExclusive for a shared open.
  virtual void Replace(std::unique_ptr<Table> table, const std::string& replacement) const;
};

// The embedded backend: tables in SQLCipher files on the local file system.
const Backend& EmbeddedBackend();

// Runs bulk work on a table for the lifetime of the object. Finish() ends it and raises when
// the last commit failed; without Finish the destructor ends it and swallows such a failure.
class BulkBatch {
public:
  explicit BulkBatch(Table& table) : table_(&table) { table_->BeginBulk(); }
  ~BulkBatch() {
    if (!table_) return;
    try {
      table_->EndBulk();
    } catch (...) {
      // a destructor cannot raise: callers that count records call Finish
    }
  }
  void Finish() {
    Table* t = table_;
    table_ = nullptr;
    if (t) t->EndBulk();
  }
  BulkBatch(const BulkBatch&) = delete;
  BulkBatch& operator=(const BulkBatch&) = delete;

private:
  Table* table_;
};

} // namespace engine
