// The server backend: building indexes and rebuilding them, inside one transaction each, so that
// an index build cut short leaves the index data as it was.
#include "db/engine/postgres/PgTable.h"

#include "db/engine/EngineInternal.h"

#include <algorithm>

namespace engine::postgres {

void PgTable::BuildIndex(Index& ix, const char* routine) {
  const int64_t total = std::max<int64_t>(1, conn_.Exec("SELECT count(*) FROM " + Records() + " WHERE NOT del").Int8(0, 0));
  const std::string scan = "SELECT t.recno, t.del, " + Columns("t") + " FROM " + Records() +
                           " AS t WHERE recno > $1 AND NOT del ORDER BY recno LIMIT $2";
  const std::string insert = "INSERT INTO " + Keys(ix) + " (k, r) SELECT * FROM unnest($1::bytea[], $2::bigint[])";
  int64_t after = 0, done = 0;
  int lastPercent = -1;
  while (true) {
    const pq::Result r = conn_.Exec(scan, pq::Params().Int8(after).Int8(kScanChunk));
    if (r.Rows() == 0) break;
    std::vector<std::string> keys, recnos;
    for (int i = 0; i < r.Rows(); ++i) {
      const Row row = ReadRow(r, i, false);
      after = row.recno;
      ++done;
      bool in = false;
      std::string key = StoredKey(ix, row.values, in);
      if (!in) continue;
      keys.push_back(std::move(key));
      recnos.push_back(pq::Int8Bytes(row.recno));
    }
    if (!keys.empty())
      conn_.Exec(insert, pq::Params().Raw(pq::ArrayOf(pq::kBytea, keys), pq::kByteaArray)
                             .Raw(pq::ArrayOf(pq::kInt8, recnos), pq::kInt8Array));
    const int percent = static_cast<int>(done * 100 / total);
    if (percent != lastPercent) {
      lastPercent = percent;
      if (ReportProgress(std::min(percent, 100))) Fail(routine, code::kAborted, "stopped by the user");
    }
  }
  if (lastPercent < 100 && ReportProgress(100)) Fail(routine, code::kAborted, "stopped by the user");
}

void PgTable::CreateIndex(const IndexDef& def) {
  const char* routine = "CreateIndex";
  Index ix;
  PrepareIndex(def, ix, routine);
  const int existing = IndexOrder(def.tag);
  const std::string currentTag = current_ >= 0 && current_ != existing ? indexes_[static_cast<size_t>(current_)].def.tag : "";
  // An open without index data replaces an index of that tag it has not read.
  const int64_t existingOrd = existing >= 0 ? indexes_[static_cast<size_t>(existing)].ord : 0;
  try {
    InTransaction(routine, [&] {
      const pq::Result same = conn_.Exec("SELECT ord FROM qorv_indexes WHERE tid = $1 AND (ord = $2 OR upper(tag) = $3)",
                                         pq::Params().Int8(id_).Int8(existingOrd).Text(UpperCopy(def.tag)));
      for (int i = 0; i < same.Rows(); ++i) {
        conn_.Command("DROP TABLE IF EXISTS qorv_k" + std::to_string(id_) + "_" + std::to_string(same.Int8(i, 0)));
        conn_.Exec("DELETE FROM qorv_indexes WHERE tid = $1 AND ord = $2", pq::Params().Int8(id_).Int8(same.Int8(i, 0)));
      }
      ix.ord = conn_.Exec("SELECT coalesce(max(ord), 0) + 1 FROM qorv_indexes WHERE tid = $1", pq::Params().Int8(id_)).Int8(0, 0);
      conn_.Exec("INSERT INTO qorv_indexes(tid, ord, tag, expression, condition, options, page_size)"
                 " VALUES ($1, $2, $3, $4, $5, $6, $7)",
                 pq::Params().Int8(id_).Int8(ix.ord).Text(def.tag).Text(def.expression).Text(def.condition)
                     .Int4(def.options).Int4(def.pageSize));
      const std::string unique = (def.options & kIndexUnique)
                                     ? ", CONSTRAINT qorv_u" + std::to_string(id_) + "_" + std::to_string(ix.ord) + " UNIQUE (k)"
                                     : "";
      conn_.Command("CREATE TABLE " + Keys(ix) + " (k bytea NOT NULL, r bigint NOT NULL, PRIMARY KEY (k, r)" + unique + ")");
      BuildIndex(ix, routine);
    });
  } catch (const pq::Failure& f) {
    rebuildFailed_ = rebuilding_;
    try {
      LoadIndexes();
    } catch (...) {
    }
    current_ = currentTag.empty() ? -1 : IndexOrder(currentTag);
    if (f.sqlstate == "23505") Fail(routine, code::kDuplicateKey, "the unique index " + def.tag + " meets a key twice");
    FailPq(routine, f);
  } catch (...) {
    rebuildFailed_ = rebuilding_;
    try {
      LoadIndexes();
    } catch (...) {
    }
    current_ = currentTag.empty() ? -1 : IndexOrder(currentTag);
    throw;
  }
  if (rebuilding_) rebuilt_.insert(UpperCopy(def.tag));
  try {
    LoadIndexes();
  } catch (const pq::Failure& f) {
    FailPq(routine, f);
  }
  current_ = currentTag.empty() ? -1 : IndexOrder(currentTag);
  ClearWindow();
  First();
}

void PgTable::Reindex() {
  const char* routine = "Reindex";
  RequireExclusive(routine);
  if (state_ != EditState::Browse) Post();
  if (bulkDepth_ > 0) Fail(routine, code::kWrongState, "bulk work is running");
  if (indexes_.empty()) return;
  try {
    InTransaction(routine, [&] {
      for (Index& ix : indexes_) {
        conn_.Command("DELETE FROM " + Keys(ix));
        BuildIndex(ix, routine);
      }
    });
  } catch (const pq::Failure& f) {
    if (f.sqlstate == "23505") Fail(routine, code::kDuplicateKey, "a unique index meets a key twice");
    FailPq(routine, f);
  }
  ClearWindow();
  First();
}

} // namespace engine::postgres
