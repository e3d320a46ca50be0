// The record export/import text format of the table base class, and record copies into and out
// of a dynamic record array.
#include "db/ZelAdsTable.h"

#include "core/Errors.h"
#include "db/engine/DatabaseError.h"
#include "log/Reporting.h"
#include "log/TableProgress.h"
#include "platform/FileSystem.h"
#include "platform/UserInterface.h"
#include "util/DynArray.h"
#include "util/FileUtils.h"
#include "util/StrUtils.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>

#include <sys/stat.h>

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

std::string DateText(int32_t day) {
  if (day == 0) return "";
  int y = 0, m = 0, d = 0;
  engine::CivilFromDayNumber(day, y, m, d);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", m, d, y);
  return buf;
}

// Reads month/day/year; false when the text is not a valid date.
bool ParseDate(std::string_view text, int32_t& day) {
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

std::string_view TrimmedRight(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

// The tag of a line (its first 25 characters, trimmed) and its value (from column 27, at most
// 255 characters).
void SplitTag(std::string_view line, std::string_view& tag, std::string_view& value) {
  tag = TrimmedRight(line.substr(0, std::min<size_t>(line.size(), kTagWidth - 1)));
  value = line.size() > kTagWidth ? line.substr(kTagWidth, kValueWidth) : std::string_view();
}

bool BlankKey(std::string_view value) {
  return value.find_first_not_of(" _") == std::string::npos;
}

} // namespace

// ---- lines of an import file ------------------------------------------------------------------

class ImportLines {
public:
  explicit ImportLines(std::string fileName) : fileName_(std::move(fileName)) {}
  virtual ~ImportLines() = default;
  // The next line without its line end, valid until the next call; false at the end of the file.
  bool Next(std::string_view& line) {
    if (!Read(line)) return false;
    ++lineNo_;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return true;
  }
  long long LineNo() const { return lineNo_; }
  const std::string& FileName() const { return fileName_; }
  [[noreturn]] void Fail(const std::string& what) const {
    RaiseError("Import: " + what + " in line " + std::to_string(lineNo_) + " of file " + fileName_);
  }
  virtual void Close() {}

protected:
  virtual bool Read(std::string_view& line) = 0;
  [[noreturn]] void FailLongLine() {
    ++lineNo_;
    Fail("a line longer than " + std::to_string(kMaxLineBytes) + " bytes");
  }
  std::string fileName_;
  long long lineNo_ = 0;
};

namespace {

std::FILE* OpenImportFile(const std::string& name) {
  std::FILE* f = std::fopen(name.c_str(), "rb");
  if (!f) {
    TextFile probe;
    ResetTextEx(probe, name);  // raises the file utilities' read-open error
    RaiseError("Unable to open file: " + name);
  }
  return f;
}

// Reads the file in blocks; memory stays bounded by the block and the longest line.
class StreamLines : public ImportLines {
public:
  explicit StreamLines(const std::string& name) : ImportLines(name), file_(OpenImportFile(name)), block_(1 << 16) {}
  ~StreamLines() override { Close(); }
  void Close() override {
    if (file_) std::fclose(file_);
    file_ = nullptr;
  }

protected:
  bool Read(std::string_view& line) override {
    if (carryGiven_) carry_.clear();
    carryGiven_ = false;
    while (true) {
      const char* start = block_.data() + pos_;
      const size_t left = filled_ - pos_;
      if (const auto* nl = static_cast<const char*>(std::memchr(start, '\n', left))) {
        const size_t length = static_cast<size_t>(nl - start);
        pos_ += length + 1;
        if (carry_.empty()) {
          if (length > kMaxLineBytes) FailLongLine();
          line = std::string_view(start, length);
          return true;
        }
        carry_.append(start, length);
        return GiveCarry(line);
      }
      // The line goes on in the next block.
      carry_.append(start, left);
      if (carry_.size() > kMaxLineBytes) FailLongLine();
      pos_ = filled_ = 0;
      if (!file_) return false;
      filled_ = std::fread(block_.data(), 1, block_.size(), file_);
      if (filled_ == 0) {
        if (std::ferror(file_)) Fail("a read error");
        return !carry_.empty() && GiveCarry(line);
      }
    }
  }

private:
  bool GiveCarry(std::string_view& line) {
    if (carry_.size() > kMaxLineBytes) FailLongLine();
    line = carry_;
    carryGiven_ = true;
    return true;
  }
  std::FILE* file_ = nullptr;
  std::vector<char> block_;
  size_t pos_ = 0, filled_ = 0;
  std::string carry_;  // a line that spans blocks
  bool carryGiven_ = false;
};

// The whole file read into memory first.
class ListLines : public ImportLines {
public:
  explicit ListLines(const std::string& name) : ImportLines(name) {
    std::FILE* f = OpenImportFile(name);
    struct stat st {};
    if (::fstat(::fileno(f), &st) == 0 && st.st_size > 0) text_.reserve(static_cast<size_t>(st.st_size));
    char buf[1 << 16];
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text_.append(buf, n);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) Fail("a read error");
  }

protected:
  bool Read(std::string_view& line) override {
    if (pos_ >= text_.size()) return false;
    size_t end = text_.find('\n', pos_);
    if (end == std::string::npos) end = text_.size();
    if (end - pos_ > kMaxLineBytes) FailLongLine();
    line = std::string_view(text_).substr(pos_, end - pos_);
    pos_ = end + 1;
    return true;
  }

private:
  std::string text_;
  size_t pos_ = 0;
};

} // namespace

