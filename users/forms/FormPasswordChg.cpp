// The password window and its checks.
#include "users/forms/FormPasswordChg.h"

#include "core/Global.h"
#include "log/Reporting.h"
#include "comlog/ComLog.h"
#include "host/HTTPClientLib.h"
#include "users/User.h"
#include "users/forms/FormLogin.h"
#include "util/StrUtils.h"
#include "ui/AnsiText.h"
#include "ui/EventErrors.h"
#include "ui/QtUserInterface.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <stdexcept>

namespace {

// Builds the password dialog and decides whether a new password may replace the current one. The
// constructor takes the current password, the case rule and the rules text from the TUser;
// btnOKClick then checks the boxes from top to bottom, and each failure throws and leaves the
// dialog open. Only when every check has passed is the password stored, logged and the dialog
// accepted. InstallUserWindows has to run before the user layer can reach the window, because it
// fills the hook that shows it.
QFont Font(const char* family, int pixels) {
  QFont font(family);
  font.setPixelSize(pixels);
  return font;
}

QLineEdit* PasswordBox(QWidget* parent, const char* name, int y) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  edit->setGeometry(130, y, 150, 21);
  edit->setEchoMode(QLineEdit::Password);
  edit->setStyleSheet("QLineEdit { lineedit-password-character: 42; }");  // "*"
  return edit;
}

// Takes the same y as its box: the 17-pixel label starts 2 pixels lower, which centres it on the
// 21-pixel box. For y = 30 the label covers 32 to 49 and the box 30 to 51.
void Caption(QWidget* parent, const char* text, int y) {
  auto* label = new QLabel(text, parent);
  label->setGeometry(20, y + 2, 105, 17);
}

// Ends the click handler by throwing, so clearing and focusing must be done before the call.
[[noreturn]] void Fail(const char* message) { throw std::runtime_error(message); }

std::string Text(const QLineEdit* edit) { return ToAnsi(edit->text()); }

}  // namespace

// Keeps a reference to the user, who must outlive the dialog. The current password and case rule
// are copied once here, and the checks in btnOKClick use these copies.
TFormPasswordChg::TFormPasswordChg(TUser& user, QWidget* parent) : QDialog(parent), user_(user) {
  setObjectName("FormPasswordChg");
  setWindowTitle("Password Dialog");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(428, 302);
  setFont(Font("Segoe UI", 12));
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, Qt::white);
  setPalette(palette);
  setAutoFillBackground(true);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());

  pnlBase = new QGroupBox("Your password has either expired or needs to be changed.", this);
  pnlBase->setObjectName("pnlBase");
  pnlBase->setGeometry(10, 10, 408, 252);
  Caption(pnlBase, "Old Password", 30);
  edtOldPassword = PasswordBox(pnlBase, "edtOldPassword", 30);
  Caption(pnlBase, "New Password", 60);
  edtNewPassword = PasswordBox(pnlBase, "edtNewPassword", 60);
  Caption(pnlBase, "Verify Password", 90);
  edtConfirmPassword = PasswordBox(pnlBase, "edtConfirmPassword", 90);
  lblCaseSensitive = new QLabel(pnlBase);
  lblCaseSensitive->setObjectName("lblCaseSensitive");
  lblCaseSensitive->setGeometry(288, 32, 112, 17);
  auto* rulesLabel = new QLabel("Password Rules for your User Group", pnlBase);
  rulesLabel->setGeometry(20, 122, 368, 17);
  memPWRules = new QPlainTextEdit(pnlBase);
  memPWRules->setObjectName("memPWRules");
  memPWRules->setGeometry(20, 142, 368, 98);
  memPWRules->setReadOnly(true);
  memPWRules->setFrameShape(QFrame::NoFrame);
  // The rules are for reading only, so the mouse and Tab pass over the memo and it cannot take the
  // focus from the boxes.
  memPWRules->setFocusPolicy(Qt::NoFocus);
  QPalette memo = memPWRules->palette();
  memo.setColor(QPalette::Base, QColor(214, 228, 248));  // colour 16311510
  memPWRules->setPalette(memo);

  btnOK = new QPushButton("OK", this);
  btnOK->setObjectName("btnOK");
  btnOK->setGeometry(238, 270, 85, 25);
  // With auto-default off on both buttons, Enter in a password box does not press either of them.
  btnOK->setAutoDefault(false);
  btnCancel = new QPushButton("Cancel", this);
  btnCancel->setObjectName("btnCancel");
  btnCancel->setGeometry(333, 270, 85, 25);
  btnCancel->setAutoDefault(false);
  ConnectHandler(btnOK, &QPushButton::clicked, this, &TFormPasswordChg::btnOKClick);
  ConnectHandler(btnCancel, &QPushButton::clicked, this, &TFormPasswordChg::btnCancelClick);
  setTabOrder(edtOldPassword, edtNewPassword);
  setTabOrder(edtNewPassword, edtConfirmPassword);
  setTabOrder(edtConfirmPassword, btnOK);
  setTabOrder(btnOK, btnCancel);

  // FormCreate
  currentPassword_ = user.CurrentPassword;
  // The case rule belongs to the user's group, not to the user; it decides how the OLD password is
  // compared.
  caseSensitive_ = user.UserGrpTable().vBool("PWCaseSen");
  lblCaseSensitive->setText(caseSensitive_ ? "(case sensitive)" : "");
  std::string rules = user.GetPasswordRulesText();
  // Qt text uses a single "\n" as its line end, so the carriage returns are removed before the
  // text is shown.
  ReplaceAllText(rules, "\r\n", "\n");
  memPWRules->setPlainText(FromAnsi(rules));
}

