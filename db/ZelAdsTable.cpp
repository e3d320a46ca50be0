// The table base class: schema definitions, open-or-create with its repairs, reindex and
// restructure, and the engine settings shared by every table.
#include "db/ZelAdsTable.h"

#include "core/Errors.h"
#include "db/AdsConnection.h"
#include "db/engine/DatabaseError.h"
#include "db/engine/Expression.h"
#include "db/engine/Settings.h"
#include "log/Reporting.h"
#include "platform/Durable.h"
#include "log/TableProgress.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

TAdsSettings gAdsSettings;
// PrepareTable copies this into the table, so a change reaches tables prepared afterwards.
bool gAdsCheckStructure = false;
// Decides what Restructure does with _saved files left by an interrupted run: erase them, or
// refuse to start.
bool gAdsDeleteSavedFiles = false;
// These four references alias the members of the one TableProgress object, so a value set through
// either name is seen through both, and the tables share a single abort flag and set of callbacks.
bool& gAdsAbort = TableProgress().abort;
std::function<void(const std::string&)>& gAdsProgressLabel = TableProgress().caption;
std::function<void(int percent)>& gAdsProgressBar = TableProgress().progressBar;
std::function<void(const std::string&)>& gAdsStatusBar = TableProgress().operationName;
// The cache size that SetTableCaching(false) puts back after maintenance has set it to 0.
int gAdsCachedTables = 0;

// The settings object holds no values in these functions: each call goes to the engine, so a
// change applies to every table.
void TAdsSettings::SetDateFormat(const std::string& format) { engine::SetDateFormat(format); }
std::string TAdsSettings::DateFormat() const { return engine::DateFormat(); }
void TAdsSettings::SetShowDeleted(bool show) { engine::SetShowDeleted(show); }
bool TAdsSettings::ShowDeleted() const { return engine::ShowDeleted(); }
void TAdsSettings::SetNumCachedTables(int count) { engine::SetCachedTables(count); }
int TAdsSettings::NumCachedTables() const { return engine::CachedTables(); }

void AdsSetExact(bool exact) { engine::SetExact(exact); }

namespace {

std::string Upper(std::string s) {
  // toupper is undefined for negative values, which a plain char above 127 can be, hence the cast
  // to unsigned char.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string RightTrim(std::string s) {
  const size_t end = s.find_last_not_of(" \t\r\n");
  // For a text of nothing but blanks the search finds no character, and erasing from 0 leaves an
  // empty string.
  s.erase(end == std::string::npos ? 0 : end + 1);
  return s;
}

bool EqualNoCase(const std::string& a, const std::string& b) { return Upper(a) == Upper(b); }

// Keeps empty parts and returns at least one, even for an empty text, so callers may use parts[0]
// unchecked. "QTY,Numeric,8,2" gives four parts.
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t at = s.find(sep, start);
    parts.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) break;
    start = at + 1;
  }
  return parts;
}

// Accepts a number with trailing blanks; anything else, such as "12x" or a value beyond int,
// becomes 0 and not an error.
int ToInt(const std::string& s) {
  try {
    size_t used = 0;
    const int v = std::stoi(RightTrim(s), &used);
    return used == RightTrim(s).size() ? v : 0;
  } catch (...) {
    return 0;
  }
}

std::string BaseName(const std::string& tableName) {
  const size_t dot = tableName.find_last_of('.');
  return dot == std::string::npos ? tableName : tableName.substr(0, dot);
}

// Files of the folder whose name is `base` + "." + anything, compared without regard to case.
std::vector<fs::path> FilesOfBase(const std::string& folder, const std::string& base) {
  std::vector<fs::path> out;
  std::error_code ec;
  // With the error code passed in, a folder that cannot be opened gives an empty list instead of
  // an exception.
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    // The base ends at the first dot and must match completely. CUST_saved.adt therefore has the
    // base CUST_saved and is not found under CUST, which keeps a table and its saved files apart.
    const size_t dot = name.find('.');
    if (dot != std::string::npos && dot > 0 && EqualNoCase(name.substr(0, dot), base)) out.push_back(entry.path());
  }
  return out;
}

// Stops with an exception at the first file that cannot be removed; files before it are already
// gone. A file that no longer exists is no error, because remove then reports none.
void EraseFiles(const std::vector<fs::path>& files) {
  for (const fs::path& f : files) {
    std::error_code ec;
    fs::permissions(f, fs::perms::owner_write, fs::perm_options::add, ec);
    fs::remove(f, ec);
    if (ec) throw EDatabaseError(engine::code::kTableLayer, "Unable to erase file: " + f.string());
  }
}

// Engine errors that OpenTable answers by rebuilding the indexes.
constexpr int kReindexCodes[] = {3011, 3411, 4004, 5016, 7015, 7017, 7018, 7038, 7058, 7122};

// Registers the table's progress callback with the engine for one step.
class ProgressStep {
public:
  // Progress is reset on entry and again on exit, so each index or copy starts its own count.
  explicit ProgressStep(const void* table) {
    ResetTableProgress();
    const unsigned long id = reinterpret_cast<unsigned long>(table);
    engine::SetProgressCallback([id](int percent) { return TableProgressCallback(percent, id) != 0; });
  }
  ~ProgressStep() {
    engine::ClearProgressCallback();
    ResetTableProgress();
  }
};

void ShowOperation(const std::string& text) {
  if (gAdsStatusBar) gAdsStatusBar(text);
}

} // namespace

TZelAdsTable::TZelAdsTable() = default;

TZelAdsTable::~TZelAdsTable() {
  // A destructor must not let an exception out, so errors while closing are dropped.
  try {
    if (Active()) CloseTable();
  } catch (...) {
  }
}

// A name containing a slash is taken as a complete path, as OpenAs may set it; otherwise the name
// is put behind the folder.
std::string TZelAdsTable::TableFile() const {
  return TableName.find('/') != std::string::npos ? TableName : DatabaseName + TableName;
}

