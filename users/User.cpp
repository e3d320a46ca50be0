// The signed-in user: construction with the seeding of empty tables, login validation, the
// password check, loading the user with its lists and filters, and the re-reads of the user's
// records (after a database update, and from the host).
#include "users/User.h"

#include "core/Errors.h"
#include "core/Global.h"
#include "comlog/ComLog.h"
#include "db/AdsConnection.h"
#include "db/engine/DatabaseError.h"
#include "db/engine/Expression.h"
#include "log/Reporting.h"
#include "platform/InstallationSettings.h"
#include "tables/DataModule.h"
#include "tables/TableSupport.h"
#include "host/HTTPClientLib.h"
#include "util/FileUtils.h"
#include "util/SqlText.h"
#include "util/StrUtils.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdlib.h>

// Signs a user in against the local user and group tables and fills the object and the user
// globals. The constructor opens and seeds the tables, ValidateLoginID positions both on the
// user's records, CheckPassword works on those records, and LoadUser copies them into members,
// lists, filters and globals, so the calls must come in this order. SyncWithHostTables swaps the
// two records for the host's through private staging tables. RefreshUserTables finds the records
// again by the members LoadUser filled and then runs LoadUser once more.
std::unique_ptr<TUser> gUser;

UserCallPoints& UserHooks() {
  static UserCallPoints hooks;
  return hooks;
}

std::string FilterTerm(const std::string& field, const std::string& value) {
  return field + "=" + engine::TextLiteral(value);
}

namespace {

using engine::Value;

// The lines of a memo field, blank lines left out.
std::vector<std::string> MemoLines(TZelAdsTable& table, const std::string& field) {
  // The lines arrive in the table's SettingsValues, which other memo reads of the table use too,
  // so they are copied out at once.
  table.SaveMemoToStrings(field);
  std::vector<std::string> lines;
  for (const std::string& line : table.SettingsValues)
    if (!IsBlankText(line)) lines.push_back(Trim(line));
  return lines;
}

bool Contains(const std::vector<std::string>& lines, const std::string& value) {
  for (const std::string& line : lines)
    if (AnsiSameText(line, value)) return true;
  return false;
}

// The user's own setting when it is not empty, else the group's.
std::string UserOrGroup(const std::string& user, const std::string& group) {
  return IsBlankText(user) ? group : user;
}

// The password field holds the scrambled form in 15 characters.
constexpr size_t kPasswordWidth = 15;

}  // namespace

TUser::TUser() : users_(std::make_unique<Users_Table>()), userGrp_(std::make_unique<UserGrp_Table>()) {
  users_->Open(gServerType, gShared_Path);
  userGrp_->Open(gServerType, gShared_Path);
  SeedTables();
}

TUser::~TUser() = default;

void TUser::SeedTables() {
  if (users_->Engine().RecordCount() == 0) {
    const std::string& seed = Installation().managerSeedPassword;
    // An empty seed would let anybody in as the manager; one longer than the field could never
    // be typed back.
    if (seed.empty()) RaiseError("TUser: the installation settings hold no manager seed password");
    // Exactly 15 characters pass and 16 raise. Both checks come before AppendRec, so a bad setting
    // leaves the table without a half-made manager.
    if (seed.size() > kPasswordWidth)
      RaiseError("TUser: the manager seed password of the installation settings is longer than 15 characters");
    users_->AppendRec();
    users_->InitLogicalFields();
    users_->sStr("site", " ");
    users_->sStr("scribe", "MGR");
    // Upper case, because ValidateLoginID converts the typed ID to upper case before it searches.
    users_->sStr("loginid", "MGR");
    users_->sStr("password", ScrambleText(seed));
    users_->sStr("name", "MANAGER, SYSTEM");
    // Must equal the name of the group seeded below: ValidateLoginID refuses a user whose group it
    // cannot find by domain and name.
    users_->sStr("usergrp", "MANAGER");
    users_->sStr("usertype", "EMPLOYEE");
    users_->PostRec();
  }
  if (userGrp_->Engine().RecordCount() == 0) {
    userGrp_->AppendRec();
    userGrp_->InitLogicalFields();
    userGrp_->sStr("name", "MANAGER");
    userGrp_->sStr("desc", "SYSTEM MANAGER");
    userGrp_->sStr("fileaccess", "User Groups\rUsers");
    userGrp_->sStr("programs", "File Manager\rQuorvane Client");
    userGrp_->PostRec();
  }
}

