// The folders of the three levels of table files, the opening of each level, and the import of
// the system file set.
#include "sites/TableSets.h"

#include "core/Errors.h"
#include "core/Global.h"
#include "db/AdsConnection.h"
#include "db/ZelAdsTable.h"
#include "db/engine/Table.h"
#include "log/Reporting.h"
#include "platform/Paths.h"
#include "sites/FileSync.h"
#include "sites/SiteFileOverrides.h"
#include "tables/DataModule.h"
#include "tables/TableSupport.h"
#include "util/FileUtils.h"
#include "util/StrUtils.h"

#include <memory>

namespace {

TDM& Module(const std::string& routine) {
  if (!DM) RaiseError(routine + ": there is no data module");
  return *DM;
}

std::vector<TSystemFileImport>& LastImport() {
  static std::vector<TSystemFileImport> last;
  return last;
}

// A table file name without its extension ("USERS.ADT" -> "USERS").
std::string BaseName(const std::string& tableName) { return tableName.substr(0, tableName.find('.')); }

} // namespace

// ---- folders ---------------------------------------------------------------------------------

std::string GetSitePath(const std::string& siteCode) {
  const std::string code = TrimRight(siteCode);
  if (code.empty()) RaiseError("GetSitePath: Missing site code parameter");
  CheckPlainName("site code", code);
  // A blank root would put the site's files beside whatever the current folder is.
  const std::string& root = SourceIs1() ? gSites_Path : gHostRoot_Path;
  if (IsBlankText(root))
    RaiseError(std::string("GetSitePath: ") + (SourceIs1() ? "gSites_Path" : "gHostRoot_Path") + " is blank");
  if (SourceIs1()) return IncludeTrailingPathDelimiter(gSites_Path + code);
  return IncludeTrailingPathDelimiter(IncludeTrailingPathDelimiter(gHostRoot_Path) + "system/sites/" + code);
}

namespace {

std::string UserFilesFolderOf(const std::string& appCode) {
  if (appCode.empty()) return gScribe_Path;
  CheckPlainName("application code", appCode);
  // An existing folder in another letter case is the same folder on Windows: use it.
  return IncludeTrailingPathDelimiter(ResolveFolderCase(IncludeTrailingPathDelimiter(gScribe_Path) + appCode));
}

} // namespace

std::string GetUserFilesPath() { return UserFilesFolderOf(gAppCode); }

std::string GetCurrentSitePath() {
  TDM& dm = Module("GetCurrentSitePath");
  const std::string site = TrimRight(dm.Sites->vStr("site"));
  CheckPlainName("site code", site);
  return IncludeTrailingPathDelimiter(ResolveFolderCase(gSites_Path + site));
}

// ---- the system file set -----------------------------------------------------------------------

std::vector<TSystemFile> SystemFileSet() {
  TDM& dm = Module("SystemFileSet");
  return {
      {"SYS", "Sys", dm.Sys.get()},
      {"SITES", "SITES", dm.Sites.get()},
      {"FIELDS", "Fields", dm.Fields.get()},
      {"FORMS", "Forms", dm.Forms.get()},
      {"CALCS", "CALCS", dm.Calcs.get()},
      {"USERGRP", "UserGrp", dm.UserGrp.get()},
      {"USERS", "Users", dm.Users.get()},
      {"WORKFLOW", "WORKFLOW", dm.WorkFlow.get()},
      {"DEVICE", "device", dm.Device.get()},
      {"GENDICT", "GenDict", dm.GenDict.get()},
      {"TEMPLATE", "Template", dm.Template.get()},
      {"VSDEFORMATS", "VSDEFormats", dm.VSDEFormats.get()},
  };
}

void InstallSiteTableHooks() {
  TableCallPoints& hooks = TableHooks();
  // The code names a folder wherever it is used.
  hooks.SiteOverrideCode = [](const std::string& kind) {
    const std::string code = TrimRight(SiteOverride(kind));
    CheckPlainName("site code", code);
    return code;
  };
  hooks.SiteOverrideFolder = [](const std::string& kind) { return GetSitePath(SiteOverride(kind)); };
  hooks.UserFilesFolder = [] { return GetUserFilesPath(); };
}

