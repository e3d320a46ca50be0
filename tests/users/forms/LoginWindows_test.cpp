// The login and password windows on the offscreen platform: their look (screenshots), typing
// and keyboard navigation with simulated keys, the checks of the password change, and the
// sign-in from the start parameters without a window.
#include "tests/users/UserTestSupport.h"
#include "tests/ui/FormsTestSupport.h"

#include "platform/CommandLine.h"
#include "system/QuorvaneSystem.h"
#include "users/forms/FormLogin.h"
#include "users/forms/FormPasswordChg.h"
#include "ui/FormPrompt.h"

#include <QMessageBox>
#include <QTest>

using namespace usertest;

namespace {

// Drives the login and password windows through simulated keys and clicks, after the user tables
// have been filled with the records a test needs. A test usually adds its records first, then
// builds and shows the window, types, clicks, and reads the outcome from the widgets, the global
// sign-in state and the stored records. A click that opens a modal window does not return until
// that window closes, so the object that answers it must exist before the click. The start
// parameters are process-wide; the fixture clears them before and after each test, and tests
// without a window set their own.
void SetArguments(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "qvorvex");
  std::vector<const char*> argv;
  for (const std::string& a : arguments) argv.push_back(a.c_str());
  SetProgramArguments(static_cast<int>(argv.size()), argv.data());
}

// The text of the message box that opens next, which is then closed.
class MessageAnswer {
public:
  // The handler captures this and writes to text_ while the click under test is still waiting
  // inside the modal window. The object therefore has to stay in scope until the click returns.
  MessageAnswer()
      : answer_([this](QWidget& modal) {
          // Another kind of window is recorded by its class name, so a wrong window shows up as a
          // readable mismatch in the test's comparison.
          if (auto* box = qobject_cast<QMessageBox*>(&modal)) text_ = box->text().toStdString();
          else text_ = std::string("<not a message box: ") + modal.metaObject()->className() + ">";
          // Closing ends the modal loop. Without it the simulated click would never return and the
          // test would hang.
          modal.close();
        }) {}
  // Stays empty when no modal window opened, so comparing it with the expected message also proves
  // that a box appeared.
  const std::string& Text() const { return text_; }

private:
  // Declared before answer_, so it is constructed first and destroyed last; the handler held by
  // answer_ never sees a dead string.
  std::string text_;
  ModalAnswer answer_;
};

// Answers the modal windows that open one after another, each with its own step.
class ModalSequence {
public:
  // Polls for the active modal window and gives each new one the next step. The steps run from the
  // event loop, which the modal window itself keeps going while the test's click waits.
  explicit ModalSequence(std::vector<std::function<void(QWidget&)>> steps) : steps_(std::move(steps)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      // Nothing to do when no modal window is open, when the open one has already had its step and
      // is only still closing, or when the steps are used up.
      if (modal == nullptr || modal == last_ || next_ >= steps_.size()) return;
      // The window is remembered and the step counted before the step's body runs, so one window
      // cannot use up two steps.
      last_ = modal;
      steps_[next_++](*modal);
    });
    timer_.start(10);
  }
  // Counts the steps started. A test compares it with the number of steps to prove that every
  // expected window opened.
  size_t Answered() const { return next_; }

private:
  std::vector<std::function<void(QWidget&)>> steps_;
  size_t next_ = 0;
  // A QPointer turns null when its widget is destroyed, so a later window that happens to get the
  // same address is still seen as new.
  QPointer<QWidget> last_;
  QTimer timer_;
};

class LoginWindows : public UserTables {
protected:
  // The tables come first, then the Qt interface and the windows that ask through it. The
  // parameters are emptied so that a test starts with none unless it sets them itself.
  void SetUp() override {
    UserTables::SetUp();
    InstallQtUserInterface();
    InstallUserWindows();
    SetArguments({});
  }
  void TearDown() override {
    SetArguments({});
    // Only the Set URL test creates this object; the reset does nothing after the others.
    gQuorvaneSystem.reset();
    UserTables::TearDown();
  }

