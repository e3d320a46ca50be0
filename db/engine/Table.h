// A table of the engine: one SQLCipher file named as the table file (USERS.ADT) with its index
// data in a companion file (USERS.ADI), opened shared or exclusive, and a navigational cursor
// over its records in natural or index order.
//
// Record numbers are stable physical numbers; a deleted record keeps its number and its deleted
// mark until a pack, and navigation does not show it. Every post is atomic across both files.
// Failures raise EDatabaseError with a message naming the routine and the table.
#pragma once

#include "db/engine/Expression.h"
#include "db/engine/LockFile.h"
#include "db/engine/Schema.h"
#include "db/engine/Sqlite.h"
#include "db/engine/Value.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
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
  // True when the table file exists (the file name matched without regard to case).
  static bool Exists(const std::string& path);
  // Creates the table file with the fields in their order, and no indexes. Raises when the file
  // exists or a definition is not valid. The file appears whole or not at all.
  static void Create(const std::string& path, const std::vector<FieldDef>& fields);
  // The companion index file of a table file (USERS.ADT -> USERS.ADI).
  static std::string IndexFilePath(const std::string& path);

  // Opens the table. Raises code::kTableNotFound (missing file), kReadOnly (file not writable),
  // kTableInUse (conflicting open), kBadPassword, kNotATable (not a table, damaged, truncated),
  // kIndexMissing / kIndexDamaged (index data lost or not matching). Afterwards the table is in
  // natural order, positioned on its first record.
  static std::unique_ptr<Table> Open(const std::string& path, const OpenOptions& options = {});

  ~Table();  // an unfinished edit is cancelled, a running bulk batch committed
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  const std::string& Path() const { return path_; }
  bool Exclusive() const { return exclusive_; }

  // ---- structure ----
  const std::vector<FieldDef>& Fields() const { return fields_; }
  // Position of the field (name without regard to case); -1 when there is none.
  int FieldIndex(std::string_view name) const;
  size_t IndexCount() const { return indexes_.size(); }
  const IndexDef& IndexAt(size_t i) const { return indexes_.at(i).def; }
  // Position of the index of that tag (without regard to case); -1 when there is none.
  int IndexOrder(std::string_view tag) const;

  // ---- indexes (REQUIRES: exclusive open) ----
  // Builds the index from the records (replacing one of the same tag). Raises kExpression for a
  // bad expression or condition, kDuplicateKey when a unique index meets a key twice.
  void CreateIndex(const IndexDef& def);
  // Rebuilds every index from the records.
  void Reindex();

  // ---- order; afterwards positioned on the first record ----
  void SelectIndex(std::string_view tag);  // raises kIndexNotFound and keeps the order
  void SelectNaturalOrder();
  int CurrentIndex() const { return current_; }  // -1 in natural order
  // Expression of the current index; empty in natural order.
  std::string CurrentIndexExpression() const;

  // ---- navigation: afterwards HasRecord() tells whether a record is current ----
  void First();
  void Last();
  // At the end, Eof() becomes true and the last record stays current.
  void Next();
  // At the beginning, Bof() becomes true and the first record stays current.
  void Prior();
  bool Eof() const { return eof_; }
  bool Bof() const { return bof_; }
  bool HasRecord() const { return has_; }
  // Physical number of the current record; 0 when none.
  int64_t RecNo() const { return has_ ? row_.recno : 0; }
  // Goes to a physical record (also a deleted one); false, and nothing moves, when there is none.
  bool GoTo(int64_t recno);
  // Records without the deleted mark, filters ignored.
  int64_t RecordCount();

  // Bookmarks are physical record numbers.
  int64_t Bookmark() const { return RecNo(); }
  bool GotoBookmark(int64_t bookmark) { return GoTo(bookmark); }

  // ---- filter: a logical expression; blank clears it. Afterwards on the first record ----
  void SetFilter(const std::string& expression);
  const std::string& Filter() const { return filterText_; }
  // Whether the current record passes the filter (true without a filter).
  bool PassesFilter() const;

  // ---- searches on the current index ----
  // One value per leading key part, each matched whole (text padded to its width); with exact
  // matching off (SetExact) the last text part matches as a prefix of its own length. Found:
  // the first record with that key is current. Not found: nothing moves.
  bool FindKey(const std::vector<Value>& values);
  // Lands on the first record whose key is at or above the given one; at the end (Eof) when none.
  void FindNearest(const std::vector<Value>& values);
  // The same with raw key bytes (as ExtractKey gives them), matched as a prefix.
  bool Seek(const std::string& rawKey);
  void SeekNearest(const std::string& rawKey);
  // The raw key of the current record for the current index; empty in natural order.
  std::string ExtractKey() const;
  // Searches in the current order from the first record for a record whose fields hold the
  // values (text compared right-trimmed; `partial` matches text prefixes). Found: it is current.
  bool Locate(const std::vector<std::string>& fieldNames, const std::vector<Value>& values,
              bool caseInsensitive = false, bool partial = false);

  // ---- values of the current record, or of the record being edited ----
  Value Get(int field) const { return ValueAt(field); }
  // The same without a copy; valid until the cursor moves or the field is set.
  const Value& ValueAt(int field) const;
  Value Get(std::string_view name) const { return Get(RequireField(name)); }
  // The text form: text right-trimmed, numbers with their decimals, dates in the date format,
  // logicals "T"/"F", empty values as "".
  std::string GetText(int field) const;
  // REQUIRES: State() is Edit or Insert. Converts the value to the field's type (text is read
  // as a number or date when needed); raises kInvalidArgument when it cannot.
  void Set(int field, Value value);
  void Set(std::string_view name, Value value) { Set(RequireField(name), std::move(value)); }
  // Evaluates an expression against the current record.
  Value Evaluate(const std::string& expression) const;

  // ---- editing ----
  EditState State() const { return state_; }
  // A new empty record in the edit buffer.
  void Append();
  // Locks the current record (kRecordLocked when another open holds it) and reads it afresh.
  void Edit();
  // Writes the edit buffer atomically, then releases the record lock. The posted record is
  // current. A failed post leaves the table unchanged and the edit open.
  void Post();
  // Drops the edit buffer and releases the record lock.
  void Cancel();
  // Sets the deleted mark of the current record; the next record becomes current (else the prior).
  void Delete();
  bool IsDeleted() const { return has_ && row_.deleted; }

  // ---- record locks ----
  void LockRecord();    // current record; kRecordLocked when another open holds it
  void UnlockRecord();  // current record; kRecordNotLocked when this open does not hold it
  bool RecordLockedByOther() const;

  // ---- bulk work: posts between BeginBulk and EndBulk share transactions committed in
  // batches; what was posted stays posted when a later post fails ----
  void BeginBulk();
  void EndBulk();

  // ---- maintenance (REQUIRES: exclusive open) ----
  // Removes deleted records; records are numbered afresh. Afterwards on the first record.
  void Pack();
  // Removes every record.
  void Zap();
  // Appends every record of `from` (deleted ones and filters aside) to `to`, fields matched by
  // name; fields only one side has are left out or stay empty.
  static void CopyContents(Table& from, Table& to);

  // ---- encryption ----
  bool IsEncrypted() const { return encrypted_; }
  // Remembers the password for EncryptTable (an encrypted table was opened with it already).
  void EnableEncryption(const std::string& password);
  // REQUIRES: exclusive open, EnableEncryption. Writes an encrypted copy of the table and its
  // index data and swaps it in atomically; afterwards the table is open and encrypted.
  void EncryptTable();

