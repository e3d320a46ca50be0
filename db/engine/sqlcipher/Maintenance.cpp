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
  // Open statements on the old records table could block its drop.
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
    // recno is left out, so SQLite numbers the rows afresh in the old order: with record 3
    // deleted, records 1, 2 and 4 become 1, 2 and 3.
    db_.Exec("INSERT INTO main.records_packed(del" + plainCols + ") SELECT 0" + plainCols +
             " FROM main.records WHERE del = 0 ORDER BY recno");
    db_.Exec("DROP TABLE main.records");
    db_.Exec("ALTER TABLE main.records_packed RENAME TO records");
    RotateIdentity();
    for (Index& ix : indexes_) {
      // The entries hold the old record numbers, so each index is emptied and filled again in the
      // same transaction as the renumbering.
      db_.Exec("DELETE FROM ix.k" + std::to_string(ix.ord));
      BuildIndex(ix);
    }
    // The last point at which the user can stop: nothing is committed yet, so the old records
    // stay.
    if (ReportProgress(100)) Fail(routine, code::kAborted, "stopped by the user");
    tx.Commit();
  } catch (const sql::Failure& f) {
    FailSql(routine, f);
  }
  try {
    // SQLite refuses VACUUM inside a transaction, so it follows the commit.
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
  // Unlike Pack, an unfinished edit is dropped, since its record would be deleted anyway.
  if (state_ != EditState::Browse) Cancel();
  try {
    WriteScope scope(*this);
    RotateIdentity();
    db_.Exec("DELETE FROM main.records");
    // Only the entries go; the definitions in qorv_indexes stay, so the indexes remain in use,
    // empty.
    for (Index& ix : indexes_) db_.Exec("DELETE FROM ix.k" + std::to_string(ix.ord));
    scope.Commit();
  } catch (const sql::Failure& f) {
    FailSql(routine, f);
  }
  ClearWindow();
  First();
}

} // namespace engine::sqlcipher
