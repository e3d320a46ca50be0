// The host operations and the communication-log entry the user layer calls.
#include "users/HostCalls.h"

#include "app/Global.h"

void HostExecuteSQL(const std::string&, const std::string&, bool, bool, TZelAdsTable&, int) {
  RaiseError("ExecuteSQL: the host operations are not part of this build");
}
void HostLogin() { RaiseError("Login: the host operations are not part of this build"); }
void HostChangePassword(const std::string&) {
  RaiseError("ChangePassword: the host operations are not part of this build");
}
void LogWithContext(const std::string&, bool) {}