  // JDOE of site S1, password "secret".
  void AddJdoe(Fields group = {}, Fields user = {}) {
    AddGroup("STAFF", std::move(group));
    user.emplace("site", "S1");
    AddUser("JDOE", "secret", std::move(user));
  }
};

TEST_F(LoginWindows, LoginWindowLooksAsDesigned) {
  TFormLogin form;
  form.show();
  // Lets the pending show and focus events run before size, position and focus are compared.
  QApplication::processEvents();
  EXPECT_EQ(form.size(), QSize(448, 251));
  EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(form.pnlTitle->text(), "    Login");
  EXPECT_EQ(form.pnlTitle->height(), 41);
  EXPECT_EQ(form.pnlInfo->height(), 25);
  EXPECT_EQ(form.lblLoginID->text(), "Login ID");
  EXPECT_EQ(form.lblPassword->text(), "Password");
  EXPECT_EQ(form.lblSiteCode->text(), "Site Code");
  EXPECT_EQ(form.edtLoginID->geometry(), QRect(152, 90, 175, 21));
  EXPECT_EQ(form.edtPassword->geometry(), QRect(152, 125, 175, 21));
  EXPECT_EQ(form.edtSiteCode->geometry(), QRect(152, 160, 125, 21));
  EXPECT_EQ(form.btnOk->text(), "OK");
  EXPECT_EQ(form.btnClose->text(), "Close");
  EXPECT_EQ(form.btnSetURL->text(), "Set URL");
  EXPECT_EQ(form.btnOk->geometry(), QRect(237, 216, 90, 25));
  EXPECT_TRUE(form.edtLoginID->hasFocus());  // FormShow
  EXPECT_FALSE(gLoginOK);
  EXPECT_NE(gUser, nullptr);  // FormCreate made the user object

  // Typed in lower case on purpose: the login ID and site code must come out in upper case, while
  // the password keeps its case.
  QTest::keyClicks(form.edtLoginID, "jdoe");
  QTest::keyClicks(form.edtPassword, "secret");
  QTest::keyClicks(form.edtSiteCode, "s1");
  EXPECT_EQ(form.edtLoginID->text(), "JDOE");
  EXPECT_EQ(form.edtSiteCode->text(), "S1");
  EXPECT_EQ(form.edtPassword->text(), "secret");
  // text() holds what was typed and displayText() what the screen shows, one mask character for
  // each of the six letters.
  EXPECT_EQ(form.edtPassword->displayText(), "******");
  SaveScreenshot(form, "login-window");
}

// Covers both the main Return key and the keypad's Enter, which Qt reports as different keys.
TEST_F(LoginWindows, EnterMovesFromLoginIDToPasswordToSiteAndPressesOK) {
  AddJdoe();
  TFormLogin form;
  form.show();
  QApplication::processEvents();
  QTest::keyClicks(form.edtLoginID, "jdoe");
  QTest::keyClick(form.edtLoginID, Qt::Key_Return);
  EXPECT_TRUE(form.edtPassword->hasFocus());
  EXPECT_EQ(form.edtLoginID->text(), "JDOE");  // the key did not reach the box
  // A wrong password makes the final Return end in a message box, which shows that Return in the
  // last box really pressed OK.
  QTest::keyClicks(form.edtPassword, "wrong");
  QTest::keyClick(form.edtPassword, Qt::Key_Enter);
  EXPECT_TRUE(form.edtSiteCode->hasFocus());
  QTest::keyClicks(form.edtSiteCode, "s1");
  {
    MessageAnswer box;
    QTest::keyClick(form.edtSiteCode, Qt::Key_Return);  // OK: the password is wrong
    EXPECT_EQ(box.Text(), "Invalid Password");
  }
  EXPECT_TRUE(form.isVisible());  // open for another try, with what was typed
  EXPECT_FALSE(gLoginOK);
  EXPECT_EQ(form.edtLoginID->text(), "JDOE");
}

