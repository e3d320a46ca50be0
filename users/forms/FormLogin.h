// The login window: login ID, password and site code, the host URL setting, and the automatic
// login from the start parameters that signs in without showing it.
#pragma once

#include "ui/PreAnsweredForm.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

class TFormLogin : public TSpecialForm {
  Q_OBJECT

public:
  // FormCreate: nobody is signed in; creates the user object when there is none.
  explicit TFormLogin(QWidget* owner = nullptr);

  QGroupBox* pnlBase;
  QLabel* pnlTitle;
  QLabel* pnlInfo;
  QLabel* lblLoginID;
  QLabel* lblPassword;
  QLabel* lblSiteCode;
  QLineEdit* edtLoginID;   // tag 1
  QLineEdit* edtPassword;  // tag 2
  QLineEdit* edtSiteCode;  // tag 3
  QPushButton* btnOk;
  QPushButton* btnClose;
  QPushButton* btnSetURL;

  // The sign-in from the window. Its errors go to the application's exception handler, which
  // shows a validation message while the window stays open and ends the program on a database
  // error.
  void btnOkClick();
  void btnCloseClick();
  void btnSetURLClick();
  // The sign-in from the start parameters; errors reach the caller.
  void AutoLogin();

protected:
  void showEvent(QShowEvent* event) override;  // FormShow
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  QLineEdit* EditOfTag(int tag) const;
};

// Signs the user in: automatically when the start parameter "/LoginID=" is present (even
// empty), else through the login window, which only an attended run may show. True when a
// user is signed in (gLoginOK).
bool ShowLogin(QWidget* owner);