private:
  struct Row {
    int64_t recno = 0;
    bool deleted = false;
    std::string key;  // stored key in the current index (empty in natural order)
    std::vector<Value> values;
  };
  struct Index {
    IndexDef def;
    int64_t ord = 0;
    Expression key;
    Expression condition;
    sql::Stmt forward, backward, first, last, insert, erase, duplicate;
  };
  class Reader;

  Table() = default;
  void OpenFiles(const std::string& path, const OpenOptions& options);
  void LoadIndexes();
  void AttachIndexFile(bool create);
  [[noreturn]] void Fail(const std::string& routine, int code, const std::string& detail) const;
  [[noreturn]] void FailSql(const std::string& routine, const sql::Failure& f, bool indexData = false) const;
  void RequireExclusive(const char* routine) const;
  int RequireField(std::string_view name) const;
  std::string Columns() const;
  Row ReadRow(sql::Stmt& s, bool withKey) const;
  Value ColumnValue(sql::Stmt& s, int col, int field) const;
  void Ensure(sql::Stmt& s, const std::string& sqlText);
  bool Fetch(bool forward, const std::string* anchorKey, int64_t anchorRecno, size_t limit);
  void ClearWindow();
  bool LoadRecord(int64_t recno, Row& out);
  void SetCurrent(Row row);
  std::string StoredKey(const Index& ix, const std::vector<Value>& values, bool& inIndex) const;
  void BindValue(sql::Stmt& s, int col, int field, const Value& v) const;
  Value Convert(int field, Value v) const;
  void WriteIndexEntries(const std::vector<Value>* oldValues, const std::vector<Value>* newValues, int64_t recno);
  void BuildIndex(Index& ix);
  void PrepareIndexStatements(Index& ix);
  bool SeekStored(const std::string& storedPrefix, bool nearest);
  void BeginWrite();
  void EndWrite(bool ok);
  void RotateIdentity();
  void ReleaseEditLock();
  int64_t NextAutoInc(int field);

  std::string path_;
  std::string indexPath_;
  bool exclusive_ = false;
  bool encrypted_ = false;
  std::string password_;
  LockFile lock_;
  sql::Db db_;
  bool indexAttached_ = false;
  bool indexExpected_ = false;
  bool identityRotated_ = false;
  std::string tableId_;
  std::vector<FieldDef> fields_;
  std::unordered_map<std::string, int> fieldByName_;  // upper-case name -> position
  std::vector<Index> indexes_;
  int current_ = -1;

  std::string filterText_;
  Expression filter_;

  // Cursor: the current record and a window of records read ahead in the current order.
  Row row_;
  bool has_ = false, eof_ = true, bof_ = true;
  std::vector<Row> window_;
  size_t windowPos_ = 0;
  bool windowForward_ = true;
  bool windowAtEdge_ = false;  // the window reaches the last (or first) record

  EditState state_ = EditState::Browse;
  std::vector<Value> buffer_;
  std::vector<Value> original_;
  bool editLockTaken_ = false;
  std::set<int64_t> locks_;

  int bulkDepth_ = 0;
  int bulkPending_ = 0;
  bool inWrite_ = false;
  bool savepointOpen_ = false;

  sql::Stmt natForward_, natBackward_, byRecno_, insertRow_, updateRow_, deleteRow_, autoIncGet_,
      autoIncSet_, savepoint_, release_;
};

// Runs bulk work on a table for the lifetime of the object.
class BulkBatch {
public:
  explicit BulkBatch(Table& table) : table_(table) { table_.BeginBulk(); }
  ~BulkBatch() {
    try {
      table_.EndBulk();
    } catch (...) {
      // what was posted stays posted; the table reports the failure on its next write
    }
  }
  BulkBatch(const BulkBatch&) = delete;
  BulkBatch& operator=(const BulkBatch&) = delete;

private:
  Table& table_;
};

} // namespace engine
