// The backends' shared cursor: order, navigation over windows of records, filters and searches.
#include "db/engine/CursorTable.h"

#include "db/engine/EngineInternal.h"
#include "db/engine/Settings.h"

#include <algorithm>
#include <limits>

namespace engine {

using VT = Value::Type;

void CursorTable::Fail(const std::string& routine, int errorCode, const std::string& detail) const {
  Raise(errorCode, routine, path_, detail);
}

void CursorTable::RequireExclusive(const char* routine) const {
  if (!exclusive_) Fail(routine, code::kNeedsExclusive, "the table must be open exclusively");
}

namespace {
// Names of fields and indexes are ASCII; folding only a-z keeps the locale out of it.
std::string AsciiUpperCopy(std::string s) {
  for (char& c : s) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  return s;
}
} // namespace

int CursorTable::FieldIndex(std::string_view name) const {
  const auto found = fieldByName_.find(AsciiUpperCopy(std::string(name)));
  return found == fieldByName_.end() ? -1 : found->second;
}

int CursorTable::IndexOrder(std::string_view tag) const {
  const std::string wanted = AsciiUpperCopy(std::string(tag));
  for (size_t i = 0; i < IndexCount(); ++i)
    if (AsciiUpperCopy(IndexAt(i).tag) == wanted) return static_cast<int>(i);
  return -1;
}

std::string CursorTable::StoredKey(const KeyedIndex& ix, const std::vector<Value>& values, bool& inIndex) const {
  Reader reader(values);
  // An index without a condition takes in every record. The key is built even when the condition
  // keeps the record out, because Post and Step still need a place in the order to walk on from.
  inIndex = !ix.condition.Valid() || ix.condition.Holds(reader);
  std::string key = ix.key.Key(reader);
  // Descending keys are stored inverted, so an ascending comparison of bytes yields the descending
  // order; a search key must be inverted the same way before it is compared.
  return (ix.def.options & kIndexDescending) ? InvertKey(std::move(key)) : key;
}

void CursorTable::ParseKeys(KeyedIndex& ix) const {
  ix.key = Expression::Parse(ix.def.expression, fields_, Expression::Kind::Key);
  if (!RightTrim(ix.def.condition).empty())
    ix.condition = Expression::Parse(ix.def.condition, fields_, Expression::Kind::Condition);
}

void CursorTable::PrepareIndex(const IndexDef& def, KeyedIndex& ix, const char* routine) {
  RequireExclusive(routine);
  if (state_ != EditState::Browse) Post();
  if (def.tag.empty() || def.tag.size() > 128) Fail(routine, code::kInvalidArgument, "the index needs a tag");
  ix.def = def;
  try {
    ParseKeys(ix);
  } catch (const EDatabaseError& e) {
    Fail(routine, e.code(), e.what());
  }
}

// ---- cursor --------------------------------------------------------------------------------------

void CursorTable::ClearWindow() {
  for (Row& row : window_) {
    // Rows go back to spare_ for their buffers, up to maxWindow_ of them; the rest are freed with
    // the window.
    if (spare_.size() >= maxWindow_) break;
    spare_.push_back(std::move(row));
  }
  window_.clear();
  windowPos_ = 0;
  windowAtEdge_ = false;
}

CursorTable::Row CursorTable::SpareRow() {
  if (spare_.empty()) return {};
  // The row can still carry an earlier record's contents, so whoever fills it must overwrite
  // recno, deleted, key and values.
  Row row = std::move(spare_.back());
  spare_.pop_back();
  return row;
}

void CursorTable::TakeRow(Row&& row) {
  // The filter is evaluated here, record by record: it never reaches the storage.
  if (filter_.Valid() && !filter_.Holds(Reader(row.values))) {
    lastDropped_ = true;
    // The place of a dropped record is kept, since Fetch has no row in the window to continue from
    // when a whole read is filtered out.
    droppedKey_ = std::move(row.key);
    droppedRecno_ = row.recno;
    if (spare_.size() < maxWindow_) spare_.push_back(std::move(row));
    return;
  }
  lastDropped_ = false;
  window_.push_back(std::move(row));
}

bool CursorTable::Fetch(bool forward, const std::string* anchorKey, int64_t anchorRecno, size_t limit) {
  ClearWindow();
  windowForward_ = forward;
  std::string key = anchorKey ? *anchorKey : std::string();
  int64_t recno = anchorKey ? anchorRecno : (forward ? -1 : std::numeric_limits<int64_t>::max());
  bool fromEdge = anchorKey == nullptr;
  while (true) {
    lastDropped_ = false;
    const size_t got = ReadRows(forward, fromEdge, key, recno, limit);
    fromEdge = false;
    // A short read means the order has ended, even if the window stayed empty; a full read that
    // left nothing in the window goes round again. With a limit of 10 and ten records filtered
    // out, the next read starts after the tenth.
    if (got < limit) {
      windowAtEdge_ = true;
      break;
    }
    if (!window_.empty()) break;
    // Every record read was filtered out: read on after the last of them.
    key = std::move(droppedKey_);
    recno = droppedRecno_;
  }
  return !window_.empty();
}

void CursorTable::SetCurrent(Row row) {
  row_ = std::move(row);
  has_ = true;
}

void CursorTable::SetCurrentFromWindow(size_t pos) {
  // Swapping leaves the former record's data in the slot, so slots up to windowPos_ no longer
  // match the order. Step therefore moves only onward within a window and reads afresh when the
  // direction turns.
  std::swap(row_, window_[pos]);
  has_ = true;
}

void CursorTable::First() {
  if (!CursorReadable()) return;
  ToEdge(true);
}

void CursorTable::Last() { ToEdge(false); }

void CursorTable::ToEdge(bool first) {
  if (state_ != EditState::Browse) Post();
  nextWindow_ = firstWindow_;
  if (Fetch(first, nullptr, 0, nextWindow_)) {
    SetCurrentFromWindow(0);
    windowPos_ = 0;
    // Last sets eof_ and First sets bof_ although a record is current; an empty result sets both
    // and clears has_.
    eof_ = !first;
    bof_ = first;
  } else {
    has_ = false;
    eof_ = bof_ = true;
  }
}

void CursorTable::Next() { Step(true); }

void CursorTable::Prior() { Step(false); }

// With a first window of 10 and a maximum of 200, a steady walk reads 10, 40, 160 and then 200
// records at a time; turning round or jumping starts again at 10.
void CursorTable::Step(bool forward) {
  if (state_ != EditState::Browse) Post();
  bool& atEnd = forward ? eof_ : bof_;
  if (!has_) {
    atEnd = true;
    return;
  }
  const bool sameWay = windowForward_ == forward;
  if (sameWay && windowPos_ + 1 < window_.size()) {
    SetCurrentFromWindow(++windowPos_);
    eof_ = bof_ = false;
    return;
  }
  // The window is used up and the storage has nothing beyond it, so no read is needed; the record
  // stays current and only the end flag is set.
  if (sameWay && !window_.empty() && windowAtEdge_) {
    atEnd = true;
    return;
  }
  std::string key = row_.key;
  if (current_ >= 0 && key.empty()) {
    bool in = false;
    key = StoredKey(KeyedIndexAt(static_cast<size_t>(current_)), row_.values, in);
  }
  // A walk that goes on reads larger windows.
  nextWindow_ = sameWay && !window_.empty() ? std::min(maxWindow_, nextWindow_ * 4) : firstWindow_;
  if (Fetch(forward, &key, row_.recno, nextWindow_)) {
    SetCurrentFromWindow(0);
    eof_ = bof_ = false;
  } else {
    atEnd = true;
  }
}

bool CursorTable::LoadRecord(int64_t recno, Row& out) {
  if (!ReadRecord(recno, out)) return false;
  if (current_ >= 0) {
    bool in = false;
    out.key = StoredKey(KeyedIndexAt(static_cast<size_t>(current_)), out.values, in);
  }
  return true;
}

bool CursorTable::GoTo(int64_t recno) {
  if (state_ != EditState::Browse) Post();
  Row row;
  // A missing record leaves the position unchanged, though a pending edit has been posted by then.
  // Neither the deleted mark nor the filter is checked, so the record reached may be one the
  // filter hides.
  if (recno <= 0 || !LoadRecord(recno, row)) return false;
  ClearWindow();
  nextWindow_ = firstWindow_;
  SetCurrent(std::move(row));
  eof_ = bof_ = false;
  return true;
}

void CursorTable::SelectIndex(std::string_view tag) {
  // Looked up before the Post, so an unknown tag raises with the edit still pending and the order
  // unchanged.
  const int i = IndexOrder(tag);
  if (i < 0) Fail("SelectIndex", code::kIndexNotFound, "no index named " + std::string(tag));
  if (state_ != EditState::Browse) Post();
  current_ = i;
  // Rows in the window carry keys of the former order. They are cleared here because First returns
  // at once when CursorReadable is false.
  ClearWindow();
  First();
}

void CursorTable::SelectNaturalOrder() {
  if (state_ != EditState::Browse) Post();
  current_ = -1;
  ClearWindow();
  First();
}

std::string CursorTable::CurrentIndexExpression() const {
  return current_ >= 0 ? KeyedIndexAt(static_cast<size_t>(current_)).def.expression : std::string();
}

void CursorTable::SetFilter(const std::string& expression) {
  if (RightTrim(expression).empty()) {
    filter_ = Expression();
    filterText_.clear();
  } else {
    try {
      // Parse raises before the assignment, so a filter that does not parse leaves the former one,
      // its text and the window in force.
      filter_ = Expression::Parse(expression, fields_, Expression::Kind::Condition);
    } catch (const EDatabaseError& e) {
      Fail("SetFilter", e.code(), e.what());
    }
    filterText_ = expression;
  }
  ClearWindow();
  First();
}

bool CursorTable::PassesFilter() const {
  return !filter_.Valid() || (has_ && filter_.Holds(Reader(row_.values)));
}

// ---- searches ------------------------------------------------------------------------------------

bool CursorTable::SeekStored(const std::string& storedPrefix, bool nearest) {
  if (current_ < 0) Fail(nearest ? "FindNearest" : "FindKey", code::kIndexNotFound, "no index is selected");
  if (state_ != EditState::Browse) Post();
  nextWindow_ = firstWindow_;
  // Keys are bytes; (prefix, -1) sits just before the first entry at or above the prefix.
  if (Fetch(true, &storedPrefix, -1, nearest ? firstWindow_ : 1)) {
    const Row& found = window_[0];
    // Fetch stops at the first entry at or above the prefix that passes the filter, so comparing
    // that one decides: seeking AB finds ABC, while a first entry of AC means no match. On a miss
    // the current record stays as it was.
    if (!nearest && found.key.compare(0, storedPrefix.size(), storedPrefix) != 0) {
      ClearWindow();
      return false;
    }
    SetCurrentFromWindow(0);
    windowPos_ = 0;
    // An exact search read a window of one; dropping it makes the next Step read firstWindow_
    // records instead of a grown window.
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

bool CursorTable::FindKey(const std::vector<Value>& values) {
  if (current_ < 0) Fail("FindKey", code::kIndexNotFound, "no index is selected");
  const KeyedIndex& ix = KeyedIndexAt(static_cast<size_t>(current_));
  std::string key;
  // Values beyond the key's segments are ignored, and fewer values search on the leading segments
  // alone.
  const size_t n = std::min(values.size(), ix.key.Segments().size());
  // With exact matching (the default) a text value matches the whole key part, never a prefix
  // of a longer one; without it the last part matches as a prefix of its own length.
  for (size_t i = 0; i < n; ++i) key += ix.key.SegmentKey(i, values[i], Exact() || i + 1 < n);
  if (ix.def.options & kIndexDescending) key = InvertKey(key);
  return SeekStored(key, false);
}

void CursorTable::FindNearest(const std::vector<Value>& values) {
  if (current_ < 0) Fail("FindNearest", code::kIndexNotFound, "no index is selected");
  const KeyedIndex& ix = KeyedIndexAt(static_cast<size_t>(current_));
  std::string key;
  const size_t n = std::min(values.size(), ix.key.Segments().size());
  // Unlike in FindKey, the last part is a prefix whatever Exact() says, so a partly typed text can
  // land on a longer one starting with it.
  for (size_t i = 0; i < n; ++i) key += ix.key.SegmentKey(i, values[i], i + 1 < n);
  if (ix.def.options & kIndexDescending) key = InvertKey(key);
  SeekStored(key, true);
}

bool CursorTable::Seek(const std::string& rawKey) {
  if (current_ < 0) Fail("Seek", code::kIndexNotFound, "no index is selected");
  const bool descending = KeyedIndexAt(static_cast<size_t>(current_)).def.options & kIndexDescending;
  return SeekStored(descending ? InvertKey(rawKey) : rawKey, false);
}

void CursorTable::SeekNearest(const std::string& rawKey) {
  if (current_ < 0) Fail("Seek", code::kIndexNotFound, "no index is selected");
  const bool descending = KeyedIndexAt(static_cast<size_t>(current_)).def.options & kIndexDescending;
  SeekStored(descending ? InvertKey(rawKey) : rawKey, true);
}

std::string CursorTable::ExtractKey() const {
  if (current_ < 0 || !has_) return {};
  const KeyedIndex& ix = KeyedIndexAt(static_cast<size_t>(current_));
  bool in = false;
  const std::string stored = StoredKey(ix, state_ == EditState::Browse ? row_.values : buffer_, in);
  // Inverted back to the raw form that Seek and SeekNearest expect; they invert it again for a
  // descending index.
  return (ix.def.options & kIndexDescending) ? InvertKey(stored) : stored;
}

bool CursorTable::Locate(const std::vector<std::string>& fieldNames, const std::vector<Value>& values,
                         bool caseInsensitive, bool partial) {
  if (fieldNames.size() != values.size()) Fail("Locate", code::kInvalidArgument, "one value per field is needed");
  std::vector<int> idx;
  std::vector<Value> wanted;
  for (size_t i = 0; i < fieldNames.size(); ++i) {
    idx.push_back(RequireField(fieldNames[i]));
    Value v = values[i];
    // Converted once to the field's own type, so the comparisons below need not mix types; a null
    // is left to mean an empty field.
    if (v.type != VT::Null) v = Convert(idx.back(), v);
    wanted.push_back(v);
  }
  auto fold = [&](std::string s) { return caseInsensitive ? AsciiUpperCopy(std::move(s)) : s; };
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
        // Partial matching compares only the length of the wanted text, so Sm matches Smith;
        // trailing blanks are ignored on both sides.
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
    // Next keeps has_ true at the end of the order, so without this test the loop would never
    // finish.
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

// ---- copying -------------------------------------------------------------------------------------

void CursorTable::CopyContentsTo(Table& to) {
  const char* routine = "CopyTableContents";
  std::vector<std::pair<int, int>> map;  // (from field, to field)
  // Fields are paired by name, so a target field with no namesake stays null and a source field
  // with none is not copied.
  for (size_t i = 0; i < to.Fields().size(); ++i) {
    const int f = FieldIndex(to.Fields()[i].name);
    if (f >= 0) map.emplace_back(f, static_cast<int>(i));
  }
  if (to.State() != EditState::Browse) to.Post();
  const int64_t total = std::max<int64_t>(1, RecordCount());
  int64_t after = 0, done = 0;
  int lastPercent = -1;
  BulkBatch batch(to);
  while (true) {
    std::vector<Row> chunk;
    ReadLiveRecords(after, kCopyChunk, chunk, routine);
    if (chunk.empty()) break;
    for (const Row& row : chunk) {
      // The record number, not a count, carries the read forward: each chunk starts after the last
      // number seen, so gaps in the numbering do no harm.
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
    // Reported at most once per chunk and only when the figure moves: 5000 records in chunks of
    // 2000 give 40, 80 and 100. A stop request raises before Finish.
    if (percent != lastPercent) {
      lastPercent = percent;
      if (ReportProgress(std::min(percent, 100))) Raise(code::kAborted, routine, to.Path(), "stopped by the user");
    }
  }
  batch.Finish();  // the copy counts only once its last commit held
}

} // namespace engine
