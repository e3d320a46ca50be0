// What the table classes share beyond their schema data: comparing folders,
// and the call points that the site, user and host layers fill in at start (site folder
// overrides, the user-files folder, the user's site filter and the download of a site's table).
#pragma once

#include "db/ZelAdsTable.h"
#include "tables/TableSchema.h"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The installation's table encryption password for the tables kept encrypted on the
// workstation; raises when the installation has none, so that they are never kept in the clear.
std::string LocalTablePassword();
// Starts deriving the keys of the encrypted tables in the workstation's folder on other threads,
// so that opening them finds the keys ready: a key takes long to derive on purpose.
void DeriveLocalTableKeysAhead(const std::string& folder);
// Raises "<routine>: there is no connection to the central database" when there is no data
// dictionary connection or no host root folder to open a central table in.
void RequireCentralConnection(const std::string& routine);

// Folder values compared without regard to case and to a trailing separator.
bool SameFolder(const std::string& a, const std::string& b);

struct TableCallPoints {
  // The site folder (trailing "/") of the current site's override ("docsite", "addrsite",
  // "ordersite", "MPISite"); unset: gSites_Path + gCurrentSite.
  std::function<std::string(const std::string& overrideName)> SiteOverrideFolder;
  // The site code of that override; unset: gCurrentSite.
  std::function<std::string(const std::string& overrideName)> SiteOverrideCode;
  // The user-files folder of the signed-in user (trailing "/"); unset: gScribe_Path.
  std::function<std::string()> UserFilesFolder;
  // The site filter of the signed-in user; nullopt when nobody is signed in (unset: nobody).
  std::function<std::optional<std::string>()> UserSiteFilter;
  // GetSiteFile: fetches a site's table (e.g. "doctors") from the host into the folder; raises
  // with the message to show when it cannot.
  std::function<void(const std::string& folder, const std::string& siteCode,
                     const std::string& tableName)>
      GetSiteFile;
};

TableCallPoints& TableHooks();

std::string SiteOverrideFolder(const std::string& overrideName);
std::string SiteOverrideCode(const std::string& overrideName);
std::string UserFilesFolder();

// The opening of the Doctors and Address tables: an empty folder is the site folder of the
// override; a user without the internet connection (gNoAdsInternet) first fetches the site's
// copy of the table from the host into the sites folder and works on it (a failed fetch is shown
// once and the central table used from then on); otherwise, with a Source code other than "1",
// the table is opened on the central database over the connection.
void OpenSiteOverrideTable(TZelAdsTable& table, int serverType, std::string folder,
                           const std::string& overrideName, const std::string& hostTable,
                           const std::string& fileName, std::span<const IndexSpec> indexes);
