// The record export/import text format of the table base class, and record copies into and out
// of a dynamic record array.
#include "db/ZelAdsTable.h"

#include "app/Global.h"
#include "db/engine/DatabaseError.h"
#include "log/Reporting.h"
#include "log/TableProgress.h"
#include "platform/UserInterface.h"
#include "util/DynArray.h"
#include "util/FileUtils.h"
#include "util/StrUtils.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

namespace fs = std::filesystem;
using engine::EditState;
using engine::FieldType;

namespace {

constexpr size_t kTagWidth = 26;
constexpr size_t kValueWidth = 255;
// Bounds for input that never ends a line or a memo block: far above any real record.
constexpr size_t kMaxLineBytes = size_t{16} << 20;
constexpr size_t kMaxMemoBytes = size_t{64} << 20;
// Imports commit their posts in groups so that other workstations get a turn at writing.
constexpr int kPostsPerBatch = 2000;

std::string TagLine(const std::string& tag, const std::string& value) {
  std::string line = tag;
  if (line.size() < kTagWidth) line.append(kTagWidth - line.size(), ' ');
  return line + value;
}

std::string BaseName(const std::string& name) {
  const std::string file = JustFileName(name);
  const size_t dot = file.find_last_of('.');
  return dot == std::string::npos ? file : file.substr(0, dot);
}

bool IsMemoType(FieldType t) { return t == FieldType::Memo || t == FieldType::Binary; }

// Memo text as lines: every CR LF, LF or CR ends a line; a text ending in a line break gives a
// last empty line, so that joining the lines with CR LF gives the text back.
void AppendMemoLines(const std::string& text, std::vector<std::string>& lines) {
  if (text.empty()) return;
  size_t start = 0;
  while (true) {
    const size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      return;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
  }
}

std::string DateText(int32_t day) {
  if (day == 0) return "";
  int y = 0, m = 0, d = 0;
  engine::CivilFromDayNumber(day, y, m, d);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", m, d, y);
  return buf;
}

// Reads month/day/year; false when the text is not a valid date.
bool ParseDate(const std::string& text, int32_t& day) {
  const std::string t = Trim(text);
  if (t.empty()) {
    day = 0;
    return true;
  }
  int part[3] = {0, 0, 0};
  int k = 0, digits = 0;
  for (char c : t) {
    if (c >= '0' && c <= '9') {
      if (++digits > 4) return false;
      part[k] = part[k] * 10 + (c - '0');
    } else if (c == '/' && digits > 0 && k < 2) {
      ++k;
      digits = 0;
    } else {
      return false;
    }
  }
  if (k != 2 || digits == 0) return false;
  day = engine::DayNumber(part[2], part[0], part[1]);
  return day != 0;
}

void SplitTag(const std::string& line, std::string& tag, std::string& value) {
  tag = TrimRight(std::string_view(line).substr(0, std::min<size_t>(line.size(), kTagWidth - 1)));
  value = line.size() > kTagWidth ? line.substr(kTagWidth, kValueWidth) : std::string();
}

bool BlankKey(const std::string& value) {
  return value.find_first_not_of(" _") == std::string::npos;
}

} // namespace

// ---- lines of an import file ------------------------------------------------------------------

class ImportLines {
public:
  explicit ImportLines(std::string fileName) : fileName_(std::move(fileName)) {}
  virtual ~ImportLines() = default;
  // The next line without its line end; false at the end of the file.
  bool Next(std::string& line) {
    if (!Read(line)) return false;
    ++lineNo_;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
  }
  long long LineNo() const { return lineNo_; }
  const std::string& FileName() const { return fileName_; }
  [[noreturn]] void Fail(const std::string& what) const {
    RaiseError("Import: " + what + " in line " + std::to_string(lineNo_) + " of file " + fileName_);
  }
  virtual void Close() {}

protected:
  virtual bool Read(std::string& line) = 0;
  std::string fileName_;
  long long lineNo_ = 0;
};

