// Record operations of the table base class: editing with lock retries, searches by key,
// filters, typed field access and the settings memo read as name=value lines.
#include "db/ZelAdsTable.h"

#include "core/Errors.h"
#include "db/engine/DatabaseError.h"
#include "log/Reporting.h"
#include "util/FileUtils.h"
#include "util/StrUtils.h"
#include "util/Timing.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <thread>

namespace {

using engine::EditState;
using engine::FieldType;

bool IsRecordLocked(const EDatabaseError& e) { return e.code() == engine::code::kRecordLocked; }

// Breaks at CR, LF or the pair CR LF. Empty lines in the middle are kept, but a break at the very
// end adds no empty line: a, CR LF, LF, b, LF gives the three lines a, empty and b.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  if (text.empty()) return lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) {
      if (start < text.size()) lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    // A CR directly followed by LF is stepped over as one break; counted separately, the pair
    // would yield an extra empty line.
    start = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
  }
  return lines;
}

} // namespace

// The waiting functions sit in one object built on the first call. It is returned by reference, so
// a replaced function takes effect for the later waits in RLock and AppendRec.
TTableWaits& TableWaits() {
  static TTableWaits waits{[] { std::this_thread::sleep_for(std::chrono::seconds(1)); }, [] { Pause(18); },
                           [](const std::string& file) { return FileInUse(file); }};
  return waits;
}

// ---- writing records ---------------------------------------------------------------------------

void TZelAdsTable::Edit() {
  CheckActive("Edit");
  try {
    table_->Edit();
  } catch (const EDatabaseError& e) {
    // A lock held elsewhere is the one error worth waiting for. RLock(false) either gets the lock
    // or raises, so the second Edit runs with the record locked by this table.
    if (!IsRecordLocked(e)) throw;
    RLock(false);
    table_->Edit();
  }
}

// Tries until the record lock is obtained. Errors other than a locked record pass straight
// through.
void TZelAdsTable::RLock(bool prompt) {
  CheckActive("RLock");
  for (int i = 0;;) {
    try {
      table_->LockRecord();
      return;
    } catch (const EDatabaseError& e) {
      if (!IsRecordLocked(e)) throw;
    }
    // With a prompt there is no time limit: the user decides after each failed attempt, and the
    // retry counter is left alone.
    if (prompt) {
      if (!ConfirmMsg(TableName + " record is locked. Try again?"))
        RaiseTableError("RLock: User aborted attempt to lock record in table: " + TableName);
      continue;
    }
    // The counter is tested before it is raised. With RetrySeconds at 3 it goes 0, 1, 2, 3, 4,
    // which makes five attempts with four waits between them.
    if (i > RetrySeconds)
      RaiseTableError("RLock: Unable to lock record for table: " + TableName + " after " +
                      std::to_string(RetrySeconds) + " seconds. Key=" + GetKeyValue());
    TableWaits().sleepSecond();
    ++i;
  }
}

// Answers for a table that is open and browsing. During an edit or insert the result is false
// without the lock being looked at.
bool TZelAdsTable::RecordIsLocked() {
  if (!Active() || table_->State() != EditState::Browse) return false;
  CheckActive("RecordIsLocked");
  // Asking the lock file directly leaves a lock this open holds in place.
  return table_->RecordLockedByOther();
}

void TZelAdsTable::DeleteAllRecords() {
  CheckActive("DeleteAllRecords");
  table_->First();
  if (!table_->HasRecord()) return;
  BusyCursor();
  struct Normal {
    ~Normal() { NormalCursor(); }
  } normal;
  // Deletes from the top, going back to the first record after each deletion. The IsDeleted test
  // is needed to end the loop: DeleteRec returns without doing anything on a deleted record, so a
  // First that lands on one would otherwise repeat forever.
  while (table_->HasRecord() && !table_->IsDeleted()) {
    DeleteRec();
    table_->First();
  }
}

