// The password rules of the user's group, storing a new password with its history, and the
// password step of the sign-in.
#include "tests/users/UserTestSupport.h"

using namespace usertest;

namespace {

// Runs TUser's password functions against real user tables that hold a group STAFF and a user
// JDOE, with the rules and record fields supplied by each test. SignedIn writes both records and
// validates the login, so the password calls after it have a current user and group to work on.
// The tests then look at the text that describes the rules, the first rule a new password breaks,
// what a change writes to the record and to memory, and the sign-in step that may demand a new
// password.
class PasswordRulesTest : public UserTables {
protected:
  // The group must be stored before ValidateLoginID runs, because a user whose group cannot be
  // found is refused. The returned reference points into gUser and ends when TearDown resets it.
  TUser& SignedIn(Fields group, Fields user = {}) {
    AddGroup("STAFF", std::move(group));
    AddUser("JDOE", "Old1!", std::move(user));
    User().ValidateLoginID("", "", "JDOE");
    return User();
  }
};

TEST_F(PasswordRulesTest, RulesTextWithoutRules) {
  EXPECT_EQ(SignedIn({}).GetPasswordRulesText(), "(No password rules defined for this User Group)");
}

TEST_F(PasswordRulesTest, RulesTextOfTheAlphabeticRuleAlone) {
  EXPECT_EQ(SignedIn({{"MinPWLen", "0"}, {"PWAlpha", "T"}}).GetPasswordRulesText(),
            "At least one alphabetic character (A-Z)");
}

TEST_F(PasswordRulesTest, RulesTextOfEveryRuleInOrder) {
  // Fields is a map sorted by name, so the order of the expected lines comes from
  // GetPasswordRulesText and not from the order written here.
  TUser& user = SignedIn({{"MinPWLen", "8"}, {"PWAlpha", "T"}, {"PWCase", "T"}, {"PWCaseSen", "T"},
                          {"PWNumeric", "T"}, {"PWSpecial", "T"}, {"NoPWReuse", "T"}, {"PWExpire", "30"}});
  EXPECT_EQ(user.GetPasswordRulesText(),
            "Minimum password length 8\r\n"
            "At least one alphabetic character (A-Z)\r\n"
            "At least one uppercase (A-Z) and one lowercase (a-z) character\r\n"
            "At least one numeric character (0-9)\r\n"
            "At least one \"special\" character (!@#$%&*()-+{}[]:;<>?/\\)\r\n"
            "Cannot re-use old passwords\r\n"
            "Passwords expire after 30 days");
}

TEST_F(PasswordRulesTest, TheCaseRuleNeedsCaseSensitivePasswords) {
  TUser& user = SignedIn({{"PWCase", "T"}, {"PWCaseSen", "F"}});
  EXPECT_EQ(user.GetPasswordRulesText(), "(No password rules defined for this User Group)");
  EXPECT_NO_THROW(user.ValidateNewPassword("alllower"));
}

// For a refused password, warning picks the exception type: true for EQorvWarning, false for
// EQorvError.
struct RuleCase {
  const char* password;
  const char* message;  // empty: accepted
  bool warning;
};

class ValidateNewPasswordTest : public PasswordRulesTest, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(ValidateNewPasswordTest, TheFirstBrokenRuleRaises) {
  // Every rule is switched on at once, so a password that breaks several of them shows which check
  // runs first.
  TUser& user = SignedIn({{"MinPWLen", "6"}, {"PWAlpha", "T"}, {"PWCase", "T"}, {"PWCaseSen", "T"},
                          {"PWNumeric", "T"}, {"PWSpecial", "T"}, {"NoPWReuse", "T"}},
                         {{"PWList", "Used1!aa\r\nOld1!xx"}});
  const RuleCase& c = GetParam();
  try {
    user.ValidateNewPassword(c.password);
    EXPECT_STREQ(c.message, "") << c.password;
  } catch (const EQorvWarning& e) {
    // Handlers are tried in order, so a warning ends up here and not in the EQorvError handler
    // below.
    EXPECT_TRUE(c.warning) << c.password;
    EXPECT_STREQ(e.what(), c.message);
  } catch (const EQorvError& e) {
    EXPECT_FALSE(c.warning) << c.password;
    EXPECT_STREQ(e.what(), c.message);
  }
}

// "jdoe" is also shorter than 6 characters, yet the login ID message wins, so that check comes
// first. "abcd1!" has exactly 6 and passes the length check. "uSED1!AA" matches "Used1!aa" in the
// history despite the letter case. "Abcd1234567890!x" has 16 characters, one over the limit.
INSTANTIATE_TEST_SUITE_P(
    InOrder, ValidateNewPasswordTest,
    ::testing::Values(
        RuleCase{"jdoe", "Password cannot be the same as your Login ID", false},
        RuleCase{"Ab1!", "Password length must be at least 6 characters", true},
        RuleCase{"Ab1! xyz", "Password cannot contain spaces", true},
        RuleCase{"123456!", "Password must contain at least one alphabetic character (A-Z, a-z)", true},
        RuleCase{"abcd1!", "Password must contain at least one uppercase character (A-Z)", true},
        RuleCase{"ABCD1!", "Password must contain at least one lowercase character (a-z)", true},
        RuleCase{"Abcde!", "Password must contain at least one numeric character (0-9)", true},
        RuleCase{"Abcd1-", "Password must contain at least \"special\" character (#,!,$, etc)", true},
        RuleCase{"Abcd1=`'\"", "Password must contain at least \"special\" character (#,!,$, etc)", true},
        RuleCase{"uSED1!AA", "This password has already been used", true},
        RuleCase{"Abcd1234567890!x", "Password cannot be longer than 15 characters", true},
        RuleCase{"Abcd1~", "", false}, RuleCase{"Abcd1\\", "", false}, RuleCase{"Abcd1{", "", false}));

TEST_F(PasswordRulesTest, SetPasswordStoresItWithTheHistory) {
  TUser& user = SignedIn({{"NoPWReuse", "T"}}, {{"ResetPW", "T"}, {"LastPWChg", "01/01/2020"},
                                                {"PWList", "Old1!"}});
  user.SetPassword("New2@x");
  // Applying ScrambleText to a scrambled text gives the plain one back, so the same call serves to
  // store and to compare.
  EXPECT_EQ(ScrambleText(Stored("JDOE", "Password")), "New2@x");
  EXPECT_EQ(Stored("JDOE", "LastPWChg"), TodayStr());
  EXPECT_EQ(Stored("JDOE", "ResetPW"), "F");
  EXPECT_EQ(Stored("JDOE", "PWList"), "Old1!\r\nNew2@x");
  // CurrentPassword holds plain text while gPassword and StoredPassword hold the scrambled form.
  // All three must follow the change along with the record.
  EXPECT_EQ(user.CurrentPassword, "New2@x");
  EXPECT_EQ(ScrambleText(gPassword), "New2@x");
  EXPECT_EQ(ScrambleText(user.StoredPassword), "New2@x");
  // The former password in other letters is refused from now on.
  EXPECT_THROW(user.ValidateNewPassword("OLD1!"), EQorvWarning);
  // The new password went into the history as well, so it cannot be chosen again either, whatever
  // its letter case.
  EXPECT_THROW(user.ValidateNewPassword("new2@X"), EQorvWarning);
}

TEST_F(PasswordRulesTest, WithoutNoPWReuseNoHistoryIsKept) {
  TUser& user = SignedIn({});
  user.SetPassword("Another9");
  EXPECT_EQ(Stored("JDOE", "PWList"), "");
}

class VerifyPasswordTest : public PasswordRulesTest {};

TEST_F(VerifyPasswordTest, WrongAndSuspendedRaiseTheirMessages) {
  // With a limit of 1, the first wrong try brings the count to 1 and is merely wrong; the second
  // brings it to 2, above the limit, and suspends.
  SignedIn({{"MaxAttempt", "1"}});
  try {
    VerifyPassword("bad");
    FAIL();
  } catch (const EQorvError& e) {
    EXPECT_STREQ(e.what(), "Invalid Password");
  }
  try {
    VerifyPassword("bad");
    FAIL();
  } catch (const EQorvError& e) {
    EXPECT_STREQ(e.what(), "Your account has been suspended. Please contact your system administrator.");
  }
}

TEST_F(VerifyPasswordTest, AResetPasswordGoesThroughThePasswordWindow) {
  SignedIn({}, {{"ResetPW", "T"}});
  // Without windows (unattended) the change is cancelled.
  EXPECT_FALSE(VerifyPassword("Old1!"));
  int shown = 0;
  // The hook stands in for the password window, and its true result lets VerifyPassword succeed.
  UserHooks().ShowPasswordChange = [&](TUser& user) {
    ++shown;
    EXPECT_EQ(user.CurrentPassword, "OLD1!");  // case-insensitive group: kept in upper case
    return true;
  };
  // The cancelled change left ResetPW set, so the window is asked for again.
  EXPECT_TRUE(VerifyPassword("old1!"));
  EXPECT_EQ(shown, 1);
}

TEST_F(VerifyPasswordTest, TheRightPasswordPassesWithoutAWindow) {
  SignedIn({});
  UserHooks().ShowPasswordChange = [](TUser&) -> bool { ADD_FAILURE() << "window shown"; return false; };
  EXPECT_TRUE(VerifyPassword("Old1!"));
}

}  // namespace
