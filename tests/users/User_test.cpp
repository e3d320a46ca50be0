// The signed-in user against real user tables: seeding, login validation, the password check
// with attempt counting, suspension and expiry, loading the user with its lists and filters,
// the re-validation after a database update.
#include "tests/users/UserTestSupport.h"

#include "db/engine/Expression.h"
#include "tables/Sites0.h"

#include <chrono>

using namespace usertest;

namespace {

// Runs TUser against tables in a temporary folder and checks what it returns, what it stores and
// which globals it sets. The usual path is to add a group and a user, call ValidateLoginID to
// select that user, and then call CheckPassword or LoadUser. The first User() call on empty tables
// also seeds a manager user and group, which stay beside the records a test adds. Stored values
// are read through a separate table object, so a change that was never posted would show. Dates
// for the expiry cases are counted back from today, so they do not go stale.
std::string DaysAgo(int days) {
  using namespace std::chrono;
  // floor cuts off the time of day, which leaves whole calendar days to subtract. The conversion
  // to year_month_day then takes care of month and year ends: one day before 1 March is the last
  // day of February.
  const auto day = floor<std::chrono::days>(LocalNow()) - std::chrono::days(days);
  const year_month_day ymd{day};
  // chrono converts month and day explicitly to unsigned, hence the double casts.
  return MakeDateStr(static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
                     static_cast<int>(static_cast<unsigned>(ymd.day())));
}

class UserTest : public UserTables {};

TEST_F(UserTest, EmptyTablesGetTheManagerUserAndGroup) {
  TUser& user = User();
  EXPECT_EQ(user.UsersTable().Engine().RecordCount(), 1);
  EXPECT_EQ(user.UserGrpTable().Engine().RecordCount(), 1);
  EXPECT_EQ(Stored("MGR", "loginid"), "MGR");
  EXPECT_EQ(Stored("MGR", "name"), "MANAGER, SYSTEM");
  EXPECT_EQ(Stored("MGR", "usergrp"), "MANAGER");
  EXPECT_EQ(Stored("MGR", "usertype"), "EMPLOYEE");
  EXPECT_EQ(Stored("MGR", "site"), "");
  EXPECT_EQ(ScrambleText(Stored("MGR", "password")), kSeed);
  UserGrp_Table& group = user.UserGrpTable();
  // The group key has two parts, and the first one is empty for the seeded group. ASSERT is used
  // because the reads below need this record to be current.
  ASSERT_TRUE(group.FindPriKey({engine::Value::OfText(""), engine::Value::OfText("MANAGER")}));
  EXPECT_EQ(group.vStr("desc"), "SYSTEM MANAGER");
  // The seeded lists are separated by a carriage return alone, while the lists these tests write
  // themselves use CR LF.
  EXPECT_EQ(group.vStr("fileaccess"), "User Groups\rUsers");
  EXPECT_EQ(group.vStr("programs"), "File Manager\rQuorvane Client");

  // The manager signs in with the seed password, before any other user exists.
  user.ValidateLoginID("", "", "mgr");
  EXPECT_EQ(user.CheckPassword(kSeed), PasswordOK);
  // Dropping gUser makes the next User() open the same files with a new TUser. It finds a user
  // already there and must not add a second manager.
  gUser.reset();
  EXPECT_EQ(User().UsersTable().Engine().RecordCount(), 1);  // seeded once
}

TEST_F(UserTest, AnEmptyUsersTableNeedsTheSeedPassword) {
  // The change is made on a copy and installed again, so the other settings stay valid and the
  // missing seed password is the one possible cause of the error.
  InstallationSettings s = Installation();
  s.managerSeedPassword.clear();
  SetInstallation(s);
  try {
    // User() creates the TUser on first use, so the error of its constructor surfaces here.
    User();
    FAIL() << "seeded without a password";
  } catch (const EQorvError& e) {
    EXPECT_STREQ(e.what(), "TUser: the installation settings hold no manager seed password");
  }
}

// The whole message is compared, including the login ID and site as they were typed.
struct LoginCase {
  const char* domain;
  const char* site;
  const char* loginID;
  const char* message;  // empty: accepted
};

class ValidateLoginIDTest : public UserTables, public ::testing::WithParamInterface<LoginCase> {};

TEST_P(ValidateLoginIDTest, ChecksInOrder) {
  AddGroup("STAFF");
  // The three users share site S1 and differ in one point each: JDOE is valid, GONE is inactive,
  // and LOST names a group that was never added.
  AddUser("JDOE", "pw", {{"site", "S1"}});
  AddUser("GONE", "pw", {{"site", "S1"}, {"inactive", "T"}});
  AddUser("LOST", "pw", {{"site", "S1"}, {"usergrp", "NOGROUP"}});
  const LoginCase& c = GetParam();
  // Cleared first, so the catch branch can show that a refused login leaves no scribe code behind.
  gScribeCode.clear();
  try {
    User().ValidateLoginID(c.domain, c.site, c.loginID);
    EXPECT_STREQ("", c.message);
    // The scribe code comes from the record, while gLoginID and gSiteForUsers keep what was typed,
    // such as "jdoe" and "s1". LoadUser later replaces both with the record's spelling.
    EXPECT_EQ(gScribeCode, "JDOE");
    EXPECT_EQ(gLoginID, c.loginID);
    EXPECT_EQ(gSiteForUsers, c.site);
  } catch (const EQorvError& e) {
    EXPECT_STREQ(e.what(), c.message);
    EXPECT_EQ(gScribeCode, "");
  }
}

// The first two cases show that letter case is ignored. "jdo" shows that the beginning of a login
// ID is not enough, and domain "X" that the domain must match too.
INSTANTIATE_TEST_SUITE_P(
    Messages, ValidateLoginIDTest,
    ::testing::Values(LoginCase{"", "s1", "jdoe", ""}, LoginCase{"", "S1", "JDOE", ""},
                      LoginCase{"", "S1", "  ", "Login ID cannot be blank"},
                      LoginCase{"", "S2", "jdoe", "Invalid Login ID: jdoe (Site: S2)"},
                      LoginCase{"", "S1", "jdo", "Invalid Login ID: jdo (Site: S1)"},
                      LoginCase{"X", "S1", "jdoe", "Invalid Login ID: jdoe (Site: S1)"},
                      LoginCase{"", "S1", "gone", "Login ID is currently inactive: gone"},
                      LoginCase{"", "S1", "lost",
                                "Login ID does not have a valid USER GROUP assigned. Domain= UserGrp=NOGROUP"}));

class PasswordCheckTest : public UserTables {
protected:
  // Works on whatever gUser and the shared folder hold at the time, so a test can empty both and
  // sign in again under other group rules.
  void SignInFor(const std::string& password, Fields group, Fields user = {}) {
    AddGroup("STAFF", std::move(group));
    AddUser("JDOE", password, std::move(user));
    User().ValidateLoginID("", "", "JDOE");
  }
};

TEST_F(PasswordCheckTest, ThreeWrongTriesAreCountedAndTheFourthSuspends) {
  // Suspension needs a count above MaxAttempt. Tries 1 to 3 are not above 3 and are just wrong;
  // the fourth makes the count 4 and suspends the user.
  SignInFor("right", {{"MaxAttempt", "3"}});
  for (int attempt = 1; attempt <= 3; ++attempt) {
    EXPECT_EQ(User().CheckPassword("wrong"), PasswordWrong);
    EXPECT_EQ(Stored("JDOE", "Attempts"), std::to_string(attempt));
    EXPECT_EQ(Stored("JDOE", "Suspended"), "F");
  }
  EXPECT_EQ(User().CheckPassword("wrong"), PasswordSuspended);
  EXPECT_EQ(Stored("JDOE", "Attempts"), "4");
  EXPECT_EQ(Stored("JDOE", "Suspended"), "T");
  EXPECT_EQ(Stored("JDOE", "SuspendDT"), TodayStr());
  EXPECT_EQ(Stored("JDOE", "SuspendTM").size(), 8u);
  // Once suspended, even the right password is refused.
  EXPECT_EQ(User().CheckPassword("right"), PasswordSuspended);
}

TEST_F(PasswordCheckTest, WithoutMaxAttemptWrongTriesChangeNothing) {
  // Attempts starts at 2 instead of 0, so both an increase and a reset would be noticed.
  SignInFor("right", {{"MaxAttempt", "0"}}, {{"Attempts", "2"}});
  for (int i = 0; i < 5; ++i) EXPECT_EQ(User().CheckPassword("wrong"), PasswordWrong);
  EXPECT_EQ(Stored("JDOE", "Attempts"), "2");
  EXPECT_EQ(Stored("JDOE", "Suspended"), "F");
  // Nor does a right one: the count is reset only where tries are counted.
  EXPECT_EQ(User().CheckPassword("right"), PasswordOK);
  EXPECT_EQ(Stored("JDOE", "Attempts"), "2");
}

TEST_F(PasswordCheckTest, TheRightPasswordResetsTheCount) {
  SignInFor("right", {{"MaxAttempt", "3"}});
  EXPECT_EQ(User().CheckPassword("wrong"), PasswordWrong);
  EXPECT_EQ(User().CheckPassword("wrong"), PasswordWrong);
  // Two wrong tries leave the count at 2, within the limit of 3, so the right password is still
  // accepted and sets the count back to 0.
  EXPECT_EQ(User().CheckPassword("right"), PasswordOK);
  EXPECT_EQ(Stored("JDOE", "Attempts"), "0");
}

TEST_F(PasswordCheckTest, LetterCaseCountsOnlyWhenTheGroupSaysSo) {
  SignInFor("Secret", {{"PWCaseSen", "F"}});
  EXPECT_EQ(User().CheckPassword("sECRET"), PasswordOK);
  // A group that ignores letter case keeps the typed password in upper case.
  EXPECT_EQ(User().CurrentPassword, "SECRET");
  // The TUser goes first because it has the tables in this folder open. The emptied folder then
  // lets SignInFor add STAFF and JDOE again without clashing with the earlier records.
  gUser.reset();
  std::filesystem::remove_all(gShared_Path);
  std::filesystem::create_directories(gShared_Path);
  SignInFor("Secret", {{"PWCaseSen", "T"}});
  EXPECT_EQ(User().CheckPassword("sECRET"), PasswordWrong);
  EXPECT_EQ(User().CheckPassword("Secret"), PasswordOK);
}

// reset becomes the ResetPW field of the record, and expected is the result of CheckPassword for
// the right password.
struct ExpiryCase {
  int daysAgo;
  bool reset;
  int expected;
};

class ExpiryTest : public PasswordCheckTest, public ::testing::WithParamInterface<ExpiryCase> {};

TEST_P(ExpiryTest, NinetyDaysAreStillValid) {
  const ExpiryCase& c = GetParam();
  SignInFor("pw", {{"PWExpire", "90"}},
            {{"LastPWChg", DaysAgo(c.daysAgo)}, {"ResetPW", c.reset ? "T" : "F"}});
  EXPECT_EQ(User().CheckPassword("pw"), c.expected);
}

// A password expires when its age exceeds PWExpire: 90 days are not above 90 and pass, 91 are and
// fail. The last case is changed today and still has to be reset, so the flag works without any
// expiry.
INSTANTIATE_TEST_SUITE_P(Days, ExpiryTest,
                         ::testing::Values(ExpiryCase{90, false, PasswordOK},
                                           ExpiryCase{91, false, PasswordExpired},
                                           ExpiryCase{91, true, PasswordMustReset},  // reset wins
                                           ExpiryCase{0, true, PasswordMustReset}));

class LoadUserTest : public UserTables {
protected:
  void SetUp() override {
    UserTables::SetUp();
    gSites_Path = root.Path() + "system/sites/";
  }
};

TEST_F(LoadUserTest, FillsTheIdentityAndTheGlobals) {
  // The misc field holds one name=value pair per line. ReportAccessExpr is set in both records and
  // EditDocumentExpr in the group's alone, which shows both sides of the precedence checked below.
  AddGroup("STAFF", {{"FileAccess", "Users\r\nReports"}, {"Programs", "Client"}, {"Functions", "F1"},
                     {"Statuses", "S1\r\nS2"}, {"misc", "AllowSinglePassword=1\r\nReportAccessExpr=GROUPEXPR\r\nEditDocumentExpr=GROUPDOC"}});
  AddUser("JDOE", "pw", {{"site", "S1"}, {"name", "DOE, JANE"}, {"usertype", "MT"}, {"eDoctor", "D7"},
                         {"ServCtr", "SC"}, {"misc", "NoAdsInternet=1\r\nReportAccessExpr=OWNEXPR"}});
  TUser& user = User();
  user.ValidateLoginID("", "s1", "jdoe");
  user.LoadUser();
  EXPECT_EQ(gScribeCode, "JDOE");
  // The login was typed as "jdoe" for site "s1"; LoadUser puts the spelling of the record into the
  // globals.
  EXPECT_EQ(gLoginID, "JDOE");
  EXPECT_EQ(gUserName, "DOE, JANE");
  EXPECT_EQ(gUserType, "MT");
  EXPECT_EQ(gDoctor, "D7");
  EXPECT_EQ(gSiteForUsers, "S1");
  // CheckPassword was never called here, so the password must have come from the user record,
  // still scrambled.
  EXPECT_EQ(ScrambleText(gPassword), "pw");
  EXPECT_EQ(gScribe_Path, gUsers_Path + "JDOE/");
  // SetUp creates no folder below gUsers_Path, so LoadUser must have made this one.
  EXPECT_TRUE(std::filesystem::is_directory(gScribe_Path));
  EXPECT_TRUE(gNoAdsInternet);
  EXPECT_TRUE(gAllowSinglePassword);
  EXPECT_EQ(user.ServCtr, "SC");
  EXPECT_EQ(user.FileAccessList, (std::vector<std::string>{"Users", "Reports"}));
  EXPECT_EQ(user.StatusesList, (std::vector<std::string>{"S1", "S2"}));
  EXPECT_EQ(user.ReportAccessExpr, "OWNEXPR");   // the user's own wins
  EXPECT_EQ(user.EditDocumentExpr, "GROUPDOC");  // else the group's
  EXPECT_EQ(user.Settings.WPZoomPct, 120);
}

TEST_F(LoadUserTest, EmptySiteListsGiveTheSiteSignedInFor) {
  AddGroup("STAFF");
  AddUser("JDOE", "pw", {{"site", "S1"}});
  TUser& user = User();
  user.ValidateLoginID("", "S1", "JDOE");
  user.LoadUser();
  // Neither the group nor the user lists any sites, so the site given at login becomes the whole
  // list.
  EXPECT_EQ(user.SitesList, std::vector<std::string>{"S1"});
  EXPECT_EQ(user.SitesCondition, " ((SITE=\"S1\"))");
  EXPECT_EQ(user.SiteFilter, " ((SITE=\"S1\")) AND (INACTIVE=.F.) AND (NOLOOKUP=.F.)");
  // The site signed in for also narrows the batches. Without one, as in the next test, the
  // BATCHSITE part is left out.
  EXPECT_EQ(user.BatchFilter, "(ADDRCODE=NULL)AND (BATCHSITE=\"S1\")");
  EXPECT_EQ(user.ReptCatFilter, "NOLIST=.F.");
  EXPECT_EQ(user.DomainFilter, "(DOMAIN=NULL)");
}

TEST_F(LoadUserTest, FiltersOfListsAndOfTheUserRecord) {
  // The blank line between C1 and C2 must not turn into an empty code in the category filter.
  AddGroup("STAFF", {{"sites", "A\r\nB"}, {"reptcat", "C1\r\n\r\nC2"}});
  AddUser("JDOE", "pw", {{"Domain", ""}, {"BtchFilter", ""}});
  TUser& user = User();
  user.ValidateLoginID("", "", "JDOE");
  user.LoadUser();
  EXPECT_EQ(user.SitesList, (std::vector<std::string>{"A", "B"}));
  // The OR terms stand in brackets of their own, so the INACTIVE and NOLOOKUP conditions apply to
  // both sites and not just to the last.
  EXPECT_EQ(user.SiteFilter, " ((SITE=\"A\") OR (SITE=\"B\")) AND (INACTIVE=.F.) AND (NOLOOKUP=.F.)");
  EXPECT_EQ(user.ReptCatFilter, " (NOLIST=.F.) AND  ((CODE=\"C1\") OR (CODE=\"C2\"))");
  EXPECT_EQ(user.BatchFilter, "(ADDRCODE=NULL)");
}

TEST_F(LoadUserTest, WithoutSitesTheRecordNamesWhatTheUserSees) {
  AddGroup("STAFF");
  // With no site list and no site at login, the account manager and site group of the record form
  // the condition. BtchFilter, when filled, replaces the built batch filter word for word.
  AddUser("JDOE", "pw", {{"AcctMgr", "AM1"}, {"SiteGroup", "G1"}, {"BtchFilter", "BATCHSITE=\"Q\""}});
  TUser& user = User();
  user.ValidateLoginID("", "", "JDOE");
  user.LoadUser();
  EXPECT_TRUE(user.SitesList.empty());
  EXPECT_EQ(user.SitesCondition, " ((ACCTMGR=\"AM1\") OR (SITEGROUP=\"G1\"))");
  EXPECT_EQ(user.BatchFilter, "BATCHSITE=\"Q\"");
  // LoadUser can run again on the same object and builds its filters anew, here with another
  // gSource that restricts the categories to the code "****".
  gSource = "2";
  user.LoadUser();
  EXPECT_EQ(user.ReptCatFilter, "CODE=\"****\"");
}

// A site code from a record can hold quotes and operators; the filter still admits just that
// site, on the real sites table.
TEST_F(LoadUserTest, ValuesWithQuotesAndOperatorsKeepTheirMeaning) {
  // Pasted into the filter unescaped, this value would close the quoted text and the bracket and
  // add OR (.T., a term that is true for each record.
  const std::string hostile = "X\") OR (.T.";
  AddGroup("STAFF", {{"sites", hostile + "\r\nO'B"}});
  AddUser("JDOE", "pw");
  TUser& user = User();
  user.ValidateLoginID("", "", "JDOE");
  user.LoadUser();
  Sites_Table sites;
  sites.Open(0, gShared_Path);
  // The second code is X") OR, the first 6 characters of the listed value, and must not match the
  // longer one. "OTHER" and "Y" would appear if the .T. took effect.
  for (const std::string& code : {std::string("OTHER"), hostile.substr(0, 6), std::string("O'B"), std::string("Y")}) {
    sites.AppendRec();
    sites.InitLogicalFields();
    sites.sStr("site", code);
    sites.PostRec();
  }
  // The engine parses and applies the filter itself, so the test covers its meaning and not just
  // its text.
  sites.SetFilter(user.SiteFilter);
  std::vector<std::string> seen;
  for (sites.Engine().First(); sites.Engine().HasRecord() && !sites.Engine().Eof(); sites.Engine().Next())
    seen.push_back(sites.vStr("site"));
  EXPECT_EQ(seen, std::vector<std::string>{"O'B"}) << user.SiteFilter;
}

TEST_F(LoadUserTest, AScribeCodeThatIsNoPlainNameIsRefused) {
  AddGroup("STAFF");
  // AddUser writes these fields after its own, so the scribe code becomes ".." while the login ID
  // stays EVIL and still passes ValidateLoginID.
  AddUser("EVIL", "pw", {{"scribe", ".."}});
  TUser& user = User();
  user.ValidateLoginID("", "", "EVIL");
  // The scribe code becomes a folder name below gUsers_Path, and ".." would lead to the parent
  // folder. The refusal has to come before gScribe_Path is set.
  EXPECT_THROW(user.LoadUser(), EQorvError);
  EXPECT_EQ(gScribe_Path, "");
}

TEST_F(LoadUserTest, RefreshHaltsWhenTheUserIsGone) {
  AddGroup("STAFF");
  AddUser("JDOE", "pw");
  TUser& user = User();
  user.ValidateLoginID("", "", "JDOE");
  user.LoadUser();
  int halts = 0;
  // Counts the halts instead of ending the test program. The hook refers to a local variable, and
  // TearDown removes it.
  UserHooks().HaltProgram = [&] { ++halts; };
  user.RefreshUserTables();
  EXPECT_EQ(halts, 0);

  Users_Table& users = user.UsersTable();
  // The edit below changes the current record, so JDOE's must be found first.
  ASSERT_TRUE(users.FindPriKey({engine::Value::OfText("JDOE")}));
  users.sBool("inactive", true);
  users.PostRec();
  user.RefreshUserTables();
  EXPECT_EQ(halts, 1);
  // Calling back() on an empty vector is undefined, so the test stops here if no message was
  // shown.
  ASSERT_FALSE(ui->shown.empty());
  EXPECT_EQ(ui->shown.back().what, "error");
  EXPECT_EQ(ui->shown.back().text, "This user account is set as inactive (Program will be halted)");

  // Relies on JDOE's record still being current after the refresh. With the record gone, the
  // message changes from an inactive account to an invalid user ID.
  users.DeleteRec();
  user.RefreshUserTables();
  EXPECT_EQ(ui->shown.back().text, "RefreshUserTables: Invalid User ID: JDOE (Program will be halted)");
}

TEST_F(LoadUserTest, ProtectedTextFollowsTheGroup) {
  AddGroup("STAFF", {{"misc", "ShowProtectedTextAsBlack=1"}});
  AddUser("JDOE", "pw");
  User().ValidateLoginID("", "", "JDOE");
  // ValidateLoginID alone is enough for this answer; LoadUser has not run.
  EXPECT_TRUE(User().ShowProtectedTextAsBlack());
}

}  // namespace
