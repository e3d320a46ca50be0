// The server backend: reading records in the current order and by number, for the shared
// cursor. The cursor reads windows that grow while a walk goes on, so that a walk costs one
// round trip per window.
#include "db/engine/postgres/PgTable.h"

#include "db/engine/Settings.h"

namespace engine::postgres {

size_t PgTable::ReadRows(bool forward, bool fromEdge, const std::string& key, int64_t recno, size_t limit) {
  try {
    pq::Result r;
    const bool indexed = current_ >= 0;
    if (indexed) {
      // One index scan over the records table: the keys sit in the records' own rows, so a
      // window costs what a plain ordered read of the same rows costs.
      const Index& ix = indexes_[static_cast<size_t>(current_)];
      const std::string& k = ix.column;
      const std::string select = "SELECT " + k + ", recno, del, " + Columns("t") + " FROM " + Records() + " AS t WHERE " +
                                 k + " IS NOT NULL ";
      // The window's size is written into the statement: planned once for it, the statement
      // keeps the index order, where a generic plan for an unknown limit may sort the table.
      const std::string lim = std::to_string(limit);
      const std::string n = std::to_string(ix.ord) + "g" + std::to_string(generation_) + "n" + lim;
      if (!forward && fromEdge)
        r = conn_.Prepared("l" + n, select + "ORDER BY " + k + " DESC, recno DESC LIMIT " + lim, pq::Params());
      else if (forward)
        r = conn_.Prepared("f" + n, select + "AND (" + k + ", recno) > ($1, $2) ORDER BY " + k + ", recno LIMIT " + lim,
                           pq::Params().Bytes(key).Int8(recno));
      else
        r = conn_.Prepared("b" + n,
                           select + "AND (" + k + ", recno) < ($1, $2) ORDER BY " + k + " DESC, recno DESC LIMIT " + lim,
                           pq::Params().Bytes(key).Int8(recno));
    } else {
      const std::string select = "SELECT t.recno, t.del, " + Columns("t") + " FROM " + Records() + " AS t ";
      const std::string lim = std::to_string(limit);
      pq::Params p;
      p.Int8(recno).Bool(ShowDeleted());
      r = forward ? conn_.Prepared("nf" + lim, select + "WHERE recno > $1 AND (NOT del OR $2) ORDER BY recno LIMIT " + lim, p)
                  : conn_.Prepared("nb" + lim, select + "WHERE recno < $1 AND (NOT del OR $2) ORDER BY recno DESC LIMIT " + lim, p);
    }
    const int got = r.Rows();
    for (int i = 0; i < got; ++i) {
      Row row = SpareRow();
      ReadRow(r, i, indexed, row);
      TakeRow(std::move(row));
    }
    return static_cast<size_t>(got);
  } catch (const pq::Failure& f) {
    FailPq(forward ? "Next" : "Prior", f);
  }
}

bool PgTable::ReadRecord(int64_t recno, Row& out) {
  try {
    const pq::Result r = conn_.Prepared("rec", "SELECT t.recno, t.del, " + Columns("t") + " FROM " + Records() +
                                                   " AS t WHERE recno = $1",
                                        pq::Params().Int8(recno));
    if (r.Rows() == 0) return false;
    out = ReadRow(r, 0, false);
    return true;
  } catch (const pq::Failure& f) {
    FailPq("GotoRecord", f);
  }
}

void PgTable::ReadLiveRecords(int64_t after, int64_t limit, std::vector<Row>& out, const char* routine) {
  try {
    const pq::Result r = conn_.Exec("SELECT t.recno, t.del, " + Columns("t") + " FROM " + Records() +
                                        " AS t WHERE recno > $1 AND NOT del ORDER BY recno LIMIT $2",
                                    pq::Params().Int8(after).Int8(limit));
    for (int i = 0; i < r.Rows(); ++i) out.push_back(ReadRow(r, i, false));
  } catch (const pq::Failure& f) {
    FailPq(routine, f);
  }
}

int64_t PgTable::RecordCount() {
  try {
    return conn_.Exec("SELECT count(*) FROM " + Records() + " WHERE NOT del").Int8(0, 0);
  } catch (const pq::Failure& f) {
    FailPq("RecordCount", f);
  }
}

bool PgTable::HoldsNoRecords() {
  try {
    return conn_.Exec("SELECT 1 FROM " + Records() + " LIMIT 1").Rows() == 0;
  } catch (const pq::Failure& f) {
    FailPq("HoldsNoRecords", f);
  }
}

} // namespace engine::postgres