void TZelAdsTable::RaiseTableError(const std::string& message) {
  throw EDatabaseError(engine::code::kTableLayer, message, DatabaseName, TableName);
}

void TZelAdsTable::CheckConnection(const std::string& routineName) {
  // A table reached through the data dictionary connection fails as the server's tables do when
  // that connection is gone, with the code its callers reconnect on.
  if (AdsConnection != nullptr && !TAdsConnection::Alive(AdsConnection))
    engine::Raise(engine::code::kConnectionLost, routineName, TableFile(),
                  "the connection to the database server was lost");
}

// ---- virtual operations -----------------------------------------------------------------------

bool TZelAdsTable::SeekKey(const std::string& keyValue) {
  CheckActive("SeekKey");
  std::string key = keyValue;
  // Reverses the substitution made by GetKeyValue, which writes zero bytes as 0xFF, so that a key
  // read there can be passed back here to find the record.
  std::replace(key.begin(), key.end(), '\xff', '\0');
  return table_->Seek(key);
}

// One attempt is made at once, then a series with waits. Whatever the engine's error is, it leads
// to a retry. With RetrySeconds at 3 the series has five attempts and four waits before the error
// is raised.
void TZelAdsTable::AppendRec() {
  CheckActive("AppendRec");
  try {
    table_->Append();
    return;
  } catch (const EDatabaseError&) {
  }
  for (int i = 0;; ++i) {
    try {
      table_->Append();
      return;
    } catch (const EDatabaseError&) {
      if (i > RetrySeconds)
        RaiseTableError("Unable to do Append for table: " + TableName + " after " + std::to_string(RetrySeconds) +
                        " seconds");
      TableWaits().sleepSecond();
    }
  }
}

// A pending edit is cancelled, not posted, and a failing cancel does not prevent the close. The
// connection is forgotten too; code that reopens within one operation uses CloseKeepingConnection.
void TZelAdsTable::CloseTable() {
  if (table_) {
    try {
      if (table_->State() != engine::EditState::Browse) table_->Cancel();
    } catch (...) {
    }
  }
  table_.reset();
  AdsConnection = nullptr;
}

// Closes for a reopen inside one operation: the table stays with its connection (and backend).
void TZelAdsTable::CloseKeepingConnection() {
  // Noted first because CloseTable sets the pointer to null, and Backend() chooses the engine by
  // it.
  TAdsConnection* connection = AdsConnection;
  CloseTable();
  AdsConnection = connection;
}

// Empty here, for derived classes to fill. DefineFields may run more than once for a table, in
// FieldsMatch and again in Restructure, and DefineField appends, so an override has to begin with
// an empty FieldDefinitions.
void TZelAdsTable::DefineFields() {}
void TZelAdsTable::DefineSettings() {}
void TZelAdsTable::LoadSettings() {}

void TZelAdsTable::DeleteRec() {
  CheckActive("DeleteRec");
  if (!table_->HasRecord() || table_->IsDeleted()) return;
  std::vector<std::string> block;
  // Collected before the delete, while the record's values can still be read, and written after
  // it, so a failed delete leaves no export lines.
  if (ExportOnChange) block = DeletedRecordBlock();
  table_->Delete();
  if (ExportOnChange) AppendExportLines(block);
}

void TZelAdsTable::FindNearest(const std::vector<engine::Value>& values) {
  CheckActive("FindNearest");
  try {
    table_->FindNearest(values);
  } catch (const EDatabaseError& e) {
    // Only this code is repaired by a rebuild. The order in use is selected again after it, and
    // the search is repeated once.
    if (e.code() != 7038) throw;
    const std::string index = CurrentIndexName;
    Reindex();
    SetIndexName(index);
    table_->FindNearest(values);
  }
}

void TZelAdsTable::GotoSavedRec() {
  // Without a saved bookmark this is a silent no-op, and the settings are not reloaded either.
  if (!hasSavedBookmark_) return;
  // A record deleted since the bookmark was saved is no record to go back to.
  if (!Active() || !table_->GotoBookmark(savedBookmark_) || table_->IsDeleted())
    RaiseError("Could not go to bookmark for table " + TableName);
  LoadSettings();
}

// The backend follows from the connection, so changing AdsConnection changes where later opens go.
const engine::Backend& TZelAdsTable::Backend() const { return TableBackend(AdsConnection); }

// The plain open beneath OpenTable, Reindex and the restructures: it applies the stored mode,
// password, filter and index, but makes no repairs.
void TZelAdsTable::OpenDataset() {
  CheckConnection("OpenDataset");
  engine::OpenOptions options;
  options.exclusive = Exclusive;
  options.password = TablePassword;
  // False between DropIndexFile and a finished rebuild, when there is no index file to open.
  options.openIndexes = indexFilesListed_;
  table_ = Backend().Open(TableFile(), options);
  if (Filtered && !RightTrim(Filter).empty()) table_->SetFilter(Filter);
  // An index name the table does not have is passed over here; SetIndexName is where it raises.
  if (!IndexName.empty() && table_->IndexOrder(IndexName) >= 0) table_->SelectIndex(IndexName);
  if (RightTrim(TablePassword).empty()) return;
  table_->EnableEncryption(TablePassword);
  if (table_->IsEncrypted()) return;
  // Encrypted in place on the first open with a password, then opened again in the mode that
  // was asked for (a reindex right after creation needs its exclusive open back).
  const bool wantedExclusive = Exclusive;
  // The open just made has to be let go first, or it would stand in the way of the exclusive one.
  table_.reset();
  Exclusive = true;
  options.exclusive = true;
  table_ = Backend().Open(TableFile(), options);
  table_->EnableEncryption(TablePassword);
  table_->EncryptTable();
  table_.reset();
  Exclusive = wantedExclusive;
  options.exclusive = wantedExclusive;
  table_ = Backend().Open(TableFile(), options);
  // Each open gives a new engine table, so the password has to be handed over again, and the
  // filter below as well.
  table_->EnableEncryption(TablePassword);
  if (Filtered && !RightTrim(Filter).empty()) table_->SetFilter(Filter);
}

