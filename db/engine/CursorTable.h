// What the backends' tables share above their storage: the cursor and its window of records
// read ahead, filters evaluated by the engine's evaluator, searches on the index keys, the edit
// buffer with its states, and record-lock bookkeeping. A backend supplies the storage: reading
// records in the current order from a key, reading one record, writing and deleting one, and
// taking and releasing the lock of one record. Known to the engine's own files only.
#pragma once

#include "db/engine/DatabaseError.h"
#include "db/engine/Expression.h"
#include "db/engine/Table.h"

#include <set>
#include <unordered_map>

namespace engine {

class CursorTable : public Table {
public:
  const std::string& Path() const override { return path_; }
  bool Exclusive() const override { return exclusive_; }
  const std::vector<FieldDef>& Fields() const override { return fields_; }
  int FieldIndex(std::string_view name) const override;
  int IndexOrder(std::string_view tag) const override;

  void SelectIndex(std::string_view tag) override;
  void SelectNaturalOrder() override;
  int CurrentIndex() const override { return current_; }
  std::string CurrentIndexExpression() const override;

  void First() override;
  void Last() override;
  void Next() override;
  void Prior() override;
  bool Eof() const override { return eof_; }
  bool Bof() const override { return bof_; }
  bool HasRecord() const override { return has_; }
  int64_t RecNo() const override { return has_ ? row_.recno : 0; }
  bool GoTo(int64_t recno) override;

  void SetFilter(const std::string& expression) override;
  const std::string& Filter() const override { return filterText_; }
  bool PassesFilter() const override;

  bool FindKey(const std::vector<Value>& values) override;
  void FindNearest(const std::vector<Value>& values) override;
  bool Seek(const std::string& rawKey) override;
  void SeekNearest(const std::string& rawKey) override;
  std::string ExtractKey() const override;
  bool Locate(const std::vector<std::string>& fieldNames, const std::vector<Value>& values,
              bool caseInsensitive, bool partial) override;

  const Value& ValueAt(int field) const override;
  std::string GetText(int field) const override;
  void Set(int field, Value value) override;
  Value Evaluate(const std::string& expression) const override;

  EditState State() const override { return state_; }
  void Append() override;
  void Edit() override;
  void Post() override;
  void Cancel() override;
  void Delete() override;
  bool IsDeleted() const override { return has_ && row_.deleted; }

  void LockRecord() override;
  void UnlockRecord() override;

  void CopyContentsTo(Table& to) override;

protected:
  struct Row {
    int64_t recno = 0;
    bool deleted = false;
    std::string key;  // stored key in the current index (empty in natural order)
    std::vector<Value> values;
  };
  // An index as the cursor sees it: its definition and parsed key and condition.
  struct KeyedIndex {
    IndexDef def;
    int64_t ord = 0;
    Expression key;
    Expression condition;
  };
  // Gives the expression evaluator the values of a record.
  class Reader : public RowReader {
  public:
    explicit Reader(const std::vector<Value>& values) : values_(values) {}
    Value FieldValue(int field) const override { return values_[static_cast<size_t>(field)]; }

  private:
    const std::vector<Value>& values_;
  };

  static constexpr int64_t kCopyChunk = 2000;  // records per read while copying

  // A walk reads `firstWindow` records after a jump, then windows four times larger each time
  // up to `maxWindow`.
  CursorTable(size_t firstWindow, size_t maxWindow) : firstWindow_(firstWindow), maxWindow_(maxWindow) {}

