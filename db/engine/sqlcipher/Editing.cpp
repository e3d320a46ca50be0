// The embedded backend: values, editing, record locks and bulk work.
#include "db/engine/sqlcipher/SqlCipherTable.h"

#include "db/engine/EngineInternal.h"
#include "db/engine/FieldValues.h"
#include "db/engine/Settings.h"

#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace engine::sqlcipher {

using VT = Value::Type;


// ---- values --------------------------------------------------------------------------------------

const Value& SqlCipherTable::ValueAt(int field) const {
  static const Value kNull;
  if (field < 0 || static_cast<size_t>(field) >= fields_.size())
    Fail("GetField", code::kFieldNotFound, "no field number " + std::to_string(field + 1));
  if (state_ != EditState::Browse) return buffer_[static_cast<size_t>(field)];
  if (!has_) return kNull;
  return row_.values[static_cast<size_t>(field)];
}

std::string SqlCipherTable::GetText(int field) const {
  return FieldText(fields_[static_cast<size_t>(field)], ValueAt(field));
}

Value SqlCipherTable::Convert(int field, Value v) const {
  return ConvertToField(fields_[static_cast<size_t>(field)], std::move(v), path_);
}

void SqlCipherTable::Set(int field, Value value) {
  if (field < 0 || static_cast<size_t>(field) >= fields_.size())
    Fail("SetField", code::kFieldNotFound, "no field number " + std::to_string(field + 1));
  if (state_ == EditState::Browse) Fail("SetField", code::kWrongState, "the table is not in edit or insert state");
  buffer_[static_cast<size_t>(field)] = Convert(field, std::move(value));
}

Value SqlCipherTable::Evaluate(const std::string& expression) const {
  Expression e;
  try {
    e = Expression::Parse(expression, fields_, Expression::Kind::Key);
  } catch (const EDatabaseError& err) {
    Fail("Evaluate", err.code(), err.what());
  }
  std::vector<Value> empty(fields_.size());
  return e.Evaluate(Reader(state_ != EditState::Browse ? buffer_ : has_ ? row_.values : empty));
}

