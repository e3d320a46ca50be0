// File synchronisation with the host: the system-table archives, the site configuration files,
// the site tables and graphics, and the user's settings folder (down at start, up at shutdown).
// Every transfer is a file named in a host answer and fetched by the transport; archives are
// unpacked hidden.
#pragma once

#include <string>

// Host folders; the host resolves "%root%".
inline constexpr const char* kHostSystemFilesFolder = "%root%\\system\\web\\files";
inline constexpr const char* kHostSiteFilesFolder = "%root%\\system\\web\\sitefiles\\";
inline constexpr const char* kHostConfigFolder = "%root%\\system\\qvorvex_config\\";

// The message of the working window while the master tables are imported.
inline constexpr const char* kUpdatingMasterTables =
    "Updating the Master Tables.\r\nThis may take a while.\r\n\r\n"
    "Please do not close ZTClient.\r\nLet it finish processing...";

// Downloads the files of the host folder matching the mask into the local folder. A host answer
// "NO FILES FOUND" ends quietly when noFilesIsFine, else it is raised; any other failure of the
// request is traced and leaves nothing to download; download errors are raised.
void GetHostFiles(const std::string& hostFolder, const std::string& mask, bool noFilesIsFine,
                  const std::string& localFolder);

// The site's configuration files into the local configuration folder: "SITE_" + gSiteForUsers +
// "*.INI", then "*.MAP"; none on the host is fine.
void GetConfigurationFiles(const std::string& configFolder);

// Brings the system tables up to the host's full and update archives (names from the host's
// system table) and imports them. An archive counts as installed (it is in gWebFiles_Path under
// its name) only once its import has finished; force fetches the full archive again.
void GetSystemFiles(bool force);

// The user's settings folder from the host, unless "flag.txt" says it is installed already; a
// "RESET" answer removes the user's folder (and the local voice files) first.
void GetUserFilesFromHost();
// The user's settings folder back to the host; "flag.txt" goes only after the host has it.
void SaveUserFilesToHost();

// A site's table (site code + "_" + table + ".zip") from the host when the host's copy is of
// another age than the one installed (the FILEAGE section of the site's INI file). Raises when
// the table file is in use, and when the archive did not arrive (the local files then stay as
// they are).
void GetSiteFile(const std::string& siteFolder, const std::string& siteCode,
                 const std::string& tableName);
// The site's graphics archive in the same way (Source code "3" only); a failure is written to
// the communication log as an error and never raised.
void GetSiteGraphics(const std::string& siteFolder, const std::string& siteCode);

// The packed date stamp as "mm/dd/yyyy hh:mm:ss"; empty for a stamp that is no date.
std::string FileStampText(int stamp);

// Makes the table classes fetch a site's table through GetSiteFile.
void InstallFileSyncHooks();