  // ---- storage, supplied by the backend ----
  virtual const KeyedIndex& KeyedIndexAt(size_t i) const = 0;
  // Reads up to `limit` records in the current order after (forward) or before the record at
  // (key, recno), or from the edge of the order when fromEdge, and hands each to TakeRow in
  // that order. Returns how many it read; fewer than `limit` means the records ran out.
  virtual size_t ReadRows(bool forward, bool fromEdge, const std::string& key, int64_t recno, size_t limit) = 0;
  // Reads one record (also a deleted one) without its key; false when there is none.
  virtual bool ReadRecord(int64_t recno, Row& out) = 0;
  // Writes the edit buffer `values` (a new record when inserting, else over the current one
  // whose values were `original_`); the values stay the buffer's when it fails. Returns the
  // record number.
  virtual int64_t WriteRecord(bool inserting, std::vector<Value>& values) = 0;
  // Sets the deleted mark of `row` and removes its index entries. `took`: Delete took the
  // record's lock for this; on failure the backend releases what it must.
  virtual void WriteDeletion(const Row& row, bool took) = 0;
  // Takes the record's lock for this open; false when another open holds it.
  virtual bool TryLockRecord(int64_t recno) = 0;
  virtual void ReleaseRecordLock(int64_t recno) = 0;
  // Raises before a delete when the table cannot take writes.
  virtual void CheckWritable(const char*) {}
  // A delete was written (bulk work counts it towards its batch).
  virtual void CountWrite() {}
  // Reads up to `limit` records without the deleted mark after record number `after`, in
  // record-number order, into `out`; a failure raises for `routine`.
  virtual void ReadLiveRecords(int64_t after, int64_t limit, std::vector<Row>& out, const char* routine) = 0;
  // Whether the storage is open for reading (First does nothing otherwise).
  virtual bool CursorReadable() const { return true; }

  // ---- shared helpers ----
  [[noreturn]] void Fail(const std::string& routine, int code, const std::string& detail) const;
  void RequireExclusive(const char* routine) const;
  // The key of the values in that index, as stored (inverted for a descending index); inIndex
  // tells whether the index's condition lets the record in.
  std::string StoredKey(const KeyedIndex& ix, const std::vector<Value>& values, bool& inIndex) const;
  Value Convert(int field, Value v) const;
  // Parses the key and condition of the index's definition for this table's fields; raises
  // the parser's error.
  void ParseKeys(KeyedIndex& ix) const;
  // What creating an index begins with: the open must be exclusive, an edit is posted, the tag
  // checked and the definition parsed into `ix`.
  void PrepareIndex(const IndexDef& def, KeyedIndex& ix, const char* routine);
  // A row to read a record into: one that earlier reads left behind, so that a walk reuses
  // their buffers instead of allocating for each record.
  Row SpareRow();
  // Keeps a record that ReadRows read when it passes the filter.
  void TakeRow(Row&& row);
  // Fills the window from the anchor (from the edge when anchorKey is null), reading on until a
  // record passes the filter or the records run out; true when the window holds one.
  bool Fetch(bool forward, const std::string* anchorKey, int64_t anchorRecno, size_t limit);
  void ClearWindow();
  // ReadRecord with the record's key in the current index.
  bool LoadRecord(int64_t recno, Row& out);
  void SetCurrent(Row row);
  // Makes the window's record at `pos` current; the slot keeps the former record's buffers.
  void SetCurrentFromWindow(size_t pos);
  bool SeekStored(const std::string& storedPrefix, bool nearest);
  // To the first (or last) record of the order.
  void ToEdge(bool first);
  // One record on (forward) or back, from the window or reading the next one.
  void Step(bool forward);
  void ReleaseEditLock();
  void DropRecordLock(int64_t recno);

  std::string path_;
  bool exclusive_ = false;
  std::vector<FieldDef> fields_;
  std::unordered_map<std::string, int> fieldByName_;  // upper-case name -> position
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
  bool editLockTaken_ = false;  // Edit took the record's lock
  std::set<int64_t> locks_;

private:
  const size_t firstWindow_;
  const size_t maxWindow_;
  std::vector<Row> spare_;  // rows read before, their buffers kept for the next reads
  size_t nextWindow_ = firstWindow_;
  // The last record ReadRows read when the filter dropped it (else the window's last is).
  bool lastDropped_ = false;
  std::string droppedKey_;
  int64_t droppedRecno_ = 0;
};

} // namespace engine
