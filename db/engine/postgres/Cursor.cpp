// The server backend: order, navigation, filters and searches. Records are read in windows,
// growing while a walk goes on, so that a walk costs one round trip per window.
#include "db/engine/postgres/PgTable.h"

#include "db/engine/Settings.h"

#include <algorithm>
#include <limits>

namespace engine::postgres {

using VT = Value::Type;

void PgTable::ClearWindow() {
  window_.clear();
  windowPos_ = 0;
  windowAtEdge_ = false;
}

// Reads up to `limit` records after (forward) or before the anchor (from the edge when
// anchorKey is null) into the window, keeping those that pass the filter; reads on until one
// passes or the records run out.
bool PgTable::Fetch(bool forward, const std::string* anchorKey, int64_t anchorRecno, size_t limit) {
  ClearWindow();
  windowForward_ = forward;
  const char* routine = forward ? "Next" : "Prior";
  std::string key = anchorKey ? *anchorKey : std::string();
  int64_t recno = anchorKey ? anchorRecno : (forward ? -1 : std::numeric_limits<int64_t>::max());
  bool fromEdge = anchorKey == nullptr;
  const bool indexed = current_ >= 0;
  try {
    while (true) {
      pq::Result r;
      if (indexed) {
        const Index& ix = indexes_[static_cast<size_t>(current_)];
        const std::string select = "SELECT i.k, t.recno, t.del, " + Columns("t") + " FROM " + Keys(ix) + " AS i JOIN " +
                                   Records() + " AS t ON t.recno = i.r ";
        const std::string n = std::to_string(ix.ord) + "g" + std::to_string(generation_);
        if (!forward && fromEdge)
          r = conn_.Prepared("l" + n, select + "ORDER BY i.k DESC, i.r DESC LIMIT $1",
                             pq::Params().Int8(static_cast<int64_t>(limit)));
        else if (forward)
          r = conn_.Prepared("f" + n, select + "WHERE (i.k, i.r) > ($1, $2) ORDER BY i.k, i.r LIMIT $3",
                             pq::Params().Bytes(key).Int8(recno).Int8(static_cast<int64_t>(limit)));
        else
          r = conn_.Prepared("b" + n, select + "WHERE (i.k, i.r) < ($1, $2) ORDER BY i.k DESC, i.r DESC LIMIT $3",
                             pq::Params().Bytes(key).Int8(recno).Int8(static_cast<int64_t>(limit)));
      } else {
        const std::string select = "SELECT t.recno, t.del, " + Columns("t") + " FROM " + Records() + " AS t ";
        pq::Params p;
        p.Int8(recno).Bool(ShowDeleted()).Int8(static_cast<int64_t>(limit));
        r = forward ? conn_.Prepared("nf", select + "WHERE recno > $1 AND (NOT del OR $2) ORDER BY recno LIMIT $3", p)
                    : conn_.Prepared("nb", select + "WHERE recno < $1 AND (NOT del OR $2) ORDER BY recno DESC LIMIT $3", p);
      }
      const int got = r.Rows();
      for (int i = 0; i < got; ++i) {
        Row row = ReadRow(r, i, indexed);
        key = row.key;
        recno = row.recno;
        if (filter_.Valid() && !filter_.Holds(Reader(row.values))) continue;
        window_.push_back(std::move(row));
      }
      fromEdge = false;
      if (static_cast<size_t>(got) < limit) {
        windowAtEdge_ = true;
        break;
      }
      if (!window_.empty()) break;
    }
  } catch (const pq::Failure& f) {
    FailPq(routine, f);
  }
  return !window_.empty();
}

void PgTable::SetCurrent(Row row) {
  row_ = std::move(row);
  has_ = true;
}

void PgTable::First() {
  if (state_ != EditState::Browse) Post();
  nextWindow_ = kFirstWindow;
  if (Fetch(true, nullptr, 0, nextWindow_)) {
    SetCurrent(std::move(window_[0]));
    windowPos_ = 0;
    eof_ = false;
    bof_ = true;
  } else {
    has_ = false;
    eof_ = bof_ = true;
  }
}

void PgTable::Last() {
  if (state_ != EditState::Browse) Post();
  nextWindow_ = kFirstWindow;
  if (Fetch(false, nullptr, 0, nextWindow_)) {
    SetCurrent(std::move(window_[0]));
    windowPos_ = 0;
    eof_ = true;
    bof_ = false;
  } else {
    has_ = false;
    eof_ = bof_ = true;
  }
}

void PgTable::Next() {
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
  // A walk that goes on reads larger windows.
  nextWindow_ = windowForward_ && !window_.empty() ? std::min(kMaxWindow, nextWindow_ * 4) : kFirstWindow;
  if (Fetch(true, &key, row_.recno, nextWindow_)) {
    SetCurrent(std::move(window_[0]));
    eof_ = bof_ = false;
  } else {
    eof_ = true;
  }
}

void PgTable::Prior() {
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
  nextWindow_ = !windowForward_ && !window_.empty() ? std::min(kMaxWindow, nextWindow_ * 4) : kFirstWindow;
  if (Fetch(false, &key, row_.recno, nextWindow_)) {
    SetCurrent(std::move(window_[0]));
    eof_ = bof_ = false;
  } else {
    bof_ = true;
  }
}

bool PgTable::LoadRecord(int64_t recno, Row& out) {
  try {
    const pq::Result r = conn_.Prepared("rec", "SELECT t.recno, t.del, " + Columns("t") + " FROM " + Records() +
                                                   " AS t WHERE recno = $1",
                                        pq::Params().Int8(recno));
    if (r.Rows() == 0) return false;
    out = ReadRow(r, 0, false);
    if (current_ >= 0) {
      bool in = false;
      out.key = StoredKey(indexes_[static_cast<size_t>(current_)], out.values, in);
    }
    return true;
  } catch (const pq::Failure& f) {
    FailPq("GotoRecord", f);
  }
}

bool PgTable::GoTo(int64_t recno) {
  if (state_ != EditState::Browse) Post();
  Row row;
  if (recno <= 0 || !LoadRecord(recno, row)) return false;
  ClearWindow();
  nextWindow_ = kFirstWindow;
  SetCurrent(std::move(row));
  eof_ = bof_ = false;
  return true;
}

int64_t PgTable::RecordCount() {
  try {
    return conn_.Exec("SELECT count(*) FROM " + Records() + " WHERE NOT del").Int8(0, 0);
  } catch (const pq::Failure& f) {
    FailPq("RecordCount", f);
  }
}

void PgTable::SelectIndex(std::string_view tag) {
  const int i = IndexOrder(tag);
  if (i < 0) Fail("SelectIndex", code::kIndexNotFound, "no index named " + std::string(tag));
  if (state_ != EditState::Browse) Post();
  current_ = i;
  ClearWindow();
  First();
}

void PgTable::SelectNaturalOrder() {
  if (state_ != EditState::Browse) Post();
  current_ = -1;
  ClearWindow();
  First();
}

std::string PgTable::CurrentIndexExpression() const {
  return current_ >= 0 ? indexes_[static_cast<size_t>(current_)].def.expression : std::string();
}

void PgTable::SetFilter(const std::string& expression) {
  // Evaluated here, record by record: the expression never reaches the server.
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

bool PgTable::PassesFilter() const {
  return !filter_.Valid() || (has_ && filter_.Holds(Reader(row_.values)));
}

// ---- searches ------------------------------------------------------------------------------------

bool PgTable::SeekStored(const std::string& storedPrefix, bool nearest) {
  if (current_ < 0) Fail(nearest ? "FindNearest" : "FindKey", code::kIndexNotFound, "no index is selected");
  if (state_ != EditState::Browse) Post();
  nextWindow_ = kFirstWindow;
  // Keys are bytes; (prefix, -1) sits just before the first entry at or above the prefix.
  if (Fetch(true, &storedPrefix, -1, nearest ? kFirstWindow : 1)) {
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

bool PgTable::FindKey(const std::vector<Value>& values) {
  if (current_ < 0) Fail("FindKey", code::kIndexNotFound, "no index is selected");
  const Index& ix = indexes_[static_cast<size_t>(current_)];
  std::string key;
  const size_t n = std::min(values.size(), ix.key.Segments().size());
  for (size_t i = 0; i < n; ++i) key += ix.key.SegmentKey(i, values[i], Exact() || i + 1 < n);
  if (ix.def.options & kIndexDescending) key = InvertKey(key);
  return SeekStored(key, false);
}

void PgTable::FindNearest(const std::vector<Value>& values) {
  if (current_ < 0) Fail("FindNearest", code::kIndexNotFound, "no index is selected");
  const Index& ix = indexes_[static_cast<size_t>(current_)];
  std::string key;
  const size_t n = std::min(values.size(), ix.key.Segments().size());
  for (size_t i = 0; i < n; ++i) key += ix.key.SegmentKey(i, values[i], i + 1 < n);
  if (ix.def.options & kIndexDescending) key = InvertKey(key);
  SeekStored(key, true);
}

bool PgTable::Seek(const std::string& rawKey) {
  if (current_ < 0) Fail("Seek", code::kIndexNotFound, "no index is selected");
  const bool descending = indexes_[static_cast<size_t>(current_)].def.options & kIndexDescending;
  return SeekStored(descending ? InvertKey(rawKey) : rawKey, false);
}

void PgTable::SeekNearest(const std::string& rawKey) {
  if (current_ < 0) Fail("Seek", code::kIndexNotFound, "no index is selected");
  const bool descending = indexes_[static_cast<size_t>(current_)].def.options & kIndexDescending;
  SeekStored(descending ? InvertKey(rawKey) : rawKey, true);
}

std::string PgTable::ExtractKey() const {
  if (current_ < 0 || !has_) return {};
  const Index& ix = indexes_[static_cast<size_t>(current_)];
  bool in = false;
  const std::string stored = StoredKey(ix, state_ == EditState::Browse ? row_.values : buffer_, in);
  return (ix.def.options & kIndexDescending) ? InvertKey(stored) : stored;
}

bool PgTable::Locate(const std::vector<std::string>& fieldNames, const std::vector<Value>& values,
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
  ClearWindow();
  row_ = saved;
  has_ = hadRecord;
  eof_ = savedEof;
  bof_ = savedBof;
  return false;
}

} // namespace engine::postgres
