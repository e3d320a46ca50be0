// The login window and the sign-in from the start parameters.
#include "users/forms/FormLogin.h"

#include "core/Errors.h"
#include "core/Global.h"
#include "log/Reporting.h"
#include "platform/UserInterface.h"
#include "system/QuorvaneSystem.h"
#include "host/HTTPClientLib.h"
#include "users/User.h"
#include "util/StrUtils.h"
#include "ui/AnsiText.h"
#include "ui/EventErrors.h"
#include "ui/QtUserInterface.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QValidator>
#include <QWindow>

namespace {

// Builds the login window in code and carries a sign-in through to gLoginOK, either from the three
// edits or from the start parameters. ShowLogin picks the path: AutoLogin when "/LoginID=" is
// present, else the modal dialog, where OK leads to btnOkClick. Both paths call ValidateLoginID,
// VerifyPassword and LoadUser in that order and set gLoginOK only near the end, so a refused
// password or an exception leaves it false. The constructor has to run first, because both paths
// use gUser without a null check.
QFont Font(const char* family, int pixels) {
  QFont font(family);
  font.setPixelSize(pixels);
  return font;
}

// The palette alone is not enough: a child widget does not fill its own background unless
// autoFillBackground is on, and the bars would then show the white panel behind them.
void Paint(QWidget* widget, const QColor& background, const QColor& text) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, background);
  palette.setColor(QPalette::WindowText, text);
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

// Whatever is typed or pasted shows in upper case.
class UpperCaseValidator : public QValidator {
public:
  using QValidator::QValidator;
  // Rewrites the text in place and accepts it, so no keystroke is refused: "ab1" becomes "AB1" in
  // the edit.
  State validate(QString& input, int&) const override {
    input = input.toUpper();
    return Acceptable;
  }
};

// The tag property is the edit's place in the keyboard order, 1 to 3; eventFilter reads it back
// and EditOfTag turns it into a pointer.
QLineEdit* Edit(QWidget* parent, const char* name, int x, int y, int width, int tag) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  edit->setGeometry(x, y, width, 21);
  edit->setProperty("tag", tag);
  return edit;
}

QPushButton* Button(QWidget* parent, const char* name, const char* caption, int x, int y) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(name);
  button->setGeometry(x, y, 90, 25);
  button->setFont(Font("Segoe UI", 11));
  // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then click
  // one. Here Enter belongs to eventFilter, which moves through the edits first.
  button->setAutoDefault(false);
  return button;
}

QLabel* Label(QWidget* parent, const char* caption, int x, int y) {
  auto* label = new QLabel(caption, parent);
  label->setFont(Font("Segoe UI", 13));
  label->move(x, y);
  label->setAttribute(Qt::WA_TranslucentBackground);
  return label;
}

std::string Text(const QLineEdit* edit) { return ToAnsi(edit->text()); }

}  // namespace

