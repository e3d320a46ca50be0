// The server backend: pack, zap and copying records to another table.
#include "db/engine/postgres/PgTable.h"

#include "db/engine/EngineInternal.h"

#include <algorithm>

namespace engine::postgres {

void PgTable::Pack() {
  const char* routine = "PackTable";
  RequireExclusive(routine);
  if (state_ != EditState::Browse) Post();
  if (bulkDepth_ > 0) Fail(routine, code::kWrongState, "bulk work is running");
  const std::string t = Records();
  try {
    InTransaction(routine, [&] {
      conn_.Command("DELETE FROM " + t + " WHERE del");
      // Numbered afresh in their order; through negative numbers so that no two meet.
      conn_.Command("UPDATE " + t + " AS t SET recno = -n.newno FROM (SELECT recno, row_number() OVER (ORDER BY recno)"
                    " AS newno FROM " + t + ") AS n WHERE t.recno = n.recno");
      conn_.Command("UPDATE " + t + " SET recno = -recno");
      conn_.Command("SELECT setval(pg_get_serial_sequence('" + t + "', 'recno'), coalesce(max(recno), 0) + 1, false) FROM " + t);
      for (Index& ix : indexes_) {
        conn_.Command("DELETE FROM " + Keys(ix));
        BuildIndex(ix, routine);
      }
      if (ReportProgress(100)) Fail(routine, code::kAborted, "stopped by the user");
    });
  } catch (const pq::Failure& f) {
    FailPq(routine, f);
  }
  ClearWindow();
  First();
}

void PgTable::Zap() {
  const char* routine = "ZapTable";
  RequireExclusive(routine);
  if (state_ != EditState::Browse) Cancel();
  const std::string t = Records();
  try {
    InTransaction(routine, [&] {
      conn_.Command("DELETE FROM " + t);
      for (const Index& ix : indexes_) conn_.Command("DELETE FROM " + Keys(ix));
      conn_.Command("SELECT setval(pg_get_serial_sequence('" + t + "', 'recno'), 1, false)");
    });
  } catch (const pq::Failure& f) {
    FailPq(routine, f);
  }
  ClearWindow();
  First();
}

void PgTable::CopyContentsTo(Table& to) {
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
  const std::string scan = "SELECT t.recno, t.del, " + Columns("t") + " FROM " + Records() +
                           " AS t WHERE recno > $1 AND NOT del ORDER BY recno LIMIT $2";
  try {
    while (true) {
      const pq::Result r = conn_.Exec(scan, pq::Params().Int8(after).Int8(kScanChunk));
      if (r.Rows() == 0) break;
      for (int i = 0; i < r.Rows(); ++i) {
        const Row row = ReadRow(r, i, false);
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
  } catch (const pq::Failure& f) {
    FailPq(routine, f);
  }
  batch.Finish();  // the copy counts only once its last commit held
}

} // namespace engine::postgres