void TUser::ValidateLoginID(const std::string& domain, const std::string& site, const std::string& loginID) {
  users_->SetIndexName("LoginID");
  if (Trim(loginID).empty()) RaiseError("Login ID cannot be blank");
  Site = AnsiUpperCase(site);
  Domain = AnsiUpperCase(domain);
  if (!users_->FindKey({Value::OfText(Domain), Value::OfText(Site), Value::OfText(AnsiUpperCase(loginID))}))
    RaiseError("Invalid Login ID: " + loginID + " (Site: " + site + ")");
  if (users_->vBool("Inactive")) RaiseError("Login ID is currently inactive: " + loginID);
  const std::string group = users_->vStr("usergrp");
  if (!userGrp_->FindPriKey({Value::OfText(Domain), Value::OfText(group)}))
    RaiseError("Login ID does not have a valid USER GROUP assigned. Domain=" + Domain + " UserGrp=" + group);
  // Needed before LoadUser runs, because SyncWithHostTables may be called during the password
  // check and finds the user by gScribeCode.
  gScribeCode = Trim(users_->vStr("scribe"));
  gLoginID = loginID;
  gSiteForUsers = site;
  users_->LoadSettings();
  userGrp_->LoadSettings();
}

int TUser::CheckPassword(const std::string& typedPassword) {
  // The record as it is now: another workstation may have counted or suspended since.
  users_->Engine().GoTo(users_->Engine().RecNo());
  if (users_->vBool("Suspended")) return PasswordSuspended;

  // Applying ScrambleText to the stored form must give back the clear text, so the function has to
  // stay its own inverse; SetPassword uses the same call to scramble.
  CurrentPassword = ScrambleText(users_->vStr("password"));
  const int maxAttempt = userGrp_->vInt("MaxAttempt");
  bool equal;
  if (!userGrp_->vBool("PWCaseSen")) {
    CurrentPassword = AnsiUpperCase(CurrentPassword);
    equal = AnsiUpperCase(typedPassword) == CurrentPassword;
  } else {
    equal = typedPassword == CurrentPassword;
  }

  if (equal) {
    // Clearing the counter is not a condition for signing in: it is skipped when tries are
    // unlimited or the record is locked, and the check goes on.
    if (maxAttempt > 0 && !users_->RecordIsLocked()) {
      users_->sInt("Attempts", 0);
      users_->PostRec();
    }
    if (users_->vBool("ResetPW")) return PasswordMustReset;
    const int expire = userGrp_->vInt("PWExpire");
    if (expire <= 0) return PasswordOK;
    // An empty or unreadable last change counts as today (the difference is 0).
    const int days = DaysBetween(TodayStr(), users_->vStr("LastPWChg"));
    // With PWExpire 90, a password changed 90 days ago still passes and one changed 91 days ago
    // has expired.
    return expire < days ? PasswordExpired : PasswordOK;
  }

  if (maxAttempt == 0) return PasswordWrong;
  // The edit waits for a lock another workstation holds and reads the record afresh, so two
  // wrong tries at the same moment both count.
  try {
    users_->Edit();
  } catch (const EDatabaseError&) {
    return PasswordSuspended;  // the record could not be updated
  }
  // Edit has just reread the record, so the earlier test may be out of date. The open edit must be
  // cancelled before leaving.
  if (users_->vBool("Suspended")) {  // suspended by another workstation meanwhile
    users_->Engine().Cancel();
    return PasswordSuspended;
  }
  const int attempts = users_->vInt("Attempts") + 1;
  users_->sInt("Attempts", attempts);
  // MaxAttempt counts the wrong tries allowed: with 3, the tries counted 1, 2 and 3 are posted as
  // wrong, and the fourth goes on to the suspension below.
  if (maxAttempt >= attempts) {
    users_->PostRec();
    return PasswordWrong;
  }
  users_->sBool("Suspended", true);
  users_->sStr("SuspendDT", TodayStr());
  users_->sStr("SuspendTM", NowTimeStr());
  users_->PostRec();
  return PasswordSuspended;
}

