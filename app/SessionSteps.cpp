// The steps of a session that belong to other subsystems.
#include "app/SessionSteps.h"

#include "comlog/ComLog.h"
#include "core/Global.h"
#include "db/AdsConnection.h"
#include "db/ZelAdsTable.h"
#include "host/HTTPClientLib.h"
#include "log/Reporting.h"
#include "system/QuorvaneSystem.h"
#include "users/User.h"
#include "util/StrUtils.h"

#include <array>

void SendStartupCustomerInfo() {
  HttpClientLib->SendCustomerInfo(gQuorvaneSystem ? gQuorvaneSystem->InstallationID() : "",
                                  gUser ? gUser->Domain : "", gSiteForUsers, "QVORVEX", gSource,
                                  gScribeCode, gUserName, "Startup", "", std::array<long long, 8>{});
}
void ReleaseHostTables() { HttpClientLib->ReleaseTables(); }
void HostLogout() { HttpClientLib->Logout(); }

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

void StartCommunicationLog() {
  ComLog->Reset();
  ComLog->Start(gScribe_Path, "log", "local", false);
  ComLog->SetUser(gScribeCode, false);
  ComLog->SetSite(gSiteForUsers, false);
  ComLog->Log("", "STARTED QVORVEX");
  ComLog->Purge(5);
}
// The log object lives from initialisation to finalisation; a close outside that window logs nothing.
void LogCommunication(const std::string& message) {
  if (ComLog) ComLog->Log("", message);
}