namespace {

// Reads one line at a time; memory stays bounded by the longest line.
class StreamLines : public ImportLines {
public:
  explicit StreamLines(const std::string& name) : ImportLines(name) {
    file_ = std::fopen(name.c_str(), "rb");
    if (!file_) {
      TextFile probe;
      ResetTextEx(probe, name);  // raises the file utilities' read-open error
      RaiseError("Unable to open file: " + name);
    }
  }
  ~StreamLines() override { Close(); }
  void Close() override {
    if (file_) std::fclose(file_);
    file_ = nullptr;
  }

protected:
  bool Read(std::string& line) override {
    line.clear();
    int c = 0;
    bool any = false;
    while ((c = std::getc(file_)) != EOF) {
      any = true;
      if (c == '\n') return true;
      if (line.size() >= kMaxLineBytes) Fail("a line longer than " + std::to_string(kMaxLineBytes) + " bytes");
      line.push_back(static_cast<char>(c));
    }
    if (std::ferror(file_)) Fail("a read error");
    return any;
  }

private:
  std::FILE* file_ = nullptr;
};

// The whole file read into memory first.
class ListLines : public ImportLines {
public:
  explicit ListLines(const std::string& name) : ImportLines(name) {
    std::FILE* f = std::fopen(name.c_str(), "rb");
    if (!f) {
      TextFile probe;
      ResetTextEx(probe, name);
      RaiseError("Unable to open file: " + name);
    }
    char buf[1 << 16];
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text_.append(buf, n);
    std::fclose(f);
  }

protected:
  bool Read(std::string& line) override {
    if (pos_ >= text_.size()) return false;
    size_t end = text_.find('\n', pos_);
    if (end == std::string::npos) end = text_.size();
    if (end - pos_ > kMaxLineBytes) {
      ++lineNo_;
      Fail("a line longer than " + std::to_string(kMaxLineBytes) + " bytes");
    }
    line.assign(text_, pos_, end - pos_);
    pos_ = end + 1;
    return true;
  }

private:
  std::string text_;
  size_t pos_ = 0;
};

} // namespace

// ---- export -----------------------------------------------------------------------------------

std::vector<std::string> TZelAdsTable::DeletedRecordBlock() {
  // A deleted record travels as a block of its own that an importer can apply: the key finds
  // the record, ".DELETE" removes it. Without a key nothing could find it, so it is left out.
  if (table_->IndexCount() == 0) return {};
  return {".STARTREC", TagLine(".FILE", TableName), TagLine(".KEY", GetKeyValue()), ".DELETE", ".ENDREC"};
}

