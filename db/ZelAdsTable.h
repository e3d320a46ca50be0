// The table base class: declarative fields and indexes, open-or-create with repair, and the
// engine settings every table shares.
#pragma once

#include "db/engine/Table.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TAdsConnection;  // the data dictionary connection; the embedded engine works without one
class STDynArray;
class ImportLines;      // the lines of an import file, streamed or read whole
class ImportRun;        // one run of an import
class RecordBlockSink;  // where the lines of an exported record block go

// The waits of the record operations: the plain one-second sleep between append and lock
// retries, the one-second message-pumping pause of the import's waits, and the test of whether
// the import file is held open (FileInUse, a scan of every process's open files). Tests and the
// fuzz target replace them.
struct TTableWaits {
  std::function<void()> sleepSecond;
  std::function<void()> pauseSecond;
  std::function<bool(const std::string& file)> fileInUse;
};
TTableWaits& TableWaits();

// The one engine-settings component: its values apply to the engine process-wide.
class TAdsSettings {
public:
  void SetDateFormat(const std::string& format);
  std::string DateFormat() const;
  void SetShowDeleted(bool show);
  bool ShowDeleted() const;
  void SetNumCachedTables(int count);
  int NumCachedTables() const;
};

extern TAdsSettings gAdsSettings;
extern bool gAdsCheckStructure;    // copied into every table's CheckStructure by PrepareTable; false
extern bool gAdsDeleteSavedFiles;  // Restructure erases left-over "_saved" files; false
extern bool& gAdsAbort;            // asks the running engine operation to stop; false
// The display controls maintenance and import update, each unset unless the program sets it:
// the label ("Progress: 42%", "Importing 7 records for ..."), the bar, the status bar text.
extern std::function<void(const std::string&)>& gAdsProgressLabel;
extern std::function<void(int percent)>& gAdsProgressBar;
extern std::function<void(const std::string&)>& gAdsStatusBar;
extern int gAdsCachedTables;       // cached-table count restored after maintenance; 0

// Switches the engine's exact matching on or off (on from start-up).
void AdsSetExact(bool exact);

class TZelAdsTable {
public:
  struct TIndexDefinition {
    std::string Name;
    std::string Expression;
    int Options = 0;  // 2 unique, 4 descending, 16 expression flag
    std::string Condition;
  };

  TZelAdsTable();
  virtual ~TZelAdsTable();
  TZelAdsTable(const TZelAdsTable&) = delete;
  TZelAdsTable& operator=(const TZelAdsTable&) = delete;

  // ---- the dataset component's state ----
  std::string TableName;     // upper-case file name with extension, e.g. USERS.ADT
  std::string DatabaseName;  // the table folder (TablePath)
  bool Exclusive = false;
  std::string IndexName;     // the component's index; empty means natural order
  std::string Filter;
  bool Filtered = false;
  TAdsConnection* AdsConnection = nullptr;
  bool Active() const { return table_ != nullptr; }
  // REQUIRES: Active().
  engine::Table& Engine() const { return *table_; }
  virtual std::string ClassName() const { return "TZelAdsTable"; }

  // ---- per table ----
  std::string TablePath;
  int ServerTypeCode = 1;  // 1 local, 2 remote, 4 internet
  uint16_t IndexPageSize = 512;
  std::vector<std::string> FieldDefinitions;
  std::vector<TIndexDefinition> IndexDefinitions;
  std::string PrimaryIndexName = "PRIMARY";
  std::vector<std::string> SettingsDefinitions;
  std::vector<std::string> SettingsValues;
  bool CheckStructure = false;
  std::string TablePassword;
  int RetrySeconds = 60;
  std::string ExportFileName;
  std::string ExportExclusions;
  bool ExportOnChange = false;
  std::string SiteCode;
  int FieldCount = 0;
  std::string CurrentIndexName;
  bool ImportNoNameCheck = false, ImportKeepFile = false, ImportNoZap = false, ImportUpdateOnly = false,
       ImportPumpMessages = false;
  int ImportCount = 0;

  // ---- virtual operations, in slot order ----
  virtual bool SeekKey(const std::string& keyValue);
  virtual void AppendRec();
  virtual void CloseTable();
  virtual void DefineFields();
  virtual void DefineSettings();
  virtual void DeleteRec();
  virtual void ExportRec(bool all, const std::string& exclusions, bool zap);
  virtual void FindNearest(const std::vector<engine::Value>& values);
  virtual void LoadSettings();
  virtual void GotoSavedRec();
  virtual void OpenDataset();
  virtual void Post();
  virtual void PostRec();
  virtual void Reactivate();
  virtual void Deactivate();
  virtual void SetModifiedFlag(bool value);