// ---- export -----------------------------------------------------------------------------------

// Receives the lines of a record block: a tag line (the tag padded to the value column, then the
// value) or a line of its own.
class RecordBlockSink {
public:
  virtual ~RecordBlockSink() = default;
  virtual void Tagged(std::string_view tag, std::string_view value) = 0;
  virtual void Plain(std::string_view line) = 0;
};

namespace {

class LineListSink : public RecordBlockSink {
public:
  explicit LineListSink(std::vector<std::string>& lines) : lines_(lines) {}
  void Tagged(std::string_view tag, std::string_view value) override {
    std::string line(tag);
    if (line.size() < kTagWidth) line.append(kTagWidth - line.size(), ' ');
    line += value;
    lines_.push_back(std::move(line));
  }
  void Plain(std::string_view line) override { lines_.emplace_back(line); }

private:
  std::vector<std::string>& lines_;
};

// Appends text to the export file in large writes; lines end in CR LF.
class ExportWriter : public RecordBlockSink {
public:
  explicit ExportWriter(const std::string& fileName) {
    TextFile file;
    bool created = false;
    OpenTextFile(JustPath(fileName), JustFileName(fileName), file, created, false);
    file_ = std::move(file);
    buffer_.reserve(kFlushBytes + (1u << 16));
  }
  // A failure before Close keeps every block that was ended, and only those.
  ~ExportWriter() override {
    if (closed_) return;
    buffer_.resize(ended_);
    try {
      Close();
    } catch (...) {
      // the failure that got us here is the one to report
    }
  }
  void Tagged(std::string_view tag, std::string_view value) override {
    buffer_ += tag;
    if (tag.size() < kTagWidth) buffer_.append(kTagWidth - tag.size(), ' ');
    buffer_ += value;
    buffer_ += "\r\n";
  }
  void Plain(std::string_view line) override {
    buffer_ += line;
    buffer_ += "\r\n";
  }
  // The lines so far make whole blocks.
  void EndBlock() {
    ended_ = buffer_.size();
    if (buffer_.size() >= kFlushBytes) Flush();
  }
  void Close() {
    closed_ = true;
    ended_ = buffer_.size();
    Flush();
    file_.Close();
  }

private:
  static constexpr size_t kFlushBytes = size_t{1} << 20;
  void Flush() {
    if (!buffer_.empty()) file_.Write(buffer_);
    buffer_.clear();
    ended_ = 0;
  }
  TextFile file_;
  std::string buffer_;
  size_t ended_ = 0;  // the buffer's whole blocks end here
  bool closed_ = false;
};

// Memo text as lines: every CR LF, LF or CR ends a line; a text ending in a line break gives a
// last empty line, so that joining the lines with CR LF gives the text back.
void WriteMemoLines(std::string_view text, RecordBlockSink& sink) {
  if (text.empty()) return;
  while (true) {
    const size_t end = text.find_first_of("\r\n");
    if (end == std::string_view::npos) {
      sink.Plain(text);
      return;
    }
    sink.Plain(text.substr(0, end));
    text.remove_prefix(end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1));
  }
}

} // namespace

