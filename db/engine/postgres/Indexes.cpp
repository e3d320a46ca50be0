// The server backend: building indexes and rebuilding them, inside one transaction each, so that
// an index build cut short leaves the index data as it was. An index's keys are a column of the
// records table; its btrees are made once the column is filled.
#include "db/engine/postgres/PgTable.h"

#include "db/engine/EngineInternal.h"

#include <algorithm>

namespace engine::postgres {

void PgTable::BuildIndex(Index& ix, const char* routine) {
  const int64_t total = std::max<int64_t>(1, conn_.Exec("SELECT count(*) FROM " + Records()).Int8(0, 0));
  const std::string& k = ix.column;
  const std::string scan = "SELECT t.recno, t.del, " + Columns("t") + " FROM " + Records() +
                           " AS t WHERE recno > $1 ORDER BY recno LIMIT $2";
  // Only the rows whose key changes are written: a rebuild of keys that still hold writes nothing.
  const std::string set = "UPDATE " + Records() + " AS t SET " + k + " = v.k FROM unnest($1::bigint[], $2::bytea[]) AS v(r, k)"
                          " WHERE t.recno = v.r AND t." + k + " IS DISTINCT FROM v.k";
  // The rows of the chunk left out (deleted, or refused by the condition) hold no key.
  const std::string clear = "UPDATE " + Records() + " SET " + k + " = NULL WHERE recno > $1 AND recno <= $2 AND " + k +
                            " IS NOT NULL AND recno <> ALL ($3::bigint[])";
  int64_t after = 0, done = 0;
  int lastPercent = -1;
  while (true) {
    const pq::Result r = conn_.Exec(scan, pq::Params().Int8(after).Int8(kScanChunk));
    if (r.Rows() == 0) break;
    const int64_t from = after;
    std::vector<std::string> keys, recnos;
    for (int i = 0; i < r.Rows(); ++i) {
      const Row row = ReadRow(r, i, false);
      after = row.recno;
      ++done;
      if (row.deleted) continue;
      bool in = false;
      std::string key = StoredKey(ix, row.values, in);
      if (!in) continue;
      keys.push_back(std::move(key));
      recnos.push_back(pq::Int8Bytes(row.recno));
    }
    const std::string recnoArray = pq::ArrayOf(pq::kInt8, recnos);
    if (!keys.empty())
      conn_.Exec(set, pq::Params().Raw(recnoArray, pq::kInt8Array).Raw(pq::ArrayOf(pq::kBytea, keys), pq::kByteaArray));
    conn_.Exec(clear, pq::Params().Int8(from).Int8(after).Raw(recnoArray, pq::kInt8Array));
    const int percent = static_cast<int>(done * 100 / total);
    if (percent != lastPercent) {
      lastPercent = percent;
      if (ReportProgress(std::min(percent, 100))) Fail(routine, code::kAborted, "stopped by the user");
    }
  }
  if (lastPercent < 100 && ReportProgress(100)) Fail(routine, code::kAborted, "stopped by the user");
}

void PgTable::MakeIndexData(const Index& ix) {
  const std::string& k = ix.column;
  conn_.Command("CREATE INDEX " + WalkIndex(ix.ord) + " ON " + Records() + " (" + k + ", recno) WHERE " + k + " IS NOT NULL");
  if (ix.def.options & kIndexUnique)
    conn_.Command("CREATE UNIQUE INDEX " + UniqueIndex(ix.ord) + " ON " + Records() + " (" + k + ")");
}

void PgTable::DropIndexData(int64_t ord) {
  // An index of the earlier layout kept its keys in a table of their own.
  conn_.Command("DROP TABLE IF EXISTS qorv_k" + std::to_string(id_) + "_" + std::to_string(ord));
  conn_.Command("DROP INDEX IF EXISTS " + WalkIndex(ord) + ", " + UniqueIndex(ord));
}

std::string PgTable::FreeKeyColumn() {
  const pq::Params table = pq::Params().Text(Records());
  const pq::Result free = conn_.Exec(
      "SELECT a.attname::text FROM pg_attribute AS a WHERE a.attrelid = to_regclass($1) AND a.attnum > 0"
      " AND NOT a.attisdropped AND a.attname ~ '^k[0-9]+$' AND NOT EXISTS (SELECT 1 FROM pg_index AS i"
      " WHERE i.indrelid = a.attrelid AND a.attnum = ANY (i.indkey::int2[])) ORDER BY a.attnum LIMIT 1",
      table);
  if (free.Rows() > 0) return free.Bytes(0, 0);
  const std::string column =
      "k" + std::to_string(conn_.Exec("SELECT coalesce(max(substring(attname::text FROM 2)::bigint), 0) + 1 FROM pg_attribute"
                                      " WHERE attrelid = to_regclass($1) AND attname ~ '^k[0-9]+$'",
                                      table)
                               .Int8(0, 0));
  conn_.Command("ALTER TABLE " + Records() + " ADD COLUMN " + column + " bytea");
  return column;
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
        DropIndexData(same.Int8(i, 0));
        conn_.Exec("DELETE FROM qorv_indexes WHERE tid = $1 AND ord = $2", pq::Params().Int8(id_).Int8(same.Int8(i, 0)));
      }
      ix.ord = conn_.Exec("SELECT coalesce(max(ord), 0) + 1 FROM qorv_indexes WHERE tid = $1", pq::Params().Int8(id_)).Int8(0, 0);
      conn_.Exec("INSERT INTO qorv_indexes(tid, ord, tag, expression, condition, options, page_size)"
                 " VALUES ($1, $2, $3, $4, $5, $6, $7)",
                 pq::Params().Int8(id_).Int8(ix.ord).Text(def.tag).Text(def.expression).Text(def.condition)
                     .Int4(def.options).Int4(def.pageSize));
      ix.column = FreeKeyColumn();
      BuildIndex(ix, routine);
      MakeIndexData(ix);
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
      // The btrees are made afresh after the keys: a damaged one is replaced, and keys that trade
      // places between records never meet a unique btree half-way.
      for (Index& ix : indexes_) {
        DropIndexData(ix.ord);
        BuildIndex(ix, routine);
        MakeIndexData(ix);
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