// ---- opening the table sets ----------------------------------------------------------------------

void OpenSystemFilesForUpdate() {
  TDM& dm = Module("OpenSystemFilesForUpdate");
  InstallSiteTableHooks();
  DeriveLocalTableKeysAhead(gShared_Path);
  gAdsCheckStructure = true;
  struct ClearCheck {
    ~ClearCheck() { gAdsCheckStructure = false; }
  } clearCheck;
  dm.Sys->Open(0, gShared_Path);
  dm.Sites->Open(0, gShared_Path);
  dm.Fields->Open(0, gShared_Path);
  dm.Calcs->Open(0, gShared_Path);
  dm.UserGrp->Open(0, gShared_Path);
  dm.Users->Open(0, gShared_Path);
  dm.WorkFlow->Open(0, gShared_Path);
  dm.Forms->Open(0, gShared_Path);
  dm.Device->Open(0, gShared_Path);
  dm.GenDict->Open(0, gShared_Path);
  dm.Template->Open(0, gShared_Path);
  dm.VSDEFormats->Open(0, gShared_Path);
}

void OpenSystemFiles() {
  TDM& dm = Module("OpenSystemFiles");
  InstallSiteTableHooks();
  dm.Sys->Open(gServerType, gShared_Path);
  dm.Users->Open(gServerType, gShared_Path);
  dm.Sites->Open(gServerType, gShared_Path);
  dm.Fields->Open(gServerType, gShared_Path);
  dm.Template->Open(gServerType, gShared_Path);
  dm.GenDict->Open(gServerType, gShared_Path);
  dm.Device->Open(gServerType, gShared_Path);
  dm.Forms->Open(gServerType, gShared_Path);
  dm.VSDEFormats->Open(gServerType, gShared_Path);
  if (SourceIs1()) {
    dm.RepIndex->Open(gServerType, gShared_Path);
    dm.Servers->Open(gServerType, gShared_Path);
    dm.CurrentUsers->Open(gServerType, gShared_Path);
    dm.Schedule->Open(gServerType, gShared_Path);
  }
  gCurrentSite.clear();
  gSiteFileOverrides.Load();
}

void OpenSiteFiles(const std::string& siteCode, bool openPatientIndex) {
  TDM& dm = Module("OpenSiteFiles");
  InstallSiteTableHooks();
  // 1, 2
  ReconnectAds();
  Sites_Table& sites = *dm.Sites;
  if (!sites.Active()) sites.Open(gServerType, gShared_Path);
  // 3
  if (!siteCode.empty() && !sites.FindPriKey({engine::Value::OfText(siteCode)}))
    RaiseError("Site code not found in Sites file - " + siteCode);
  // 4: are the open site files still those of this site?
  if (!gLocalClient && (!dm.Reports->Active() || !dm.MPI->Active())) gCurrentSite.clear();
  if (!dm.Doctors->Active() || !dm.Address->Active() || !dm.Orders->Active()) gCurrentSite.clear();
  const std::pair<TZelAdsTable*, const char*> siteTables[] = {
      {dm.Template.get(), "TempSite"}, {dm.GenDict.get(), "DictSite"},
      {dm.Device.get(), "DevSite"},    {dm.Forms.get(), "FormSite"}};
  for (const auto& [table, kind] : siteTables)
    if (table->SiteCode != SiteOverride(kind)) gCurrentSite.clear();
  // 5: the engine has no ranges; the filters are switched off, their text kept.
  for (const auto& [table, kind] : siteTables) {
    table->Filtered = false;
    if (table->Active()) table->Engine().SetFilter("");
  }
  // 6
  const std::string site = TrimRight(sites.vStr("Site"));
  if (!gCurrentSite.empty() && gCurrentSite == site) {
    sites.GetRec(sites.Engine().RecNo());
    sites.LoadSettings();
    return;
  }
  // 7
  if (site.empty()) RaiseError("Blank site code found in Sites file");
  CheckPlainName("site code", site);  // it names the site's folders
  gCurrentSite = site;
  sites.LoadSettings();
  gSiteFileOverrides.RefreshCurrent();
  // 8
  try {
    dm.Doctors->Open(gServerType, "");
    dm.Address->Open(gServerType, "");
    dm.Orders->Open(gServerType, "");
    for (const auto& [table, kind] : siteTables) table->SiteCode = SiteOverride(kind);
    if (!gLocalClient) {
      const std::string folder = GetCurrentSitePath();
      dm.Reports->Open(gServerType, folder);
      if (openPatientIndex) dm.MPI->OpenAtSite(gServerType, "");
      if (SourceIs1() && !FileFound(folder + "deleted.adt")) {
        Reports_Table deleted;
        deleted.OpenDeleted(gServerType, folder);
        deleted.CloseTable();
      }
    }
    if (SourceIs3() && sites.vBool("graphics")) GetSiteGraphics(GetCurrentSitePath(), gCurrentSite);
  } catch (const EAbort&) {
    gCurrentSite.clear();
    throw;  // the user cancelled: no message
  } catch (const std::exception& e) {
    gCurrentSite.clear();
    RaiseError(std::string("OpenSiteFiles Error: ") + e.what());
  }
}