// One key press: the box that has the focus, the key, and the box that must have it afterwards.
// Boxes are numbered from 1 in their order on the window.
struct ArrowCase {
  int from;
  Qt::Key key;
  int to;
};

class ArrowKeys : public LoginWindows, public ::testing::WithParamInterface<ArrowCase> {};

TEST_P(ArrowKeys, MoveBetweenTheBoxesInACircle) {
  TFormLogin form;
  form.show();
  QApplication::processEvents();
  // Slot 0 is a filler so that the case numbers 1 to 3 index the array directly.
  QLineEdit* boxes[] = {nullptr, form.edtLoginID, form.edtPassword, form.edtSiteCode};
  const ArrowCase& c = GetParam();
  boxes[c.from]->setFocus();
  QTest::keyClick(boxes[c.from], c.key);
  EXPECT_TRUE(boxes[c.to]->hasFocus());
}

// Three boxes times two keys. The wrap-around rows are Down from 3 to 1 and Up from 1 to 3.
INSTANTIATE_TEST_SUITE_P(Table, ArrowKeys,
                         ::testing::Values(ArrowCase{1, Qt::Key_Down, 2}, ArrowCase{2, Qt::Key_Down, 3},
                                           ArrowCase{3, Qt::Key_Down, 1}, ArrowCase{1, Qt::Key_Up, 3},
                                           ArrowCase{2, Qt::Key_Up, 1}, ArrowCase{3, Qt::Key_Up, 2}));

// Each click reports only the first empty box and puts the focus there. With "x" as login ID the
// next complaint is the password, although no such user exists and the site code is empty too.
TEST_F(LoginWindows, EmptyBoxesAreNamedInOrder) {
  TFormLogin form;
  form.show();
  {
    MessageAnswer box;
    QTest::mouseClick(form.btnOk, Qt::LeftButton);
    EXPECT_EQ(box.Text(), "Please enter your Login ID");
  }
  EXPECT_EQ(form.focusWidget(), form.edtLoginID);
  QTest::keyClicks(form.edtLoginID, "x");
  {
    MessageAnswer box;
    QTest::mouseClick(form.btnOk, Qt::LeftButton);
    EXPECT_EQ(box.Text(), "Please enter your Password");
  }
  EXPECT_EQ(form.focusWidget(), form.edtPassword);
}

TEST_F(LoginWindows, CancelInThePasswordWindowLeavesTheUserSignedOut) {
  // ResetPW makes the otherwise correct sign-in open the password window.
  AddJdoe({}, {{"ResetPW", "T"}});
  TFormLogin form;
  form.show();
  QTest::keyClicks(form.edtLoginID, "jdoe");
  QTest::keyClicks(form.edtPassword, "secret");
  QTest::keyClicks(form.edtSiteCode, "s1");
  std::string shown;
  {
    ModalAnswer answer([&](QWidget& modal) {
      auto* window = qobject_cast<TFormPasswordChg*>(&modal);
      shown = modal.metaObject()->className();
      // An unexpected window is closed as well, so the click returns and the class name comparison
      // below can fail instead of the test hanging.
      if (window) QTest::mouseClick(window->btnCancel, Qt::LeftButton);
      else modal.close();
    });
    QTest::mouseClick(form.btnOk, Qt::LeftButton);
  }
  EXPECT_EQ(shown, "TFormPasswordChg");
  EXPECT_FALSE(gLoginOK);
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(gScribe_Path, "");  // the user was not loaded
}

// ---- the password window ----

class PasswordWindow : public LoginWindows {
protected:
  // Brings the user to the state in which the password window opens: the login ID is validated
  // first, then the right password is answered with PasswordMustReset. The argument holds the
  // group's password rules. PWList gives the reuse check an old password to find.
  TUser& SignedIn(Fields group) {
    AddJdoe(std::move(group), {{"ResetPW", "T"}, {"PWList", "Used9!"}});
    User().ValidateLoginID("", "S1", "JDOE");
    EXPECT_EQ(User().CheckPassword("secret"), PasswordMustReset);
    return User();
  }
};