// Gives the logical fields of a record being edited or inserted the value false in place of null.
// The modified flag is cleared afterwards so that these defaults do not count as a change.
void TZelAdsTable::InitLogicalFields() {
  if (!Active() || table_->State() == EditState::Browse) return;
  const auto& fields = table_->Fields();
  for (size_t i = 0; i < fields.size(); ++i)
    if (fields[i].type == FieldType::Logical) table_->Set(static_cast<int>(i), engine::Value::OfLogical(false));
  modified_ = false;
}

bool TZelAdsTable::RecordIsDeleted() { return Active() && table_->IsDeleted(); }

// Copies the source's current record field by field, matched by name and not by position. Fields
// the source lacks keep their value. It neither enters edit mode nor posts, so both are up to the
// caller.
void TZelAdsTable::LoadFromTable3(TZelAdsTable& source) {
  CheckActive("LoadFromTable3");
  if (!source.Active() || !source.Engine().HasRecord()) return;
  const auto& fields = table_->Fields();
  for (size_t i = 0; i < fields.size(); ++i) {
    const int from = source.Engine().FieldIndex(fields[i].name);
    if (from < 0) continue;
    try {
      table_->Set(static_cast<int>(i), source.Engine().Get(from));
    } catch (...) {
      // a value this table cannot hold is left out
    }
  }
}

// ---- finding records ---------------------------------------------------------------------------

bool TZelAdsTable::FindKey(const std::vector<engine::Value>& values) {
  CheckActive("FindKey");
  // A damaged index is repaired by a rebuild and the search repeated once. A second failure goes
  // to the caller.
  try {
    return table_->FindKey(values);
  } catch (const EDatabaseError& e) {
    if (e.code() != engine::code::kIndexDamaged) throw;
  }
  // The rebuild reopens the table and forgets the selected index, so the order in use is noted
  // here and selected again before the repeated search.
  const std::string index = CurrentIndexName;
  Reindex();
  SetIndexName(index);
  return table_->FindKey(values);
}

bool TZelAdsTable::FindPriKey(const std::vector<engine::Value>& values) {
  CheckActive("FindPriKey");
  // Switching is skipped when the engine already uses the primary index, which spares the move to
  // the first record that SetIndexName makes. The table stays in primary order after the search.
  if (table_->CurrentIndex() != table_->IndexOrder(PrimaryIndexName)) SetIndexName(PrimaryIndexName);
  return table_->FindKey(values);
}

// A blank text turns filtering off. On a closed table the filter is just stored, and OpenDataset
// applies it later; on an open one the cursor goes to the first record.
void TZelAdsTable::SetFilter(const std::string& text) {
  Filter = TrimRight(text);
  Filtered = !IsBlank(Filter);
  if (Active()) {
    table_->SetFilter(Filtered ? Filter : std::string());
    table_->First();
  }
}

void TZelAdsTable::SuspendFilter() {
  // Cleared before the test, so that RestoreFilter does nothing after a suspend that found no
  // filter, instead of bringing back the text of an earlier one.
  rememberedSuspendedFilter_.clear();
  if (!Filtered) return;
  rememberedSuspendedFilter_ = Filter;
  Filter.clear();
  Filtered = false;
  if (Active()) table_->SetFilter("");
}

// Puts back the filter SuspendFilter took off. A blank remembered text means there was none, and a
// filter set in between then stays.
void TZelAdsTable::RestoreFilter() {
  if (IsBlank(rememberedSuspendedFilter_)) return;
  Filter = rememberedSuspendedFilter_;
  Filtered = true;
  if (Active()) table_->SetFilter(Filter);
}

// ---- typed field access ------------------------------------------------------------------------