// Does nothing unless an edit or insert is pending, so it may be called at any time.
void TZelAdsTable::Post() {
  if (!Active() || table_->State() == engine::EditState::Browse) return;
  if (DebugLogging()) TraceLog("Post", TableName + " " + GetKeyValue() + " " + DatabaseName);
  table_->Post();
  modified_ = false;
}

void TZelAdsTable::PostRec() {
  CheckActive("PostRec");
  CheckEditMode("PostRec");
  if (!ExportOnChange) {
    Post();
    return;
  }
  // Without a filter the export follows the post, so a failed post exports nothing. With a filter
  // the export comes first, while the record being edited is still the current one.
  if (Filtered) {
    ExportRec(false, ExportExclusions, false);
    Post();
  } else {
    Post();
    ExportRec(false, ExportExclusions, false);
  }
}

// Closes the table but notes index, filter and record number so that Reactivate can return to the
// same place. The pending flag is cleared first and set last: a table that was already closed is
// not reopened by Reactivate.
void TZelAdsTable::Deactivate() {
  reopenPending_ = false;
  if (!Active()) return;
  rememberedIndex_ = CurrentIndexName;
  rememberedFilter_ = Filter;
  rememberedFiltered_ = Filtered;
  rememberedRecNo_ = table_->RecNo();
  // The embedded engine keeps no connection worth keeping: every table is closed.
  CloseTable();
  reopenPending_ = true;
}

void TZelAdsTable::Reactivate() {
  if (!reopenPending_ || Active()) return;
  OpenTable();
  SetIndexName(rememberedIndex_);
  Filter = rememberedFilter_;
  Filtered = rememberedFiltered_;
  table_->SetFilter(Filtered ? Filter : std::string());
  // Comes after index and filter, because selecting the index moves to the first record and would
  // lose the position.
  GetRec(rememberedRecNo_);
  reopenPending_ = false;
  LoadSettings();
}

void TZelAdsTable::SetModifiedFlag(bool value) { modified_ = value; }

void TZelAdsTable::ReconnectTable(TAdsConnection* connection) {
  // A table that is already closed has no current position, so the values noted by Deactivate are
  // used.
  const std::string index = Active() ? CurrentIndexName : rememberedIndex_;
  const std::string filter = Filter;
  const bool filtered = Filtered;
  const int64_t recno = Active() ? table_->RecNo() : rememberedRecNo_;
  AdsConnection = connection;
  OpenTable();
  AdsConnection = connection;
  SetIndexName(index);
  Filter = filter;
  Filtered = filtered;
  table_->SetFilter(Filtered ? Filter : std::string());
  // Last among the position steps, since SetIndexName leaves the table on its first record.
  GetRec(recno);
  LoadSettings();
}

// ---- schema ----------------------------------------------------------------------------------------

void TZelAdsTable::PrepareTable(int serverType, bool useAdt, const std::string& folder, const std::string& tableName,
                                uint16_t indexPageSize) {
  // Puts the object into a known state for one table. Index definitions, filter, password and site
  // code of an earlier use are dropped, so the caller sets its own after this call.
  if (Active()) CloseTable();
  CheckStructure = gAdsCheckStructure;
  gAdsSettings.SetDateFormat("MM/DD/YYYY");
  gAdsSettings.SetShowDeleted(false);
  IndexPageSize = indexPageSize;
  // Types 1 and 3 both give ServerTypeCode 2 and type 2 gives 4; 0 or an unknown number means a
  // local table with code 1.
  switch (serverType) {
  case 1: engine::SetServerType(engine::kServerRemote); ServerTypeCode = 2; break;
  case 2: engine::SetServerType(engine::kServerInternet); ServerTypeCode = 4; break;
  case 3: engine::SetServerType(engine::kServerLocal | engine::kServerRemote); ServerTypeCode = 2; break;
  default: engine::SetServerType(engine::kServerLocal); ServerTypeCode = 1; break;
  }
  (void)useAdt;  // every table is of the one table type
  // Folder values keep their letter case on Linux; the trailing separator is the native one.
  TablePath = RightTrim(folder);
  if (!TablePath.empty() && TablePath.back() != '/') TablePath += '/';
  DatabaseName = TablePath;
  TableName = Upper(tableName);
  // A name without a dot gets the default extension: cust becomes CUST.ADT, and the export file
  // below becomes CUST.exp in the table's folder.
  if (TableName.find('.') == std::string::npos) TableName += ".ADT";
  ExportFileName = TablePath + BaseName(TableName) + ".exp";
  IndexDefinitions.clear();
  ExportExclusions.clear();
  Filter.clear();
  Filtered = false;
  ImportPumpMessages = false;
  SiteCode.clear();
  CurrentIndexName.clear();
  IndexName.clear();
  rememberedIndex_.clear();
  TablePassword.clear();
  gAdsAbort = false;
  // Skipped for the internet server type. The second test is needed because success has to mean
  // that the path really is a folder.
  if (ServerTypeCode != 4 && !TablePath.empty()) {
    std::error_code ec;
    fs::create_directories(TablePath, ec);
    if (ec || !fs::is_directory(TablePath)) RaiseError("Unable to create directory: " + TablePath);
  }
}

