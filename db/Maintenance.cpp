// Table maintenance of the table base class: progress reporting, engine error checks, pack,
// zap and backup copies.
#include "db/ZelAdsTable.h"

#include "core/Errors.h"
#include "db/engine/DatabaseError.h"
#include "db/engine/Settings.h"
#include "log/Reporting.h"
#include "log/TableProgress.h"
#include "util/DateUtils.h"
#include "util/FileUtils.h"
#include "util/StrUtils.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Cuts at the last dot, so CUST.OLD.ADT gives CUST.OLD; a name without a dot comes back whole.
std::string BaseOf(const std::string& tableName) {
  const size_t dot = tableName.find_last_of('.');
  return dot == std::string::npos ? tableName : tableName.substr(0, dot);
}

// Registers the table's progress callback with the engine for one step.
class CallbackStep {
public:
  // The table's address serves as the callback id. The lambda holds that number by value and goes
  // through the static callback, so it needs no reference to the table object itself.
  explicit CallbackStep(const void* table) {
    const unsigned long id = reinterpret_cast<unsigned long>(table);
    engine::SetProgressCallback([id](int percent) { return TZelAdsTable::AdsProgressCallback(percent, id) != 0; });
  }
  ~CallbackStep() { engine::ClearProgressCallback(); }
};

void ShowStep(const std::string& text) {
  if (gAdsStatusBar) gAdsStatusBar(text);
}

} // namespace

int TZelAdsTable::AdsProgressCallback(int percent, unsigned long callbackId) {
  return TableProgressCallback(percent, callbackId);
}

void TZelAdsTable::ClearProgress() { ResetTableProgress(); }

// Turns the engine's last error into an exception carrying the engine's own text. Codes 5003, 5071
// and 5169 pass like 0, as no failure. The code is whatever the engine last recorded, so a caller
// clears it before the step it wants checked, as ZapTable does.
void TZelAdsTable::CheckLastError() {
  const engine::LastErrorInfo last = engine::LastError();
  if (last.code == 0 || last.code == 5003 || last.code == 5071 || last.code == 5169) return;
  RaiseTableError(last.text);
}

void TZelAdsTable::PackTable(bool withBackup) {
  BusyCursor();
  SetTableCaching(true);
  // Declared before the first exclusive open so that its destructor also runs when that open
  // fails. It reopens the table shared and puts cursor, progress and caching back.
  struct Restore {
    TZelAdsTable& t;
    ~Restore() {
      engine::ClearProgressCallback();
      t.ClearProgress();
      // An exception leaving a destructor ends the program, so a failed reopen is swallowed here.
      try {
        t.SetExclusiveMode(false);
      } catch (...) {
        // the table stays closed; its class's open operation reopens it
      }
      PurgeFiles(t.TablePath + "PackBackup/", "*.*", 14);
      NormalCursor();
      t.SetTableCaching(false);
    }
  } restore{*this};
  auto goExclusive = [this] {
    try {
      SetExclusiveMode(true);
    } catch (const EDatabaseError&) {
      RaiseError("Unable to pack table " + TableName + ". Could not open exclusive.");
    }
  };
  if (!(Active() && Exclusive)) goExclusive();
  if (withBackup) {
    // The files are copied while the table is open shared. Exclusive use is then asked for again,
    // and that fails if another user has opened the table meanwhile.
    SetExclusiveMode(false);
    BackupTable(DatabaseName + "PackBackup", true);
    goExclusive();
  }
  ClearProgress();
  ShowStep("Packing table=" + TableName);
  // Declared after the restore guard and so destroyed before it: the callback is gone by the time
  // the table is closed and reopened.
  CallbackStep step(this);
  table_->Pack();
  table_->First();
}

void TZelAdsTable::ZapTable() {
  SetTableCaching(true);
  struct Restore {
    TZelAdsTable& t;
    ~Restore() {
      try {
        t.SetExclusiveMode(false);
      } catch (...) {
      }
      t.SetTableCaching(false);
    }
  } restore{*this};
  try {
    SetExclusiveMode(true);
  } catch (const EDatabaseError&) {
    RaiseError("Could not open table " + DatabaseName + TableName + " exclusive for ZAP");
  }
  // Without this, CheckLastError below could report an error left by an earlier operation.
  engine::ClearLastError();
  table_->Zap();
  table_->First();
  CheckLastError();
}

void TZelAdsTable::BackupTable(const std::string& backupPath, bool stamped) {
  const std::string stamp = DateToYYYYMMDD(TodayStr()) + "_" + TimeToHHMMSS(NowTimeStr());
  std::string target = TrimRight(backupPath);
  // Has to come before the next line, since back() on an empty string is undefined.
  if (target.empty()) RaiseError("BackupTable: Must specify a backup path");
  if (target.back() != '/') target += '/';
  // Stamped copies get names of their own, so they may lie beside the live table; unstamped ones
  // would be copied onto themselves.
  if (AnsiSameText(target, TablePath) && !stamped)
    RaiseError("BackupTable: Cannot backup to the same folder as the live table");
  ForceFolderEx(target);
  std::vector<std::string> files;
  ListFiles(TablePath, BaseOf(TableName) + "*.*", "NAME", false, files);
  ClearProgress();
  ShowStep("Backing up table=" + TableName + " to " + target);
  for (const std::string& file : files) {
    // The stamp follows the extension: CUST.ADT becomes CUST.ADT_ plus the stamp. It is taken once
    // before the loop, so the files of one backup share it.
    const std::string copy = file + (stamped ? "_" + stamp : std::string());
    if (!CopyFileBool(TablePath + file, target + copy))
      RaiseError("BackupTable: Copyfile failed when copying " + TablePath + file + " to " + target + copy);
    // Compares lengths, not contents. A failure here or above leaves the files copied so far in
    // the target folder.
    if (FileSizeOf(TablePath + file) != FileSizeOf(target + copy))
      RaiseError("BackupTable: File size mismatch after CopyFile. Filename=" + file);
  }
}
