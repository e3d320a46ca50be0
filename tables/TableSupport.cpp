// Folder comparison and the call points of the table classes.
#include "tables/TableSupport.h"

#include "core/Errors.h"
#include "core/Global.h"
#include "db/AdsConnection.h"
#include "log/Reporting.h"
#include "platform/InstallationSettings.h"
#include "platform/Paths.h"
#include "tables/TableSchema.h"
#include "util/StrUtils.h"

#include <filesystem>

// Gathers the folder, password and opening rules that the table classes share. Each override
// lookup asks a hook of the single TableHooks() object first and falls back to the global paths
// and site code when that hook is unset. OpenSiteOverrideTable builds on these lookups: it settles
// the folder, may fetch a site's copy, chooses between local and central access, then prepares,
// indexes and opens the table. The password helpers serve the encrypted workstation tables, one
// raising on a blank password and the other quietly returning.
bool SameFolder(const std::string& a, const std::string& b) {
  return AnsiUpperCase(IncludeTrailingPathDelimiter(NativePath(a))) ==
         AnsiUpperCase(IncludeTrailingPathDelimiter(NativePath(b)));
}

TableCallPoints& TableHooks() {
  // A function-local static is built on first use, so layers that fill in hooks during start-up
  // never meet an unconstructed object.
  static TableCallPoints hooks;
  return hooks;
}

std::string SiteOverrideFolder(const std::string& overrideName) {
  if (TableHooks().SiteOverrideFolder) return TableHooks().SiteOverrideFolder(overrideName);
  return IncludeTrailingPathDelimiter(gSites_Path + gCurrentSite);
}

std::string SiteOverrideCode(const std::string& overrideName) {
  if (TableHooks().SiteOverrideCode) return TableHooks().SiteOverrideCode(overrideName);
  return gCurrentSite;
}

std::string UserFilesFolder() {
  if (TableHooks().UserFilesFolder) return TableHooks().UserFilesFolder();
  return gScribe_Path;
}

void OpenSiteOverrideTable(TZelAdsTable& table, int serverType, std::string folder,
                           const std::string& overrideName, const std::string& hostTable,
                           const std::string& fileName, std::span<const IndexSpec> indexes) {
  // A folder of only spaces counts as empty too. The fetch branch below replaces whatever is
  // chosen here.
  if (Trim(folder).empty()) folder = SiteOverrideFolder(overrideName);
  if (!SourceIs1() && gNoAdsInternet) {
    table.CloseTable();
    const std::string siteCode = SiteOverrideCode(overrideName);
    folder = IncludeTrailingPathDelimiter(gSites_Path + siteCode);
    try {
      // Raising inside the try sends an unset hook down the same path as a failed download:
      // message, then central table.
      if (!TableHooks().GetSiteFile)
        RaiseError("GetSiteFile: the host cannot deliver the table " + hostTable);
      TableHooks().GetSiteFile(folder, siteCode, hostTable);
    } catch (const EAbort&) {
      throw;  // the user cancelled: no message, and the setting stays
    } catch (const std::exception& e) {
      ErrMsg(e.what());
      folder = SiteOverrideFolder(overrideName);
      // Clearing the flag also changes this very call: the test after CloseTable now passes, so
      // the table opens over the central connection with server type 2.
      gNoAdsInternet = false;  // for the rest of the run
    }
  }
  table.CloseTable();
  if (!SourceIs1() && !gNoAdsInternet) {
    table.AdsConnection = gAdsConnection.get();
    serverType = 2;
  }
  table.PrepareTable(serverType, true, folder, fileName, 512);
  DefineIndexes(table, indexes, CurrentSchemaContext());
  table.OpenTable();
}

std::string LocalTablePassword() {
  const std::string& password = Installation().tableEncryptionPassword;
  if (IsBlankText(password))
    RaiseError("The installation settings hold no TableEncryptionPassword, which encrypts the "
               "tables kept on this workstation. Add it to the installation's settings file.");
  return password;
}

void DeriveLocalTableKeysAhead(const std::string& folder) {
  const std::string& password = Installation().tableEncryptionPassword;
  if (IsBlankText(password)) return;  // the opening says what is missing
  std::vector<std::string> tables;
  // Only a head start: a folder that cannot be read is left to the openings to report.
  std::error_code error;
  // With the error_code overloads a missing or unreadable folder ends the loop instead of
  // throwing, and tables found before an error are still passed on.
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    // The length test keeps substr in range and skips a file named just ".adt"; "users.adt" gives
    // ".ADT" and is taken.
    if (name.size() > 4 && AnsiUpperCase(name.substr(name.size() - 4)) == ".ADT") tables.push_back(it->path().string());
  }
  engine::EmbeddedBackend().PrepareToOpen(tables, password);
}

void RequireCentralConnection(const std::string& routine) {
  if (!gAdsConnection || IsBlankText(gHostRoot_Path))
    RaiseError(routine + ": there is no connection to the central database");
}
