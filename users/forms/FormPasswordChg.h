// The password window: the user chooses a new password that the group's rules accept.
#pragma once

#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <string>

class TUser;

class TFormPasswordChg : public QDialog {
  Q_OBJECT

public:
  // FormCreate: keeps the user's current password and the group's case sensitivity, shows the
  // rules.
  explicit TFormPasswordChg(TUser& user, QWidget* parent = nullptr);

  QGroupBox* pnlBase;
  QLineEdit* edtOldPassword;
  QLineEdit* edtNewPassword;
  QLineEdit* edtConfirmPassword;
  QLabel* lblCaseSensitive;
  QPlainTextEdit* memPWRules;
  QPushButton* btnOK;
  QPushButton* btnCancel;

  // The checks in order; a failure goes to the application's exception handler, which shows it
  // while the window stays open.
  void btnOKClick();
  void btnCancelClick();

private:
  TUser& user_;
  std::string currentPassword_;
  bool caseSensitive_ = false;
};

// Fills the user layer's call point for the password window (attended runs only).
void InstallUserWindows();
