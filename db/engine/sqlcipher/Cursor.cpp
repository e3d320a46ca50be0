// The embedded backend: reading records in the current order and by number, for the shared
// cursor.
#include "db/engine/sqlcipher/SqlCipherTable.h"

#include "db/engine/Settings.h"

namespace engine::sqlcipher {

// Fetches records for the shared cursor and answers questions about the table's contents. ReadRows
// reads a window in index or record number order, starting beyond the given position, and passes
// the rows to TakeRow as they arrive; ReadRecord and ReadLiveRecords fill the caller's rows
// instead. Statements kept between calls must be reset after use, on failure too, while those
// local to a method end with it.
size_t SqlCipherTable::ReadRows(bool forward, bool fromEdge, const std::string& key, int64_t recno, size_t limit) {
  try {
    sql::Stmt* s = nullptr;
    const bool indexed = current_ >= 0;
    if (indexed) {
      Index& ix = indexes_[static_cast<size_t>(current_)];
      PrepareIndexStatements(ix);
      // The last window of an index has no key to start below, so it has its own statement, which
      // takes just the limit.
      if (!forward && fromEdge) {
        s = &ix.last;
      } else {
        s = forward ? &ix.forward : &ix.backward;
        s->BindBlob(1, key);
        s->Bind(2, recno);
      }
    } else {
      const std::string select = "SELECT recno, del, " + Columns() + " FROM main.records AS t ";
      Ensure(natForward_, select + "WHERE recno > ?1 AND (del = 0 OR ?2) ORDER BY recno LIMIT ?3");
      Ensure(natBackward_, select + "WHERE recno < ?1 AND (del = 0 OR ?2) ORDER BY recno DESC LIMIT ?3");
      // fromEdge plays no part here: a backward read from the end needs a recno above the last
      // record. With recno 10, forward starts at 11 and backward at 9 or the nearest record
      // beyond.
      s = forward ? &natForward_ : &natBackward_;
      s->Bind(1, recno);
      s->Bind(2, static_cast<int64_t>(ShowDeleted() ? 1 : 0));
    }
    s->Bind(3, static_cast<int64_t>(limit));
    size_t got = 0;
    try {
      while (s->Step()) {
        ++got;
        Row row = SpareRow();
        ReadRow(*s, indexed, row);
        TakeRow(std::move(row));
      }
    } catch (...) {
      // A step left unfinished would keep SQLite's read transaction open, and the statement is
      // used again by the next window.
      s->Reset();
      throw;
    }
    s->Reset();
    return got;
  } catch (const sql::Failure& f) {
    FailSql(forward ? "Next" : "Prior", f, current_ >= 0);
  }
}

bool SqlCipherTable::ReadRecord(int64_t recno, Row& out) {
  try {
    Ensure(byRecno_, "SELECT recno, del, " + Columns() + " FROM main.records AS t WHERE recno = ?1");
    byRecno_.Bind(1, recno);
    const bool found = byRecno_.Step();
    // Records marked deleted are found too, as the query does not test del; when there is no such
    // record, out stays as it was.
    if (found) out = ReadRow(byRecno_, false);
    byRecno_.Reset();
    return found;
  } catch (const sql::Failure& f) {
    byRecno_.Reset();
    FailSql("GotoRecord", f);
  }
}

void SqlCipherTable::ReadLiveRecords(int64_t after, int64_t limit, std::vector<Row>& out, const char* routine) {
  try {
    // Rows are appended to out without clearing it. To read on, pass the last recno received as
    // after: 40 continues with the first live record above 40.
    sql::Stmt scan(db_, "SELECT recno, del, " + Columns() +
                            " FROM main.records AS t WHERE recno > ?1 AND del = 0 ORDER BY recno LIMIT ?2");
    scan.Bind(1, after);
    scan.Bind(2, limit);
    while (scan.Step()) out.push_back(ReadRow(scan, false));
  } catch (const sql::Failure& f) {
    FailSql(routine, f);
  }
}

int64_t SqlCipherTable::RecordCount() {
  try {
    sql::Stmt s(db_, "SELECT count(*) FROM main.records WHERE del = 0");
    s.Step();
    return s.Int(0);
  } catch (const sql::Failure& f) {
    FailSql("RecordCount", f);
  }
}

bool SqlCipherTable::HoldsNoRecords() {
  try {
    // Deleted records count here, unlike in RecordCount: a table with three records, all marked
    // deleted, has a count of 0 but is not empty.
    sql::Stmt s(db_, "SELECT 1 FROM main.records LIMIT 1");
    return !s.Step();
  } catch (const sql::Failure& f) {
    FailSql("HoldsNoRecords", f);
  }
}

} // namespace engine::sqlcipher
