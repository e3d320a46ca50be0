// The embedded backend: pack, zap and copying records to another table.
#include "db/engine/sqlcipher/SqlCipherTable.h"

#include "db/engine/EngineInternal.h"
#include "db/engine/Settings.h"

#include <algorithm>

namespace engine::sqlcipher {

using VT = Value::Type;

// ---- maintenance ---------------------------------------------------------------------------------

void SqlCipherTable::Pack() {
  const char* routine = "PackTable";
  RequireExclusive(routine);
  if (state_ != EditState::Browse) Post();
  if (bulkDepth_ > 0) Fail(routine, code::kWrongState, "bulk work is running");
  natForward_ = {}; natBackward_ = {}; byRecno_ = {}; insertRow_ = {}; updateRow_ = {}; deleteRow_ = {};
  for (Index& ix : indexes_) ix.Forget();
  try {
    sql::Transaction tx(db_);
    std::string cols, plainCols;
    for (size_t i = 0; i < fields_.size(); ++i) {
      cols += ", " + Col(i);
      plainCols += ", " + Col(i);
    }
    db_.Exec("CREATE TABLE main.records_packed(recno INTEGER PRIMARY KEY, del INTEGER NOT NULL DEFAULT 0" + cols + ")");
    db_.Exec("INSERT INTO main.records_packed(del" + plainCols + ") SELECT 0" + plainCols +
             " FROM main.records WHERE del = 0 ORDER BY recno");
    db_.Exec("DROP TABLE main.records");
    db_.Exec("ALTER TABLE main.records_packed RENAME TO records");
    RotateIdentity();
    for (Index& ix : indexes_) {
      db_.Exec("DELETE FROM ix.k" + std::to_string(ix.ord));
      BuildIndex(ix);
    }
    if (ReportProgress(100)) Fail(routine, code::kAborted, "stopped by the user");
    tx.Commit();
  } catch (const sql::Failure& f) {
    FailSql(routine, f);
  }
  try {
    db_.Exec("VACUUM");
  } catch (const sql::Failure&) {
    // the records are packed; the file only keeps its free pages
  }
  ClearWindow();
  First();
}

void SqlCipherTable::Zap() {
  const char* routine = "ZapTable";
  RequireExclusive(routine);
  if (state_ != EditState::Browse) Cancel();
  try {
    WriteScope scope(*this);
    RotateIdentity();
    db_.Exec("DELETE FROM main.records");
    for (Index& ix : indexes_) db_.Exec("DELETE FROM ix.k" + std::to_string(ix.ord));
    scope.Commit();
  } catch (const sql::Failure& f) {
    FailSql(routine, f);
  }
  ClearWindow();
  First();
}

void SqlCipherTable::CopyContentsTo(Table& to) {
  const char* routine = "CopyTableContents";
  std::vector<std::pair<int, int>> map;  // (from field, to field)
  for (size_t i = 0; i < to.Fields().size(); ++i) {
    const int f = FieldIndex(to.Fields()[i].name);
    if (f >= 0) map.emplace_back(f, static_cast<int>(i));
  }
  if (to.State() != EditState::Browse) to.Post();
  const int64_t total = std::max<int64_t>(1, RecordCount());
  int64_t after = 0, done = 0;
  int lastPercent = -1;
  BulkBatch batch(to);
  try {
    sql::Stmt scan(db_, "SELECT recno, del, " + Columns() +
                            " FROM main.records AS t WHERE recno > ?1 AND del = 0 ORDER BY recno LIMIT ?2");
    while (true) {
      std::vector<Row> chunk;
      scan.Bind(1, after);
      scan.Bind(2, kScanChunk);
      while (scan.Step()) chunk.push_back(ReadRow(scan, false));
      scan.Reset();
      if (chunk.empty()) break;
      for (const Row& row : chunk) {
        after = row.recno;
        to.Append();
        for (const auto& [f, t] : map) {
          try {
            to.Set(t, row.values[static_cast<size_t>(f)]);
          } catch (const EDatabaseError&) {
            // a value the new field type cannot take stays empty
          }
        }
        to.Post();
        ++done;
      }
      const int percent = static_cast<int>(done * 100 / total);
      if (percent != lastPercent) {
        lastPercent = percent;
        if (ReportProgress(std::min(percent, 100))) Raise(code::kAborted, routine, to.Path(), "stopped by the user");
      }
    }
  } catch (const sql::Failure& f) {
    FailSql(routine, f);
  }
  batch.Finish();  // the copy counts only once its last commit held
}

} // namespace engine::sqlcipher
