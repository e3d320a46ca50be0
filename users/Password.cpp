// The password step of the sign-in and the password rules of the user's group: the rules text,
// the checks of a new password and storing it with its history.
#include "users/User.h"

#include "core/Errors.h"
#include "core/Global.h"
#include "log/Reporting.h"
#include "util/StrUtils.h"

#include <algorithm>
#include <string_view>

namespace {

// Carries the password step of the sign-in and the change of a password under the rules in the
// user's group record. VerifyPassword runs CheckPassword, refreshes the records from the host when
// the result is not a plain pass, checks again, and then raises, asks for a change through
// UserHooks or lets the user in. For a change, ValidateNewPassword only tests and SetPassword only
// stores, so a caller has to run them in that order. Both rely on the records ValidateLoginID
// positioned.
constexpr std::string_view kSpecialCharacters = "!#$%&()*+,./:;<>?@[\\]^_{|}~";
// User.cpp has its own constant of this name for the seed password; both must match the width of
// the record's field.
constexpr size_t kPasswordWidth = 15;

// False for an empty text, so an empty password fails whichever character rules are in force.
bool HasAny(const std::string& text, bool (*test)(char)) { return std::any_of(text.begin(), text.end(), test); }
bool IsLetter(char c) { return IsUpperLetter(c) || IsLowerLetter(c); }
bool IsSpecial(char c) { return kSpecialCharacters.find(c) != std::string_view::npos; }

}  // namespace

std::string TUser::GetPasswordRulesText() {
  UserGrp_Table& group = *userGrp_;
  std::vector<std::string> lines;
  const int minLength = group.vInt("MinPWLen");
  if (minLength > 0) lines.push_back("Minimum password length " + std::to_string(minLength));
  if (group.vBool("PWAlpha")) lines.push_back("At least one alphabetic character (A-Z)");
  // Mixed case is demanded only together with PWCaseSen, because CheckPassword otherwise compares
  // in upper case and the mix would add nothing. ValidateNewPassword uses the same pair of
  // conditions.
  if (group.vBool("PWCase") && group.vBool("PWCaseSen"))
    lines.push_back("At least one uppercase (A-Z) and one lowercase (a-z) character");
  if (group.vBool("PWNumeric")) lines.push_back("At least one numeric character (0-9)");
  if (group.vBool("PWSpecial")) lines.push_back("At least one \"special\" character (!@#$%&*()-+{}[]:;<>?/\\)");
  if (group.vBool("NoPWReuse")) lines.push_back("Cannot re-use old passwords");
  const int expire = group.vInt("PWExpire");
  if (expire > 0) lines.push_back("Passwords expire after " + std::to_string(expire) + " days");
  if (lines.empty()) return "(No password rules defined for this User Group)";
  std::string text;
  // The separator goes between lines only: MinPWLen 8 with PWNumeric gives two lines joined by one
  // CR LF and none at the end.
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += "\r\n";
    text += lines[i];
  }
  return text;
}

void TUser::ValidateNewPassword(const std::string& newPassword) {
  UserGrp_Table& group = *userGrp_;
  if (AnsiUpperCase(newPassword) == AnsiUpperCase(users_->vStr("LoginID")))
    RaiseError("Password cannot be the same as your Login ID");
  const int minLength = group.vInt("MinPWLen");
  // The cast keeps the comparison signed; against an unsigned size, a negative MinPWLen would turn
  // into a huge number and reject every password.
  if (static_cast<int>(newPassword.size()) < minLength)
    RaiseWarning("Password length must be at least " + std::to_string(minLength) + " characters");
  if (newPassword.find(' ') != std::string::npos) RaiseWarning("Password cannot contain spaces");
  if (group.vBool("PWAlpha") && !HasAny(newPassword, IsLetter))
    RaiseWarning("Password must contain at least one alphabetic character (A-Z, a-z)");
  if (group.vBool("PWCase") && group.vBool("PWCaseSen")) {
    if (!HasAny(newPassword, IsUpperLetter)) RaiseWarning("Password must contain at least one uppercase character (A-Z)");
    if (!HasAny(newPassword, IsLowerLetter)) RaiseWarning("Password must contain at least one lowercase character (a-z)");
  }
  if (group.vBool("PWNumeric") && !HasAny(newPassword, IsDigitChar))
    RaiseWarning("Password must contain at least one numeric character (0-9)");
  if (group.vBool("PWSpecial") && !HasAny(newPassword, IsSpecial))
    RaiseWarning("Password must contain at least \"special\" character (#,!,$, etc)");
  if (group.vBool("NoPWReuse")) {
    users_->SaveMemoToStrings("PWList");
    for (const std::string& former : users_->SettingsValues)
      if (AnsiSameText(former, newPassword)) RaiseWarning("This password has already been used");
  }
  // The record keeps 15 characters: a longer password could never be typed back.
  if (newPassword.size() > kPasswordWidth)
    RaiseWarning("Password cannot be longer than " + std::to_string(kPasswordWidth) + " characters");
}