// Every child gets a Qt parent, directly or through pnlBase, so the raw pointers in the class are
// never deleted by hand and stay valid as long as the form does.
TFormLogin::TFormLogin(QWidget* owner) : TSpecialForm(owner) {
  setObjectName("FormLogin");
  setWindowTitle("Login");
  // Without a frame there is no system caption: pnlTitle draws one, and the mouse handlers make
  // the window movable.
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  setFixedSize(448, 251);
  setFont(Font("Segoe UI", 11));
  Paint(this, Qt::white, Qt::black);
  // Centres on the area left free by task bars. With a free area of 1920 by 1040 at the origin,
  // the centres are (959, 519) and (223, 125), so the window goes to (736, 394). Without a screen
  // the position is left alone.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());

  pnlBase = new QGroupBox(this);
  pnlBase->setObjectName("pnlBase");
  pnlBase->setGeometry(0, 0, 448, 251);
  // The border rule selects by object name, so it depends on the setObjectName call above and does
  // not reach other group boxes.
  pnlBase->setStyleSheet(
      "QGroupBox#pnlBase { background: white; border: 1px solid black; margin: 0; }"
      "QLineEdit { lineedit-password-character: 42; }");  // the password shows "*"

  pnlTitle = new QLabel("    Login", pnlBase);
  pnlTitle->setObjectName("pnlTitle");
  pnlTitle->setGeometry(1, 1, 446, 41);
  pnlTitle->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  pnlTitle->setFont(Font("Segoe UI", 19));
  Paint(pnlTitle, Qt::black, Qt::white);

  pnlInfo = new QLabel("Sign in with your Quorvane login  ", pnlBase);
  pnlInfo->setObjectName("pnlInfo");
  pnlInfo->setGeometry(1, 42, 446, 25);
  pnlInfo->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  Paint(pnlInfo, QColor(161, 161, 161), Qt::black);

  lblLoginID = Label(pnlBase, "Login ID", 82, 92);
  lblLoginID->setObjectName("lblLoginID");
  lblPassword = Label(pnlBase, "Password", 82, 127);
  lblPassword->setObjectName("lblPassword");
  lblSiteCode = Label(pnlBase, "Site Code", 82, 162);
  lblSiteCode->setObjectName("lblSiteCode");

  edtLoginID = Edit(pnlBase, "edtLoginID", 152, 90, 175, 1);
  // The validator's parent is the edit, which deletes it; setValidator itself takes no ownership.
  edtLoginID->setValidator(new UpperCaseValidator(edtLoginID));
  edtPassword = Edit(pnlBase, "edtPassword", 152, 125, 175, 2);
  edtPassword->setEchoMode(QLineEdit::Password);
  edtSiteCode = Edit(pnlBase, "edtSiteCode", 152, 160, 125, 3);
  edtSiteCode->setValidator(new UpperCaseValidator(edtSiteCode));

  btnOk = Button(pnlBase, "btnOk", "OK", 237, 216);
  btnClose = Button(pnlBase, "btnClose", "Close", 337, 216);
  btnSetURL = Button(pnlBase, "btnSetURL", "Set URL", 20, 216);
  ConnectHandler(btnOk, &QPushButton::clicked, this, &TFormLogin::btnOkClick);
  ConnectHandler(btnClose, &QPushButton::clicked, this, &TFormLogin::btnCloseClick);
  ConnectHandler(btnSetURL, &QPushButton::clicked, this, &TFormLogin::btnSetURLClick);

  // The edits are watched for navigation keys and the panels for dragging. The filter sees their
  // events before the widgets do, which lets it take Enter and the arrows away from them.
  for (QObject* watched : {static_cast<QObject*>(edtLoginID), static_cast<QObject*>(edtPassword),
                           static_cast<QObject*>(edtSiteCode), static_cast<QObject*>(pnlBase),
                           static_cast<QObject*>(pnlTitle), static_cast<QObject*>(pnlInfo)})
    watched->installEventFilter(this);
  setTabOrder(edtLoginID, edtPassword);
  setTabOrder(edtPassword, edtSiteCode);

  // FormCreate
  gLoginOK = false;
  // An existing user object is kept and reused by the next sign-in; only a missing one is created.
  if (!gUser) gUser = std::make_unique<TUser>();
}

void TFormLogin::showEvent(QShowEvent* event) {
  TSpecialForm::showEvent(event);
  edtLoginID->setFocus();
}

// Callers pass 1 to 3; whatever is not 1 or 2 ends at the site code.
QLineEdit* TFormLogin::EditOfTag(int tag) const {
  switch (tag) {
  case 1: return edtLoginID;
  case 2: return edtPassword;
  default: return edtSiteCode;
  }
}

// Returning true consumes the event, so the widget never sees it; what is not handled here goes on
// to the base class.
bool TFormLogin::eventFilter(QObject* watched, QEvent* event) {
  if (watched == pnlBase || watched == pnlTitle || watched == pnlInfo) {
    // pnlBaseMouseDown, pnlTitleMouseDown, pnlInfoMouseDown: drag the window.
    if (event->type() == QEvent::MouseButtonPress) {
      // windowHandle() is null until the native window exists. The press is consumed so that it
      // cannot travel up to mousePressEvent and start a second move.
      if (windowHandle()) windowHandle()->startSystemMove();
      return true;
    }
    return TSpecialForm::eventFilter(watched, event);
  }
  // An object without the property yields an invalid variant, which reads as 0 and falls out at
  // the range check below.
  const int tag = watched->property("tag").toInt();
  if (tag < 1 || tag > 3) return TSpecialForm::eventFilter(watched, event);
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {  // KeyPress
      // Enter steps from login ID to password to site code, and in the last one presses OK.
      if (tag == 3) btnOk->click();
      else EditOfTag(tag + 1)->setFocus();
      return true;
    }
    if (key == Qt::Key_Down) {  // KeyDown
      // Down goes round: from 3 back to 1.
      EditOfTag(tag == 3 ? 1 : tag + 1)->setFocus();
      return true;
    }
    // The press is swallowed here because the release below moves the focus; acting on both would
    // move it two fields for one key stroke.
    if (key == Qt::Key_Up) return true;  // taken on its release
  } else if (event->type() == QEvent::KeyRelease && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Up) {
    // Up goes round the other way: from 1 to 3, from 2 to 1.
    EditOfTag(tag == 1 ? 3 : tag - 1)->setFocus();  // KeyUp
    return true;
  }
  return TSpecialForm::eventFilter(watched, event);
}