void TZelAdsTable::DefineField(const std::string& name, char typeLetter, uint8_t length, uint8_t decimals) {
  const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(typeLetter)));
  // A double is the one type that may come without a length; even a logical or memo field needs a
  // nonzero one.
  if (length == 0 && letter != 'E') RaiseTableError("Field definition cannot have a Length of zero. Field=" + name);
  std::string type;
  switch (letter) {
  case 'A': type = "AutoInc"; break;
  case 'B': type = "Binary"; break;
  case 'C': type = "Char"; break;
  case 'D': type = "Date"; break;
  case 'E': type = "Double"; break;
  case 'I': type = "Integer"; break;
  case 'L': type = "Logical"; break;
  case 'M': type = "Memo"; break;
  case 'N': type = "Numeric"; break;
  case 'T': type = "TimeStamp"; break;
  default: RaiseTableError("Field definition has an unknown type " + std::string(1, typeLetter) + ". Field=" + name);
  }
  // Stored as text that FieldDefs and FieldsMatch split again: qty, n, 8, 2 becomes
  // QTY,Numeric,8,2. A comma in the name would shift the parts.
  FieldDefinitions.push_back(Upper(name) + "," + type + "," + std::to_string(length) + "," + std::to_string(decimals));
}

void TZelAdsTable::DefineIndex(const std::string& name, const std::string& expression, int options,
                               const std::string& condition) {
  // Name and expression are upper-cased because IndexesMatch compares them exactly. Bit 16 is
  // added here and taken out again before the options are compared or given to the engine: 1 is
  // stored as 17 and used as 1.
  IndexDefinitions.push_back({Upper(name), Upper(expression), options | 16, condition});
}

// Turns the stored texts into engine definitions in the same order. A missing length or decimals
// part becomes 0, and an unrecognized type becomes Char.
std::vector<engine::FieldDef> TZelAdsTable::FieldDefs() const {
  std::vector<engine::FieldDef> defs;
  for (const std::string& d : FieldDefinitions) {
    const auto parts = Split(d, ',');
    engine::FieldDef f;
    f.name = parts[0];
    const std::string type = parts.size() > 1 ? Upper(parts[1]) : "";
    if (type == "AUTOINC") f.type = engine::FieldType::AutoInc;
    else if (type == "BINARY") f.type = engine::FieldType::Binary;
    else if (type == "DATE") f.type = engine::FieldType::Date;
    else if (type == "DOUBLE") f.type = engine::FieldType::Double;
    else if (type == "INTEGER") f.type = engine::FieldType::Integer;
    else if (type == "LOGICAL") f.type = engine::FieldType::Logical;
    else if (type == "MEMO") f.type = engine::FieldType::Memo;
    else if (type == "NUMERIC") f.type = engine::FieldType::Numeric;
    else if (type == "TIMESTAMP") f.type = engine::FieldType::TimeStamp;
    else f.type = engine::FieldType::Char;
    f.length = parts.size() > 2 ? ToInt(parts[2]) : 0;
    f.decimals = parts.size() > 3 ? ToInt(parts[3]) : 0;
    defs.push_back(f);
  }
  return defs;
}

// ---- open ------------------------------------------------------------------------------------------

// A restructure killed after moving the table's files aside leaves only the "_saved" files: they
// are the intact old table, so they take the table's name again before it is opened.
static void RecoverSavedTable(const engine::Backend& backend, const std::string& folder, const std::string& tableName) {
  const std::string base = BaseName(tableName);
  const size_t dot = tableName.find_last_of('.');
  const std::string ext = dot == std::string::npos ? ".adt" : tableName.substr(dot);
  const auto saved = FilesOfBase(folder, base + "_saved");
  // Looks for the saved table file itself; saved memo or index files alone are not enough to
  // restore from.
  const bool hasSavedTable = std::any_of(saved.begin(), saved.end(), [&](const fs::path& f) {
    return EqualNoCase(f.filename().string(), base + "_saved" + ext);
  });
  // If a table exists under its proper name, nothing is touched, saved files included.
  if (!hasSavedTable || backend.Exists(folder + tableName)) return;
  // What remains under the table's name without the table file is removed first, so that it does
  // not mix with the restored set.
  EraseFiles(FilesOfBase(folder, base));
  for (const fs::path& f : saved) {
    std::error_code ec;
    // CUST_saved.adt becomes CUST.adt, and the other saved files follow with their own extensions.
    fs::rename(f, fs::path(folder) / (base + f.extension().string()), ec);
  }
  // The unfinished copy of the interrupted restructure is of no use once the old table is back.
  EraseFiles(FilesOfBase(folder, "ADSTEMP"));
}

// Opens the table and repairs what it can. The engine's error code selects the repair: rebuild the
// indexes, supply or create missing files, or lift write protection. On success the table is open
// in primary order; on failure it is closed and the error goes to the caller.
void TZelAdsTable::OpenTable() {
  if (Active()) CloseTable();
  CurrentIndexName.clear();
  // Done before the open, because otherwise a missing table would be taken for a new one and
  // created empty.
  if (TableName.find('/') == std::string::npos && !TablePath.empty()) RecoverSavedTable(Backend(), TablePath, TableName);
  try {
    try {
      OpenDataset();
      // Fields come first: a restructure rebuilds the indexes too, so the index check then looks
      // at the final table.
      if (CheckStructure && !FieldsMatch()) Restructure();
      if (CheckStructure && !IndexesMatch()) Reindex();
      // An index file that lacks a defined index (a rebuild cut short) is rebuilt whatever
      // CheckStructure says: the table cannot be used in that order otherwise.
      else if (Active() && indexFilesListed_ &&
               std::any_of(IndexDefinitions.begin(), IndexDefinitions.end(),
                           [&](const TIndexDefinition& def) { return table_->IndexOrder(def.Name) < 0; }))
        Reindex();
    } catch (const EDatabaseError& e) {
      const int code = e.code();
      if (std::find(std::begin(kReindexCodes), std::end(kReindexCodes), code) != std::end(kReindexCodes)) {
        CloseKeepingConnection();
        Reindex();
      } else if (code == 7008 || code == 7041) {
        CloseKeepingConnection();
        // The same codes cover two cases. If the table is there, a missing memo file is assumed
        // and supplied; if it is not, the table is created.
        if (Backend().Exists(TableFile())) {
          CreateMissingMemoFile();
          // Cleared so that this open selects no order before the indexes are rebuilt.
          IndexName.clear();
          OpenDataset();
          if (!FieldsMatch()) Restructure();
          Reindex();
        } else {
          // CreateDB writes the files but leaves the table closed; Reindex then builds the indexes
          // and opens it, or just opens it when no index is defined.
          CreateDB();
          Reindex();
        }
      } else if (code == 7013) {
        CloseKeepingConnection();
        // Makes the table file writable and tries once more; a second failure is raised.
        ClearTableReadOnly();
        OpenDataset();
      } else {
        throw;
      }
    }
    // Reached after a plain open and after each successful repair, so settings and field count are
    // set up the same way on all of these paths.
    DefineSettings();
    gAdsSettings.SetDateFormat("MM/DD/YYYY");
    FieldCount = static_cast<int>(table_->Fields().size());
    // Raises if the table has indexes but lacks the primary one, and the handler below then closes
    // it.
    SetIndexName(PrimaryIndexName);
  } catch (...) {
    // A table that cannot be opened or repaired stays closed.
    CloseTable();
    throw;
  }
}

