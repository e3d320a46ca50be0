// The steps of a session that belong to other subsystems.
#include "app/SessionSteps.h"

#include "app/Global.h"
#include "db/AdsConnection.h"
#include "db/ZelAdsTable.h"
#include "log/Reporting.h"
#include "util/FileUtils.h"
#include "util/StrUtils.h"

void OpenSystemFilesForUpdate() {}
void OpenSystemFiles() {}
void OpenSiteFiles(const std::string&, bool) {}
void OpenUserFiles(const std::string&) {}
void ClearPrivateUserTables() {}

void GetSystemFiles(bool) {}
void GetUserFilesFromHost() {}
void GetHostFiles(const std::string&, const std::string&, const std::string&, bool) {}
void SaveUserFilesToHost() {}

void SendStartupCustomerInfo() {}
void ReleaseHostTables() {}
void HostLogout() {}

void SuspendTableCaching() { gAdsSettings.SetNumCachedTables(0); }
void CloseAdsConnection() {
  if (gAdsConnection) gAdsConnection->Disconnect();
}
void SetDeleteSavedFiles() { gAdsDeleteSavedFiles = true; }

// Until the login window and the user validation exist, only the start parameters can sign
// a user in, and the user tables are not consulted: the editor and the host check the
// credentials it is handed.
bool ShowLogin() {
  gLoginOK = false;
  std::string loginID, password;
  if (!GetCommandParam("/LoginID=", loginID)) {
    ErrMsg("No user is signed in: without the login window, start with /LoginID= and /Password=", 1);
    return false;
  }
  GetCommandParam("/Password=", password);
  gLoginID = loginID;
  gScribeCode = AnsiUpperCase(loginID);
  gPassword = ScrambleText(password);
  gScribe_Path = gScribeCode.empty() ? "" : UserFolder(gScribeCode);
  gLoginOK = !gScribeCode.empty();
  return gLoginOK;
}

void WriteActivityRecord(const std::string&) {}

void StartCommunicationLog() {}
void LogCommunication(const std::string&) {}

std::string UserFolder(const std::string& scribeCode) {
  CheckPlainName("login ID", scribeCode);
  return gUsers_Path + scribeCode + "/";
}