void TZelAdsTable::ExportRecToStringList(std::vector<std::string>& lines, const std::string& exclusions) {
  CheckActive("ExportRecToStringList");
  if (!exclusions.empty()) {
    exportExclusionList_.clear();
    for (const std::string& name : [&] {
           std::vector<std::string> parts;
           size_t start = 0;
           const std::string upper = AnsiUpperCase(exclusions);
           while (true) {
             const size_t comma = upper.find(',', start);
             parts.push_back(Trim(std::string_view(upper).substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
             if (comma == std::string::npos) break;
             start = comma + 1;
           }
           return parts;
         }())
      if (!name.empty()) exportExclusionList_.push_back(name);
  }
  lines.clear();
  if (table_->IsDeleted()) {
    lines = DeletedRecordBlock();
    return;
  }
  lines.push_back(".STARTREC");
  lines.push_back(TagLine(".FILE", TableName));
  if (table_->IndexCount() > 0) lines.push_back(TagLine(".KEY", GetKeyValue()));
  const auto& fields = table_->Fields();
  lines.push_back(TagLine(".FIELDS", std::to_string(fields.size())));
  for (size_t i = 0; i < fields.size(); ++i) {
    const engine::FieldDef& f = fields[i];
    if (!exclusions.empty() && !exportExclusionList_.empty()) {
      const std::string upper = AnsiUpperCase(f.name);
      bool excluded = false;
      for (const std::string& e : exportExclusionList_) excluded = excluded || e == upper;
      if (excluded) continue;
    }
    try {
      const int field = static_cast<int>(i);
      switch (f.type) {
      case FieldType::Logical: {
        const engine::Value v = table_->Get(field);
        lines.push_back(TagLine(f.name, v.type == engine::Value::Type::Logical && v.logical ? "Y" : "N"));
        break;
      }
      case FieldType::Memo:
      case FieldType::Binary:
        lines.push_back(f.name);
        AppendMemoLines(table_->Get(field).text, lines);
        lines.push_back(".ENDMEMO");
        break;
      case FieldType::Date: lines.push_back(TagLine(f.name, DateText(table_->Get(field).day))); break;
      default: lines.push_back(TagLine(f.name, table_->GetText(field))); break;
      }
    } catch (...) {
      lines.push_back(".ENDREC");
      throw;
    }
  }
  lines.push_back(".ENDREC");
}

namespace {

// Appends text to the export file in large writes; lines end in CR LF.
class ExportWriter {
public:
  explicit ExportWriter(const std::string& fileName) {
    TextFile file;
    bool created = false;
    OpenTextFile(JustPath(fileName), JustFileName(fileName), file, created, false);
    file_ = std::move(file);
  }
  void Line(const std::string& line) {
    buffer_ += line;
    buffer_ += "\r\n";
    if (buffer_.size() >= (1u << 20)) Flush();
  }
  void Flush() {
    if (!buffer_.empty()) file_.Write(buffer_);
    buffer_.clear();
  }
  void Close() {
    Flush();
    file_.Close();
  }

private:
  TextFile file_;
  std::string buffer_;
};

} // namespace

void TZelAdsTable::ExportRec(bool all, const std::string& exclusions, bool zap) {
  CheckActive("ExportRec");
  const std::string upperExclusions = AnsiUpperCase(exclusions);
  if (IsBlank(ExportFileName)) RaiseTableError("ExportRec: Missing Export filename");
  if (all) {
    std::error_code ec;
    fs::remove(ExportFileName, ec);
    table_->First();
  }
  bool busy = false;
  struct Normal {
    bool& busy;
    ~Normal() {
      if (busy) NormalCursor();
    }
  } normal{busy};
  ExportWriter out(ExportFileName);
  if (all && zap) out.Line(".ZAP");
  std::vector<std::string> lines;
  long long count = 0;
  while (table_->HasRecord() && !(all && table_->Eof())) {
    ExportRecToStringList(lines, upperExclusions);
    for (const std::string& line : lines) out.Line(line);
    if (!lines.empty()) out.Line("");
    if (!all) break;
    ++count;
    if (count == 100 && !busy) {
      BusyCursor();
      busy = true;
    }
    if (count % 10 == 0) UI().ProcessMessages();
    table_->Next();
  }
  out.Close();
}

void TZelAdsTable::AppendExportLines(const std::vector<std::string>& lines) {
  if (lines.empty() || IsBlank(ExportFileName)) return;
  ExportWriter out(ExportFileName);
  for (const std::string& line : lines) out.Line(line);
  out.Line("");
  out.Close();
}

// ---- import -----------------------------------------------------------------------------------

void TZelAdsTable::WaitForRecordLock(int limit, const std::string& key) {
  int count = 0;
  while (RecordIsLocked()) {
    TableWaits().pauseSecond();
    if (++count > limit)
      RaiseTableError("Import: Record lock failed after 1 minute. Table=" + DatabaseName + TableName + " Key=" + key);
  }
}

void TZelAdsTable::Import(bool usePrimaryIndex, int lockRetries, bool noKeyMode, bool skipBlank) {
  CheckActive("Import");
  const std::string file = ExportFileName;
  if (!fs::is_regular_file(file)) return;
  // The size and busy checks and the open happen in RunImport's caller order.
  std::error_code ec;
  if (fs::file_size(file, ec) == 0 && !ec) {
    fs::remove(file, ec);
    if (ec || fs::exists(file)) RaiseTableError("Import file has 0 bytes and could not erase: " + file);
    return;
  }
  for (int tries = 0; FileInUse(file); ++tries) {
    if (tries >= 120) RaiseTableError("Import File in use after 120 seconds: " + file);
    TableWaits().pauseSecond();
  }
  StreamLines lines(file);
  RunImport(lines, usePrimaryIndex, lockRetries, noKeyMode, skipBlank);
}

void TZelAdsTable::ImportFromList(bool usePrimaryIndex, int lockRetries, bool noKeyMode, bool skipBlank) {
  CheckActive("ImportFromList");
  const std::string file = ExportFileName;
  if (!fs::is_regular_file(file)) return;
  std::error_code ec;
  if (fs::file_size(file, ec) == 0 && !ec) {
    fs::remove(file, ec);
    if (ec || fs::exists(file)) RaiseTableError("Import file has 0 bytes and could not erase: " + file);
    return;
  }
  for (int tries = 0; FileInUse(file); ++tries) {
    if (tries >= 120) RaiseTableError("Import File in use after 120 seconds: " + file);
    TableWaits().pauseSecond();
  }
  ListLines lines(file);
  RunImport(lines, usePrimaryIndex, lockRetries, noKeyMode, skipBlank);
}

void TZelAdsTable::RunImport(ImportLines& source, bool usePrimaryIndex, int lockRetries, bool noKeyMode,
                             bool skipBlank) {
  ImportCount = 0;
  const bool keyMode = !noKeyMode;
  const std::string importIndex = usePrimaryIndex ? PrimaryIndexName : std::string("NATURAL");
  if (keyMode) SetIndexName(importIndex);

  const bool exportOnChange = ExportOnChange;
  ExportOnChange = false;
  std::optional<engine::BulkBatch> batch;
  struct Restore {
    TZelAdsTable& t;
    bool exportOnChange;
    std::optional<engine::BulkBatch>& batch;
    ~Restore() {
      // A failure leaves the record being edited or appended unposted; what was posted stays.
      try {
        if (t.Active() && t.Engine().State() != EditState::Browse) t.Engine().Cancel();
      } catch (...) {
      }
      batch.reset();
      t.ExportOnChange = exportOnChange;
    }
  } restore{*this, exportOnChange, batch};
  batch.emplace(*table_);
  int postsInBatch = 0;

  // The lock wait lets other writers in: the open batch is committed first.
  auto waitForLock = [&](int limit, const std::string& key) {
    if (!RecordIsLocked()) return;
    batch.reset();
    postsInBatch = 0;
    WaitForRecordLock(limit, key);
    batch.emplace(*table_);
  };
  auto appendNew = [&] {
    AppendRec();
    InitLogicalFields();
  };
  const std::string tableBase = AnsiUpperCase(BaseName(TableName));

  bool appended = false;
  std::string line, tag, value;
  bool havePending = false;  // a line read ahead that ended a record block

  auto skipBlock = [&] {
    while (source.Next(line)) {
      SplitTag(line, tag, value);
      if (tag == ".ENDREC" || tag == ".STARTREC") return;
    }
  };

  auto readFields = [&] {
    const auto& fields = table_->Fields();
    while (source.Next(line)) {
      SplitTag(line, tag, value);
      if (tag == ".ENDREC" || tag == ".STARTREC") return;
      if (tag.empty()) continue;
      const int field = table_->FieldIndex(AnsiUpperCase(tag));
      if (field < 0) continue;
      const engine::FieldDef& def = fields[static_cast<size_t>(field)];
      const long long fieldLine = source.LineNo();
      if (IsMemoType(def.type)) {
        std::string text;
        bool first = true;
        bool ended = false;
        while (source.Next(line)) {
          if (line == ".ENDMEMO" || line == ".ENDREC" || line == ".STARTREC") {
            ended = true;
            break;
          }
          if (!first) text += "\r\n";
          text += line;
          first = false;
          if (text.size() > kMaxMemoBytes) source.Fail("a memo block longer than " + std::to_string(kMaxMemoBytes) + " bytes");
        }
        table_->Set(field, engine::Value::OfText(text));
        if (ended && line != ".ENDMEMO") return;  // the block ended with the memo
        if (!ended) return;
        continue;
      }
      if (skipBlank && IsBlank(value)) continue;
      try {
        switch (def.type) {
        case FieldType::Logical:
          table_->Set(field, engine::Value::OfLogical(AnsiUpperCase(TrimRight(value)) == "Y"));
          break;
        case FieldType::Date: {
          int32_t day = 0;
          if (!ParseDate(value, day)) throw EDatabaseError(engine::code::kInvalidArgument, "not a date");
          table_->Set(field, engine::Value::OfDate(day));
          break;
        }
        default: table_->Set(field, engine::Value::OfText(value)); break;
        }
      } catch (const EDatabaseError& e) {
        if (e.code() != engine::code::kInvalidArgument) throw;
        RaiseError("Import: Field " + def.name + " cannot take the value \"" + TrimRight(value) + "\" in line " +
                   std::to_string(fieldLine) + " of file " + source.FileName());
      }
    }
  };

  while (havePending || source.Next(line)) {
    havePending = false;
    SplitTag(line, tag, value);
    if (tag == ".ZAP") {
      if (!ImportNoZap && !ImportUpdateOnly) {
        batch.reset();
        ZapTable();
        if (keyMode) SetIndexName(importIndex);
        batch.emplace(*table_);
        postsInBatch = 0;
      }
    } else if (tag == ".FILE") {
      if (table_->State() != EditState::Browse) table_->Cancel();
      appended = false;
      const std::string named = TrimRight(value);
      if (!ImportNoNameCheck && AnsiUpperCase(BaseName(named)) != tableBase)
        RaiseTableError("Import: File name does not match table name- " + named);
    } else if (tag == ".KEY") {
      if (!keyMode || table_->CurrentIndex() < 0) continue;
      appended = false;
      if (table_->State() != EditState::Browse) table_->Cancel();
      const bool missing = BlankKey(value) || !SeekKey(value);
      if (missing) {
        if (ImportUpdateOnly) {
          skipBlock();
          continue;
        }
        appendNew();
        appended = true;
      } else {
        waitForLock(lockRetries, value);
        Edit();
      }
    } else if (tag == ".NEWKEY") {
      if (!appended) continue;
      table_->Cancel();
      if (!BlankKey(value) && SeekKey(value)) {
        appended = false;
        waitForLock(60, value);
        Edit();
      } else {
        appendNew();
      }
    } else if (tag == ".KEY_VALUE") {
      appended = false;
      if (table_->State() != EditState::Browse) table_->Cancel();
      const std::string idField = tableBase + "_ID";
      bool found = false;
      if (!IsBlank(value) && table_->FieldIndex(idField) >= 0) {
        found = table_->Locate({idField}, {engine::Value::OfText(TrimRight(value))});
      }
      if (!found) {
        appendNew();
        appended = true;
      } else {
        waitForLock(lockRetries, value);
        Edit();
      }
    } else if (tag == ".DELETE") {
      const EditState state = table_->State();
      table_->Cancel();
      appended = false;
      if (state == EditState::Edit) DeleteRec();
    } else if (tag == ".FIELDS") {
      if (keyMode) {
        if (table_->State() == EditState::Browse) appendNew();
      } else if (table_->State() == EditState::Browse) {
        Edit();
      }
      readFields();
      PostRec();
      appended = false;
      ++ImportCount;
      if (++postsInBatch >= kPostsPerBatch) {
        batch.reset();
        batch.emplace(*table_);
        postsInBatch = 0;
      }
      if (TableProgress().caption) {
        TableProgress().caption("Importing " + std::to_string(ImportCount) + " records for " + TableName);
        UI().ProcessMessages();
      }
    }
    if (ImportPumpMessages) UI().ProcessMessages();
  }
  batch.reset();
  source.Close();
  if (!ImportKeepFile) {
    std::error_code ec;
    fs::remove(source.FileName(), ec);
  }
}

// ---- record arrays ----------------------------------------------------------------------------

void TZelAdsTable::SaveToDynArray(STDynArray& array, bool asStrings) {
  CheckActive("SaveToDynArray");
  array.Clear();
  const auto& fields = table_->Fields();
  for (size_t i = 0; i < fields.size(); ++i) {
    const int field = static_cast<int>(i);
    const engine::FieldDef& f = fields[i];
    if (f.type == FieldType::Logical) {
      bool yes = false;
      try {
        const engine::Value v = table_->Get(field);
        yes = v.type == engine::Value::Type::Logical && !v.empty && v.logical;
      } catch (...) {
      }
      array.SetValue(f.name, Variant(std::string(yes ? "Y" : "N")));
      continue;
    }
    const engine::Value v = table_->Get(field);
    if (asStrings || v.type == engine::Value::Type::Text || v.type == engine::Value::Type::Date) {
      array.SetValue(f.name, Variant(IsMemoType(f.type) ? v.text
                                     : f.type == FieldType::Date ? DateText(v.day)
                                                                 : table_->GetText(field)));
    } else if (v.type == engine::Value::Type::Number) {
      if (f.type == FieldType::Integer || f.type == FieldType::AutoInc)
        array.SetValue(f.name, Variant(static_cast<long long>(v.number)));
      else
        array.SetValue(f.name, Variant(v.number));
    } else {
      array.SetValue(f.name, Variant());
    }
  }
}

void TZelAdsTable::LoadFromDynArray(const STDynArray& array, bool clearFirst) {
  CheckActive("LoadFromDynArray");
  CheckEditMode("LoadFromDynArray");
  const auto& fields = table_->Fields();
  if (clearFirst)
    for (size_t i = 0; i < fields.size(); ++i) {
      try {
        table_->Set(static_cast<int>(i), engine::Value::Null());
      } catch (...) {
      }
    }
  for (int k = 0; k < array.Count(); ++k) {
    const Variant v = array.GetValueAt(k);
    if (v.IsNull()) continue;
    const int field = table_->FieldIndex(array.GetName(k));
    if (field < 0) continue;
    try {
      if (fields[static_cast<size_t>(field)].type == FieldType::Logical) {
        const std::string yn = AnsiUpperCase(TrimRight(v.AsString()));
        if (v.Type() == VarType::String && (yn == "Y" || yn == "N")) {
          table_->Set(field, engine::Value::OfLogical(yn == "Y"));
        } else if (const auto b = v.ToBoolean()) {
          table_->Set(field, engine::Value::OfLogical(*b));
        }
      } else {
        table_->Set(field, engine::Value::OfText(v.AsString()));
      }
    } catch (...) {
      // a value the field cannot take is left out
    }
  }
}
