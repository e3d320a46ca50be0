// The LOGIN and LOGOUT records of the user activity log and the user settings file.
#include "tests/users/UserTestSupport.h"

#include "platform/Ini.h"

#include <chrono>

using namespace usertest;

namespace {

// Writes LOGIN and LOGOUT records through TUser, reads them back from the log table, and checks
// the settings loaded from the user's ini file. SetUp signs JDOE in and loads the user first, so
// the user's fields and gScribe_Path are in place. Elapsed times are produced by moving LoginTime
// back instead of waiting. LoginWritten links the two records: a successful LogLogin sets it, and
// LogLogout writes a record just when it is set and then clears it.
class ActivityTest : public UserTables {
protected:
  void SetUp() override {
    UserTables::SetUp();
    AddGroup("STAFF");
    AddUser("JDOE", "pw", {{"name", "DOE, JANE"}, {"Domain", ""}, {"ServCtr", "SC1"}, {"ScribeMgr", "BOSS"},
                           {"UserType", "MT"}});
    User().ValidateLoginID("", "", "JDOE");
    User().LoadUser();
  }

  // The records of the activity log, in the order written.
  std::vector<std::map<std::string, std::string>> Records() {
    // A separate table object reads what was really stored, not what TUser still holds in memory.
    UserLog_Table log;
    log.Open(0, gShared_Path);
    log.Engine().SelectNaturalOrder();
    std::vector<std::map<std::string, std::string>> records;
    // An empty log has no current record, so the loop ends at once and the list stays empty.
    for (log.Engine().First(); log.Engine().HasRecord() && !log.Engine().Eof(); log.Engine().Next()) {
      std::map<std::string, std::string> r;
      for (const char* f : {"SCRIBE", "NAME", "DOMAIN", "SERVCTR", "SCRIBEMGR", "USERTYPE", "ACTIVITY",
                            "START_DATE", "START_TIME", "END_DATE", "END_TIME", "ELAPSECS", "ELAPTIME", "ELAPHOURS"})
        r[f] = log.vStr(f);
      records.push_back(r);
    }
    return records;
  }
};

TEST_F(ActivityTest, LoginAndLogoutRecordsCarryTheUserAndTheTimes) {
  User().LogLogin();
  EXPECT_TRUE(User().LoginWritten);
  // 90 minutes are 5400 seconds, 01:30:00 as a time and 1.5 as hours; the LOGOUT record must show
  // all three. The shift comes after LogLogin so that it affects the logout alone.
  User().LoginTime -= std::chrono::minutes(90);
  User().LogLogout();
  EXPECT_FALSE(User().LoginWritten);
  const auto records = Records();
  ASSERT_EQ(records.size(), 2u);
  for (const auto& r : records) {
    EXPECT_EQ(r.at("SCRIBE"), "JDOE");
    EXPECT_EQ(r.at("NAME"), "DOE, JANE");
    EXPECT_EQ(r.at("SERVCTR"), "SC1");
    EXPECT_EQ(r.at("SCRIBEMGR"), "BOSS");
    EXPECT_EQ(r.at("USERTYPE"), "MT");
    EXPECT_EQ(r.at("START_DATE"), TodayStr());
    EXPECT_EQ(r.at("START_TIME").size(), 8u);
  }
  const auto& login = records[0];
  EXPECT_EQ(login.at("ACTIVITY"), "LOGIN");
  EXPECT_EQ(login.at("END_DATE"), "");
  EXPECT_EQ(login.at("END_TIME"), "");
  EXPECT_EQ(login.at("ELAPSECS"), "");
  const auto& logout = records[1];
  EXPECT_EQ(logout.at("ACTIVITY"), "LOGOUT");
  EXPECT_EQ(logout.at("END_DATE"), TodayStr());
  // START_TIME and END_TIME are equal in a LOGOUT record, so the length of the session is found in
  // the ELAP fields and not in their difference.
  EXPECT_EQ(logout.at("END_TIME"), logout.at("START_TIME"));
  EXPECT_EQ(logout.at("ELAPSECS"), "5400");
  EXPECT_EQ(logout.at("ELAPTIME"), "01:30:00");
  // Compared as a number, so the way the table formats its decimals does not matter.
  EXPECT_EQ(StrToFloatSafe(logout.at("ELAPHOURS")), 1.5);
}

TEST_F(ActivityTest, TheTimeOfALongRunStartsAgainAfterADay) {
  User().LogLogin();
  // 25 hours are 90000 seconds. ELAPTIME drops the full day and shows 01:00:00, while ELAPSECS and
  // ELAPHOURS keep the whole span.
  User().LoginTime -= std::chrono::hours(25);
  User().LogLogout();
  const auto records = Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].at("ELAPSECS"), "90000");
  EXPECT_EQ(records[1].at("ELAPTIME"), "01:00:00");
  EXPECT_EQ(StrToFloatSafe(records[1].at("ELAPHOURS")), 25);
}

