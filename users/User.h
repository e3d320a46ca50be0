// The signed-in user: login validation against the local user tables, the password check with
// attempt counting and suspension, the user's identity, lists and filters, the password rules,
// the LOGIN and LOGOUT activity records and the user settings file.
#pragma once

#include "tables/UserGrp0.h"
#include "tables/UserLog0.h"
#include "tables/Users0.h"
#include "util/DateUtils.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Results of CheckPassword.
enum PasswordCheck {
  PasswordOK = 0,
  PasswordWrong = 1,
  PasswordMustReset = 2,
  PasswordExpired = 3,
  PasswordSuspended = 4,  // suspended, or the record could not be updated
};

// "UserSettings.ini" of the user's folder, section "Settings"; the launcher only reads it.
struct TUserSettings {
  int WPZoomPct = 120;
  std::string ClrScheme = "DEFAULT";
  bool ParaReset = true;
  bool AutoCap = true;
  bool AutoStartNewReport = true;
  int AnyModalEditorFontSize = 12;  // a value below 8 becomes 12
  bool RemoveFromListAfterEditing = false;
  bool AutoStartVoiceClient = true;
  bool AutoLoadNextReviewReport = false;
  bool LiveSpellCheck = true;
  bool HighlightOnPlayback = true;
  bool ExpandTypeDisabled = false;
  bool NoAutoDownloadReviewAudioJob = false;
  std::string EditingLayoutMode = "Layout";
};

class TUser {
public:
  // Opens the users and user group tables in gShared_Path with gServerType and seeds an empty
  // one: the manager user (password: the installation's manager seed password) and group.
  TUser();
  ~TUser();
  TUser(const TUser&) = delete;
  TUser& operator=(const TUser&) = delete;

  // Checks the login ID (EQorvError with the message to show); on success sets gScribeCode,
  // gLoginID and gSiteForUsers and leaves both tables on the user's records.
  void ValidateLoginID(const std::string& domain, const std::string& site, const std::string& loginID);
  // REQUIRES: ValidateLoginID succeeded. One of PasswordCheck; wrong passwords are counted in
  // the record, under its lock, so tries from several workstations all count.
  int CheckPassword(const std::string& typedPassword);
  // Identity, lists, filters, access expressions and user settings from the positioned records;
  // sets the user globals.
  void LoadUser();
  // Validates the user again after the system tables were replaced; on failure tells the user,
  // logs it and ends the process.
  void RefreshUserTables();
  // Replaces the local user and user group records with the host's (nothing with Source "1").
  void SyncWithHostTables();
  bool ShowProtectedTextAsBlack();

  // ---- password rules ----
  // The rules of the user's group, one line each.
  std::string GetPasswordRulesText();
  // Raises EQorvError or EQorvWarning with the first rule the password breaks.
  void ValidateNewPassword(const std::string& newPassword);
  // Stores the new password (scrambled) with today as the last change, and the history.
  void SetPassword(const std::string& newPassword);

  // ---- activity records and user settings ----
  void OpenUserLog();
  void CloseUserLog();
  void LogLogin();
  // Writes the LOGOUT record once for the LOGIN record this object wrote.
  void LogLogout();
  void LoadUserSettings();

  Users_Table& UsersTable() { return *users_; }
  UserGrp_Table& UserGrpTable() { return *userGrp_; }

  // ---- members, read by the other parts ----
  std::string Domain;
  std::string Site;
  std::string LoginID;
  std::string ScribeCode;
  std::string UserType;
  std::string Name;
  std::string StoredPassword;   // scrambled, as in the record
  std::string CurrentPassword;  // as typed (upper case when passwords ignore case)
  std::string ProviderCode;     // "eDoctor"
  std::string ServCtr;
  std::string UserFolder;       // gUsers_Path + scribe code + "/"

  std::vector<std::string> SitesList;
  std::vector<std::string> FileAccessList;
  std::vector<std::string> ProgramsList;
  std::vector<std::string> FunctionsList;
  std::vector<std::string> StatusesList;

  std::string SitesCondition;
  std::string SiteFilter;
  std::string BatchFilter;
  std::string ReptCatFilter;
  std::string DomainFilter;

  std::string VoiceSearchFilter;
  std::string ReportSearchFilter;
  std::string EditDocumentExpr;
  std::string EditReportDataExpr;
  std::string ReportAccessExpr;

  LocalDateTime LoginTime{};
  std::chrono::milliseconds ElapsedTime{0};
  bool LoginWritten = false;

  TUserSettings Settings;

private:
  void SeedTables();
  void WriteActivity(const std::string& activity);
  void BuildFilters();

  std::unique_ptr<Users_Table> users_;
  std::unique_ptr<UserGrp_Table> userGrp_;
  std::unique_ptr<UserLog_Table> userLog_;
};

// The one user object of the process; the login window creates it.
extern std::unique_ptr<TUser> gUser;

// The password step of the sign-in: checks the typed password (a second time against the
// host's records when the first check does not pass), raises "Invalid Password" or the
// suspension message, and has the user change a reset or expired password in the password
// window. False when the user cancelled the change.
bool VerifyPassword(const std::string& typedPassword);

// How a run without windows answers the password window: Cancel, saying why.
bool CancelPasswordChange();

// A term NAME=value of a user filter, the value written as a literal of the filter language.
std::string FilterTerm(const std::string& field, const std::string& value);

// What the user layer needs from the windows and the host, filled in by the program.
struct UserCallPoints {
  // Shows the password window modally; true for OK. Unset (no windows): Cancel.
  std::function<bool(TUser&)> ShowPasswordChange;
  // Ends the process after RefreshUserTables failed. Unset: exit(1).
  std::function<void()> HaltProgram;
};
UserCallPoints& UserHooks();
