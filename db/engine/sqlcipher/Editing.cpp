// The embedded backend: writing records and index entries, record locks and bulk work.
#include "db/engine/sqlcipher/SqlCipherTable.h"

#include "db/engine/EngineInternal.h"
#include "db/engine/FieldValues.h"
#include "db/engine/Settings.h"

#include <cmath>
#include <cstdlib>

namespace engine::sqlcipher {

using VT = Value::Type;


// Writes records together with their index entries, and groups the writes into transactions.
// WriteRecord and WriteDeletion open a WriteScope, change the record, bring the indexes in line
// through WriteIndexEntries and then call Commit; leaving earlier by an exception skips that
// Commit. Outside bulk work a scope has its own transaction, while between BeginBulk and EndBulk
// the posts share bulkTx_, which CommitBatch commits and renews. Once bulkLost_ is set, further
// posts of that bulk work are refused and EndBulk reports the failure.
void SqlCipherTable::BindValue(sql::Stmt& s, int col, int field, const Value& v) const {
  if (v.type == VT::Null) {
    s.BindNull(col);
    return;
  }
  switch (fields_[static_cast<size_t>(field)].type) {
  case FieldType::Char: s.BindText(col, v.text); break;
  case FieldType::Memo: case FieldType::Binary: s.BindBlob(col, v.text); break;
  case FieldType::Numeric: case FieldType::Double: case FieldType::TimeStamp: s.Bind(col, v.number); break;
  // Numbers are rounded to the nearest whole, halves away from zero: 2.5 is stored as 3 and -2.5
  // as -3.
  case FieldType::Integer: case FieldType::AutoInc: s.Bind(col, static_cast<int64_t>(std::llround(v.number))); break;
  // Day 0 stands for an empty date and is stored as NULL.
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
  // An AutoInc field makes a second statement, the update of the counter, so it calls for a
  // savepoint even in a table without indexes.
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
  // The savepoint must be released before the batch can be committed, because COMMIT ends all
  // savepoints and a later RELEASE would find none.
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
      // A failure to start the next transaction is swallowed, so that the rethrow below reports
      // the failed commit. Either way bulkLost_ keeps later posts out.
      try {
        bulkTx_.emplace(db_);
      } catch (const sql::Failure&) {
      }
    }
    throw;
  }
  bulkTx_.reset();
  // Posts that follow need a running transaction; the last commit, from EndBulk, passes false and
  // leaves none.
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

// The counter holds the next number to give: a stored 7 returns 7 and leaves 8, and anything below
// 1 counts as 1. The table has one counter whatever the field, so two AutoInc fields filled by one
// insert get 7 and 8. The update belongs to the post's transaction and is undone with it.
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

// An insert passes no old values and a deletion no new ones. StoredKey reports through its last
// argument whether the record belongs in the index, so an edit can also add an entry or remove one
// without a counterpart.
void SqlCipherTable::WriteIndexEntries(const std::vector<Value>* oldValues, const std::vector<Value>* newValues, int64_t recno) {
  for (Index& ix : indexes_) {
    PrepareIndexStatements(ix);
    bool inOld = false, inNew = false;
    std::string oldKey, newKey;
    if (oldValues) oldKey = StoredKey(ix, *oldValues, inOld);
    if (newValues) newKey = StoredKey(ix, *newValues, inNew);
    // An unchanged key needs no write, and its uniqueness was settled when it was stored.
    if (inOld && inNew && oldKey == newKey) continue;
    if (inOld) {
      ix.erase.BindBlob(1, oldKey);
      ix.erase.Bind(2, recno);
      ix.erase.Run();
    }
    if (inNew) {
      // The record itself is already written at this point, as are the entries of the indexes
      // before this one. A duplicate is therefore undone by the WriteScope, which is left without
      // Commit.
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

int64_t SqlCipherTable::WriteRecord(bool inserting, std::vector<Value>& values) {
  int64_t recno = inserting ? 0 : row_.recno;
  try {
    WriteScope scope(*this);
    RotateIdentity();
    if (inserting) {
      // A value the caller supplied is kept; just a null one gets a number. It is put into values
      // itself, so the index keys and the caller see it.
      for (size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].type == FieldType::AutoInc && values[i].type == Value::Type::Null)
          values[i] = Value::OfNumber(static_cast<double>(NextAutoInc(static_cast<int>(i))));
      if (!insertRow_.Prepared()) {
        std::string cols, params;
        for (size_t i = 0; i < fields_.size(); ++i) {
          cols += ", " + Col(i);
          params += ", ?" + std::to_string(i + 1);
        }
        // Parameters follow the field order from 1: three fields give VALUES (0, ?1, ?2, ?3),
        // where the 0 marks the record as not deleted.
        insertRow_.Prepare(db_, "INSERT INTO main.records(del" + cols + ") VALUES (0" + params + ")");
      }
      for (size_t i = 0; i < fields_.size(); ++i) BindValue(insertRow_, static_cast<int>(i + 1), static_cast<int>(i), values[i]);
      insertRow_.Run();
      // Read before WriteIndexEntries runs, since inserts made there could replace SQLite's last
      // rowid.
      recno = sqlite3_last_insert_rowid(db_.Handle());
      WriteIndexEntries(nullptr, &values, recno);
    } else {
      if (!updateRow_.Prepared()) {
        std::string sets;
        for (size_t i = 0; i < fields_.size(); ++i) sets += (i ? ", " : "") + Col(i) + " = ?" + std::to_string(i + 1);
        // The recno takes the parameter after the fields, so with three fields it is ?4.
        updateRow_.Prepare(db_, "UPDATE main.records SET " + sets + " WHERE recno = ?" + std::to_string(fields_.size() + 1));
      }
      for (size_t i = 0; i < fields_.size(); ++i) BindValue(updateRow_, static_cast<int>(i + 1), static_cast<int>(i), values[i]);
      updateRow_.Bind(static_cast<int>(fields_.size() + 1), recno);
      updateRow_.Run();
      // The old keys are computed from original_, which must hold the values as stored, or stale
      // entries would stay in the indexes.
      WriteIndexEntries(&original_, &values, recno);
    }
    scope.Commit();
  } catch (const sql::Failure& f) {
    FailSql("Post", f, false);
  }
  return recno;
}

void SqlCipherTable::WriteDeletion(const Row& row, bool took) {
  try {
    WriteScope scope(*this);
    RotateIdentity();
    // The record stays in the table with its mark set, while its index entries are removed.
    Ensure(deleteRow_, "UPDATE main.records SET del = 1 WHERE recno = ?1");
    deleteRow_.Bind(1, row.recno);
    deleteRow_.Run();
    WriteIndexEntries(&row.values, nullptr, row.recno);
    scope.Commit();
  } catch (const sql::Failure& f) {
    // The lock is given up first because FailSql leaves by an exception. After a successful
    // deletion it is still held here.
    if (took || editLockTaken_) ReleaseEditLock();
    FailSql("Delete", f);
  } catch (...) {
    // Covers failures that are not SQL ones, such as those WriteScope raises after a lost batch.
    if (took || editLockTaken_) ReleaseEditLock();
    throw;
  }
}

// ---- locks ---------------------------------------------------------------------------------------

bool SqlCipherTable::TryLockRecord(int64_t recno) { return lock_.LockRecord(recno); }

void SqlCipherTable::ReleaseRecordLock(int64_t recno) { lock_.UnlockRecord(recno); }

bool SqlCipherTable::RecordLockedByOther() const { return has_ && lock_.RecordLockedByOther(row_.recno); }

// ---- bulk ----------------------------------------------------------------------------------------

void SqlCipherTable::BeginBulk() {
  // Nested calls just raise the depth; the outermost one starts the transaction.
  if (bulkDepth_++ > 0) return;
  try {
    bulkTx_.emplace(db_);
  } catch (const sql::Failure& f) {
    // With the depth back at 0, a post after this failure gets its own transaction and a stray
    // EndBulk does nothing.
    bulkDepth_ = 0;
    FailSql("BeginBulk", f);
  }
  bulkPending_ = 0;
  // The flag may still be set from earlier bulk work whose final commit failed, as EndBulk clears
  // it before that commit.
  bulkLost_ = false;
}

void SqlCipherTable::EndBulk() {
  // A call without a matching BeginBulk is ignored, and inner calls commit nothing.
  if (bulkDepth_ == 0 || --bulkDepth_ > 0) return;
  // The transaction may also have ended after the last post looked, so it is checked once more
  // before the commit.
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
