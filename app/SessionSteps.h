// The steps of a session that belong to other subsystems, one call each, in the order the
// run sequence and the shutdown take them.
#pragma once

#include "db/AdsConnection.h"

#include <string>

// The table sets and the host file synchronisation are the sites layer's (sites/TableSets.h,
// sites/FileSync.h).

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
