// The LOGIN and LOGOUT records of the user activity log, and the user settings file.
#include "users/User.h"

#include "core/Global.h"
#include "platform/Ini.h"
#include "tables/DataModule.h"
#include "util/StrUtils.h"

#include <chrono>

// Writes sign-in and sign-out records to the activity log and reads the user's settings file.
// LogLogin and LogLogout both go through WriteActivity, which opens the log for one record and
// closes it again. LoginTime and LoginWritten link the two: a LOGOUT is written only after a LOGIN
// was posted, and its elapsed time counts from that LOGIN. LoadUser must have run first, since the
// records take ScribeCode and Name from it and the settings path comes from gScribe_Path.
void TUser::OpenUserLog() {
  ReconnectAds();
  if (!userLog_) userLog_ = std::make_unique<UserLog_Table>();
  userLog_->Open(gServerType, gShared_Path);
}

// Swallows exceptions because Closer calls it from a destructor, where an escaping exception would
// end the process.
void TUser::CloseUserLog() {
  try {
    if (userLog_) userLog_->CloseTable();
  } catch (...) {
  }
}

void TUser::LogLogin() { WriteActivity("LOGIN"); }

void TUser::LogLogout() {
  if (!LoginWritten) return;
  WriteActivity("LOGOUT");
}

void TUser::WriteActivity(const std::string& activity) {
  // Declared before OpenUserLog is called, so the log is closed even when opening it fails
  // partway.
  struct Closer {
    TUser& user;
    ~Closer() { user.CloseUserLog(); }
  } closer{*this};
  OpenUserLog();
  const bool login = activity == "LOGIN";
  if (login) {
    LoginTime = LocalNow();
    LoginWritten = false;
  }
  UserLog_Table& log = *userLog_;
  try {
    log.AppendRec();
    log.InitLogicalFields();
    log.sStr("SCRIBE", ScribeCode);
    log.sStr("NAME", Name);
    log.sStr("DOMAIN", users_->vStr("domain"));
    log.sStr("SERVCTR", users_->vStr("servctr"));
    log.sStr("SCRIBEMGR", users_->vStr("scribemgr"));
    log.sStr("USERTYPE", users_->vStr("usertype"));
    log.sStr("ACTIVITY", activity);
    const std::string today = TodayStr();
    const std::string now = NowTimeStr();
    log.sStr("START_DATE", today);
    log.sStr("START_TIME", now);
    if (!login) {
      ElapsedTime = std::chrono::duration_cast<std::chrono::milliseconds>(LocalNow() - LoginTime);
      // Negative if the clock was set back; the reduction below then still gives a valid time of
      // day, as -10 becomes 86390, or 23:59:50.
      const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(ElapsedTime).count();
      // The time of day of the difference: it starts again from zero after 24 hours.
      const long long ofDay = ((seconds % 86400) + 86400) % 86400;
      log.sStr("END_DATE", today);
      log.sStr("END_TIME", now);
      log.sInt("ELAPSECS", static_cast<int>(seconds));
      // After 90000 seconds this holds 1:00:00, while ELAPSECS keeps 90000 and ELAPHOURS 25.0.
      log.sStr("ELAPTIME", HMSToTime(static_cast<int>(ofDay / 3600), static_cast<int>(ofDay / 60 % 60),
                                     static_cast<int>(ofDay % 60)));
      log.sReal("ELAPHOURS", static_cast<double>(seconds) / 3600.0);
    }
    log.PostRec();
    // Set only after the post: true after a LOGIN, false after a LOGOUT, so a second LogLogout
    // does nothing.
    LoginWritten = login;
  } catch (...) {
    try {
      // Has its own try so that a failing Cancel cannot replace the original exception, which is
      // rethrown below.
      if (log.Active()) log.Engine().Cancel();
    } catch (...) {
    }
    LoginWritten = false;
    throw;
  }
}

void TUser::LoadUserSettings() {
  const TIniFile ini(gScribe_Path + "UserSettings.ini");
  const char* const section = "Settings";
  TUserSettings s;
  s.WPZoomPct = ini.ReadInteger(section, "WPZoomPct", 120);
  s.ClrScheme = ini.ReadString(section, "ClrScheme", "DEFAULT");
  s.ParaReset = ini.ReadBool(section, "ParaReset", true);
  s.AutoCap = ini.ReadBool(section, "AutoCap", true);
  s.AutoStartNewReport = ini.ReadBool(section, "AutoStartNewReport", true);
  s.AnyModalEditorFontSize = ini.ReadInteger(section, "AnyModalEditorFontSize", 12);
  if (s.AnyModalEditorFontSize < 8) s.AnyModalEditorFontSize = 12;
  s.RemoveFromListAfterEditing = ini.ReadBool(section, "RemoveFromListAfterEditing", false);
  s.AutoStartVoiceClient = ini.ReadBool(section, "AutoStartVoiceClient", true);
  s.AutoLoadNextReviewReport = ini.ReadBool(section, "AutoLoadNextReviewReport", false);
  s.LiveSpellCheck = ini.ReadBool(section, "LiveSpellCheck", true);
  s.HighlightOnPlayback = ini.ReadBool(section, "HighlightOnPlayback", true);
  s.ExpandTypeDisabled = ini.ReadBool(section, "ExpandTypeDisabled", false);
  s.NoAutoDownloadReviewAudioJob = ini.ReadBool(section, "NoAutoDownloadReviewAudioJob", false);
  s.EditingLayoutMode = ini.ReadString(section, "EditingLayoutMode", "Layout");
  // Assigned in one step at the end, so an exception while reading leaves the former settings
  // whole.
  Settings = s;
}