void TZelAdsTable::CreateDB() {
  DefineFields();
  if (FieldDefinitions.empty()) RaiseTableError("CreateDB: No fields defined");
  // Taken before the connection is cleared, because Backend() reads it and would otherwise choose
  // a different backend.
  const engine::Backend& backend = Backend();
  TAdsConnection* remembered = AdsConnection;
  AdsConnection = nullptr;
  try {
    // A table kept encrypted is made encrypted: never written in the clear, then copied.
    const bool encrypted =
        !RightTrim(TablePassword).empty() && backend.CreateEncrypted(TableFile(), FieldDefs(), TablePassword);
    // Also the way taken when CreateEncrypted returns false. OpenDataset then encrypts the table
    // on its first open with the password.
    if (!encrypted) backend.Create(TableFile(), FieldDefs());
  } catch (...) {
    AdsConnection = remembered;
    throw;
  }
  AdsConnection = remembered;
}

void TZelAdsTable::CreateMissingMemoFile() {
  DefineFields();
  const bool hasMemo = std::any_of(FieldDefinitions.begin(), FieldDefinitions.end(), [](const std::string& d) {
    const auto parts = Split(d, ',');
    return parts.size() > 1 && Upper(parts[1]) == "MEMO";
  });
  // Without a memo field the table needs no such file, so the open error must have another cause.
  if (!hasMemo) return;
  const std::string base = TablePath + BaseName(TableName);
  // An existing memo file, whatever the case of its extension, is left alone: writing the empty
  // header would wipe its contents.
  for (const fs::path& f : FilesOfBase(TablePath, BaseName(TableName)))
    if (EqualNoCase(f.extension().string(), ".adm")) return;
  // An empty memo file: next free block 128, block size 8.
  std::string header(1024, '\0');
  // The numbers are stored high byte first, so 128 ends up in byte 3 and 8 in byte 7. 128 blocks
  // of 8 bytes are 1024 bytes, exactly this header, so the first free block begins right behind
  // it.
  header[3] = '\x80';
  header[7] = '\x08';
  std::ofstream(base + ".ADM", std::ios::binary) << header;
}

void TZelAdsTable::ClearTableReadOnly() {
  struct stat st {};
  const std::string file = TableFile();
  if (::stat(file.c_str(), &st) != 0) return;
  // Adds the owner's write bit and keeps the other permission bits as they are.
  if ((st.st_mode & S_IWUSR) == 0 || ::access(file.c_str(), W_OK) != 0) ::chmod(file.c_str(), st.st_mode | S_IWUSR);
}

// Compares the defined fields with those of the open table by position, so a changed order is a
// mismatch too. False makes OpenTable restructure when structure checks are on.
bool TZelAdsTable::FieldsMatch() {
  if (!Active()) return false;
  DefineFields();
  if (FieldDefinitions.empty()) return false;
  const auto& fields = table_->Fields();
  if (FieldDefinitions.size() != fields.size()) return false;
  for (size_t i = 0; i < FieldDefinitions.size(); ++i) {
    const auto parts = Split(FieldDefinitions[i], ',');
    const std::string name = parts[0];
    const std::string type = parts.size() > 1 ? Upper(parts[1]) : "";
    const int length = parts.size() > 2 ? ToInt(parts[2]) : 0;
    const int decimals = parts.size() > 3 ? ToInt(parts[3]) : 0;
    const engine::FieldDef& f = fields[i];
    if (f.name != name) return false;
    using engine::FieldType;
    if (type == "CHAR") {
      // A faulty definition raises instead of returning false; a mismatch would start a
      // restructure with that same definition.
      if (length == 0) RaiseTableError("Field " + name + " must have Length of 1 or greater");
      if (f.type != FieldType::Char || f.length != length) return false;
    } else if (type == "NUMERIC") {
      if (length < 2) RaiseTableError("Field " + name + " must have Length of 2 or greater");
      // With decimals the length has to hold a digit, the point and a decimal, as in 1.5, hence
      // three.
      if (decimals > 0 && length < 3) RaiseTableError("Field " + name + " must have Length of 3 or greater");
      if (f.type != FieldType::Numeric || f.length != length || f.decimals != decimals) return false;
    } else if (type == "DATE") {
      if (length != 8) RaiseTableError("Field " + name + " must have Length of 8");
      if (f.type != FieldType::Date) return false;
    } else if (type == "LOGICAL") {
      if (f.type != FieldType::Logical) return false;
    } else if (type == "MEMO") {
      if (f.type != FieldType::Memo) return false;
    } else if (type == "BINARY") {
      if (f.type != FieldType::Binary) return false;
    } else if (type == "AUTOINC") {
      if (f.type != FieldType::AutoInc) return false;
    } else if (type == "DOUBLE") {
      if (f.type != FieldType::Double) return false;
    }
  }
  return true;
}

