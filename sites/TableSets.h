// The three levels of table files (the shared system files, the files of one site, the private
// files of the signed-in user): where each level lives, the routines that open each level, and
// the import of the system file set after a download from the host.
#pragma once

#include <string>
#include <vector>

class TZelAdsTable;

// ---- folders (each ends with the separator) ----

// The folder of a site: gSites_Path + code with Source code "1", else the host root's
// "system/sites/" + code. Raises "GetSitePath: Missing site code parameter" for an empty code,
// and when the code is not a plain name (it becomes a folder name).
std::string GetSitePath(const std::string& siteCode);
// The user's private folder of the application: gScribe_Path + gAppCode (an existing folder of
// that name in another letter case is used as it is).
std::string GetUserFilesPath();
// The folder of the current Sites record's site under gSites_Path.
std::string GetCurrentSitePath();

// ---- the system file set ----

// One table of the set: the name under which it travels ("SYS" for SYS.EXP / SYS.UXP), its
// file name, and the data module's table object.
struct TSystemFile {
  std::string ExportName;
  std::string FileName;
  TZelAdsTable* Table = nullptr;
};
// The twelve tables in the order of the set. Raises when there is no data module.
std::vector<TSystemFile> SystemFileSet();

// ---- opening the table sets ----

// Opens the twelve tables locally in the shared system folder with their structure checked and
// repaired, so that a download can be applied to them.
void OpenSystemFilesForUpdate();
// Opens the system tables for the run (with the installation's server type), clears the
// current site and builds the site file overrides.
void OpenSystemFiles();
// Positions Sites on the site (an empty code keeps the current record) and opens its files,
// unless the files of that site are open and valid already (then only its record and settings
// are refreshed). Errors of the opening are raised as "OpenSiteFiles Error: " + message.
void OpenSiteFiles(const std::string& siteCode, bool openPatientIndex);
// Opens the user's private (encrypted) report index, reports and patient index in the
// user-files folder of the subfolder name, creating the folder.
void OpenUserFiles(const std::string& subFolder);
// Starts what opening the signed-in user's files will wait for (their keys), so that it runs
// while the session does other work.
void PrepareUserFiles(const std::string& subFolder);
// Empties the private reports and patient index tables of the user-files folder.
void ClearPrivateUserTables();

// ---- the import of a downloaded set ----

// Applies the export files of the set found in gTemp_Path ("<export name>.EXP" when full, else
// ".UXP") to the tables, in the order of the set; a missing file is skipped. A full import
// empties each table first. Each table is either wholly updated or keeps its former contents:
// a failure restores the table it happened in and raises, so that the download is not counted
// as installed.
void ImportSystemFileSet(bool full);

// What the last ImportSystemFileSet applied: one entry per imported file.
struct TSystemFileImport {
  std::string ExportName;
  std::string File;
  int Records = 0;
};
const std::vector<TSystemFileImport>& LastSystemFileSetImport();

// Points the table classes' folder call points (site overrides, user-files folder) at the
// routines of this layer. The opening routines above do it themselves.
void InstallSiteTableHooks();
