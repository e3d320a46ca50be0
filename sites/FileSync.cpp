// File synchronisation with the host on the transport client and the zip wrapper.
#include "sites/FileSync.h"
#include "sites/FileSyncSupport.h"

#include "comlog/ComLog.h"
#include "core/Errors.h"
#include "core/Global.h"
#include "db/ZelAdsTable.h"
#include "host/HTTPClient.h"
#include "host/HTTPClientLib.h"
#include "host/ZipForge.h"
#include "log/Reporting.h"
#include "platform/Ini.h"
#include "tables/TableSupport.h"
#include "util/DateUtils.h"
#include "util/FileUtils.h"
#include "util/StrUtils.h"

using namespace filesync;


// Copies files between this machine and the host and decides when a fresh copy is needed. A
// download takes two steps on one client: a request whose answer names the files, then GetFiles,
// which fetches them. The user folder is marked as installed by flag.txt and a site archive by its
// age in an INI file; both marks are written after unpacking, so a run that raises earlier is
// repeated. Table code reaches GetSiteFile through the hook that InstallFileSyncHooks sets.
std::string FileStampText(int stamp) {
  int year, month, day, hour, minute, second;
  if (!UnpackFileStamp(stamp, year, month, day, hour, minute, second)) return "";
  return MakeDateStr(year, month, day) + " " + HMSToTime(hour, minute, second);
}

void GetHostFiles(const std::string& hostFolder, const std::string& mask, bool noFilesIsFine,
                  const std::string& localFolder) {
  HttpClientLib->CheckArguments();
  auto client = NewClient();
  client->allowCompression = gAllowHTTPCompression;
  TXMLRequest& r = client->Request();
  r.request = "GetHostFiles";
  r.sitecodeforusers = gSiteForUsers;
  SetUserAccount(r);
  r.filepath = hostFolder;
  r.filemask = mask;
  try {
    client->SendRequest(kTimeout);
  } catch (const EQorvError& e) {
    // The host reports an empty match as an error, so it is told apart by its text, compared in
    // upper case.
    if (AnsiUpperCase(e.what()).find("NO FILES FOUND") != std::string::npos) {
      if (noFilesIsFine) return;
      throw;
    }
    // Nothing to fetch this time; the next synchronisation tries again.
    TraceLog("GetHostFiles", std::string(e.what()));
    // Clearing the answer keeps GetFiles from acting on whatever the failed request left in it.
    // The caller sees no error, so one that needs the file must check that it arrived.
    client->Response().Clear();
  }
  client->GetFiles(localFolder, kTimeout);
}

void GetConfigurationFiles(const std::string& configFolder) {
  GetHostFiles(kHostConfigFolder, "SITE_" + gSiteForUsers + "*.INI", true, configFolder);
  GetHostFiles(kHostConfigFolder, "*.MAP", true, configFolder);
}

void GetUserFilesFromHost() {
  if (SourceIs1()) return;
  if (IsBlankText(gScribe_Path)) RaiseError("GetUserFilesFromHost: gScribe_Path is null");
  // Removing the old archive first makes the later FileFound test prove that this download
  // delivered one.
  EraseFileEx(gTemp_Path + "UserFiles.zip");
  auto client = NewClient();
  TXMLRequest& r = client->Request();
  r.request = "GetUserFilesFromHost";
  r.sitecodeforusers = gSiteForUsers;
  SetUserAccount(r);
  client->SendRequest(kTimeout);
  // This must come before the flag test: the removal takes flag.txt with it, so the folder is then
  // fetched anew.
  if (client->Response().String5 == "RESET") {
    RemoveFolderTree(gScribe_Path);
    // With a blank path the mask would apply to the current folder.
    if (!IsBlankText(gAppData_Path)) EraseFiles(gAppData_Path + "LOCALVOICE.*");
  }
  if (FileFound(gScribe_Path + "flag.txt")) return;
  client->GetFiles(gTemp_Path, kTimeout);
  if (!FileFound(gTemp_Path + "UserFiles.zip"))
    RaiseError("Could not find file: " + gTemp_Path + "UserFiles.zip");
  ForceFolderEx(gScribe_Path);
  Extract(gTemp_Path + "UserFiles.zip", gScribe_Path);
  // The flag is written last, so an extraction that raises leaves the folder unmarked and the next
  // call fetches it again.
  AppendLineToFile(gScribe_Path + "flag.txt", "", false);
}