void SqlCipherTable::BindValue(sql::Stmt& s, int col, int field, const Value& v) const {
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

SqlCipherTable::WriteScope::WriteScope(SqlCipherTable& t) : t_(t) {
  if (t_.bulkDepth_ == 0) {
    tx_.emplace(t_.db_);
    return;
  }
  // A failed statement (a full disk) may have ended the batch's transaction: its posts are gone.
  if (t_.bulkTx_ && !t_.db_.InTransaction()) {
    t_.bulkTx_.reset();
    t_.bulkLost_ = true;
  }
  if (t_.bulkLost_)
    t_.Fail("Post", code::kIoError, "a commit of this bulk work failed; its records since the last commit were lost");
  // Inside a bulk batch a post of one statement is atomic by itself; more need a savepoint.
  bool needsSavepoint = !t_.indexes_.empty();
  for (const FieldDef& f : t_.fields_) needsSavepoint = needsSavepoint || f.type == FieldType::AutoInc;
  if (!needsSavepoint) return;
  t_.Ensure(t_.savepoint_, "SAVEPOINT post");
  t_.Ensure(t_.release_, "RELEASE post");
  savepoint_.emplace(t_.db_, t_.savepoint_, t_.release_, "post");
}

void SqlCipherTable::WriteScope::Commit() {
  if (tx_) {
    tx_->Commit();
    return;
  }
  if (savepoint_) savepoint_->Release();
  if (++t_.bulkPending_ >= kBulkBatch) t_.CommitBatch(true);
}

void SqlCipherTable::CommitBatch(bool goOn) {
  bulkPending_ = 0;
  try {
    bulkTx_->Commit();
  } catch (const sql::Failure&) {
    // Rolled back whole: nothing of this batch is in the table.
    bulkTx_.reset();
    bulkLost_ = true;
    if (goOn) {
      try {
        bulkTx_.emplace(db_);
      } catch (const sql::Failure&) {
      }
    }
    throw;
  }
  bulkTx_.reset();
  if (goOn) bulkTx_.emplace(db_);
}

void SqlCipherTable::RotateIdentity() {
  // Records change while the index data is not attached: the index file no longer fits.
  if (indexAttached_ || !indexExpected_ || identityRotated_) return;
  tableId_ = RandomId();
  sql::Stmt s(db_, "UPDATE main.qorv_meta SET value = ?1 WHERE key = 'id'");
  s.BindText(1, tableId_);
  s.Run();
  identityRotated_ = true;
}

int64_t SqlCipherTable::NextAutoInc(int) {
  Ensure(autoIncGet_, "SELECT value FROM main.qorv_meta WHERE key = 'autoinc'");
  Ensure(autoIncSet_, "UPDATE main.qorv_meta SET value = ?1 WHERE key = 'autoinc'");
  autoIncGet_.Step();
  const int64_t next = std::max<int64_t>(1, std::atoll(autoIncGet_.Text(0).c_str()));
  autoIncGet_.Reset();
  autoIncSet_.BindText(1, std::to_string(next + 1));
  autoIncSet_.Run();
  return next;
}

void SqlCipherTable::WriteIndexEntries(const std::vector<Value>* oldValues, const std::vector<Value>* newValues, int64_t recno) {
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

void SqlCipherTable::Append() {
  if (state_ != EditState::Browse) Post();
  buffer_.assign(fields_.size(), Value::Null());
  original_.clear();
  state_ = EditState::Insert;
}

void SqlCipherTable::Edit() {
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

void SqlCipherTable::ReleaseEditLock() {
  if (has_ && locks_.count(row_.recno)) {
    lock_.UnlockRecord(row_.recno);
    locks_.erase(row_.recno);
  }
  editLockTaken_ = false;
}

void SqlCipherTable::Post() {
  if (state_ == EditState::Browse) return;
  const bool inserting = state_ == EditState::Insert;
  std::vector<Value> values = std::move(buffer_);
  buffer_.clear();
  int64_t recno = inserting ? 0 : row_.recno;
  try {
    WriteScope scope(*this);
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
      scope.Commit();
    } catch (...) {
      buffer_ = std::move(values);  // the edit stays open
      throw;
    }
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

void SqlCipherTable::Cancel() {
  if (state_ == EditState::Browse) return;
  if (state_ == EditState::Edit) ReleaseEditLock();
  state_ = EditState::Browse;
  buffer_.clear();
  original_.clear();
}

void SqlCipherTable::Delete() {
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
    WriteScope scope(*this);
    RotateIdentity();
    Ensure(deleteRow_, "UPDATE main.records SET del = 1 WHERE recno = ?1");
    deleteRow_.Bind(1, recno);
    deleteRow_.Run();
    WriteIndexEntries(&row_.values, nullptr, recno);
    scope.Commit();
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

void SqlCipherTable::LockRecord() {
  if (!has_) Fail("LockRecord", code::kNoCurrentRecord, "no current record to lock");
  const int64_t recno = row_.recno;
  if (locks_.count(recno)) return;
  if (!lock_.LockRecord(recno))
    Fail("LockRecord", code::kRecordLocked, "record " + std::to_string(recno) + " is locked by another user");
  locks_.insert(recno);
}

void SqlCipherTable::UnlockRecord() {
  if (!has_ || !locks_.count(row_.recno))
    Fail("UnlockRecord", code::kRecordNotLocked, "the record is not locked");
  lock_.UnlockRecord(row_.recno);
  locks_.erase(row_.recno);
}

bool SqlCipherTable::RecordLockedByOther() const { return has_ && lock_.RecordLockedByOther(row_.recno); }

// ---- bulk ----------------------------------------------------------------------------------------

void SqlCipherTable::BeginBulk() {
  if (bulkDepth_++ > 0) return;
  try {
    bulkTx_.emplace(db_);
  } catch (const sql::Failure& f) {
    bulkDepth_ = 0;
    FailSql("BeginBulk", f);
  }
  bulkPending_ = 0;
  bulkLost_ = false;
}

void SqlCipherTable::EndBulk() {
  if (bulkDepth_ == 0 || --bulkDepth_ > 0) return;
  const bool lost = bulkLost_ || (bulkTx_ && !db_.InTransaction());
  bulkLost_ = false;
  if (lost) {
    // What followed a lost batch is not committed either: the work ends as a whole failure.
    bulkTx_.reset();
    Fail("EndBulk", code::kIoError, "a commit of this bulk work failed; its records since the last commit were lost");
  }
  try {
    if (bulkTx_) CommitBatch(false);
  } catch (const sql::Failure& f) {
    FailSql("EndBulk", f);
  }
}

} // namespace engine::sqlcipher
