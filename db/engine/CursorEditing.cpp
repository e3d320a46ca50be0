// The backends' shared edit buffer: values, the edit states and record-lock bookkeeping.
#include "db/engine/CursorTable.h"

#include "db/engine/FieldValues.h"

namespace engine {

// ---- values --------------------------------------------------------------------------------------

const Value& CursorTable::ValueAt(int field) const {
  static const Value kNull;
  if (field < 0 || static_cast<size_t>(field) >= fields_.size())
    Fail("GetField", code::kFieldNotFound, "no field number " + std::to_string(field + 1));
  // Outside Browse callers see the edit buffer, so a value just Set reads back before it is
  // posted. In Browse with no current record a shared null is returned, since the result is a
  // reference and must outlive the call.
  if (state_ != EditState::Browse) return buffer_[static_cast<size_t>(field)];
  if (!has_) return kNull;
  return row_.values[static_cast<size_t>(field)];
}

std::string CursorTable::GetText(int field) const {
  return FieldText(fields_[static_cast<size_t>(field)], ValueAt(field));
}

Value CursorTable::Convert(int field, Value v) const {
  return ConvertToField(fields_[static_cast<size_t>(field)], std::move(v), path_);
}

void CursorTable::Set(int field, Value value) {
  if (field < 0 || static_cast<size_t>(field) >= fields_.size())
    Fail("SetField", code::kFieldNotFound, "no field number " + std::to_string(field + 1));
  if (state_ == EditState::Browse) Fail("SetField", code::kWrongState, "the table is not in edit or insert state");
  // Convert runs before the assignment, so a value the field cannot take raises and leaves the
  // buffered one as it was.
  buffer_[static_cast<size_t>(field)] = Convert(field, std::move(value));
}

Value CursorTable::Evaluate(const std::string& expression) const {
  Expression e;
  try {
    e = Expression::Parse(expression, fields_, Expression::Kind::Key);
  } catch (const EDatabaseError& err) {
    Fail("Evaluate", err.code(), err.what());
  }
  std::vector<Value> empty(fields_.size());
  return e.Evaluate(Reader(state_ != EditState::Browse ? buffer_ : has_ ? row_.values : empty));
}

// ---- editing -------------------------------------------------------------------------------------

void CursorTable::Append() {
  if (state_ != EditState::Browse) Post();
  // row_ keeps the former current record during the insert, which is why Cancel can return to it
  // without reading anything.
  buffer_.assign(fields_.size(), Value::Null());
  original_.clear();
  state_ = EditState::Insert;
}

void CursorTable::Edit() {
  if (state_ != EditState::Browse) return;
  if (!has_ || row_.deleted) Fail("Edit", code::kNoCurrentRecord, "no current record to edit");
  const int64_t recno = row_.recno;
  // Remembers whether this call takes the lock: if the reread below fails, a lock the caller
  // already held stays, and only one taken here is dropped.
  const bool took = !locks_.count(recno);
  if (took) LockRecord();
  Row fresh;
  // Reread once locked, since the row in memory may be older than what another user has since
  // written; the edit then starts from the stored values.
  if (!LoadRecord(recno, fresh) || fresh.deleted) {
    if (took) DropRecordLock(recno);
    Fail("Edit", code::kNoCurrentRecord, "the record was deleted by another user");
  }
  row_ = fresh;
  original_ = fresh.values;
  buffer_ = fresh.values;
  editLockTaken_ = took;
  state_ = EditState::Edit;
}

void CursorTable::Post() {
  if (state_ == EditState::Browse) return;
  const bool inserting = state_ == EditState::Insert;
  // If this raises, state and buffer are still in place, so the caller can correct the values and
  // post again, or Cancel.
  const int64_t recno = WriteRecord(inserting, buffer_);
  Row posted;
  posted.recno = recno;
  posted.values = std::move(buffer_);
  if (current_ >= 0) {
    bool in = false;
    posted.key = StoredKey(KeyedIndexAt(static_cast<size_t>(current_)), posted.values, in);
  }
  // Must run before SetCurrent, because ReleaseEditLock goes by row_. An insert skips it: row_ is
  // then still the record that was current before Append, whose lock is not part of this insert.
  if (!inserting) ReleaseEditLock();
  state_ = EditState::Browse;
  buffer_.clear();
  original_.clear();
  ClearWindow();
  SetCurrent(std::move(posted));
  eof_ = bof_ = false;
}

void CursorTable::Cancel() {
  if (state_ == EditState::Browse) return;
  if (state_ == EditState::Edit) ReleaseEditLock();
  state_ = EditState::Browse;
  buffer_.clear();
  original_.clear();
}

void CursorTable::Delete() {
  const char* routine = "Delete";
  if (state_ == EditState::Insert) {
    Cancel();
    return;
  }
  // Pending changes are dropped, but the lock from Edit stays in locks_, so took below is false
  // and the deletion reuses it.
  if (state_ == EditState::Edit) {
    buffer_.clear();
    state_ = EditState::Browse;
  }
  if (!has_ || row_.deleted) Fail(routine, code::kNoCurrentRecord, "no current record to delete");
  CheckWritable(routine);
  const bool took = !locks_.count(row_.recno);
  if (took) LockRecord();
  WriteDeletion(row_, took);
  ReleaseEditLock();
  CountWrite();
  // The deleted record left the order; its neighbours are found from its place.
  Row gone = row_;
  if (Fetch(true, &gone.key, gone.recno, firstWindow_)) {
    SetCurrentFromWindow(0);
    eof_ = bof_ = false;
    return;
  }
  // Nothing follows, so step back: with records 1, 2, 3 in natural order, deleting 2 lands on 3,
  // while deleting 3 lands on 2.
  if (Fetch(false, &gone.key, gone.recno, firstWindow_)) {
    SetCurrentFromWindow(0);
    eof_ = bof_ = false;
    return;
  }
  ClearWindow();
  has_ = false;
  eof_ = bof_ = true;
}

// ---- locks ---------------------------------------------------------------------------------------

void CursorTable::LockRecord() {
  if (!has_) Fail("LockRecord", code::kNoCurrentRecord, "no current record to lock");
  const int64_t recno = row_.recno;
  // Locks are not counted: locking a held record again does nothing, and a single UnlockRecord
  // releases it.
  if (locks_.count(recno)) return;
  if (!TryLockRecord(recno))
    Fail("LockRecord", code::kRecordLocked, "record " + std::to_string(recno) + " is locked by another user");
  locks_.insert(recno);
}

void CursorTable::UnlockRecord() {
  if (!has_ || !locks_.count(row_.recno))
    Fail("UnlockRecord", code::kRecordNotLocked, "the record is not locked");
  DropRecordLock(row_.recno);
}

void CursorTable::DropRecordLock(int64_t recno) {
  locks_.erase(recno);
  ReleaseRecordLock(recno);
}

void CursorTable::ReleaseEditLock() {
  if (has_ && locks_.count(row_.recno)) DropRecordLock(row_.recno);
  editLockTaken_ = false;
}

} // namespace engine