void OpenUserFiles(const std::string& subFolder) {
  TDM& dm = Module("OpenUserFiles");
  InstallSiteTableHooks();
  const std::string appCode = AnsiUpperCase(subFolder);
  CheckPlainName("application code", appCode);
  gAppCode = appCode;
  const std::string folder = GetUserFilesPath();
  ForceFolderEx(folder);
  DeriveLocalTableKeysAhead(folder);
  dm.RepIndex->Open(0, folder);
  dm.RepIndex->SetIndexName("arrival");
  dm.Reports->Open(0, folder);
  dm.MPI->OpenPrivate(0, folder);
  dm.MPI->SetIndexName("arrival");
  // They hold patient data: never kept in the clear on the workstation.
  for (TZelAdsTable* table : {static_cast<TZelAdsTable*>(dm.RepIndex.get()),
                              static_cast<TZelAdsTable*>(dm.Reports.get()), static_cast<TZelAdsTable*>(dm.MPI.get())})
    if (!table->Engine().IsEncrypted()) {
      const std::string name = table->TableName;
      table->CloseTable();
      RaiseError("OpenUserFiles: the private table " + name + " in " + folder + " is not encrypted");
    }
}

void PrepareUserFiles(const std::string& subFolder) {
  DeriveLocalTableKeysAhead(UserFilesFolderOf(AnsiUpperCase(subFolder)));
}

void ClearPrivateUserTables() {
  TDM& dm = Module("ClearPrivateUserTables");
  const std::string folder = GetUserFilesPath();
  // Only the user's private copies are emptied, never a site's tables.
  for (TZelAdsTable* table : {static_cast<TZelAdsTable*>(dm.Reports.get()), static_cast<TZelAdsTable*>(dm.MPI.get())}) {
    if (!table->Active() || !SameFolder(table->TablePath, folder))
      RaiseError("ClearPrivateUserTables: the private table " + BaseName(table->TableName) + " is not open in " +
                 folder);
    table->DeleteAllRecords();
  }
}

// ---- the import of a downloaded set ------------------------------------------------------------