// Expects both tables on the user's records. The lists are cleared because RefreshUserTables calls
// this again. The globals are set before the later steps that read them: BuildFilters uses
// gSiteForUsers and LoadUserSettings uses gScribe_Path.
void TUser::LoadUser() {
  SitesList.clear();
  FileAccessList.clear();
  ProgramsList.clear();
  FunctionsList.clear();
  StatusesList.clear();
  users_->LoadSettings();
  userGrp_->LoadSettings();

  ScribeCode = Trim(users_->vStr("scribe"));
  UserType = users_->vStr("usertype");
  LoginID = users_->vStr("LoginID");
  StoredPassword = users_->vStr("password");
  CurrentPassword = ScrambleText(StoredPassword);
  Name = users_->vStr("name");
  // The scribe code names the user's folder.
  CheckPlainName("scribe code", ScribeCode);
  UserFolder = gUsers_Path + ScribeCode + "/";
  ProviderCode = users_->vStr("eDoctor");
  Domain = users_->vStr("Domain");
  ServCtr = users_->vStr("ServCtr");

  gLoginID = LoginID;
  gScribeCode = ScribeCode;
  gUserType = UserType;
  gPassword = StoredPassword;
  gUserName = Name;
  gScribe_Path = UserFolder;
  gDoctor = ProviderCode;
  gSiteForUsers = Site;
  gNoAdsInternet = users_->NoAdsInternet;
  gSiteDictionary = DM && DM->Sites && DM->Sites->Active() ? DM->Sites->Dictionary : "";
  gAllowSinglePassword = userGrp_->AllowSinglePassword;

  ForceFolderEx(UserFolder);

  // The group's sites are the starting value. A non-empty list of the user's own replaces them:
  // with A and B from the group and C from the user, the list is C. If reading the user's list
  // fails, the group's stays.
  SitesList = MemoLines(*userGrp_, "sites");
  try {
    std::vector<std::string> own = MemoLines(*users_, "sites");
    if (!own.empty()) SitesList = std::move(own);
  } catch (const std::exception&) {
  }
  // Adds the sign-in site when neither record names it. The list can thus stay empty only when
  // Site is empty too, the case BuildFilters covers with its fallback fields.
  if (!Site.empty() && !Contains(SitesList, Site)) SitesList.push_back(Site);

  FileAccessList = MemoLines(*userGrp_, "FileAccess");
  ProgramsList = MemoLines(*userGrp_, "Programs");
  FunctionsList = MemoLines(*userGrp_, "Functions");
  StatusesList = MemoLines(*userGrp_, "Statuses");

  // Must run before the hook and the sites filter below, which use SiteFilter. The hook reads the
  // member at call time through the captured this, so a rebuilt filter reaches tables opened
  // later, and the object must exist whenever the hook is called.
  BuildFilters();
  VoiceSearchFilter = UserOrGroup(users_->VoiceSearchFilter, userGrp_->VoiceSearchFilter);
  ReportSearchFilter = UserOrGroup(users_->ReportSearchFilter, userGrp_->ReportSearchFilter);
  EditDocumentExpr = UserOrGroup(users_->EditDocumentExpr, userGrp_->EditDocumentExpr);
  EditReportDataExpr = UserOrGroup(users_->EditReportDataExpr, userGrp_->EditReportDataExpr);
  ReportAccessExpr = UserOrGroup(users_->ReportAccessExpr, userGrp_->ReportAccessExpr);

  // Tables opened from now on see only the user's sites.
  TableHooks().UserSiteFilter = [this]() -> std::optional<std::string> { return SiteFilter; };
  if (DM && DM->Sites && DM->Sites->Active()) {
    Sites_Table& sites = *DM->Sites;
    // Notes the position so it can be restored under the new filter; a failure to return there is
    // swallowed and does not stop the loading.
    const int64_t current = sites.Engine().RecNo();
    sites.SetFilter(SiteFilter);
    try {
      if (current > 0) sites.Engine().GoTo(current);
    } catch (const std::exception&) {
    }
  }

  LoadUserSettings();
}

