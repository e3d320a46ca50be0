// The host operations and the communication-log entry the user layer calls.
#pragma once

#include <string>

class TZelAdsTable;

void HostExecuteSQL(const std::string& hostDataPath, const std::string& sql, bool flag, bool clearFirst,
                    TZelAdsTable& table, int recordLimit);
void HostLogin();
void HostChangePassword(const std::string& newPassword);
// An entry of the communication log without context; nothing while the log is closed.
void LogWithContext(const std::string& message, bool asError);