// Compares number, name, expression and options of the indexes. False leads to a rebuild; a table
// without index definitions matches whatever it holds.
bool TZelAdsTable::IndexesMatch() {
  if (IndexDefinitions.empty()) return true;
  if (!Active() || IndexDefinitions.size() != table_->IndexCount()) return false;
  const bool hasPrimary = std::any_of(IndexDefinitions.begin(), IndexDefinitions.end(),
                                      [&](const TIndexDefinition& d) { return EqualNoCase(d.Name, PrimaryIndexName); });
  // Raised and not returned as false, since a rebuild from the same definitions could not produce
  // the primary index.
  if (!hasPrimary) RaiseTableError("Table does not have an index named \"" + PrimaryIndexName + "\"");
  for (const TIndexDefinition& def : IndexDefinitions) {
    try {
      const int order = GetIndexOrder(def.Name);
      const engine::IndexDef& open = table_->IndexAt(static_cast<size_t>(order));
      if (open.expression != def.Expression) {
        // If the stored expression text differs, the index is selected and the engine's own form
        // of the expression is compared before a mismatch is reported.
        table_->SelectIndex(open.tag);
        if (table_->CurrentIndexExpression() != def.Expression) return false;
      }
      if (open.tag != def.Name) return false;
      // Bit 16 exists in the definitions and not in the engine's options, so it is masked out;
      // with it in place no index would match.
      if ((def.Options & ~16) != open.options) return false;
    } catch (...) {
      // An index that is missing or cannot be read counts as a mismatch, so it is rebuilt instead
      // of stopping the open.
      return false;
    }
  }
  return true;
}

// The mode is fixed at open time, so changing it means closing and reopening. A pending edit is
// cancelled by that, and the table ends on the first record in primary order.
void TZelAdsTable::SetExclusiveMode(bool exclusive) {
  if (Active()) CloseTable();
  Exclusive = exclusive;
  OpenDataset();
  SetIndexName(PrimaryIndexName);
}

void TZelAdsTable::OpenAs(const std::string& fileName, TAdsConnection* connection) {
  CloseTable();
  // The named file is taken as it is: structure checks are off, and the open bypasses OpenTable,
  // so no repair is attempted on it.
  CheckStructure = false;
  Filter.clear();
  Filtered = false;
  CurrentIndexName.clear();
  TableName = fileName;
  AdsConnection = connection;
  OpenDataset();
  AdsConnection = connection;
  DefineSettings();
  FieldCount = static_cast<int>(table_->Fields().size());
  SetIndexName(PrimaryIndexName);
}

void TZelAdsTable::SetIndexName(const std::string& name) {
  // A closed table or one without indexes has no order to choose, so the call is ignored.
  if (!Active() || table_->IndexCount() == 0) return;
  std::string wanted = Upper(RightTrim(name));
  // An empty name means the primary index; NATURAL below means no index at all.
  if (wanted.empty()) wanted = PrimaryIndexName;
  if (wanted == "NATURAL") {
    IndexName.clear();
    CurrentIndexName.clear();
    table_->SelectNaturalOrder();
    return;
  }
  if (!EqualNoCase(wanted, IndexName)) {
    try {
      // Called for its exception, which is replaced by one that names the table and the index
      // wanted.
      GetIndexOrder(wanted);
    } catch (const EDatabaseError&) {
      RaiseTableError("SetIndexName: Table " + DatabaseName + TableName + " does not have an index named: " + wanted);
    }
    table_->SelectIndex(wanted);  // ends on the first record
    IndexName = wanted;
    CurrentIndexName = wanted;
    return;
  }
  // The engine may stand on another index although the name is unchanged, for instance after
  // IndexesMatch selected one to compare it. Both branches end on the first record.
  if (table_->CurrentIndex() != table_->IndexOrder(wanted)) table_->SelectIndex(wanted);
  else table_->First();
  CurrentIndexName = wanted;
}

// Raises for a closed table as well as for an unknown name, so a returned order is 0 or more and
// can be used as a position.
int TZelAdsTable::GetIndexOrder(const std::string& name) {
  const int order = Active() ? table_->IndexOrder(RightTrim(name)) : -1;
  if (order < 0) RaiseTableError("GetIndexOrder: Indexname not found in IndexDefs: " + name);
  return order;
}

// The guard at the start of the record operations. It tests for an open table first, then for a
// live connection, and fills in FieldCount if no open has done so.
void TZelAdsTable::CheckActive(const std::string& routineName) {
  if (!Active()) {
    // Without a folder the table was not prepared, so the class name is reported in place of the
    // path.
    if (RightTrim(DatabaseName).empty())
      RaiseTableError("Cannot perform this operation (" + routineName + ") on a closed dataset (" + ClassName() + ")");
    RaiseTableError("Cannot perform this operation (" + routineName + ") on a closed dataset (" + DatabaseName +
                    TableName + ")");
  }
  CheckConnection(routineName);
  if (FieldCount == 0) FieldCount = static_cast<int>(table_->Fields().size());
}

void TZelAdsTable::GetRec(int64_t recordNumber) {
  CheckActive("GetRec");
  (void)table_->GoTo(recordNumber);  // a failed move is ignored
}

// ---- record helpers --------------------------------------------------------------------------------

std::string TZelAdsTable::GetKeyValue() {
  if (!Active() || table_->State() == engine::EditState::Insert) return "";
  const int order = table_->IndexOrder(PrimaryIndexName);
  if (order < 0) return "";
  const int current = table_->CurrentIndex();
  std::string key;
  // If the table is in primary order the engine already holds the key; otherwise it is worked out
  // from the record's fields.
  if (current == order) {
    key = table_->ExtractKey();
  } else {
    // the primary key of the current record, without moving the cursor
    const std::string expression = table_->IndexAt(static_cast<size_t>(order)).expression;
    engine::Expression e = engine::Expression::Parse(expression, table_->Fields(), engine::Expression::Kind::Key);
    struct Reader : engine::RowReader {
      const engine::Table& t;
      explicit Reader(const engine::Table& table) : t(table) {}
      engine::Value FieldValue(int field) const override { return t.Get(field); }
    } reader(*table_);
    key = e.Key(reader);
  }
  // Zero bytes in a binary key would cut the text short where it is treated as a C string, so they
  // are written as 0xFF. SeekKey turns them back.
  std::replace(key.begin(), key.end(), '\0', '\xff');
  return key;
}

