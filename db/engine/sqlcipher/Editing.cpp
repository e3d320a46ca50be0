// The embedded backend: values, editing, record locks and bulk work.
#include "db/engine/sqlcipher/SqlCipherTable.h"

#include "db/engine/EngineInternal.h"
#include "db/engine/Settings.h"

#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace engine::sqlcipher {

using VT = Value::Type;

namespace {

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

// A number with blanks around it and nothing else, with a decimal point whatever the locale.
bool ParseNumber(const std::string& text, double& out) {
  const size_t b = text.find_first_not_of(' ');
  if (b == std::string::npos) return false;
  const char* p = text.data() + b;
  const char* end = text.data() + text.find_last_not_of(' ') + 1;
  if (*p == '+' && p + 1 < end && p[1] != '-') ++p;
  const auto r = std::from_chars(p, end, out);
  return r.ec == std::errc() && r.ptr == end && std::isfinite(out);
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

Value SqlCipherTable::Convert(int field, Value v) const {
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
