// The steps of a session that belong to other subsystems.
#include "app/SessionSteps.h"

#include "core/Global.h"
#include "db/AdsConnection.h"
#include "db/ZelAdsTable.h"
#include "log/Reporting.h"
#include "users/User.h"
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

void WriteActivityRecord(const std::string& action) {
  if (!gUser) return;  // nobody signed in: no LOGIN was written, so no LOGOUT either
  if (action == "LOGIN") gUser->LogLogin();
  else gUser->LogLogout();
}

void StartCommunicationLog() {}
void LogCommunication(const std::string&) {}