  // ---- schema and open ----
  void PrepareTable(int serverType, bool useAdt, const std::string& folder, const std::string& tableName,
                    uint16_t indexPageSize);
  void DefineField(const std::string& name, char typeLetter, uint8_t length, uint8_t decimals);
  void DefineIndex(const std::string& name, const std::string& expression, int options, const std::string& condition);
  void OpenTable();
  void CreateDB();
  void CreateMissingMemoFile();
  void ClearTableReadOnly();
  bool FieldsMatch();
  bool IndexesMatch();
  void SetExclusiveMode(bool exclusive);
  void OpenAs(const std::string& fileName, TAdsConnection* connection);
  void SetIndexName(const std::string& name);
  int GetIndexOrder(const std::string& name);
  // Raises the closed-dataset error, or the lost-connection error (6313) when the table uses a
  // data dictionary connection that is gone or no longer alive.
  void CheckActive(const std::string& routineName);
  void CheckConnection(const std::string& routineName);
  [[noreturn]] void RaiseTableError(const std::string& message);
  void GetRec(int64_t recordNumber);
  void ReconnectTable(TAdsConnection* connection);

  // ---- maintenance needed by OpenTable ----
  void Reindex();
  void Restructure();
  void DropIndexFile();
  void SetTableCaching(bool suspend);

  // ---- record helpers the base operations use ----
  std::string GetKeyValue();
  void SaveBookmark();
  void CheckEditMode(const std::string& routine, const std::string& field = "");
  bool Modified() const { return modified_; }

  // ---- record access and locking ----
  void Edit();
  void RLock(bool prompt);
  bool RecordIsLocked();
  void DeleteAllRecords();
  void InitLogicalFields();
  bool RecordIsDeleted();
  void LoadFromTable3(TZelAdsTable& source);
  bool FindKey(const std::vector<engine::Value>& values);
  bool FindPriKey(const std::vector<engine::Value>& values);
  void SetFilter(const std::string& text);
  void SuspendFilter();
  void RestoreFilter();

  // ---- typed field access ----
  std::string vStr(const std::string& name);
  bool vBool(const std::string& name);
  int vInt(const std::string& name);
  double vReal(const std::string& name);
  void sStr(const std::string& name, const std::string& value);
  void sBool(const std::string& name, bool value);
  void sInt(const std::string& name, int value);
  void sReal(const std::string& name, double value);

  // ---- settings memo ----
  void SaveMemoToStrings(const std::string& memoField);
  void LoadMemoFromStrings(const std::string& memoField, const std::vector<std::string>& lines);
  std::string SettingStr(const std::string& name, const std::string& defaultValue);
  bool SettingBool(const std::string& name, bool defaultValue);
  int SettingInt(const std::string& name, int defaultValue);
  double SettingFloat(const std::string& name, double defaultValue);

  // ---- record export and import ----
  void SetExportFileName(const std::string& fileName) { ExportFileName = fileName; }
  void ExportRecToStringList(std::vector<std::string>& lines, const std::string& exclusions = "");
  void Import(bool usePrimaryIndex, int lockRetries, bool noKeyMode, bool skipBlank);
  void ImportFromList(bool usePrimaryIndex, int lockRetries, bool noKeyMode, bool skipBlank);
  void SaveToDynArray(STDynArray& array, bool asStrings);
  void LoadFromDynArray(const STDynArray& array, bool clearFirst);

  // ---- maintenance ----
  // The engine's progress callback: non-zero asks it to stop.
  static int AdsProgressCallback(int percent, unsigned long callbackId);
  void ClearProgress();
  void CheckLastError();
  void PackTable(bool withBackup);
  void ZapTable();
  void BackupTable(const std::string& backupPath, bool stamped);

protected:
  // The file of the table: TableName itself when it holds a folder, else the folder + TableName.
  std::string TableFile() const;
  std::vector<engine::FieldDef> FieldDefs() const;
  // The table engine, chosen by the connection.
  const engine::Backend& Backend() const;

  std::unique_ptr<engine::Table> table_;
  bool indexFilesListed_ = true;  // the component's list of index files; cleared by DropIndexFile
  bool modified_ = false;
  bool hasSavedBookmark_ = false;
  int64_t savedBookmark_ = 0;
  // remembered by Deactivate
  std::string rememberedIndex_, rememberedFilter_;
  bool rememberedFiltered_ = false;
  int64_t rememberedRecNo_ = 0;
  bool reopenPending_ = false;

private:
  friend class ImportRun;
  void CloseKeepingConnection();
  // A maintenance operation's scope: the busy cursor and no table caching while it lasts.
  class MaintenanceScope;
  std::string TableExtension() const;  // of TableName, ".adt" when it has none
  // Reopens the table exclusively for a restructure; raises the restructure's error otherwise.
  void OpenExclusiveForRestructure();
  // Creates every defined index on `table` (open exclusively), showing each step.
  void CreateDefinedIndexes(engine::Table& table);
  void CopyForRestructure(engine::Table& copy);
  void RestructureOnServer();
  std::string ImportFileToRead();
  void RunImport(ImportLines& source, bool usePrimaryIndex, int lockRetries, bool noKeyMode, bool skipBlank);
  void WaitForRecordLock(int limit, const std::string& key);
  void AppendExportLines(const std::vector<std::string>& lines);
  std::vector<std::string> DeletedRecordBlock();
  void SetExportExclusions(const std::string& exclusions);
  void WriteRecordBlock(RecordBlockSink& sink, bool applyExclusions);
  std::vector<std::string> exportExclusionList_;
  std::string rememberedSuspendedFilter_;
};