void TZelAdsTable::SaveBookmark() {
  // Cleared first, so that saving without a current record discards the old bookmark and
  // GotoSavedRec does not go to an outdated place.
  hasSavedBookmark_ = false;
  if (Active() && table_->HasRecord()) {
    savedBookmark_ = table_->Bookmark();
    hasSavedBookmark_ = true;
  }
}

void TZelAdsTable::CheckEditMode(const std::string& routine, const std::string& field) {
  if (Active() && table_->State() != engine::EditState::Browse) return;
  std::string message = "Dataset not in edit mode. Routine=" + Upper(routine);
  if (!field.empty()) message += " Field=" + Upper(field);
  RaiseTableError(message + " Table=" + DatabaseName + TableName);
}

// ---- maintenance -----------------------------------------------------------------------------------

void TZelAdsTable::SetTableCaching(bool suspend) { gAdsSettings.SetNumCachedTables(suspend ? 0 : gAdsCachedTables); }

void TZelAdsTable::DropIndexFile() {
  // The file is not removed under an open table, so callers close it first, as Reindex does.
  if (Active()) return;
  std::error_code ec;
  for (const fs::path& f : FilesOfBase(TablePath, BaseName(TableName)))
    if (EqualNoCase(f.extension().string(), ".adi")) fs::remove(f, ec);
  // Tells OpenDataset not to ask for indexes until Reindex has built them. The selected name is
  // cleared with it, since it refers to an index that no longer exists.
  indexFilesListed_ = false;
  IndexName.clear();
}

// Holds busy cursor and suspended table caching for as long as it lives, so that both are undone
// on normal return and on an exception. It cannot be copied, because a second destructor would
// undo them twice.
class TZelAdsTable::MaintenanceScope {
public:
  MaintenanceScope(TZelAdsTable& table, bool resetProgress) : table_(table), resetProgress_(resetProgress) {
    BusyCursor();
    table_.SetTableCaching(true);
  }
  ~MaintenanceScope() {
    NormalCursor();
    if (resetProgress_) ResetTableProgress();
    table_.SetTableCaching(false);
  }
  MaintenanceScope(const MaintenanceScope&) = delete;
  MaintenanceScope& operator=(const MaintenanceScope&) = delete;

private:
  TZelAdsTable& table_;
  bool resetProgress_;
};

std::string TZelAdsTable::TableExtension() const {
  const size_t dot = TableName.find_last_of('.');
  return dot == std::string::npos ? ".adt" : TableName.substr(dot);
}

void TZelAdsTable::OpenExclusiveForRestructure() {
  CloseKeepingConnection();
  Exclusive = true;
  try {
    OpenDataset();
  } catch (const EDatabaseError&) {
    // Put back so that a later open is not exclusive by accident; the table stays closed.
    Exclusive = false;
    RaiseTableError("Unable to open table " + DatabaseName + TableName + " for restructuring");
  }
}

// Works on the table passed in and not on table_, so a server restructure can index the copy
// before it replaces the original.
void TZelAdsTable::CreateDefinedIndexes(engine::Table& table) {
  const size_t n = IndexDefinitions.size();
  for (size_t k = 0; k < n; ++k) {
    const TIndexDefinition& def = IndexDefinitions[k];
    // Declared inside the loop, so each index reports its own progress from the start; the caption
    // adds the position, such as 2 of 3.
    ProgressStep step(this);
    ShowOperation("Reindexing Table=" + TableName + "  Index=" + def.Name + " (" + std::to_string(k + 1) + " of " +
                  std::to_string(n) + ")");
    table.CreateIndex({def.Name, def.Expression, def.Condition, def.Options & ~16, IndexPageSize});
  }
}

// Deletes the index file and builds the defined indexes anew. This needs exclusive use, and on
// success the table is open again in shared mode, without its former order selected.
void TZelAdsTable::Reindex() {
  // With nothing to build, the call just makes sure that the table is open, which OpenTable relies
  // on after CreateDB.
  if (IndexDefinitions.empty()) {
    if (!Active()) OpenDataset();
    return;
  }
  MaintenanceScope scope(*this, true);
  CloseKeepingConnection();
  // Has to follow the close, because it does nothing on an open table.
  DropIndexFile();
  Exclusive = true;
  try {
    OpenDataset();
  } catch (const EDatabaseError&) {
    Exclusive = false;
    // The rebuild did not take place, so later opens ask for index files again.
    indexFilesListed_ = true;
    RaiseTableError("Reindex: Could not open " + TableName + " exclusive");
  }
  try {
    CreateDefinedIndexes(*table_);
  } catch (...) {
    // the table is left closed; the next open finds the index data missing and rebuilds it
    CloseKeepingConnection();
    Exclusive = false;
    throw;
  }
  // Set before the reopen, so that the shared open takes in the new indexes.
  indexFilesListed_ = true;
  CloseKeepingConnection();
  Exclusive = false;
  OpenDataset();
  WriteErrorLog("ADS", TablePath + TableName, "Reindexed", 1, -1);
}

// Copies the records into a restructure's new table. Only a whole copy may replace the table.
void TZelAdsTable::CopyForRestructure(engine::Table& copy) {
  {
    // The inner block ends the progress step before the counts are compared.
    ProgressStep step(this);
    ShowOperation("Restructuring Table=" + ShortPath(TablePath) + TableName + " (Records=" +
                  std::to_string(table_->RecordCount()) + ")");
    engine::Table::CopyContents(*table_, copy);
  }
  const int64_t had = table_->RecordCount(), copied = copy.RecordCount();
  // A short copy raises here, and the callers then leave the original table in place.
  if (copied != had)
    RaiseTableError("Restructure: the copy of " + TableName + " holds " + std::to_string(copied) + " of " +
                    std::to_string(had) + " records");
}

