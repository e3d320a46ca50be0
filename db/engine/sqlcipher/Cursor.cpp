// The embedded backend: order, navigation, filters and searches.
#include "db/engine/sqlcipher/SqlCipherTable.h"

#include "db/engine/EngineInternal.h"
#include "db/engine/Settings.h"

#include <algorithm>
#include <limits>

namespace engine::sqlcipher {

using VT = Value::Type;

// ---- cursor --------------------------------------------------------------------------------------

void SqlCipherTable::ClearWindow() {
  window_.clear();
  windowPos_ = 0;
  windowAtEdge_ = false;
}

// Reads up to `limit` records after (forward) or before the anchor (from the edge when
// anchorKey is null) into the window, keeping those that pass the filter; reads on until one
// passes or the records run out.
bool SqlCipherTable::Fetch(bool forward, const std::string* anchorKey, int64_t anchorRecno, size_t limit) {
  ClearWindow();
  windowForward_ = forward;
  const char* routine = forward ? "Next" : "Prior";
  std::string key = anchorKey ? *anchorKey : std::string();
  int64_t recno = anchorKey ? anchorRecno : (forward ? -1 : std::numeric_limits<int64_t>::max());
  bool fromEdge = anchorKey == nullptr;
  try {
    while (true) {
      sql::Stmt* s = nullptr;
      const bool indexed = current_ >= 0;
      if (indexed) {
        Index& ix = indexes_[static_cast<size_t>(current_)];
        PrepareIndexStatements(ix);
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
        s = forward ? &natForward_ : &natBackward_;
        s->Bind(1, recno);
        s->Bind(2, static_cast<int64_t>(ShowDeleted() ? 1 : 0));
      }
      s->Bind(3, static_cast<int64_t>(limit));
      size_t got = 0;
      try {
        while (s->Step()) {
          ++got;
          Row row = ReadRow(*s, indexed);
          key = row.key;
          recno = row.recno;
          if (filter_.Valid() && !filter_.Holds(Reader(row.values))) continue;
          window_.push_back(std::move(row));
        }
      } catch (...) {
        s->Reset();
        throw;
      }
      s->Reset();
      fromEdge = false;
      if (got < limit) {
        windowAtEdge_ = true;
        break;
      }
      if (!window_.empty()) break;
    }
  } catch (const sql::Failure& f) {
    FailSql(routine, f, current_ >= 0);
  }
  return !window_.empty();
}

void SqlCipherTable::SetCurrent(Row row) {
  row_ = std::move(row);
  has_ = true;
}

void SqlCipherTable::First() {
  if (!db_.IsOpen()) return;
  if (state_ != EditState::Browse) Post();
  if (Fetch(true, nullptr, 0, kWindow)) {
    SetCurrent(std::move(window_[0]));
    windowPos_ = 0;
    eof_ = false;
    bof_ = true;
  } else {
    has_ = false;
    eof_ = bof_ = true;
  }
}

void SqlCipherTable::Last() {
  if (state_ != EditState::Browse) Post();
  if (Fetch(false, nullptr, 0, kWindow)) {
    SetCurrent(std::move(window_[0]));
    windowPos_ = 0;
    eof_ = true;
    bof_ = false;
  } else {
    has_ = false;
    eof_ = bof_ = true;
  }
}

void SqlCipherTable::Next() {
  if (state_ != EditState::Browse) Post();
  if (!has_) {
    eof_ = true;
    return;
  }
  if (windowForward_ && windowPos_ + 1 < window_.size()) {
    SetCurrent(std::move(window_[++windowPos_]));
    eof_ = bof_ = false;
    return;
  }
  if (windowForward_ && !window_.empty() && windowAtEdge_) {
    eof_ = true;
    return;
  }
  std::string key = row_.key;
  if (current_ >= 0 && key.empty()) {
    bool in = false;
    key = StoredKey(indexes_[static_cast<size_t>(current_)], row_.values, in);
  }
  if (Fetch(true, &key, row_.recno, kWindow)) {
    SetCurrent(std::move(window_[0]));
    eof_ = bof_ = false;
  } else {
    eof_ = true;
  }
}

void SqlCipherTable::Prior() {
  if (state_ != EditState::Browse) Post();
  if (!has_) {
    bof_ = true;
    return;
  }
  if (!windowForward_ && windowPos_ + 1 < window_.size()) {
    SetCurrent(std::move(window_[++windowPos_]));
    eof_ = bof_ = false;
    return;
  }
  if (!windowForward_ && !window_.empty() && windowAtEdge_) {
    bof_ = true;
    return;
  }
  std::string key = row_.key;
  if (current_ >= 0 && key.empty()) {
    bool in = false;
    key = StoredKey(indexes_[static_cast<size_t>(current_)], row_.values, in);
  }
  if (Fetch(false, &key, row_.recno, kWindow)) {
    SetCurrent(std::move(window_[0]));
    eof_ = bof_ = false;
  } else {
    bof_ = true;
  }
}

bool SqlCipherTable::LoadRecord(int64_t recno, Row& out) {
  try {
    Ensure(byRecno_, "SELECT recno, del, " + Columns() + " FROM main.records AS t WHERE recno = ?1");
    byRecno_.Bind(1, recno);
    const bool found = byRecno_.Step();
    if (found) out = ReadRow(byRecno_, false);
    byRecno_.Reset();
    if (found && current_ >= 0) {
      bool in = false;
      out.key = StoredKey(indexes_[static_cast<size_t>(current_)], out.values, in);
    }
    return found;
  } catch (const sql::Failure& f) {
    byRecno_.Reset();
    FailSql("GotoRecord", f);
  }
}

bool SqlCipherTable::GoTo(int64_t recno) {
  if (state_ != EditState::Browse) Post();
  Row row;
  if (recno <= 0 || !LoadRecord(recno, row)) return false;
  ClearWindow();
  SetCurrent(std::move(row));
  eof_ = bof_ = false;
  return true;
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

void SqlCipherTable::SelectIndex(std::string_view tag) {
  const int i = IndexOrder(tag);
  if (i < 0) Fail("SelectIndex", code::kIndexNotFound, "no index named " + std::string(tag));
  if (state_ != EditState::Browse) Post();
  current_ = i;
  ClearWindow();
  First();
}

void SqlCipherTable::SelectNaturalOrder() {
  if (state_ != EditState::Browse) Post();
  current_ = -1;
  ClearWindow();
  First();
}

std::string SqlCipherTable::CurrentIndexExpression() const {
  return current_ >= 0 ? indexes_[static_cast<size_t>(current_)].def.expression : std::string();
}

void SqlCipherTable::SetFilter(const std::string& expression) {
  if (RightTrim(expression).empty()) {
    filter_ = Expression();
    filterText_.clear();
  } else {
    try {
      filter_ = Expression::Parse(expression, fields_, Expression::Kind::Condition);
    } catch (const EDatabaseError& e) {
      Fail("SetFilter", e.code(), e.what());
    }
    filterText_ = expression;
  }
  ClearWindow();
  First();
}

bool SqlCipherTable::PassesFilter() const {
  return !filter_.Valid() || (has_ && filter_.Holds(Reader(row_.values)));
}

// ---- searches ------------------------------------------------------------------------------------

bool SqlCipherTable::SeekStored(const std::string& storedPrefix, bool nearest) {
  if (current_ < 0) Fail(nearest ? "FindNearest" : "FindKey", code::kIndexNotFound, "no index is selected");
  if (state_ != EditState::Browse) Post();
  // Keys are bytes; (prefix, -1) sits just before the first entry at or above the prefix.
  if (Fetch(true, &storedPrefix, -1, nearest ? kWindow : 1)) {
    const Row& found = window_[0];
    if (!nearest && found.key.compare(0, storedPrefix.size(), storedPrefix) != 0) {
      ClearWindow();
      return false;
    }
    SetCurrent(std::move(window_[0]));
    windowPos_ = 0;
    if (!nearest) ClearWindow();
    eof_ = bof_ = false;
    return true;
  }
  ClearWindow();
  if (nearest) {
    Last();
    eof_ = true;
  }
  return false;
}

bool SqlCipherTable::FindKey(const std::vector<Value>& values) {
  if (current_ < 0) Fail("FindKey", code::kIndexNotFound, "no index is selected");
  const Index& ix = indexes_[static_cast<size_t>(current_)];
  std::string key;
  const size_t n = std::min(values.size(), ix.key.Segments().size());
  // With exact matching (the default) a text value matches the whole key part, never a prefix
  // of a longer one; without it the last part matches as a prefix of its own length.
  for (size_t i = 0; i < n; ++i) key += ix.key.SegmentKey(i, values[i], Exact() || i + 1 < n);
  if (ix.def.options & kIndexDescending) key = InvertKey(key);
  return SeekStored(key, false);
}

void SqlCipherTable::FindNearest(const std::vector<Value>& values) {
  if (current_ < 0) Fail("FindNearest", code::kIndexNotFound, "no index is selected");
  const Index& ix = indexes_[static_cast<size_t>(current_)];
  std::string key;
  const size_t n = std::min(values.size(), ix.key.Segments().size());
  for (size_t i = 0; i < n; ++i) key += ix.key.SegmentKey(i, values[i], i + 1 < n);
  if (ix.def.options & kIndexDescending) key = InvertKey(key);
  SeekStored(key, true);
}

bool SqlCipherTable::Seek(const std::string& rawKey) {
  if (current_ < 0) Fail("Seek", code::kIndexNotFound, "no index is selected");
  const bool descending = indexes_[static_cast<size_t>(current_)].def.options & kIndexDescending;
  return SeekStored(descending ? InvertKey(rawKey) : rawKey, false);
}

void SqlCipherTable::SeekNearest(const std::string& rawKey) {
  if (current_ < 0) Fail("Seek", code::kIndexNotFound, "no index is selected");
  const bool descending = indexes_[static_cast<size_t>(current_)].def.options & kIndexDescending;
  SeekStored(descending ? InvertKey(rawKey) : rawKey, true);
}

std::string SqlCipherTable::ExtractKey() const {
  if (current_ < 0 || !has_) return {};
  const Index& ix = indexes_[static_cast<size_t>(current_)];
  bool in = false;
  const std::string stored = StoredKey(ix, state_ == EditState::Browse ? row_.values : buffer_, in);
  return (ix.def.options & kIndexDescending) ? InvertKey(stored) : stored;
}

bool SqlCipherTable::Locate(const std::vector<std::string>& fieldNames, const std::vector<Value>& values,
                   bool caseInsensitive, bool partial) {
  if (fieldNames.size() != values.size()) Fail("Locate", code::kInvalidArgument, "one value per field is needed");
  std::vector<int> idx;
  std::vector<Value> wanted;
  for (size_t i = 0; i < fieldNames.size(); ++i) {
    idx.push_back(RequireField(fieldNames[i]));
    Value v = values[i];
    if (v.type != VT::Null) v = Convert(idx.back(), v);
    wanted.push_back(v);
  }
  auto fold = [&](std::string s) { return caseInsensitive ? UpperCopy(s) : s; };
  auto matches = [&](const std::vector<Value>& row) {
    for (size_t i = 0; i < idx.size(); ++i) {
      const Value& a = row[static_cast<size_t>(idx[i])];
      const Value& b = wanted[i];
      if (b.type == VT::Null) {
        if (!a.empty) return false;
        continue;
      }
      if (a.type == VT::Null) {
        if (!b.empty) return false;
        continue;
      }
      if (b.type == VT::Text) {
        const std::string x = fold(RightTrim(a.text)), y = fold(RightTrim(b.text));
        if (partial ? x.compare(0, y.size(), y) != 0 : x != y) return false;
      } else if (b.type == VT::Number) {
        if (a.number != b.number) return false;
      } else if (b.type == VT::Date) {
        if (a.day != b.day) return false;
      } else if (b.type == VT::Logical) {
        if (a.logical != b.logical) return false;
      }
    }
    return true;
  };
  const Row saved = row_;
  const bool hadRecord = has_, savedEof = eof_, savedBof = bof_;
  First();
  while (has_) {
    if (matches(row_.values)) return true;
    Next();
    if (eof_) break;
  }
  // Not found: back where we were.
  ClearWindow();
  row_ = saved;
  has_ = hadRecord;
  eof_ = savedEof;
  bof_ = savedBof;
  return false;
}


} // namespace engine::sqlcipher