void SaveUserFilesToHost() {
  if (SourceIs1()) return;
  if (IsBlankText(gScribe_Path)) RaiseError("SaveUserFilesToHost: gScribe_Path is null");
  EraseFileEx(gTemp_Path + "UserFiles.zip");
  {
    // The inner block destroys the zip object before the archive is sent.
    TfrmZipForge zip;
    zip.OpenZip(gTemp_Path + "UserFiles.zip", gScribe_Path);
    zip.AddFileMask("*.*");
    zip.AddToZip();
  }
  HttpClientLib->SendFileToHost(gTemp_Path, "UserFiles.zip", "", false);
  auto client = NewClient();
  TXMLRequest& r = client->Request();
  r.request = "SaveUserFilesToHost";
  r.sitecodeforusers = gSiteForUsers;
  SetUserAccount(r);
  client->SendRequest(kTimeout);
  // Without the flag the next GetUserFilesFromHost downloads again. If a step above raises, the
  // flag stays and the local folder goes on counting as installed.
  EraseFiles(gScribe_Path + "flag.txt");
}

void GetSiteFile(const std::string& siteFolder, const std::string& siteCode,
                 const std::string& tableName) {
  if (SourceIs1()) return;
  const std::string folder = AddBackslash(siteFolder);
  const std::string archive = siteCode + "_" + tableName + ".zip";
  CheckHostFileName("GetSiteFile", archive);
  ForceFolderEx(folder);
  const std::string tableFile = folder + tableName + ".ADT";
  if (FileFound(tableFile) && FileInUse(tableFile)) {
    // The table cache itself may be holding the file open, so it is set to zero and the file
    // tested again. The cache size is restored before any error is raised.
    SuspendTableCache();
    const bool inUse = FileInUse(tableFile);
    RestoreTableCache();
    if (inUse) RaiseError("GetSiteFile: File in-use: " + tableFile);
  }
  TIniFile ages(folder + siteCode + ".ini");
  const int storedAge = ages.ReadInteger("FILEAGE", tableName, 0);
  const int hostAge = HttpClientLib->GetFileAge(kHostSiteFilesFolder, archive);
  // Any difference counts, not just a newer stamp, so an older copy put back on the host is
  // fetched too. A table without an entry reads as age 0.
  if (storedAge == hostAge) return;
  // A copy left from an earlier download must not pass for this one.
  EraseFiles(folder + archive);
  GetHostFiles(kHostSiteFilesFolder, archive, false, folder);
  // GetHostFiles only traces most request failures, so the missing archive is noticed here, before
  // the installed files are erased.
  if (!FileFound(folder + archive))
    RaiseError("GetSiteFile: " + archive + " was not received from the host");
  // The mask spares the new archive: for site "AB" and table "USERS" it erases "USERS.*" but not
  // "AB_USERS.zip".
  EraseFilesEx(folder, tableName + ".*");
  Extract(folder + archive, folder);
  LogWithContext("Downloaded site file: " + archive + " Age=" + std::to_string(hostAge) +
                     " Timestamp=" + FileStampText(hostAge),
                 kLogNoContext, false);
  // Storing the age last means that a failed extraction is tried again at the next call.
  ages.WriteInteger("FILEAGE", tableName, hostAge);
}

void GetSiteGraphics(const std::string& siteFolder, const std::string& siteCode) {
  if (!SourceIs3()) return;
  // A graphics failure never stops the opening of a site.
  try {
    const std::string folder = AddBackslash(siteFolder);
    const std::string archive = siteCode + "_graphics.zip";
    CheckHostFileName("GetSiteGraphics", archive);
    ForceFolderEx(folder);
    TIniFile ages(folder + siteCode + ".ini");
    const int storedAge = ages.ReadInteger("FILEAGE", "GRAPHICS", 0);
    const int hostAge = HttpClientLib->GetFileAge(kHostSiteFilesFolder, archive);
    if (storedAge == hostAge) return;
    EraseFiles(folder + archive);
    GetHostFiles(kHostSiteFilesFolder, archive, false, folder);
    // Without the archive the age stays, so the next opening tries again.
    if (!FileFound(folder + archive))
      RaiseError(archive + " was not received from the host");
    // Unlike GetSiteFile, this unpacks over the existing files without erasing them first.
    Extract(folder + archive, folder);
    LogWithContext("Downloaded site file: " + archive + " Age=" + std::to_string(hostAge) +
                       " Timestamp=" + FileStampText(hostAge),
                   kLogNoContext, false);
    ages.WriteInteger("FILEAGE", "GRAPHICS", hostAge);
  } catch (const EAbort&) {
    // An EAbort is passed on rather than logged as a graphics failure, so callers must still
    // expect it.
    throw;
  } catch (const std::exception& e) {
    LogWithContext(std::string("GetSiteGraphics: ") + e.what(), kLogNoContext, true);
  }
}

void InstallFileSyncHooks() { TableHooks().GetSiteFile = GetSiteFile; }