void TFormLogin::mousePressEvent(QMouseEvent* event) {
  // Any point that is not a control drags the window, as its caption would.
  if (event->button() == Qt::LeftButton && windowHandle()) windowHandle()->startSystemMove();
  TSpecialForm::mousePressEvent(event);
}

// QDialog's own handler turns Escape into reject(), so the key has to be dropped before the base
// class gets it.
void TFormLogin::keyPressEvent(QKeyEvent* event) {
  // The window has no Cancel button: Escape does not close it.
  if (event->key() == Qt::Key_Escape) return;
  TSpecialForm::keyPressEvent(event);
}

// Clears the flag first, so a failed retry cannot leave an earlier success standing. Login ID and
// password are required; an empty site code is passed on as it is.
void TFormLogin::btnOkClick() {
  gLoginOK = false;
  if (edtLoginID->text().isEmpty()) {
    // The focus moves before RaiseError, since nothing after the throw runs.
    edtLoginID->setFocus();
    RaiseError("Please enter your Login ID");
  }
  if (edtPassword->text().isEmpty()) {
    edtPassword->setFocus();
    RaiseError("Please enter your Password");
  }
  // The window has no domain field, so the domain is empty here; AutoLogin passes one from
  // "/Domain=". A false result from VerifyPassword on the next line leaves the window open.
  gUser->ValidateLoginID("", Text(edtSiteCode), Text(edtLoginID));
  if (!VerifyPassword(Text(edtPassword))) return;
  gUser->LoadUser();
  // Comes before gLoginOK is set, so an exception from the host login also counts as not signed
  // in.
  HttpClientLib->Login();
  gLoginOK = true;
  accept();
}

// gLoginOK is still false here, because only a completed sign-in sets it, and ShowLogin answers
// from that flag and not from the dialog result.
void TFormLogin::btnCloseClick() { reject(); }

// Settings are read before the address is offered and written only after the answer has passed
// both checks; cancelling with an empty answer changes nothing.
void TFormLogin::btnSetURLClick() {
  if (!gQuorvaneSystem) RaiseError("Set URL: the system object does not exist");
  gQuorvaneSystem->ReadLocalSettings();
  std::string url = gQuorvaneSystem->HostURL();
  // The "[host]" marker shows what to fill in, and the check below refuses an answer that still
  // contains it.
  if (url.empty()) url = "http://[host]/quorvane/";
  std::string answer = PromptText("Host URL to Quorvane Request Server:", 50, "", url);
  if (answer.empty()) return;
  if (answer.find("[host]") != std::string::npos)
    RaiseError("Please replace \"[host]\" with the domain name or IP of the host server");
  // The stored address ends in a slash: "srv/quorvane" becomes "srv/quorvane/". back() is valid
  // because an empty answer has already returned.
  if (answer.back() != '/') answer += '/';
  // The global and the system object each hold the address and have to be set together.
  gHostURL = answer;
  gQuorvaneSystem->SetHostURL(answer);
  gQuorvaneSystem->WriteLocalSettings();
}

// Absent parameters are not an error here: the results of GetCommandParam are ignored and the
// values go to the user object for judgement.
void TFormLogin::AutoLogin() {
  gLoginOK = false;
  std::string loginID, password, site, domain;
  GetCommandParam("/LoginID=", loginID);
  GetCommandParam("/Password=", password);
  GetCommandParam("/SiteForUsers=", site);
  GetCommandParam("/Domain=", domain);
  gUser->ValidateLoginID(domain, site, loginID);
  if (!VerifyPassword(password)) return;
  gUser->LoadUser();
  gLoginOK = true;
  // The dialog is not running on this path, so only its result is set; there is no window to close
  // with accept().
  setResult(QDialog::Accepted);
}

bool ShowLogin(QWidget* owner) {
  {
    // The inner block destroys the form before ProcessMessages runs below, so the window is
    // already gone when pending events are handled.
    TFormLogin form(owner);
    std::string loginID;
    if (GetCommandParam("/LoginID=", loginID)) {
      form.AutoLogin();
    } else {
      // An unattended run signs in only from its start parameters.
      if (!InstalledQtUserInterface())
        RaiseError("No user can sign in: an unattended run signs in only from its start parameters; start with /LoginID=");
      form.exec();
    }
  }
  UI().ProcessMessages();
  return gLoginOK;
}