void TUser::SetPassword(const std::string& newPassword) {
  const std::string scrambled = ScrambleText(newPassword);
  // Entering the stored password again changes nothing: LastPWChg and ResetPW keep their values,
  // so this neither restarts the expiry period nor clears a demanded reset.
  if (scrambled == users_->vStr("Password")) return;
  users_->Edit();
  try {
    users_->sStr("Password", scrambled);
    users_->sStr("LastPWChg", TodayStr());
    users_->sBool("ResetPW", false);
    if (userGrp_->vBool("NoPWReuse")) {
      users_->SaveMemoToStrings("PWList");
      std::vector<std::string> history = users_->SettingsValues;
      const bool known = std::any_of(history.begin(), history.end(),
                                     [&](const std::string& line) { return AnsiSameText(line, newPassword); });
      if (!known) {
        history.push_back(newPassword);
        users_->LoadMemoFromStrings("PWList", history);
      }
    }
    users_->PostRec();
  } catch (...) {
    users_->Engine().Cancel();
    throw;
  }
  // Reached only after a successful post, so a failed change leaves the members and gPassword as
  // they were. The stored form is read back from the record.
  StoredPassword = users_->vStr("password");
  CurrentPassword = newPassword;
  gPassword = StoredPassword;
}

bool CancelPasswordChange() {
  ErrMsg("Your password has either expired or needs to be changed; it cannot be changed in an unattended run", 2);
  return false;
}

bool VerifyPassword(const std::string& typedPassword) {
  TUser& user = *gUser;
  int code = user.CheckPassword(typedPassword);
  // Codes for a reset or an expired password also lead to the host, since the password may have
  // been changed there already.
  if (code > 0 && !SourceIs1()) {
    // The host may know a newer password or a lifted suspension. When it cannot be asked, the
    // local records answer.
    try {
      {
        // The host is asked as the person signing in, with the password typed, so that it can
        // check who asks before it hands out the user's records (nobody is signed in yet).
        const std::string signedIn = gPassword;
        gPassword = ScrambleText(typedPassword);
        // Puts gPassword back on an exception too. It keeps a reference to signedIn, which must
        // therefore be declared before it.
        struct Restore {
          const std::string& value;
          ~Restore() { gPassword = value; }
        } restore{signedIn};
        user.SyncWithHostTables();
      }
      // Replaces the first result; if the synchronization throws, this line is skipped and the
      // first result stands.
      code = user.CheckPassword(typedPassword);
    } catch (const std::exception& error) {
      TraceLog("VerifyPassword", std::string("the user's records could not be read from the host: ") + error.what());
    }
  }
  switch (code) {
  // There is no break after these cases: they rely on RaiseError leaving by exception, or control
  // would run into the next case.
  case PasswordWrong: RaiseError("Invalid Password");
  case PasswordSuspended: RaiseError("Your account has been suspended. Please contact your system administrator.");
  case PasswordMustReset:
  case PasswordExpired:
    if (!UserHooks().ShowPasswordChange) return CancelPasswordChange();
    return UserHooks().ShowPasswordChange(user);
  default: return true;
  }
}
