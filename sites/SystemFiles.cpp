// GetSystemFiles: the system tables brought up to the host's full and update archives.
#include "sites/FileSync.h"
#include "sites/FileSyncSupport.h"

#include "comlog/ComLog.h"
#include "core/Errors.h"
#include "core/Global.h"
#include "host/HTTPClient.h"
#include "log/Reporting.h"
#include "platform/InstallationSettings.h"
#include "sites/SiteFileOverrides.h"
#include "sites/TableSets.h"
#include "users/User.h"
#include "util/FileUtils.h"
#include "util/StrUtils.h"

using namespace filesync;

namespace {

// Where downloaded system archives wait until their import has finished.
std::string IncomingFolder() { return gWebFiles_Path + "incoming/"; }

}  // namespace

void GetSystemFiles(bool force) {
  std::string full, update;
  {
    auto client = NewClient();
    TXMLRequest& r = client->Request();
    r.request = "GetSysFieldValue";
    r.scribe = "ZSYS";
    r.password = HexEncode(ScrambleText(Installation().systemAccountPassword));
    r.String1 = "SysZipName";
    r.String2 = "USysZipName";
    client->SendRequest(kTimeout);
    // Character fields of the host's table come padded with blanks.
    full = Trim(client->Response().string1);
    update = Trim(client->Response().string2);
  }
  if (full.empty())
    RaiseError("GetSystemFiles: Sys.SysZipName is blank which indicates no SysFiles zip file "
               "was created.");
  CheckHostFileName("GetSystemFiles", full);
  if (!update.empty()) CheckHostFileName("GetSystemFiles", update);

  const std::string web = gWebFiles_Path;
  const bool haveFull = FileFound(web + full);
  bool fetchFull = false, fetchUpdate = false;
  if (!update.empty() && FileFound(web + update)) {
    fetchFull = fetchUpdate = !haveFull || force;
  } else if (!update.empty()) {
    fetchUpdate = true;
    fetchFull = !haveFull || force;
  } else {
    fetchFull = !haveFull || force;
  }
  if (!fetchFull && !fetchUpdate) {
    RestoreTableCache();
    return;
  }

  if (!gLoginOK) {
    gScribeCode = "ZSYS";
    gPassword = ScrambleText(Installation().systemAccountPassword);
  }

  // Export files of an earlier download must never be imported with this one.
  for (const TSystemFile& file : SystemFileSet()) {
    EraseFiles(gTemp_Path + file.ExportName + ".EXP");
    EraseFiles(gTemp_Path + file.ExportName + ".UXP");
  }
  // An archive is downloaded beside the installed ones and takes its name there only after its
  // import: one that failed is fetched and imported again at the next start.
  const std::string incoming = IncomingFolder();
  ForceFolderEx(incoming);
  auto fetch = [&](const std::string& name) {
    EraseFiles(incoming + name);
    GetHostFiles(kHostSystemFilesFolder, name, false, incoming);
    if (!FileFound(incoming + name)) RaiseError("GetSystemFiles: File not found: " + web + name);
    Extract(incoming + name, gTemp_Path);
  };
  auto install = [&](const std::string& name) {
    EraseFiles(web + name);
    RenameFileEx(incoming + name, web + name);
  };
  struct Cleanup {
    std::string incoming;
    bool restoreUser = false;
    ~Cleanup() {
      RestoreTableCache();
      if (restoreUser && gUser) {
        try {
          gUser->UsersTable().Reactivate();
          gUser->UserGrpTable().Reactivate();
        } catch (...) {
          // the failure that ended the update is the one to report
        }
      }
      EraseFiles(incoming + "*.*");
    }
  } cleanup{incoming};

  if (fetchFull) fetch(full);
  if (fetchUpdate) fetch(update);

  if (gUser) {
    cleanup.restoreUser = true;
    gUser->UsersTable().Deactivate();
    gUser->UserGrpTable().Deactivate();
  }
  gCurrentSite.clear();
  SuspendTableCache();

  if (fetchFull) {
    ShowWorking(kUpdatingMasterTables);
    try {
      ImportSystemFileSet(true);
    } catch (...) {
      CloseWorking();
      throw;
    }
    CloseWorking();
    install(full);
  }
  if (fetchUpdate) {
    ImportSystemFileSet(false);
    install(update);
  }

  if (gUser) {
    cleanup.restoreUser = false;
    gUser->UsersTable().Reactivate();
    gUser->UserGrpTable().Reactivate();
    gUser->RefreshUserTables();
  }
  RestoreTableCache();
  gSiteFileOverrides.Load();
  PurgeFilesKeepNewest(web, "U_sysfiles_*.*", 2);
  PurgeFilesKeepNewest(web, "sysfiles_*.*", 2);
  if (ComLog) ComLog->Log("", "HttpClientLib.GetSystemFilesNew");
}