std::vector<std::string> TZelAdsTable::DeletedRecordBlock() {
  // A deleted record travels as a block of its own that an importer can apply: the key finds
  // the record, ".DELETE" removes it. Without a key nothing could find it, so it is left out.
  if (table_->IndexCount() == 0) return {};
  return {".STARTREC", TagLine(".FILE", TableName), TagLine(".KEY", GetKeyValue()), ".DELETE", ".ENDREC"};
}

void TZelAdsTable::SetExportExclusions(const std::string& exclusions) {
  exportExclusionList_.clear();
  const std::string upper = AnsiUpperCase(exclusions);
  size_t start = 0;
  while (true) {
    const size_t comma = upper.find(',', start);
    std::string name = Trim(std::string_view(upper).substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (!name.empty()) exportExclusionList_.push_back(std::move(name));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
}

void TZelAdsTable::WriteRecordBlock(RecordBlockSink& sink, bool applyExclusions) {
  if (table_->IsDeleted()) {
    for (const std::string& line : DeletedRecordBlock()) sink.Plain(line);
    return;
  }
  sink.Plain(".STARTREC");
  sink.Tagged(".FILE", TableName);
  if (table_->IndexCount() > 0) sink.Tagged(".KEY", GetKeyValue());
  const auto& fields = table_->Fields();
  char count[16];
  const auto counted = std::to_chars(count, count + sizeof count, fields.size());
  sink.Tagged(".FIELDS", std::string_view(count, static_cast<size_t>(counted.ptr - count)));
  for (size_t i = 0; i < fields.size(); ++i) {
    const engine::FieldDef& f = fields[i];
    if (applyExclusions && !exportExclusionList_.empty()) {
      const std::string upper = AnsiUpperCase(f.name);
      if (std::find(exportExclusionList_.begin(), exportExclusionList_.end(), upper) != exportExclusionList_.end())
        continue;
    }
    try {
      const int field = static_cast<int>(i);
      const engine::Value& v = table_->ValueAt(field);
      switch (f.type) {
      case FieldType::Logical: sink.Tagged(f.name, v.type == engine::Value::Type::Logical && v.logical ? "Y" : "N"); break;
      case FieldType::Memo:
      case FieldType::Binary:
        sink.Plain(f.name);
        WriteMemoLines(v.text, sink);
        sink.Plain(".ENDMEMO");
        break;
      case FieldType::Date: sink.Tagged(f.name, DateText(v.day)); break;
      case FieldType::Char: {
        // The engine's text form of a character field: trailing blanks dropped.
        const std::string_view text = v.text;
        sink.Tagged(f.name, text.substr(0, text.find_last_not_of(' ') + 1));
        break;
      }
      default: sink.Tagged(f.name, table_->GetText(field)); break;
      }
    } catch (...) {
      sink.Plain(".ENDREC");
      throw;
    }
  }
  sink.Plain(".ENDREC");
}

void TZelAdsTable::ExportRecToStringList(std::vector<std::string>& lines, const std::string& exclusions) {
  CheckActive("ExportRecToStringList");
  if (!exclusions.empty()) SetExportExclusions(exclusions);
  lines.clear();
  LineListSink sink(lines);
  WriteRecordBlock(sink, !exclusions.empty());
}

void TZelAdsTable::ExportRec(bool all, const std::string& exclusions, bool zap) {
  CheckActive("ExportRec");
  if (IsBlank(ExportFileName)) RaiseTableError("ExportRec: Missing Export filename");
  if (!exclusions.empty()) SetExportExclusions(exclusions);
  if (all) {
    std::error_code ec;
    fs::remove(ResolveFileNameCase(ExportFileName), ec);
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
  if (all && zap) out.Plain(".ZAP");
  out.EndBlock();
  long long count = 0;
  while (table_->HasRecord() && !(all && table_->Eof())) {
    const bool written = !table_->IsDeleted() || table_->IndexCount() > 0;
    WriteRecordBlock(out, !exclusions.empty());
    if (written) out.Plain("");
    out.EndBlock();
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
  if (lines.empty()) return;
  if (IsBlank(ExportFileName)) RaiseTableError("ExportRec: Missing Export filename");
  ExportWriter out(ExportFileName);
  for (const std::string& line : lines) out.Plain(line);
  out.Plain("");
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

// The import file once it can be read: empty when there is nothing to import (no file, or an
// empty one, which is erased); raises when an empty file cannot be erased or the file stays in use.
std::string TZelAdsTable::ImportFileToRead() {
  const std::string file = ResolveFileNameCase(ExportFileName);
  if (!fs::is_regular_file(file)) return {};
  std::error_code ec;
  if (fs::file_size(file, ec) == 0 && !ec) {
    fs::remove(file, ec);
    if (ec || fs::exists(file)) RaiseTableError("Import file has 0 bytes and could not erase: " + file);
    return {};
  }
  for (int tries = 0; TableWaits().fileInUse(file); ++tries) {
    if (tries >= 120) RaiseTableError("Import File in use after 120 seconds: " + file);
    TableWaits().pauseSecond();
  }
  return file;
}

void TZelAdsTable::Import(bool usePrimaryIndex, int lockRetries, bool noKeyMode, bool skipBlank) {
  CheckActive("Import");
  const std::string file = ImportFileToRead();
  if (file.empty()) return;
  StreamLines lines(file);
  RunImport(lines, usePrimaryIndex, lockRetries, noKeyMode, skipBlank);
}

void TZelAdsTable::ImportFromList(bool usePrimaryIndex, int lockRetries, bool noKeyMode, bool skipBlank) {
  CheckActive("ImportFromList");
  const std::string file = ImportFileToRead();
  if (file.empty()) return;
  ListLines lines(file);
  RunImport(lines, usePrimaryIndex, lockRetries, noKeyMode, skipBlank);
}

// One run of an import over the lines of an import file: the posts go into the table in batches
// of the engine's bulk work; each tag of a record block is one step below.
class ImportRun {
public:
  ImportRun(TZelAdsTable& table, ImportLines& source, bool usePrimaryIndex, int lockRetries, bool noKeyMode,
            bool skipBlank)
      : t_(table), source_(source), keyMode_(!noKeyMode), lockRetries_(lockRetries),
        skipBlank_(skipBlank), importIndex_(usePrimaryIndex ? table.PrimaryIndexName : std::string("NATURAL")),
        tableBase_(AnsiUpperCase(BaseName(table.TableName))), exportOnChange_(table.ExportOnChange) {}
  ImportRun(const ImportRun&) = delete;
  ImportRun& operator=(const ImportRun&) = delete;

  // A failure leaves the record being edited or appended unposted; what was posted stays, and the
  // import file stays for another run.
  ~ImportRun() {
    try {
      if (t_.Active() && t_.Engine().State() != EditState::Browse) t_.Engine().Cancel();
    } catch (...) {
    }
    if (inBatch_ && t_.Active()) {
      try {
        t_.Engine().EndBulk();
      } catch (...) {
        // the import raises already
      }
    }
    t_.ExportOnChange = exportOnChange_;
  }

  void Run() {
    Start();
    while (source_.Next(line_)) {
      SplitTag(line_, tag_, value_);
      if (ApplyLine() && t_.ImportPumpMessages) UI().ProcessMessages();
    }
    Finish();
  }

private:
  void Start() {
    t_.ImportCount = 0;
    if (keyMode_) t_.SetIndexName(importIndex_);
    t_.ExportOnChange = false;
    BeginBatch();
  }

  // The last batch committed (a failed commit raises and the file stays), then the file erased
  // unless it is to be kept.
  void Finish() {
    CommitBatch();
    source_.Close();
    if (!t_.ImportKeepFile) {
      std::error_code ec;
      fs::remove(source_.FileName(), ec);
    }
  }

  // ---- batches of bulk work

  void BeginBatch() {
    E().BeginBulk();
    inBatch_ = true;
    postsInBatch_ = 0;
  }
  void CommitBatch() {
    if (!inBatch_) return;
    inBatch_ = false;
    E().EndBulk();
  }
  // The lock wait lets other writers in: the open batch is committed first.
  void WaitForLock(int limit, std::string_view key) {
    if (!t_.RecordIsLocked()) return;
    CommitBatch();
    t_.WaitForRecordLock(limit, std::string(key));
    BeginBatch();
  }
  void CountPost() {
    ++t_.ImportCount;
    if (++postsInBatch_ >= kPostsPerBatch) {
      CommitBatch();
      BeginBatch();
    }
  }

  // ---- one line of the file; false when the line was passed over

  bool ApplyLine() {
    if (tag_ == ".ZAP") Zap();
    else if (tag_ == ".FILE") CheckFileName();
    else if (tag_ == ".KEY") return FindByKey();
    else if (tag_ == ".NEWKEY") return RenameKey();
    else if (tag_ == ".KEY_VALUE") FindById();
    else if (tag_ == ".DELETE") DeleteFound();
    else if (tag_ == ".FIELDS") PostRecord();
    return true;
  }

  void Zap() {
    if (t_.ImportNoZap || t_.ImportUpdateOnly) return;
    CommitBatch();
    t_.ZapTable();
    if (keyMode_) t_.SetIndexName(importIndex_);
    BeginBatch();
  }

  void CheckFileName() {
    CancelEdit();
    appended_ = false;
    const std::string named = TrimRight(value_);
    if (!t_.ImportNoNameCheck && AnsiUpperCase(BaseName(named)) != tableBase_)
      t_.RaiseTableError("Import: File name does not match table name- " + named);
  }

  // ".KEY": the record of that key is edited, or a new one appended (skipped in update-only mode).
  bool FindByKey() {
    if (!keyMode_ || E().CurrentIndex() < 0) return false;
    appended_ = false;
    CancelEdit();
    if (BlankKey(value_) || !t_.SeekKey(std::string(value_))) {
      if (t_.ImportUpdateOnly) {
        SkipBlock();
        return false;
      }
      AppendNew();
      appended_ = true;
    } else {
      WaitForLock(lockRetries_, value_);
      t_.Edit();
    }
    return true;
  }

  // ".NEWKEY" after an appended record: a record already holding the new key is edited instead.
  bool RenameKey() {
    if (!appended_) return false;
    E().Cancel();
    if (!BlankKey(value_) && t_.SeekKey(std::string(value_))) {
      appended_ = false;
      WaitForLock(60, value_);
      t_.Edit();
    } else {
      AppendNew();
    }
    return true;
  }

  // ".KEY_VALUE": the record whose ID field holds the value is edited, or a new one appended.
  void FindById() {
    appended_ = false;
    CancelEdit();
    const std::string idField = tableBase_ + "_ID";
    bool found = false;
    if (!IsBlank(value_) && E().FieldIndex(idField) >= 0) {
      try {
        found = E().Locate({idField}, {engine::Value::OfText(TrimRight(value_))});
      } catch (const EDatabaseError& e) {
        if (e.code() != engine::code::kInvalidArgument) throw;  // a value the field cannot hold
      }
    }
    if (!found) {
      AppendNew();
      appended_ = true;
    } else {
      WaitForLock(lockRetries_, value_);
      t_.Edit();
    }
  }

  void DeleteFound() {
    const EditState state = E().State();
    E().Cancel();
    appended_ = false;
    if (state == EditState::Edit) t_.DeleteRec();
  }

  // ".FIELDS": the field lines that follow go into the found or a new record, which is posted.
  void PostRecord() {
    if (keyMode_) {
      if (E().State() == EditState::Browse) AppendNew();
    } else if (E().State() == EditState::Browse) {
      t_.Edit();
    }
    ReadFields();
    t_.PostRec();
    appended_ = false;
    CountPost();
    if (gAdsProgressLabel) {
      gAdsProgressLabel("Importing " + std::to_string(t_.ImportCount) + " records for " + t_.TableName);
      UI().ProcessMessages();
    }
  }

  // ---- record blocks

  // The engine's table, looked up each time: a zap or reopen may replace it.
  engine::Table& E() { return *t_.table_; }

  void CancelEdit() {
    if (E().State() != EditState::Browse) E().Cancel();
  }
  void AppendNew() {
    t_.AppendRec();
    t_.InitLogicalFields();
  }
  static bool EndsBlock(std::string_view tag) { return tag == ".ENDREC" || tag == ".STARTREC"; }

  void SkipBlock() {
    while (source_.Next(line_)) {
      SplitTag(line_, tag_, value_);
      if (EndsBlock(tag_)) return;
    }
  }

  // Field lines up to the end of the block; unknown names are passed over.
  void ReadFields() {
    const auto& fields = E().Fields();
    while (source_.Next(line_)) {
      SplitTag(line_, tag_, value_);
      if (EndsBlock(tag_)) return;
      if (tag_.empty()) continue;
      const int field = E().FieldIndex(tag_);
      if (field < 0) continue;
      const engine::FieldDef& def = fields[static_cast<size_t>(field)];
      if (IsMemoType(def.type)) {
        if (!ReadMemo(field)) return;  // the block ended with the memo
        continue;
      }
      if (skipBlank_ && IsBlank(value_)) continue;
      SetField(field, def);
    }
  }

  // The memo lines up to ".ENDMEMO", joined with CR LF; false when the block or file ended first.
  bool ReadMemo(int field) {
    std::string text;
    bool first = true;
    bool ended = false;
    while (source_.Next(line_)) {
      if (line_ == ".ENDMEMO" || EndsBlock(line_)) {
        ended = true;
        break;
      }
      if (!first) text += "\r\n";
      text += line_;
      first = false;
      if (text.size() > kMaxMemoBytes) source_.Fail("a memo block longer than " + std::to_string(kMaxMemoBytes) + " bytes");
    }
    E().Set(field, engine::Value::OfText(text));
    return ended && line_ == ".ENDMEMO";
  }

  void SetField(int field, const engine::FieldDef& def) {
    try {
      switch (def.type) {
      case FieldType::Logical:
        E().Set(field, engine::Value::OfLogical(TrimmedRight(value_) == "Y" || TrimmedRight(value_) == "y"));
        break;
      case FieldType::Date: {
        int32_t day = 0;
        if (!ParseDate(value_, day)) throw EDatabaseError(engine::code::kInvalidArgument, "not a date");
        E().Set(field, engine::Value::OfDate(day));
        break;
      }
      default: E().Set(field, engine::Value::OfText(std::string(value_))); break;
      }
    } catch (const EDatabaseError& e) {
      if (e.code() != engine::code::kInvalidArgument) throw;
      RaiseError("Import: Field " + def.name + " cannot take the value \"" + std::string(TrimmedRight(value_)) +
                 "\" in line " + std::to_string(source_.LineNo()) + " of file " + source_.FileName());
    }
  }

  TZelAdsTable& t_;
  ImportLines& source_;
  const bool keyMode_;
  const int lockRetries_;
  const bool skipBlank_;
  const std::string importIndex_;
  const std::string tableBase_;
  const bool exportOnChange_;
  bool inBatch_ = false;  // bulk work of the engine is running
  int postsInBatch_ = 0;
  bool appended_ = false;  // the current record was appended by this block's key line
  std::string_view line_, tag_, value_;
};

void TZelAdsTable::RunImport(ImportLines& source, bool usePrimaryIndex, int lockRetries, bool noKeyMode,
                             bool skipBlank) {
  ImportRun(*this, source, usePrimaryIndex, lockRetries, noKeyMode, skipBlank).Run();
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
