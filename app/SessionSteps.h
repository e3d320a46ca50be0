// The steps of a session that belong to other subsystems, one call each, in the order the
// run sequence and the shutdown take them.
#pragma once

#include "db/AdsConnection.h"

#include <string>

// Table sets.
void OpenSystemFilesForUpdate();
void OpenSystemFiles();
void OpenSiteFiles(const std::string& siteCode, bool openPatientIndex);
void OpenUserFiles(const std::string& subFolder);
// Empties the private reports and patient index tables of the user.
void ClearPrivateUserTables();

// Host file synchronisation.
void GetSystemFiles(bool force);
void GetUserFilesFromHost();
void GetHostFiles(const std::string& hostFolder, const std::string& mask,
                  const std::string& localFolder, bool noFilesIsError);
void SaveUserFilesToHost();

// Host session operations.
void SendStartupCustomerInfo();
void ReleaseHostTables();
void HostLogout();

// Database connection (OpenAdsConnection comes with it) and caching.
void SuspendTableCaching();
// Closes the data dictionary connection when there is one.
void CloseAdsConnection();
// Makes a restructure erase left-over saved copies instead of reporting them.
void SetDeleteSavedFiles();

// The LOGIN and LOGOUT activity records.
void WriteActivityRecord(const std::string& action);

// The communication log.
void StartCommunicationLog();
void LogCommunication(const std::string& message);
