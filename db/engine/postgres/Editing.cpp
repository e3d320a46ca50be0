// The server backend: writing records with their index keys, record locks and bulk work. A post is one
// statement (the record's row holds its keys), so it is atomic by itself.
#include "db/engine/postgres/PgTable.h"

#include "db/engine/FieldValues.h"
#include "db/engine/Settings.h"

#include <cmath>

namespace engine::postgres {

using VT = Value::Type;

namespace {
// Gives a NULL parameter the same type that AddValue binds for a real value of the field, so the
// two must be changed together.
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

// A record that StoredKey reports as outside the index gets a NULL key. Indexed reads select only
// rows whose key column is not NULL, so the record then does not show in that order.
void PgTable::AddKey(pq::Params& p, const Index& ix, const std::vector<Value>& values) const {
  bool in = false;
  const std::string key = StoredKey(ix, values, in);
  if (in) p.Bytes(key);
  else p.Null(pq::kBytea);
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
    // Day number 0 is the empty date and is stored as NULL.
    if (v.day) p.Int4(v.day);
    else p.Null(pq::kInt4);
    break;
  case FieldType::Logical: p.Bool(v.logical); break;
  }
}

// ---- writing -------------------------------------------------------------------------------------

void PgTable::InTransaction(const char* routine, const std::function<void()>& work) {
  // Bulk work already has a transaction open, so the work joins it and the commit is left to
  // CommitBatch.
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
      // Makes CheckWritable refuse further posts until the bulk work ends; otherwise they would be
      // written singly after part of the batch had vanished.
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
    // A failing rollback is swallowed so that the caller sees the first error.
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

// Raises before anything is written, so a duplicate found here costs only this post and the batch
// goes on.
void PgTable::CheckUnique(const std::vector<Value>& values, int64_t recno) {
  for (size_t i = 0; i < indexes_.size(); ++i) {
    const Index& ix = indexes_[i];
    if (!(ix.def.options & kIndexUnique)) continue;
    bool in = false;
    const std::string key = StoredKey(ix, values, in);
    // A record outside the index cannot collide in it.
    if (!in) continue;
    // The record's own row is left out, so an update that keeps its key passes. An insert passes
    // 0, which is no record's number, and is compared with every row.
    const pq::Result r = conn_.Prepared("dup" + std::to_string(ix.ord) + "g" + std::to_string(generation_),
                                        "SELECT 1 FROM " + Records() + " WHERE " + ix.column + " = $1 AND recno <> $2 LIMIT 1",
                                        pq::Params().Bytes(key).Int8(recno));
    if (r.Rows() > 0) Fail("Post", code::kDuplicateKey, "the unique index " + ix.def.tag + " already holds this key");
  }
}

int64_t PgTable::WriteRecord(bool inserting, std::vector<Value>& values) {
  const char* routine = "Post";
  CheckWritable(routine);
  int64_t recno = inserting ? 0 : row_.recno;
  const size_t n = fields_.size();
  const std::string gen = std::to_string(generation_);
  try {
    if (inserting) {
      // The numbers are drawn before the index keys are built, so that an index on the field sees
      // them, and they go back to the caller through values. PostgreSQL does not return a drawn
      // number on rollback, so a failed post leaves a gap.
      for (size_t i = 0; i < n; ++i)
        if (fields_[i].type == FieldType::AutoInc && values[i].type == VT::Null)
          values[i] = Value::OfNumber(static_cast<double>(
              conn_.Prepared("ai", "SELECT nextval('qorv_a" + std::to_string(id_) + "')", {}).Int8(0, 0)));
      // Inside bulk work a failed statement would end the batch: unique keys are checked first.
      if (bulkOpen_) CheckUnique(values, 0);
      pq::Params p;
      for (size_t i = 0; i < n; ++i) AddValue(p, static_cast<int>(i), values[i]);
      std::string sql = "INSERT INTO " + Records() + " (", list;
      for (size_t i = 0; i < n; ++i) {
        sql += (i ? ", c" : "c") + std::to_string(i + 1);
        list += (i ? ", $" : "$") + std::to_string(i + 1);
      }
      // Parameters must be added in the order of their numbers: fields first, then index keys.
      // With 3 fields and 2 indexes the fields are $1 to $3 and the keys $4 and $5.
      size_t param = n;
      for (const Index& ix : indexes_) {
        AddKey(p, ix, values);
        sql += ", " + ix.column;
        list += ", $" + std::to_string(++param);
      }
      sql += ") VALUES (" + list + ") RETURNING recno";
      // The statement's text depends on the indexes, so its name carries generation_. The server
      // assigns the record number and RETURNING brings it back.
      Write(routine, [&] { recno = conn_.Prepared("ins" + gen, sql, p).Int8(0, 0); });
    } else {
      if (bulkOpen_) CheckUnique(values, recno);
      pq::Params p;
      for (size_t i = 0; i < n; ++i) AddValue(p, static_cast<int>(i), values[i]);
      std::string sql = "UPDATE " + Records() + " SET ";
      for (size_t i = 0; i < n; ++i) sql += (i ? ", c" : "c") + std::to_string(i + 1) + " = $" + std::to_string(i + 1);
      size_t param = n;
      for (const Index& ix : indexes_) {
        AddKey(p, ix, values);
        // A record another open deleted meanwhile stays out of the indexes.
        sql += ", " + ix.column + " = CASE WHEN del THEN NULL ELSE $" + std::to_string(++param) + " END";
      }
      // The record number comes last, after the keys: $6 with 3 fields and 2 indexes.
      p.Int8(recno);
      sql += " WHERE recno = $" + std::to_string(++param);
      Write(routine, [&] { conn_.Prepared("upd" + gen, sql, p); });
    }
  } catch (const pq::Failure& f) {
    // 23505 is PostgreSQL's unique violation. The constraint's name is turned back into the index
    // tag; a name that matches no index is reported as it is.
    if (f.sqlstate == "23505") {
      std::string tag = f.constraint;
      for (const Index& ix : indexes_)
        if (f.constraint == "qorv_u" + std::to_string(id_) + "_" + std::to_string(ix.ord)) tag = ix.def.tag;
      Fail(routine, code::kDuplicateKey, "the unique index " + tag + " already holds this key");
    }
    FailPq(routine, f);
  }
  // Counted only after the write succeeded. In bulk work this may commit the batch, so a post can
  // raise here for a failed commit.
  CountWrite();
  return recno;
}

void PgTable::CheckWritable(const char* routine) {
  if (bulkLost_) Fail(routine, code::kIoError, "a commit of this bulk work failed; its records since the last commit were lost");
}

// Inside bulk work a write counts towards the batch, which is committed when it is full.
void PgTable::CountWrite() {
  if (bulkOpen_ && ++bulkPending_ >= kBulkBatch) CommitBatch(true);
}

void PgTable::WriteDeletion(const Row& row, bool) {
  const char* routine = "Delete";
  const int64_t recno = row.recno;
  try {
    // A deleted record leaves every index.
    std::string sql = "UPDATE " + Records() + " SET del = true";
    for (const Index& ix : indexes_) sql += ", " + ix.column + " = NULL";
    sql += " WHERE recno = $1";
    const pq::Params p = pq::Params().Int8(recno);
    Write(routine, [&] { conn_.Prepared("del" + std::to_string(generation_), sql, p); });
  } catch (const pq::Failure& f) {
    // FailPq does not return, so the edit lock has to be released before it. The second handler
    // does the same for exceptions of other kinds.
    ReleaseEditLock();
    FailPq(routine, f);
  } catch (...) {
    ReleaseEditLock();
    throw;
  }
}

// ---- locks: session advisory locks, gone with the session that held them ----------------------

bool PgTable::TryLockRecord(int64_t recno) {
  // The server answers at once instead of waiting: false means another session holds the lock.
  // Being a session lock, it outlasts the commits and rollbacks of bulk work.
  try {
    return conn_.Prepared("lock", "SELECT pg_try_advisory_lock($1)", pq::Params().Int8(LockKeyOf(recno, "LockRecord")))
        .Bool(0, 0);
  } catch (const pq::Failure& f) {
    FailPq("LockRecord", f);
  }
}

void PgTable::ReleaseRecordLock(int64_t recno) {
  try {
    conn_.Prepared("unlock", "SELECT pg_advisory_unlock($1)", pq::Params().Int8(LockKeyOf(recno, "UnlockRecord")));
  } catch (const pq::Failure& f) {
    FailPq("UnlockRecord", f);
  }
}

bool PgTable::RecordLockedByOther() const {
  // A lock of our own would be granted to this session again, so locks_ answers for it without
  // asking the server.
  if (!has_ || locks_.count(row_.recno)) return false;
  try {
    // Probes by taking the lock and giving it straight back. A free record yields NOT true, hence
    // false; one held elsewhere yields true. The answer can be outdated at once, so only
    // TryLockRecord settles who holds a record.
    return conn_.Prepared("probe", "SELECT CASE WHEN pg_try_advisory_lock($1) THEN NOT pg_advisory_unlock($1) ELSE true END",
                          pq::Params().Int8(LockKeyOf(row_.recno, "RecordLockedByOther")))
        .Bool(0, 0);
  } catch (const pq::Failure& f) {
    FailPq("RecordLockedByOther", f);
  }
}

// ---- bulk ----------------------------------------------------------------------------------------

void PgTable::BeginBulk() {
  // Bulk work nests: only the outermost call opens a transaction, and inner calls just count.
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
  // Cleared before the COMMIT, so that a failure does not leave the batch marked as open.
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
    // The batch before is committed by now, but without a transaction later posts would be written
    // singly, so they are refused as after a failed commit.
    bulkLost_ = true;
    FailPq("Post", f);
  }
}

void PgTable::EndBulk() {
  // Inner calls only count down, and a call without a matching BeginBulk does nothing.
  if (bulkDepth_ == 0 || --bulkDepth_ > 0) return;
  const bool lost = bulkLost_;
  // Cleared before raising, so that posts after this bulk work are accepted again.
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
  // Commits the last, partly filled batch and starts no new one. A failure raises, so a normal
  // return confirms the records.
  if (bulkOpen_) CommitBatch(false);
}

} // namespace engine::postgres