// Six settings give only five lines of rules: PWCaseSen shows up as the label "(case sensitive)"
// and not in the list.
TEST_F(PasswordWindow, LooksAsDesignedAndShowsTheRules) {
  TUser& user = SignedIn({{"MinPWLen", "6"}, {"PWNumeric", "T"}, {"PWCaseSen", "T"}, {"PWSpecial", "T"},
                          {"NoPWReuse", "T"}, {"PWExpire", "90"}});
  TFormPasswordChg form(user);
  form.show();
  QApplication::processEvents();
  EXPECT_EQ(form.windowTitle(), "Password Dialog");
  EXPECT_EQ(form.size(), QSize(428, 302));
  EXPECT_EQ(form.pnlBase->title(), "Your password has either expired or needs to be changed.");
  EXPECT_EQ(form.lblCaseSensitive->text(), "(case sensitive)");
  EXPECT_EQ(form.btnOK->text(), "OK");
  EXPECT_EQ(form.btnCancel->text(), "Cancel");
  EXPECT_TRUE(form.memPWRules->isReadOnly());
  EXPECT_EQ(form.memPWRules->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(form.memPWRules->toPlainText(),
            "Minimum password length 6\nAt least one numeric character (0-9)\n"
            "At least one \"special\" character (!@#$%&*()-+{}[]:;<>?/\\)\n"
            "Cannot re-use old passwords\nPasswords expire after 90 days");
  QTest::keyClicks(form.edtOldPassword, "secret");
  EXPECT_EQ(form.edtOldPassword->displayText(), "******");
  SaveScreenshot(form, "password-window");
  SaveScreenshot(*form.memPWRules, "password-rules");
}

TEST_F(PasswordWindow, WithoutRulesTheRulesTextSaysSo) {
  TFormPasswordChg form(SignedIn({}));
  form.show();
  QApplication::processEvents();
  EXPECT_EQ(form.memPWRules->toPlainText(), "(No password rules defined for this User Group)");
  EXPECT_EQ(form.lblCaseSensitive->text(), "");
  SaveScreenshot(*form.memPWRules, "password-rules-none");
}

// One attempt to change the password: what is typed into the three boxes, the message that must
// appear, and which boxes are emptied after it.
struct ChangeCase {
  const char* oldPassword;
  const char* newPassword;
  const char* confirmation;
  const char* message;
  const char* cleared;  // boxes cleared: "o" old, "n" new, "c" confirmation
};

class PasswordChecks : public PasswordWindow, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(PasswordChecks, InOrderAndTheWindowStaysOpen) {
  // PWCaseSen is left out, so passwords are compared without regard to case. That is why "SECRET"
  // is accepted as the old password and "used9!" is found in a list that holds "Used9!".
  TFormPasswordChg form(SignedIn({{"MinPWLen", "6"}, {"PWNumeric", "T"}, {"NoPWReuse", "T"}}));
  form.show();
  const ChangeCase& c = GetParam();
  QTest::keyClicks(form.edtOldPassword, c.oldPassword);
  QTest::keyClicks(form.edtNewPassword, c.newPassword);
  QTest::keyClicks(form.edtConfirmPassword, c.confirmation);
  {
    MessageAnswer box;
    QTest::mouseClick(form.btnOK, Qt::LeftButton);
    EXPECT_EQ(box.Text(), c.message);
  }
  const std::string cleared = c.cleared;
  // A box is expected to be empty either because the failed check cleared it or because nothing
  // was typed into it. In the first row the old password is empty for the second reason.
  EXPECT_EQ(form.edtOldPassword->text().isEmpty(), cleared.find('o') != std::string::npos || !*c.oldPassword);
  EXPECT_EQ(form.edtNewPassword->text().isEmpty(), cleared.find('n') != std::string::npos || !*c.newPassword);
  EXPECT_EQ(form.edtConfirmPassword->text().isEmpty(),
            cleared.find('c') != std::string::npos || !*c.confirmation);
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(ScrambleText(Stored("JDOE", "password")), "secret");  // nothing stored
}

// The rows follow the order of the checks: each one passes the checks of the rows above it and
// fails the next. "short" has five characters and also no digit, but the length is reported
// because it is checked first. "SECRET" has no digit either, yet is refused as equal to the old
// password. A mismatch clears only the confirmation.
INSTANTIATE_TEST_SUITE_P(
    Table, PasswordChecks,
    ::testing::Values(ChangeCase{"", "new1pw", "new1pw", "Must enter the OLD password", ""},
                      ChangeCase{"other", "new1pw", "new1pw", "OLD password is incorrect", "o"},
                      ChangeCase{"SECRET", "", "new1pw", "Please enter your NEW password", ""},
                      ChangeCase{"secret", "SECRET", "SECRET", "Your NEW password cannot be the same as your OLD password", "nc"},
                      ChangeCase{"secret", "short", "short", "Password length must be at least 6 characters", "nc"},
                      ChangeCase{"secret", "nodigits", "nodigits", "Password must contain at least one numeric character (0-9)", "nc"},
                      ChangeCase{"secret", "used9!", "used9!", "This password has already been used", "nc"},
                      ChangeCase{"secret", "new1pw", "", "Please enter the NEW password again to confirm", ""},
                      ChangeCase{"secret", "new1pw", "new1px", "Confirmation password does not match the NEW password", "c"}));

TEST_F(PasswordWindow, AnAcceptedChangeIsStoredAndThanked) {
  gSource = "1";  // no host to tell
  TFormPasswordChg form(SignedIn({{"MinPWLen", "6"}}));
  form.show();
  QTest::keyClicks(form.edtOldPassword, "secret");
  QTest::keyClicks(form.edtNewPassword, "Better7");
  QTest::keyClicks(form.edtConfirmPassword, "Better7");
  {
    MessageAnswer box;
    QTest::mouseClick(form.btnOK, Qt::LeftButton);
    EXPECT_EQ(box.Text(), "Thank you for changing your password");
  }
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(ScrambleText(Stored("JDOE", "password")), "Better7");
  // The flag is cleared along with the change, otherwise the next sign-in would demand a new
  // password again.
  EXPECT_EQ(Stored("JDOE", "ResetPW"), "F");
}

TEST_F(PasswordWindow, EscapePressesCancel) {
  TFormPasswordChg form(SignedIn({}));
  form.show();
  // The key goes to the form itself and not to a box or the Cancel button.
  QTest::keyClick(&form, Qt::Key_Escape);
  EXPECT_EQ(form.result(), QDialog::Rejected);
  EXPECT_FALSE(form.isVisible());
}

// ---- signing in without the window ----

TEST_F(LoginWindows, TheStartParametersSignInWithoutAWindow) {
  AddJdoe();
  // The lower-case values must be raised to upper case here as well, as the checks of gScribeCode
  // and gSiteForUsers show.
  SetArguments({"/LoginID=jdoe", "/Password=secret", "/SiteForUsers=s1"});
  EXPECT_TRUE(ShowLogin(nullptr));
  EXPECT_TRUE(gLoginOK);
  EXPECT_EQ(gScribeCode, "JDOE");
  EXPECT_EQ(gSiteForUsers, "S1");
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// What counts is that the parameter is present, not that it has a value: an empty one still takes
// the automatic path and raises an error.
TEST_F(LoginWindows, AnEmptyLoginIDParameterStillSignsInAutomaticallyAndFails) {
  AddJdoe();
  SetArguments({"/LoginID=", "/Password=secret"});
  try {
    ShowLogin(nullptr);
    FAIL();
  } catch (const EQorvError& e) {
    EXPECT_STREQ(e.what(), "Login ID cannot be blank");
  }
  EXPECT_FALSE(gLoginOK);
}

TEST_F(LoginWindows, UnattendedRunsUseOnlyTheStartParametersAndCancelThePasswordWindow) {
  AddJdoe({}, {{"ResetPW", "T"}});
  // Replaces the Qt interface that SetUp installed. The SetUp of the next test in this fixture
  // installs Qt's again.
  InstallUserInterface(std::make_unique<HeadlessUserInterface>());
  // SetUp left no start parameters, and without a user to ask the sign-in can only raise an error.
  EXPECT_THROW(ShowLogin(nullptr), EQorvError);
  SetArguments({"/LoginID=jdoe", "/Password=secret", "/SiteForUsers=S1"});
  EXPECT_FALSE(ShowLogin(nullptr));  // the password change was answered with Cancel
  EXPECT_FALSE(gLoginOK);
  // The cast holds only because this test installed a HeadlessUserInterface itself.
  auto& headless = static_cast<HeadlessUserInterface&>(UI());
  // Must stop the test here, since back() on an empty list is undefined.
  ASSERT_FALSE(headless.shown.empty());
  EXPECT_EQ(headless.shown.back().what, "warning");
}

TEST_F(LoginWindows, SetURLStoresTheURLWithASlash) {
  // Points the local settings into the test's own folder, which has to exist before the system
  // object uses it.
  gAppData_Path = root.Path() + "appdata/";
  std::filesystem::create_directories(gAppData_Path);
  gQuorvaneSystem = std::make_unique<TQuorvaneSystem>();
  gQuorvaneSystem->SetInstallation("test", "Test");
  TFormLogin form;
  form.show();
  std::string initial;
  {
    ModalAnswer answer([&](QWidget& modal) {
      auto* prompt = qobject_cast<TFormPrompt*>(&modal);
      ASSERT_NE(prompt, nullptr);
      initial = prompt->Edit().text().toStdString();
      EXPECT_EQ(prompt->PromptLabel().text(), "Host URL to Quorvane Request Server:");
      EXPECT_EQ(prompt->Edit().maxLength(), 50);
      // Entered without the closing slash, which has to be added before the URL is kept.
      prompt->Edit().setText("qvhost.example/quorvane");
      QTest::mouseClick(&prompt->OkButton(), Qt::LeftButton);
    });
    QTest::mouseClick(form.btnSetURL, Qt::LeftButton);
  }
  EXPECT_EQ(initial, "http://[host]/quorvane/");
  EXPECT_EQ(gHostURL, "qvhost.example/quorvane/");
  // The global is emptied first, so the value seen after ReadLocalSettings can only come from the
  // stored settings.
  gHostURL.clear();
  gQuorvaneSystem->ReadLocalSettings();
  EXPECT_EQ(gHostURL, "qvhost.example/quorvane/");  // stored in the local settings

  std::string message;
  {
    // Two windows open from one click: the prompt, then the message box that refuses the text.
    // Each needs its own step.
    ModalSequence answers({[&](QWidget& modal) {
                             auto* prompt = qobject_cast<TFormPrompt*>(&modal);
                             ASSERT_NE(prompt, nullptr);
                             EXPECT_EQ(prompt->Edit().text().toStdString(), "qvhost.example/quorvane/");
                             // Still holds the "[host]" placeholder, so it is refused and gHostURL
                             // keeps the earlier value.
                             prompt->Edit().setText("http://[host]/x/");
                             QTest::mouseClick(&prompt->OkButton(), Qt::LeftButton);
                           },
                           [&](QWidget& modal) {
                             if (auto* box = qobject_cast<QMessageBox*>(&modal)) message = box->text().toStdString();
                             modal.close();
                           }});
    QTest::mouseClick(form.btnSetURL, Qt::LeftButton);
    EXPECT_EQ(answers.Answered(), 2u);
  }
  EXPECT_EQ(message, "Please replace \"[host]\" with the domain name or IP of the host server");
  EXPECT_EQ(gHostURL, "qvhost.example/quorvane/");
}

}  // namespace