namespace {

// The former records of a table, copied aside before an import changes it, so that a failed
// import can put them back. An empty table needs no copy.
class TableContentsBackup {
public:
  TableContentsBackup(TZelAdsTable& table, const std::string& folder) : table_(table) {
    if (table.Engine().RecordCount() == 0) return;
    ForceFolderEx(folder);
    path_ = folder + table.TableName;
    EraseFiles(folder + BaseName(table.TableName) + ".*");
    const engine::Backend& backend = engine::EmbeddedBackend();
    engine::OpenOptions options;
    options.exclusive = true;
    // A table in a file of the embedded engine is copied by the engine in one pass, encrypted as
    // the table is; a table on a database server record by record.
    if (table.Engine().CopyToNewFile(path_)) {
      if (table.Engine().IsEncrypted()) options.password = table.TablePassword;
      copy_ = backend.Open(path_, options);
      if (copy_->RecordCount() != table.Engine().RecordCount())
        RaiseError("the copy of " + table.TableName + " does not hold every record");
      return;
    }
    backend.Create(path_, table.Engine().Fields());
    copy_ = backend.Open(path_, options);
    // A copy of an encrypted table is encrypted with the same password.
    if (!TrimRight(table.TablePassword).empty()) {
      copy_->EnableEncryption(table.TablePassword);
      copy_->EncryptTable();
    }
    table.Engine().CopyContentsTo(*copy_);
  }
  ~TableContentsBackup() {
    copy_.reset();
    if (!path_.empty()) EraseFiles(FolderOfPath(path_) + BaseName(table_.TableName) + ".*");
  }
  TableContentsBackup(const TableContentsBackup&) = delete;
  TableContentsBackup& operator=(const TableContentsBackup&) = delete;

  // Empties the table and puts the former records back.
  void Restore() {
    table_.ZapTable();
    if (copy_) copy_->CopyContentsTo(table_.Engine());
    table_.SetIndexName(table_.PrimaryIndexName);
  }

private:
  static std::string FolderOfPath(const std::string& path) { return path.substr(0, path.find_last_of('/') + 1); }
  TZelAdsTable& table_;
  std::string path_;
  std::unique_ptr<engine::Table> copy_;
};

} // namespace

void ImportSystemFileSet(bool full) {
  LastImport().clear();
  const std::string backupFolder = IncludeTrailingPathDelimiter(gTemp_Path) + "SystemFileSet.backup/";
  struct RemoveBackups {
    const std::string& folder;
    ~RemoveBackups() { RemoveFolderTree(folder); }
  } removeBackups{backupFolder};
  for (const TSystemFile& entry : SystemFileSet()) {
    const std::string file = gTemp_Path + entry.ExportName + (full ? ".EXP" : ".UXP");
    // 1
    if (!FileFound(file)) continue;
    TZelAdsTable& table = *entry.Table;
    if (!table.Active())
      RaiseError("ImportSystemFileSet: the table " + entry.FileName + " is not open to import " + file);
    std::unique_ptr<TableContentsBackup> backup;
    try {
      backup = std::make_unique<TableContentsBackup>(table, backupFolder);
    } catch (const std::exception& e) {
      RaiseError("ImportSystemFileSet: could not keep the records of " + entry.FileName + " before importing " +
                 file + ": " + e.what());
    }
    bool changed = false;  // a refused exclusive open for the zap changes nothing
    try {
      // 2: a table without any record, deleted ones counted, has nothing to empty and is
      // spared the zap's two exclusive reopens.
      if (full && !table.Engine().HoldsNoRecords()) table.ZapTable();
      changed = true;
      // 3
      table.SuspendFilter();
      table.ImportNoNameCheck = true;
      table.SetExportFileName(file);
      // 4
      table.ImportFromList(true, 60, false, false);
      // 5
      table.RestoreFilter();
    } catch (const std::exception& e) {
      const std::string message = e.what();
      try {
        if (changed) backup->Restore();
        table.RestoreFilter();
      } catch (const std::exception& restoreError) {
        RaiseError("ImportSystemFileSet: the import of " + file + " failed (" + message +
                   ") and the former records of " + entry.FileName + " could not be put back: " +
                   restoreError.what());
      }
      RaiseError("ImportSystemFileSet: the import of " + file + " failed, " + entry.FileName +
                 " keeps its former records: " + message);
    }
    LastImport().push_back({entry.ExportName, file, table.ImportCount});
    TraceLog("ImportSystemFileSet", file + ": " + std::to_string(table.ImportCount) + " records");
  }
}

const std::vector<TSystemFileImport>& LastSystemFileSetImport() { return LastImport(); }