void TUser::BuildFilters() {
  SitesCondition.clear();
  for (const std::string& code : SitesList)
    if (!IsBlankText(code)) AppendOrCondition(SitesCondition, FilterTerm("SITE", code));
  if (SitesList.empty()) {
    for (const auto& [field, value] : {std::pair<const char*, std::string>{"DOMAIN", users_->vStr("domain")},
                                       {"ACCTMGR", users_->vStr("acctmgr")},
                                       {"SITEGROUP", users_->vStr("sitegroup")}})
      if (!IsBlankText(value)) AppendOrCondition(SitesCondition, FilterTerm(field, value));
  }
  // Bracketed before the AND terms are appended, so that with sites A and B those terms apply to
  // both and not just to the last part of the OR chain.
  SitesCondition = Parenthesize(SitesCondition, true);

  SiteFilter = SitesCondition;
  AppendAndCondition(SiteFilter, "INACTIVE=.F.");
  AppendAndCondition(SiteFilter, "NOLOOKUP=.F.");

  const std::vector<std::string> categories = MemoLines(*userGrp_, "reptcat");
  if (!categories.empty()) {
    std::string any;
    // The codes are joined by OR on their own first; with X and Y, a record must satisfy
    // NOLIST=.F. and have one of the two codes.
    for (const std::string& code : categories) AppendOrCondition(any, FilterTerm("CODE", code));
    ReptCatFilter = any.empty() ? "NOLIST=.F."
                                : Parenthesize("NOLIST=.F.", true) + " AND " + Parenthesize(any, true);
  } else {
    ReptCatFilter = SourceIs2() ? FilterTerm("CODE", "****") : "NOLIST=.F.";
  }

  BatchFilter = "(ADDRCODE=NULL)";
  if (!gSiteForUsers.empty()) BatchFilter += "AND " + Parenthesize(FilterTerm("BATCHSITE", gSiteForUsers));
  const std::string own = users_->vStr("BtchFilter");
  if (!IsBlankText(own)) BatchFilter = own;

  const std::string domain = users_->vStr("domain");
  DomainFilter = domain.empty() ? "(DOMAIN=NULL)" : Parenthesize(FilterTerm("DOMAIN", domain));
}

void TUser::RefreshUserTables() {
  std::string message;
  try {
    // Searches by the ScribeCode and Domain members, so LoadUser must have run before.
    if (!users_->FindPriKey({Value::OfText(ScribeCode)}))
      RaiseError("RefreshUserTables: Invalid User ID: " + ScribeCode);
    if (users_->vBool("inactive")) RaiseError("This user account is set as inactive");
    const std::string group = users_->vStr("usergrp");
    if (!userGrp_->FindPriKey({Value::OfText(Domain), Value::OfText(group)}))
      RaiseError("RefreshUserTables: Invalid user group: " + group);
  } catch (const std::exception& error) {
    message = error.what();
  }
  if (!message.empty()) {
    ErrMsg(message + " (Program will be halted)", 1);
    LogWithContext(message + " (Halted)", kLogNoContext, true);
    if (UserHooks().HaltProgram) UserHooks().HaltProgram();
    else std::exit(1);
    // HaltProgram is a callback and may return; without this, LoadUser would go on with records
    // that were just rejected.
    return;
  }
  LoadUser();
}