TEST_F(ActivityTest, OneLogoutPerLoginAndNoneWithoutOne) {
  User().LogLogout();
  EXPECT_TRUE(Records().empty());
  User().LogLogin();
  User().LogLogout();
  // LoginWritten is already false here, so this call adds nothing and the log holds two records,
  // not three.
  User().LogLogout();
  EXPECT_EQ(Records().size(), 2u);
}

TEST_F(ActivityTest, AFailedLoginRecordLeavesNoLogoutBehind) {
  // Text in place of the log table makes opening it fail, so LogLogin throws before a record
  // exists.
  root.Write("system/shared/USERLOG.ADT", "not a table");
  EXPECT_THROW(User().LogLogin(), std::exception);
  EXPECT_FALSE(User().LoginWritten);
  User().LogLogout();  // would fail the same way if it tried
  EXPECT_FALSE(User().LoginWritten);
}

TEST_F(ActivityTest, UserSettingsHaveTheirDefaults) {
  // The temporary folder is new and holds no UserSettings.ini, so LoadUser in SetUp left these
  // values at their defaults.
  const TUserSettings& s = User().Settings;
  EXPECT_EQ(s.WPZoomPct, 120);
  EXPECT_EQ(s.ClrScheme, "DEFAULT");
  EXPECT_TRUE(s.ParaReset);
  EXPECT_TRUE(s.AutoCap);
  EXPECT_TRUE(s.AutoStartNewReport);
  EXPECT_EQ(s.AnyModalEditorFontSize, 12);
  EXPECT_FALSE(s.RemoveFromListAfterEditing);
  EXPECT_TRUE(s.AutoStartVoiceClient);
  EXPECT_FALSE(s.AutoLoadNextReviewReport);
  EXPECT_TRUE(s.LiveSpellCheck);
  EXPECT_TRUE(s.HighlightOnPlayback);
  EXPECT_FALSE(s.ExpandTypeDisabled);
  EXPECT_FALSE(s.NoAutoDownloadReviewAudioJob);
  EXPECT_EQ(s.EditingLayoutMode, "Layout");
}

TEST_F(ActivityTest, UserSettingsAreReadFromTheUsersFolder) {
  struct Case { const char* size; int expected; };
  // Size 7 is too small and gives the default 12, while 8 is accepted as it stands, which puts the
  // lower limit at 8.
  for (const Case c : {Case{"7", 12}, Case{"8", 8}, Case{"20", 20}}) {
    // gScribe_Path already ends in a slash and was set by LoadUser, so the file lands in JDOE's
    // own folder.
    TIniFile ini(gScribe_Path + "UserSettings.ini");
    ini.WriteString("Settings", "AnyModalEditorFontSize", c.size);
    ini.WriteString("Settings", "WPZoomPct", "95");
    ini.WriteString("Settings", "AutoCap", "0");
    ini.WriteString("Settings", "EditingLayoutMode", "Draft");
    User().LoadUserSettings();
    EXPECT_EQ(User().Settings.AnyModalEditorFontSize, c.expected) << c.size;
    EXPECT_EQ(User().Settings.WPZoomPct, 95);
    EXPECT_FALSE(User().Settings.AutoCap);
    EXPECT_EQ(User().Settings.EditingLayoutMode, "Draft");
  }
}

}  // namespace