void TFormPasswordChg::btnCancelClick() { reject(); }

// Each check may rely on the ones before it, and nothing is stored until the last has passed, so a
// failure at any point leaves the password as it was.
void TFormPasswordChg::btnOKClick() {
  const std::string oldPassword = Text(edtOldPassword);
  if (oldPassword.empty()) {
    edtOldPassword->setFocus();
    Fail("Must enter the OLD password");
  }
  // Without case sensitivity both sides are upper-cased: with "Abc1" stored, typing "aBC1" gives
  // "ABC1" twice and is accepted.
  const bool sameOld = caseSensitive_ ? oldPassword == currentPassword_
                                      : AnsiUpperCase(oldPassword) == AnsiUpperCase(currentPassword_);
  if (!sameOld) {
    // Only the wrong OLD entry is cleared; what was typed in the other two boxes stays.
    edtOldPassword->clear();
    edtOldPassword->setFocus();
    Fail("OLD password is incorrect");
  }
  const std::string newPassword = Text(edtNewPassword);
  if (newPassword.empty()) {
    edtNewPassword->setFocus();
    Fail("Please enter your NEW password");
  }
  // A refused NEW password makes its confirmation useless too, so both boxes are emptied and
  // typing restarts at the first.
  auto clearNew = [this] {
    edtNewPassword->clear();
    edtConfirmPassword->clear();
    edtNewPassword->setFocus();
  };
  // Compares with the stored password and not with the OLD box, whose text may differ from it in
  // case.
  if (newPassword == currentPassword_) {
    clearNew();
    Fail("Your NEW password cannot be the same as your OLD password");
  }
  // ValidateNewPassword reports a broken rule by throwing. The catch only tidies the boxes; the
  // bare throw passes on the same exception, so its type and message reach the handler unchanged.
  try {
    user_.ValidateNewPassword(newPassword);
  } catch (...) {
    clearNew();
    throw;
  }
  // Looked at only now, so a NEW password that breaks a rule is reported before a missing
  // confirmation.
  const std::string confirmation = Text(edtConfirmPassword);
  if (confirmation.empty()) {
    edtConfirmPassword->setFocus();
    Fail("Please enter the NEW password again to confirm");
  }
  if (confirmation != newPassword) {
    // The NEW password has already passed its checks and stays; only the confirmation has to be
    // typed again.
    edtConfirmPassword->clear();
    edtConfirmPassword->setFocus();
    Fail("Confirmation password does not match the NEW password");
  }
  // The log entry, the thanks and accept() are reached only if storing the password, and the host
  // call where it applies, return without an exception.
  user_.SetPassword(newPassword);
  // The host is told only when SourceIs1() is false.
  if (!SourceIs1()) HttpClientLib->ChangePassword(newPassword);
  LogWithContext("Password was changed for " + gScribeCode, kLogNoContext, false);
  ErrMsg("Thank you for changing your password", 4);
  accept();
}

void InstallUserWindows() {
  // The lambda captures nothing, so the hook can be kept and called long after this function has
  // returned.
  UserHooks().ShowPasswordChange = [](TUser& user) {
    // Only an attended run shows windows; otherwise the change is cancelled.
    if (!InstalledQtUserInterface()) return CancelPasswordChange();
    // The active window becomes the parent so the dialog stays above it; with no active window the
    // parent is null and the dialog stands alone. Cancelling or closing the dialog returns false.
    TFormPasswordChg form(user, QApplication::activeWindow());
    return form.exec() == QDialog::Accepted;
  };
}