// On a database server the tables are no files: the copy is made and indexed beside the table
// and takes its place in one transaction of the restructure's own exclusive open, so no other
// open comes in between and the table is whole in its old or its new structure.
void TZelAdsTable::RestructureOnServer() {
  const engine::Backend& backend = Backend();
  const std::string tempFile = TablePath + "ADSTEMP" + TableExtension();
  MaintenanceScope scope(*this, true);
  OpenExclusiveForRestructure();
  DefineFields();
  try {
    backend.Drop(tempFile);  // left by a restructure cut short
    backend.Create(tempFile, FieldDefs());
    {
      engine::OpenOptions tempOptions;
      tempOptions.exclusive = true;
      auto temp = backend.Open(tempFile, tempOptions);
      CopyForRestructure(*temp);
      CreateDefinedIndexes(*temp);
    }
    // The open table is handed over with its exclusive hold, and the copy has been closed by the
    // end of the block above. table_ is given up by this call.
    backend.Replace(std::move(table_), tempFile);
  } catch (...) {
    CloseKeepingConnection();
    Exclusive = false;
    // A failure while dropping the copy is swallowed, so that the error which stopped the
    // restructure is the one passed on.
    try {
      backend.Drop(tempFile);
    } catch (...) {
    }
    throw;
  }
  CloseKeepingConnection();
  Exclusive = false;
  indexFilesListed_ = true;
  OpenDataset();
  if (!IndexDefinitions.empty()) WriteErrorLog("ADS", TablePath + TableName, "Reindexed", 1, -1);
  WriteErrorLog("ADS", TablePath + TableName, "Restructured", 1, -1);
}

void TZelAdsTable::Restructure() {
  // Without definitions there is no structure to convert to, so the table stays as it is.
  if (FieldDefinitions.empty()) return;
  if (!Backend().TablesAreFiles()) {
    RestructureOnServer();
    return;
  }
  const std::string base = BaseName(TableName);
  const std::string ext = TableExtension();
  const std::string savedBase = base + "_saved";

  // Left-over files of an interrupted restructure.
  const auto leftovers = FilesOfBase(TablePath, savedBase);
  if (gAdsDeleteSavedFiles) {
    EraseFiles(leftovers);
  } else if (std::any_of(leftovers.begin(), leftovers.end(),
                         [&](const fs::path& f) { return EqualNoCase(f.filename().string(), savedBase + ext); })) {
    // Stops here because the leftovers may be a whole table, and the renames below would write
    // over them.
    RaiseTableError("Restructure: Table has left over " + Upper(base) + "_SAVED.* files from previous restructure.");
  }
  EraseFiles(FilesOfBase(TablePath, "ADSTEMP"));

  MaintenanceScope scope(*this, false);
  OpenExclusiveForRestructure();
  // The exclusive open is held through the copy and the swap: a post from elsewhere in between
  // would land in the file that is discarded.
  DefineFields();
  const std::string tempFile = TablePath + "ADSTEMP" + ext;
  try {
    Backend().Create(tempFile, FieldDefs());
    engine::OpenOptions tempOptions;
    tempOptions.exclusive = true;
    auto temp = Backend().Open(tempFile, tempOptions);
    CopyForRestructure(*temp);
    // Closed before the swap, so that the copy's files are complete when they are renamed.
    temp.reset();
  } catch (...) {
    // Up to this point the original files are untouched; the table is closed and keeps its old
    // structure.
    CloseKeepingConnection();
    Exclusive = false;
    throw;
  }

  // Swap the files: the old ones become base_saved.*, the new ones take the table's name. The
  // open (on the lock file, which keeps its name) is let go only afterwards.
  {
    // Closes the table on leaving the block, also when a rename raises.
    struct CloseAfterSwap {
      TZelAdsTable& t;
      ~CloseAfterSwap() {
        t.CloseKeepingConnection();
        t.Exclusive = false;
      }
    } closeAfterSwap{*this};
    for (const fs::path& f : FilesOfBase(TablePath, base)) {
      std::error_code ec;
      // CUST.adt becomes CUST_saved.adt. If the program stops between these renames and the next
      // ones, RecoverSavedTable can put the old files back at the next open.
      fs::rename(f, fs::path(TablePath) / (savedBase + f.extension().string()), ec);
      if (ec) RaiseTableError("Unable to rename file: " + f.string());
      engine::ReachedStep("restructure: a file moved aside");
    }
    // Clears whatever still bears the table's name, so the copy's files do not meet old ones.
    EraseFiles(FilesOfBase(TablePath, base));
    // ADSTEMP.adt becomes CUST.adt, and a memo file follows in the same way.
    for (const fs::path& f : FilesOfBase(TablePath, "ADSTEMP")) {
      // The copy reaches the disk before it takes the table's name.
      if (!DurableRename(f.string(), (fs::path(TablePath) / (base + f.extension().string())).string()))
        RaiseTableError("Unable to rename file: " + f.string());
      engine::ReachedStep("restructure: a file moved in");
    }
  }
  std::error_code ec;
  // Removes the lock file of the temporary table, .ADSTEMP.ADT.lck for a table with the extension
  // .ADT. The result is ignored, since the file may not exist.
  fs::remove(fs::path(TablePath) / ".ADSTEMP" += ext + ".lck", ec);

  // The new table has no indexes yet; this builds them and leaves it open in shared mode.
  Reindex();
  EraseFiles(FilesOfBase(TablePath, "ADSTEMP"));
  // The old files go last, once the new table has been indexed and opened. An error before this
  // line leaves them on disk.
  EraseFiles(FilesOfBase(TablePath, savedBase));
  WriteErrorLog("ADS", TablePath + TableName, "Restructured", 1, -1);
}