std::string TZelAdsTable::vStr(const std::string& name) {
  CheckActive("vStr");
  const int field = table_->FieldIndex(name);
  if (field < 0) {
    (void)table_->Get(name);  // raises the engine's missing-field error
    return "";
  }
  const FieldType type = table_->Fields()[static_cast<size_t>(field)].type;
  // Memo and binary contents are returned as the value's raw text; other types go through the
  // engine's text form.
  if (type == FieldType::Memo || type == FieldType::Binary) return table_->Get(field).text;
  return table_->GetText(field);
}

// Null and blank text count as false. Text is trimmed and upper-cased first, so " y " is true,
// while a text such as "0" is in neither list and raises the error.
bool TZelAdsTable::vBool(const std::string& name) {
  CheckActive("vBool");
  const engine::Value v = table_->Get(name);
  switch (v.type) {
  case engine::Value::Type::Logical: return v.logical;
  case engine::Value::Type::Number: return v.number != 0;
  case engine::Value::Type::Null: return false;
  default: {
    const std::string t = AnsiUpperCase(Trim(v.text));
    if (t.empty() || t == "F" || t == "N" || t == "FALSE") return false;
    if (t == "T" || t == "Y" || t == "TRUE") return true;
    throw EDatabaseError(engine::code::kInvalidArgument, "'" + v.text + "' is not a valid boolean value for field " + name);
  }
  }
}

int TZelAdsTable::vInt(const std::string& name) {
  CheckActive("vInt");
  const engine::Value v = table_->Get(name);
  switch (v.type) {
  // Rounds to the nearest whole number, halves away from zero: 2.5 gives 3 and -2.5 gives -3.
  case engine::Value::Type::Number: return static_cast<int>(std::llround(v.number));
  case engine::Value::Type::Logical: return v.logical ? 1 : 0;
  case engine::Value::Type::Date: return v.day;
  case engine::Value::Type::Null: return 0;
  default:
    if (IsBlank(v.text)) return 0;
    try {
      size_t used = 0;
      const std::string t = Trim(v.text);
      const int n = std::stoi(t, &used);
      // The whole text has to be used up. For "12abc" stoi reads 2 of 5 characters, so the code
      // falls through to the error below, as it does when stoi throws on text or on a number out
      // of range.
      if (used == t.size()) return n;
    } catch (...) {
    }
    throw EDatabaseError(engine::code::kInvalidArgument, "'" + v.text + "' is not a valid integer value for field " + name);
  }
}

// Follows the rules of vInt without the rounding: null and blank text are 0, a date is its day
// number, and text has to be a number from end to end.
double TZelAdsTable::vReal(const std::string& name) {
  CheckActive("vReal");
  const engine::Value v = table_->Get(name);
  switch (v.type) {
  case engine::Value::Type::Number: return v.number;
  case engine::Value::Type::Logical: return v.logical ? 1 : 0;
  case engine::Value::Type::Date: return v.day;
  case engine::Value::Type::Null: return 0;
  default:
    if (IsBlank(v.text)) return 0;
    {
      // A decimal point whatever the locale.
      const std::string t = Trim(v.text);
      // from_chars accepts no leading plus, so one is stepped over: "+1.5" is read as 1.5. "+-1.5"
      // keeps its plus and is rejected, where skipping it would give -1.5.
      const char* first = t.data() + (t.size() > 1 && t[0] == '+' && t[1] != '-' ? 1 : 0);
      double n = 0;
      const auto r = std::from_chars(first, t.data() + t.size(), n);
      if (r.ec == std::errc() && r.ptr == t.data() + t.size()) return n;
    }
    throw EDatabaseError(engine::code::kInvalidArgument, "'" + v.text + "' is not a valid number for field " + name);
  }
}

