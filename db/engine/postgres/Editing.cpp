// The server backend: values, editing, record locks and bulk work. A post is one statement
// (the record and its index entries together), so it is atomic by itself.
#include "db/engine/postgres/PgTable.h"

#include "db/engine/FieldValues.h"
#include "db/engine/Settings.h"

#include <cmath>

namespace engine::postgres {

using VT = Value::Type;

namespace {
Oid OidOf(FieldType t) {
  switch (t) {
  case FieldType::Char: case FieldType::Memo: case FieldType::Binary: return pq::kBytea;
  case FieldType::Numeric: case FieldType::Double: case FieldType::TimeStamp: return pq::kFloat8;
  case FieldType::Integer: case FieldType::AutoInc: return pq::kInt8;
  case FieldType::Date: return pq::kInt4;
  case FieldType::Logical: return pq::kBool;
  }
  return pq::kBytea;
}
} // namespace

// ---- values --------------------------------------------------------------------------------------

const Value& PgTable::ValueAt(int field) const {
  static const Value kNull;
  if (field < 0 || static_cast<size_t>(field) >= fields_.size())
    Fail("GetField", code::kFieldNotFound, "no field number " + std::to_string(field + 1));
  if (state_ != EditState::Browse) return buffer_[static_cast<size_t>(field)];
  if (!has_) return kNull;
  return row_.values[static_cast<size_t>(field)];
}

std::string PgTable::GetText(int field) const { return FieldText(fields_[static_cast<size_t>(field)], ValueAt(field)); }

Value PgTable::Convert(int field, Value v) const {
  return ConvertToField(fields_[static_cast<size_t>(field)], std::move(v), path_);
}

void PgTable::Set(int field, Value value) {
  if (field < 0 || static_cast<size_t>(field) >= fields_.size())
    Fail("SetField", code::kFieldNotFound, "no field number " + std::to_string(field + 1));
  if (state_ == EditState::Browse) Fail("SetField", code::kWrongState, "the table is not in edit or insert state");
  buffer_[static_cast<size_t>(field)] = Convert(field, std::move(value));
}

Value PgTable::Evaluate(const std::string& expression) const {
  Expression e;
  try {
    e = Expression::Parse(expression, fields_, Expression::Kind::Key);
  } catch (const EDatabaseError& err) {
    Fail("Evaluate", err.code(), err.what());
  }
  std::vector<Value> empty(fields_.size());
  return e.Evaluate(Reader(state_ != EditState::Browse ? buffer_ : has_ ? row_.values : empty));
}

void PgTable::AddValue(pq::Params& p, int field, const Value& v) const {
  const FieldType type = fields_[static_cast<size_t>(field)].type;
  if (v.type == VT::Null) {
    p.Null(OidOf(type));
    return;
  }
  switch (type) {
  case FieldType::Char: case FieldType::Memo: case FieldType::Binary: p.Bytes(v.text); break;
  case FieldType::Numeric: case FieldType::Double: case FieldType::TimeStamp: p.Float8(v.number); break;
  case FieldType::Integer: case FieldType::AutoInc: p.Int8(static_cast<int64_t>(std::llround(v.number))); break;
  case FieldType::Date:
    if (v.day) p.Int4(v.day);
    else p.Null(pq::kInt4);
    break;
  case FieldType::Logical: p.Bool(v.logical); break;
  }
}

// ---- writing -------------------------------------------------------------------------------------

void PgTable::InTransaction(const char* routine, const std::function<void()>& work) {
  if (bulkOpen_) {
    try {
      work();
    } catch (const pq::Failure& f) {
      // A failed statement ends the batch's transaction: its posts since the last commit are gone.
      try {
        conn_.Command("ROLLBACK");
      } catch (...) {
      }
      bulkOpen_ = false;
      bulkLost_ = true;
      FailPq(routine, f);
    }
    return;
  }
  try {
    conn_.Command("BEGIN");
    work();
    conn_.Command("COMMIT");
  } catch (...) {
    try {
      conn_.Command("ROLLBACK");
    } catch (...) {
    }
    throw;
  }
}

// A post or delete is one statement: atomic by itself, or inside bulk work part of the batch.
void PgTable::Write(const char* routine, const std::function<void()>& work) {
  if (bulkOpen_) InTransaction(routine, work);
  else work();
}

void PgTable::CheckUnique(const std::vector<Value>& values, int64_t recno) {
  for (size_t i = 0; i < indexes_.size(); ++i) {
    const Index& ix = indexes_[i];
    if (!(ix.def.options & kIndexUnique)) continue;
    bool in = false;
    const std::string key = StoredKey(ix, values, in);
    if (!in) continue;
    const pq::Result r = conn_.Prepared("dup" + std::to_string(ix.ord) + "g" + std::to_string(generation_),
                                        "SELECT 1 FROM " + Keys(ix) + " WHERE k = $1 AND r <> $2 LIMIT 1",
                                        pq::Params().Bytes(key).Int8(recno));
    if (r.Rows() > 0) Fail("Post", code::kDuplicateKey, "the unique index " + ix.def.tag + " already holds this key");
  }
}

void PgTable::Append() {
  if (state_ != EditState::Browse) Post();
  buffer_.assign(fields_.size(), Value::Null());
  original_.clear();
  state_ = EditState::Insert;
}

bool PgTable::TryLock(int64_t recno) {
  try {
    return conn_.Prepared("lock", "SELECT pg_try_advisory_lock($1, $2)",
                          pq::Params().Int4(static_cast<int32_t>(id_)).Int4(static_cast<int32_t>(recno)))
        .Bool(0, 0);
  } catch (const pq::Failure& f) {
    FailPq("LockRecord", f);
  }
}

void PgTable::Unlock(int64_t recno) {
  locks_.erase(recno);
  try {
    conn_.Prepared("unlock", "SELECT pg_advisory_unlock($1, $2)",
                   pq::Params().Int4(static_cast<int32_t>(id_)).Int4(static_cast<int32_t>(recno)));
  } catch (const pq::Failure& f) {
    FailPq("UnlockRecord", f);
  }
}

void PgTable::Edit() {
  if (state_ != EditState::Browse) return;
  if (!has_ || row_.deleted) Fail("Edit", code::kNoCurrentRecord, "no current record to edit");
  const int64_t recno = row_.recno;
  const bool took = !locks_.count(recno);
  if (took) LockRecord();
  Row fresh;
  if (!LoadRecord(recno, fresh) || fresh.deleted) {
    if (took) Unlock(recno);
    Fail("Edit", code::kNoCurrentRecord, "the record was deleted by another user");
  }
  row_ = fresh;
  original_ = fresh.values;
  buffer_ = fresh.values;
  state_ = EditState::Edit;
}

void PgTable::ReleaseEditLock() {
  if (has_ && locks_.count(row_.recno)) Unlock(row_.recno);
}

void PgTable::Post() {
  if (state_ == EditState::Browse) return;
  const char* routine = "Post";
  const bool inserting = state_ == EditState::Insert;
  if (bulkLost_) Fail(routine, code::kIoError, "a commit of this bulk work failed; its records since the last commit were lost");
  std::vector<Value>& values = buffer_;
  int64_t recno = inserting ? 0 : row_.recno;
  const size_t n = fields_.size();
  const std::string gen = std::to_string(generation_);
  try {
    if (inserting) {
      for (size_t i = 0; i < n; ++i)
        if (fields_[i].type == FieldType::AutoInc && values[i].type == VT::Null)
          values[i] = Value::OfNumber(static_cast<double>(
              conn_.Prepared("ai", "SELECT nextval('qorv_a" + std::to_string(id_) + "')", {}).Int8(0, 0)));
      // Inside bulk work a failed statement would end the batch: unique keys are checked first.
      if (bulkOpen_) CheckUnique(values, 0);
      pq::Params p;
      for (size_t i = 0; i < n; ++i) AddValue(p, static_cast<int>(i), values[i]);
      std::string sql = "WITH r AS (INSERT INTO " + Records() + " (";
      for (size_t i = 0; i < n; ++i) sql += (i ? ", c" : "c") + std::to_string(i + 1);
      sql += ") VALUES (";
      for (size_t i = 0; i < n; ++i) sql += (i ? ", $" : "$") + std::to_string(i + 1);
      sql += ") RETURNING recno)";
      size_t param = n;
      for (const Index& ix : indexes_) {
        bool in = false;
        const std::string key = StoredKey(ix, values, in);
        if (in) p.Bytes(key);
        else p.Null(pq::kBytea);
        const std::string k = "$" + std::to_string(++param);
        sql += ", x" + std::to_string(ix.ord) + " AS (INSERT INTO " + Keys(ix) + " (k, r) SELECT " + k +
               ", recno FROM r WHERE " + k + " IS NOT NULL)";
      }
      sql += " SELECT recno FROM r";
      Write(routine, [&] { recno = conn_.Prepared("ins" + gen, sql, p).Int8(0, 0); });
    } else {
      if (bulkOpen_) CheckUnique(values, recno);
      pq::Params p;
      for (size_t i = 0; i < n; ++i) AddValue(p, static_cast<int>(i), values[i]);
      p.Int8(recno);
      std::string sql = "WITH u AS (UPDATE " + Records() + " SET ";
      for (size_t i = 0; i < n; ++i) sql += (i ? ", c" : "c") + std::to_string(i + 1) + " = $" + std::to_string(i + 1);
      const std::string r = "$" + std::to_string(n + 1);
      sql += " WHERE recno = " + r + " RETURNING recno)";
      size_t param = n + 1;
      for (const Index& ix : indexes_) {
        bool inOld = false, inNew = false;
        const std::string oldKey = StoredKey(ix, original_, inOld);
        const std::string newKey = StoredKey(ix, values, inNew);
        const bool same = inOld && inNew && oldKey == newKey;
        if (inOld && !same) p.Bytes(oldKey);
        else p.Null(pq::kBytea);
        if (inNew && !same) p.Bytes(newKey);
        else p.Null(pq::kBytea);
        const std::string o = "$" + std::to_string(++param), k = "$" + std::to_string(++param);
        const std::string t = Keys(ix), x = std::to_string(ix.ord);
        sql += ", d" + x + " AS (DELETE FROM " + t + " WHERE " + o + " IS NOT NULL AND k = " + o + " AND r = " + r + ")";
        sql += ", i" + x + " AS (INSERT INTO " + t + " (k, r) SELECT " + k + ", recno FROM u WHERE " + k + " IS NOT NULL)";
      }
      sql += " SELECT recno FROM u";
      Write(routine, [&] { conn_.Prepared("upd" + gen, sql, p); });
    }
  } catch (const pq::Failure& f) {
    if (f.sqlstate == "23505") {
      std::string tag = f.constraint;
      for (const Index& ix : indexes_)
        if (f.constraint == "qorv_u" + std::to_string(id_) + "_" + std::to_string(ix.ord)) tag = ix.def.tag;
      Fail(routine, code::kDuplicateKey, "the unique index " + tag + " already holds this key");
    }
    FailPq(routine, f);
  }
  if (bulkOpen_ && ++bulkPending_ >= kBulkBatch) CommitBatch(true);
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

void PgTable::Cancel() {
  if (state_ == EditState::Browse) return;
  if (state_ == EditState::Edit) ReleaseEditLock();
  state_ = EditState::Browse;
  buffer_.clear();
  original_.clear();
}

void PgTable::Delete() {
  const char* routine = "Delete";
  if (state_ == EditState::Insert) {
    Cancel();
    return;
  }
  if (state_ == EditState::Edit) {
    buffer_.clear();
    state_ = EditState::Browse;
  }
  if (!has_ || row_.deleted) Fail(routine, code::kNoCurrentRecord, "no current record to delete");
  if (bulkLost_) Fail(routine, code::kIoError, "a commit of this bulk work failed; its records since the last commit were lost");
  const int64_t recno = row_.recno;
  if (!locks_.count(recno)) LockRecord();
  try {
    pq::Params p;
    p.Int8(recno);
    std::string sql = "WITH u AS (UPDATE " + Records() + " SET del = true WHERE recno = $1 RETURNING recno)";
    size_t param = 1;
    for (const Index& ix : indexes_) {
      bool in = false;
      const std::string key = StoredKey(ix, row_.values, in);
      if (in) p.Bytes(key);
      else p.Null(pq::kBytea);
      const std::string k = "$" + std::to_string(++param);
      sql += ", d" + std::to_string(ix.ord) + " AS (DELETE FROM " + Keys(ix) + " WHERE " + k + " IS NOT NULL AND k = " +
             k + " AND r = $1)";
    }
    sql += " SELECT recno FROM u";
    Write(routine, [&] { conn_.Prepared("del" + std::to_string(generation_), sql, p); });
  } catch (const pq::Failure& f) {
    ReleaseEditLock();
    FailPq(routine, f);
  } catch (...) {
    ReleaseEditLock();
    throw;
  }
  ReleaseEditLock();
  if (bulkOpen_ && ++bulkPending_ >= kBulkBatch) CommitBatch(true);
  // The deleted record left the order; its neighbours are found from its place.
  Row gone = row_;
  if (Fetch(true, &gone.key, gone.recno, kFirstWindow)) {
    SetCurrent(std::move(window_[0]));
    eof_ = bof_ = false;
    return;
  }
  if (Fetch(false, &gone.key, gone.recno, kFirstWindow)) {
    SetCurrent(std::move(window_[0]));
    eof_ = bof_ = false;
    return;
  }
  ClearWindow();
  has_ = false;
  eof_ = bof_ = true;
}

// ---- locks: session advisory locks, gone with the session that held them ----------------------

void PgTable::LockRecord() {
  if (!has_) Fail("LockRecord", code::kNoCurrentRecord, "no current record to lock");
  const int64_t recno = row_.recno;
  if (locks_.count(recno)) return;
  if (!TryLock(recno)) Fail("LockRecord", code::kRecordLocked, "record " + std::to_string(recno) + " is locked by another user");
  locks_.insert(recno);
}

void PgTable::UnlockRecord() {
  if (!has_ || !locks_.count(row_.recno)) Fail("UnlockRecord", code::kRecordNotLocked, "the record is not locked");
  Unlock(row_.recno);
}

bool PgTable::RecordLockedByOther() const {
  if (!has_ || locks_.count(row_.recno)) return false;
  try {
    return conn_.Prepared("probe", "SELECT CASE WHEN pg_try_advisory_lock($1, $2) THEN NOT pg_advisory_unlock($1, $2) ELSE true END",
                          pq::Params().Int4(static_cast<int32_t>(id_)).Int4(static_cast<int32_t>(row_.recno)))
        .Bool(0, 0);
  } catch (const pq::Failure& f) {
    FailPq("RecordLockedByOther", f);
  }
}

// ---- bulk ----------------------------------------------------------------------------------------

void PgTable::BeginBulk() {
  if (bulkDepth_++ > 0) return;
  try {
    conn_.Command("BEGIN");
  } catch (const pq::Failure& f) {
    bulkDepth_ = 0;
    FailPq("BeginBulk", f);
  }
  bulkOpen_ = true;
  bulkPending_ = 0;
  bulkLost_ = false;
}

void PgTable::CommitBatch(bool goOn) {
  bulkPending_ = 0;
  bulkOpen_ = false;
  try {
    conn_.Command("COMMIT");
  } catch (const pq::Failure& f) {
    bulkLost_ = true;
    FailPq("Post", f);
  }
  if (!goOn) return;
  try {
    conn_.Command("BEGIN");
    bulkOpen_ = true;
  } catch (const pq::Failure& f) {
    bulkLost_ = true;
    FailPq("Post", f);
  }
}

void PgTable::EndBulk() {
  if (bulkDepth_ == 0 || --bulkDepth_ > 0) return;
  const bool lost = bulkLost_;
  bulkLost_ = false;
  if (lost) {
    if (bulkOpen_) {
      try {
        conn_.Command("ROLLBACK");
      } catch (...) {
      }
    }
    bulkOpen_ = false;
    Fail("EndBulk", code::kIoError, "a commit of this bulk work failed; its records since the last commit were lost");
  }
  if (bulkOpen_) CommitBatch(false);
}

} // namespace engine::postgres
