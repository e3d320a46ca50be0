// The embedded backend: building indexes and rebuilding them.
#include "db/engine/sqlcipher/SqlCipherTable.h"

#include "db/engine/EngineInternal.h"
#include "db/engine/Settings.h"

#include <algorithm>

namespace engine::sqlcipher {

using VT = Value::Type;

// ---- indexes -------------------------------------------------------------------------------------

void SqlCipherTable::BuildIndex(Index& ix) {
  // CreateIndex has to create table k<ord> first, because these statements name it. Statements
  // already prepared are reused.
  PrepareIndexStatements(ix);
  sql::Stmt count(db_, "SELECT count(*) FROM main.records WHERE del = 0");
  count.Step();
  const int64_t total = std::max<int64_t>(1, count.Int(0));
  // Each chunk resumes after the last record number seen, so the table is never held in memory
  // whole.
  sql::Stmt scan(db_, "SELECT recno, del, " + Columns() + " FROM main.records AS t WHERE recno > ?1 AND del = 0 ORDER BY recno LIMIT ?2");
  int64_t after = 0, done = 0;
  int lastPercent = -1;
  while (true) {
    std::vector<Row> chunk;
    scan.Bind(1, after);
    scan.Bind(2, kScanChunk);
    while (scan.Step()) chunk.push_back(ReadRow(scan, false));
    // The chunk is already copied out, so the scan is closed before the inserts start and can be
    // bound again for the next round.
    scan.Reset();
    if (chunk.empty()) break;
    for (const Row& row : chunk) {
      bool in = false;
      const std::string key = StoredKey(ix, row.values, in);
      // Moved on before the test of in: a chunk whose records all stay out of the index would
      // otherwise be read again forever.
      after = row.recno;
      ++done;
      if (!in) continue;
      // The primary key (k, r) accepts one key under two record numbers, so uniqueness needs its
      // own query. With (K, 3) stored, record 5 with key K finds r = 3 and stops the build.
      if (ix.def.options & kIndexUnique) {
        ix.duplicate.BindBlob(1, key);
        ix.duplicate.Bind(2, row.recno);
        const bool taken = ix.duplicate.Step();
        ix.duplicate.Reset();
        if (taken) Fail("CreateIndex", code::kDuplicateKey, "the unique index " + ix.def.tag + " meets a key twice");
      }
      ix.insert.BindBlob(1, key);
      ix.insert.Bind(2, row.recno);
      ix.insert.Run();
    }
    const int percent = static_cast<int>(done * 100 / total);
    if (percent != lastPercent) {
      lastPercent = percent;
      if (ReportProgress(std::min(percent, 100))) Fail("CreateIndex", code::kAborted, "stopped by the user");
    }
  }
  // Records left out of the index skip the report above. With four records and the last one left
  // out, the loop ends at 75 and 100 is sent here.
  if (lastPercent < 100 && ReportProgress(100)) Fail("CreateIndex", code::kAborted, "stopped by the user");
}

// Adds an index or replaces the one with the same tag. Dropping, registering and filling share one
// transaction, so a failed build leaves the stored indexes as they were.
void SqlCipherTable::CreateIndex(const IndexDef& def) {
  const char* routine = "CreateIndex";
  Index ix;
  PrepareIndex(def, ix, routine);
  // During Reindex the new file is attached already, so every index goes into it.
  if (!indexAttached_) AttachIndexFile(true);
  const int existing = IndexOrder(def.tag);
  try {
    sql::Transaction tx(db_);
    if (existing >= 0) {
      Index& old = indexes_[static_cast<size_t>(existing)];
      old.Forget();
      db_.Exec("DROP TABLE ix.k" + std::to_string(old.ord));
      db_.Exec("DELETE FROM ix.qorv_indexes WHERE ord = " + std::to_string(old.ord));
    }
    // One above the highest number left: replacing 3 of 1, 2, 3 gives 3 again, replacing 2 gives
    // 4, and an empty list gives 1.
    sql::Stmt maxOrd(db_, "SELECT coalesce(max(ord), 0) + 1 FROM ix.qorv_indexes");
    maxOrd.Step();
    ix.ord = maxOrd.Int(0);
    maxOrd.Reset();
    sql::Stmt add(db_, "INSERT INTO ix.qorv_indexes(ord, tag, expression, condition, options, page_size)"
                       " VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    add.Bind(1, ix.ord);
    add.BindText(2, def.tag);
    add.BindText(3, def.expression);
    add.BindText(4, def.condition);
    add.Bind(5, static_cast<int64_t>(def.options));
    add.Bind(6, static_cast<int64_t>(def.pageSize));
    add.Run();
    // Entries are stored in (k, r) order, so equal keys follow record number, the order the
    // forward and backward statements walk.
    db_.Exec("CREATE TABLE ix.k" + std::to_string(ix.ord) + "(k BLOB NOT NULL, r INTEGER NOT NULL, PRIMARY KEY(k, r)) WITHOUT ROWID");
    BuildIndex(ix);
    tx.Commit();
  } catch (const sql::Failure& f) {
    // Tells SwapInPendingIndex to delete the unfinished new file instead of renaming it over the
    // table's own.
    pendingFailed_ = !pendingIndex_.empty();
    if (existing >= 0) indexes_.erase(indexes_.begin() + existing);
    FailSql(routine, f, true);
  } catch (...) {
    pendingFailed_ = !pendingIndex_.empty();
    // The old index of that tag was dropped in the rolled-back transaction: reload what is stored.
    indexes_.clear();
    current_ = -1;
    // A failed reload is swallowed so that the caller gets the first error.
    try {
      LoadIndexes();
    } catch (...) {
    }
    throw;
  }
  ix.Forget();
  if (existing >= 0) {
    indexes_.erase(indexes_.begin() + existing);
    // Erasing shifts the later positions, so the old value could select another index.
    current_ = -1;
  }
  indexes_.push_back(std::move(ix));
  ClearWindow();
  First();
}

void SqlCipherTable::Reindex() {
  const char* routine = "Reindex";
  RequireExclusive(routine);
  if (state_ != EditState::Browse) Post();
  if (bulkDepth_ > 0) Fail(routine, code::kWrongState, "bulk work is running");
  if (indexes_.empty()) return;
  // Built into a new index file that replaces the old one only when every index is in it: a
  // reindex cut short leaves the old file as it was.
  std::vector<IndexDef> defs;
  // Copied out because AttachIndexFile(true) empties indexes_ and resets current_; the tag below
  // serves to find the current index again.
  for (const Index& ix : indexes_) defs.push_back(ix.def);
  const std::string currentTag = current_ >= 0 ? indexes_[static_cast<size_t>(current_)].def.tag : std::string();
  try {
    AttachIndexFile(true);
    for (const IndexDef& def : defs) CreateIndex(def);
  } catch (...) {
    pendingFailed_ = true;
    try {
      SwapInPendingIndex();  // drops the unfinished file
      AttachIndexFile(false);
      LoadIndexes();
    } catch (...) {
    }
    throw;
  }
  // The swap detaches ix, so the file must be attached under its final name before LoadIndexes can
  // read it.
  SwapInPendingIndex();
  AttachIndexFile(false);
  LoadIndexes();
  current_ = currentTag.empty() ? -1 : IndexOrder(currentTag);
  ClearWindow();
  First();
}

} // namespace engine::sqlcipher