namespace {

// Stores a value the way the typed setters do: a missing field or a value the field cannot take
// becomes the plain "not defined" error, other engine errors pass through.
void StoreField(TZelAdsTable& t, const std::string& routine, const std::string& name, const engine::Value& value,
                const std::string& valueLine) {
  t.CheckActive(routine);
  // A setter called while browsing starts the edit itself, which may wait for the record lock.
  // During an edit or insert it just adds its value.
  if (t.Engine().State() == EditState::Browse) t.Edit();
  // Built up front because both failures below use it. For sInt on qty with 5 it reads Field QTY
  // not defined in the table's name, then a CR and Integer Value=5.
  const std::string message =
      "Field " + AnsiUpperCase(name) + " not defined in " + t.TableName + (valueLine.empty() ? "" : "\r" + valueLine);
  const int field = t.Engine().FieldIndex(name);
  if (field < 0) RaiseError(message);
  try {
    t.Engine().Set(field, value);
  } catch (const EDatabaseError& e) {
    if (e.code() != engine::code::kInvalidArgument) throw;
    RaiseError(message);
  }
}

} // namespace

void TZelAdsTable::sStr(const std::string& name, const std::string& value) {
  StoreField(*this, "sStr", name, engine::Value::OfText(value), "String Value=" + value);
}

void TZelAdsTable::sBool(const std::string& name, bool value) {
  StoreField(*this, "sBool", name, engine::Value::OfLogical(value), "");
}

void TZelAdsTable::sInt(const std::string& name, int value) {
  StoreField(*this, "sInt", name, engine::Value::OfNumber(value), "Integer Value=" + std::to_string(value));
}

void TZelAdsTable::sReal(const std::string& name, double value) {
  // The two decimals apply to the error text; the field is handed the full value.
  StoreField(*this, "sReal", name, engine::Value::OfNumber(value), "Real Value=" + FloatToStrDec(value, 2));
}

// ---- settings memo -----------------------------------------------------------------------------

void TZelAdsTable::SaveMemoToStrings(const std::string& memoField) {
  CheckActive("SaveMemoToStrings");
  // Replaces the lines that SettingStr and the other Setting functions search, so it has to run
  // again after the memo or the record changes.
  SettingsValues = SplitLines(table_->Get(memoField).text);
}

void TZelAdsTable::LoadMemoFromStrings(const std::string& memoField, const std::vector<std::string>& lines) {
  CheckActive("LoadMemoFromStrings");
  // Unlike the typed setters this does not start an edit; the caller must have done so.
  CheckEditMode("LoadMemoFromStrings", memoField);
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    // The break goes between lines and not after the last one, so a and b become a, CR LF, b,
    // which SplitLines takes apart into the same two lines.
    if (i > 0) text += "\r\n";
    text += lines[i];
  }
  table_->Set(memoField, engine::Value::OfText(text));
}

// The first line whose name matches, ignoring case, decides. If its value is blank the default is
// returned and later lines of that name are not looked at.
std::string TZelAdsTable::SettingStr(const std::string& name, const std::string& defaultValue) {
  for (const std::string& line : SettingsValues) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos || !AnsiSameText(line.substr(0, eq), name)) continue;
    // Split at the first equals sign, so a value may contain more of them: Path=a=b gives a=b.
    const std::string value = line.substr(eq + 1);
    return IsBlank(value) ? defaultValue : value;
  }
  return defaultValue;
}

bool TZelAdsTable::SettingBool(const std::string& name, bool defaultValue) {
  // Exactly "1" or "0": "1 " or " 1" is some other value and gives the default.
  const std::string value = SettingStr(name, "");
  if (value == "0") return false;
  if (value == "1") return true;
  return defaultValue;
}

// The default covers a missing or blank setting. Text that is present but no number goes to
// StrToIntSafe, whose result is returned instead of the default.
int TZelAdsTable::SettingInt(const std::string& name, int defaultValue) {
  const std::string value = SettingStr(name, "");
  if (IsBlank(value)) return defaultValue;
  return StrToIntSafe(TrimRight(value));
}

double TZelAdsTable::SettingFloat(const std::string& name, double defaultValue) {
  const std::string value = SettingStr(name, "");
  if (IsBlank(value)) return defaultValue;
  return StrToFloatSafe(value);
}