namespace {

// A private copy of a user table that takes the host's answer, so that the local record is
// replaced only when the host answered. It lives in a folder of its own (only this process's),
// which goes with it, whatever happened.
template <class Table>
class HostCopy {
public:
  // mkdtemp writes the unique suffix over the X characters in place, so it needs the string's own
  // writable buffer.
  explicit HostCopy(const std::string& name) {
    ForceFolderEx(gTemp_Path);
    std::string folder = gTemp_Path + "usersync-" + name + "-XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr)
      RaiseError("(SyncWithHostTables) Could not create a folder in " + gTemp_Path + ": " + std::strerror(errno));
    folder_ = folder + "/";
    try {
      table_.Open(LocalConnectionTypeCode(), folder_);
    } catch (...) {
      // No destructor runs for an object whose constructor threw, so the new folder has to be
      // removed here.
      Remove();
      throw;
    }
  }
  ~HostCopy() { Remove(); }
  HostCopy(const HostCopy&) = delete;
  HostCopy& operator=(const HostCopy&) = delete;

  Table& Fetch(const std::string& sql) {
    // The host's answer files hold the user's records too: they are downloaded into the private
    // folder and go with it.
    const std::string temp = gTemp_Path;
    // Restores gTemp_Path on an exception as well. It refers to temp, which is declared earlier
    // and so destroyed later.
    struct Restore {
      const std::string& value;
      ~Restore() { gTemp_Path = value; }
    } restore{temp};
    gTemp_Path = folder_;
    HttpClientLib->ExecuteSQL("%root%\\system\\shared", sql, false, false, table_, 1);
    table_.Engine().SelectNaturalOrder();
    return table_;
  }

private:
  // Runs from the destructor, possibly during unwinding, so failures are swallowed. The table is
  // closed before its files are deleted.
  void Remove() noexcept {
    try {
      table_.CloseTable();
    } catch (...) {
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  std::string folder_;
  Table table_;
};

// Deletes the local record the table is on and appends the staging table's first record.
void ReplaceRecord(TZelAdsTable& local, bool localFound, TZelAdsTable& staging) {
  // DeleteRec needs the table still on the record the caller's FindPriKey found. If the host sent
  // no record, nothing is appended; for the user record, SyncWithHostTables then raises at its
  // closing lookup.
  if (localFound) local.DeleteRec();
  if (!staging.Engine().HasRecord()) return;
  local.AppendRec();
  local.InitLogicalFields();
  local.LoadFromTable3(staging);
  local.PostRec();
}

}  // namespace

void TUser::SyncWithHostTables() {
  if (SourceIs1()) return;
  const std::string group = users_->vStr("UserGrp");
  const std::string domain = users_->vStr("Domain");

  {
    // The inner block ends the staging copy, and its folder with it, before the group is fetched.
    HostCopy<Users_Table> hostUser("users");
    Users_Table& fetched = hostUser.Fetch("SELECT * FROM Users WHERE Scribe = " + SqlStringLiteral(gScribeCode));
    ReplaceRecord(*users_, users_->FindPriKey({Value::OfText(gScribeCode)}), fetched);
  }
  {
    // In SQL an equality test does not match NULL, so an empty domain needs IS NULL.
    const std::string domainTerm = domain.empty() ? "Domain IS NULL" : "Domain = " + SqlStringLiteral(domain);
    HostCopy<UserGrp_Table> hostGroup("usergrp");
    UserGrp_Table& fetched =
        hostGroup.Fetch("SELECT * FROM UserGrp WHERE Name = " + SqlStringLiteral(group) + " AND " + domainTerm);
    ReplaceRecord(*userGrp_, userGrp_->FindPriKey({Value::OfText(domain), Value::OfText(group)}), fetched);
  }

  // Besides checking, these lookups leave both tables on the new records, which the second
  // CheckPassword in VerifyPassword reads.
  if (!users_->FindPriKey({Value::OfText(gScribeCode)}))
    RaiseError("(SyncWithHostTables) Could not find User record after getting record from host");
  if (!userGrp_->FindPriKey({Value::OfText(users_->vStr("domain")), Value::OfText(users_->vStr("UserGrp"))}))
    RaiseError("(SyncWithHostTables) Could not find UserGrp record after getting record from host");
}

bool TUser::ShowProtectedTextAsBlack() {
  // Refills the setting from the group record the table is on, so the answer does not depend on
  // what was loaded at sign-in.
  userGrp_->LoadSettings();
  return userGrp_->ShowProtectedTextAsBlack;
}
