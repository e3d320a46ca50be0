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
      // The keys are in the records' rows: they keep their order through the new numbers.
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
      conn_.Command("SELECT setval(pg_get_serial_sequence('" + t + "', 'recno'), 1, false)");
    });
  } catch (const pq::Failure& f) {
    FailPq(routine, f);
  }
  ClearWindow();
  First();
}

} // namespace engine::postgres
