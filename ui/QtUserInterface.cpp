// The user-interface port on Qt widgets, and the choice of port at program start.
#include "ui/QtUserInterface.h"

#include "log/Reporting.h"
#include "platform/CommandLine.h"
#include "util/StrUtils.h"
#include "ui/AnsiText.h"
#include "ui/FormPrompt.h"
#include "ui/FormStatus.h"
#include "ui/FormSupport.h"
#include "ui/FrmWorking.h"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QPrinterInfo>
#include <QScreen>
#include <cstdlib>

namespace {

// A modal box shows the normal pointer even while the busy cursor is on.
class ArrowWhileModal {
public:
  explicit ArrowWhileModal(bool busy) : active_(busy) {
    // Pushes an arrow onto Qt's cursor stack above the wait cursor; popping it brings the wait
    // cursor back.
    if (active_) QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
  }
  ~ArrowWhileModal() {
    if (active_) QGuiApplication::restoreOverrideCursor();
  }
  ArrowWhileModal(const ArrowWhileModal&) = delete;
  ArrowWhileModal& operator=(const ArrowWhileModal&) = delete;

private:
  // Holds the state from construction, so push and pop stay paired even if the port's busy state
  // changes while the box is open.
  bool active_;
};

// Prefers the active window, so that a box raised from a dialog lies over that dialog and not
// behind it. A hidden title window is no use as a parent; the box then has none.
QWidget* BoxParent(QWidget* titleTarget) {
  if (QWidget* active = QApplication::activeWindow()) return active;
  return titleTarget != nullptr && titleTarget->isVisible() ? titleTarget : nullptr;
}

// The unattended port: the headless answers (No, ""), every message echoed to standard error
// and also written to the trace file, so that a run nobody watched can be read afterwards.
class UnattendedUserInterface : public HeadlessUserInterface {
public:
  UnattendedUserInterface() : HeadlessUserInterface(true) {}

  void ShowMessage(MessageKind kind, const std::string& text) override {
    HeadlessUserInterface::ShowMessage(kind, text);
    // Warnings are traced as "message: " too; only errors get a prefix of their own.
    Trace(kind == MessageKind::Error ? "error: " : "message: ", text);
  }
  bool Confirm(const std::string& text) override {
    // Asked first, because the wording of the trace depends on the answer.
    const bool answer = HeadlessUserInterface::Confirm(text);
    Trace(answer ? "question answered Yes: " : "question answered No: ", text);
    return answer;
  }
  std::string Prompt(const std::string& caption, const std::string& label,
                     const std::string& defaultText, int maxLength,
                     const std::string& mask) override {
    // Only the label is traced, not the caption or the default text. The wording is fixed while
    // the answer comes from the base class, so the two must be changed together.
    Trace("prompt answered empty: ", label);
    return HeadlessUserInterface::Prompt(caption, label, defaultText, maxLength, mask);
  }

private:
  static void Trace(const char* what, const std::string& text) {
    // The message already went to standard error; a trace file that cannot take it is no error.
    try {
      TraceLog("Unattended", what + text);
    } catch (const std::exception&) {
    }
  }
};

// A variable that is set but empty counts as not set.
bool EnvSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

}  // namespace

// Defined here and not in the header, because the unique_ptr members need the complete window
// types, which the header only declares.
QtUserInterface::QtUserInterface() = default;

QtUserInterface::~QtUserInterface() {
  // The cursor stack belongs to the whole application, so a busy cursor left on would outlive the
  // port.
  if (busy_ && QCoreApplication::instance() != nullptr) QGuiApplication::restoreOverrideCursor();
  // Widgets cannot outlive the application object; a port freed after it lets them go.
  if (QCoreApplication::instance() == nullptr) {
    (void)status_.release();
    (void)working_.release();
  }
}

void QtUserInterface::ShowMessage(MessageKind kind, const std::string& text) {
  // These defaults serve every kind other than error and warning: no icon, and the application's
  // name as the title.
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QString title = QGuiApplication::applicationDisplayName();
  if (kind == MessageKind::Error) {
    icon = QMessageBox::Critical;
    title = QStringLiteral("Error");
  } else if (kind == MessageKind::Warning) {
    icon = QMessageBox::Warning;
    title = QStringLiteral("Warning");
  }
  // Declared before the box, so the box is destroyed first and the wait cursor comes back only
  // after it.
  ArrowWhileModal arrow(busy_);
  QMessageBox box(icon, title, MessageBoxText(text), QMessageBox::Ok, BoxParent(titleTarget_));
  box.setObjectName(QStringLiteral("MessageBox"));
  // Keeps Qt from taking a text with "<" in it for rich text.
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

// Enter answers Yes by default, while Escape or closing the box answers No; only a Yes returns
// true.
bool QtUserInterface::Confirm(const std::string& text) {
  ArrowWhileModal arrow(busy_);
  QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), MessageBoxText(text),
                  QMessageBox::Yes | QMessageBox::No, BoxParent(titleTarget_));
  box.setObjectName(QStringLiteral("ConfirmBox"));
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(QMessageBox::Yes);
  box.setEscapeButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

void QtUserInterface::ProcessMessages(PumpMode mode) {
  // Callers may pump before the application object exists or after it is gone; there are no events
  // to handle then.
  if (QCoreApplication::instance() == nullptr) return;
  // With PaintOnly, clicks and keys are not lost: Qt holds them back until a later call allows
  // user input. Other events, such as timers, still run their handlers inside this call.
  QCoreApplication::processEvents(mode == PumpMode::PaintOnly
                                      ? QEventLoop::ExcludeUserInputEvents
                                      : QEventLoop::AllEvents);
}

void QtUserInterface::SetBusyCursor(bool busy) {
  // Override cursors stack in Qt; the port's busy state is a switch, so it is set at most once.
  if (busy == busy_) return;
  busy_ = busy;
  if (busy)
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QGuiApplication::restoreOverrideCursor();
}

void QtUserInterface::SetTitle(const std::string& caption) {
  // Kept even when there is no window yet, for SetTitleTarget to apply later.
  title_ = caption;
  if (titleTarget_) titleTarget_->setWindowTitle(FromAnsi(caption));
}

void QtUserInterface::SetTitleTarget(QWidget* window) {
  titleTarget_ = window;
  // Without a stored caption the window keeps its own title. A null window is allowed and just
  // ends the link.
  if (titleTarget_ && !title_.empty()) titleTarget_->setWindowTitle(FromAnsi(title_));
}

std::string QtUserInterface::DefaultPrinter() { return ToAnsi(QPrinterInfo::defaultPrinterName()); }

int QtUserInterface::ScreenWidth() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->geometry().width() : 0;
}

StatusState QtUserInterface::StatusWindowState() {
  // None means there is no window object; Hidden means there is one that is not visible, for
  // instance after the user closed it with its close button.
  if (!status_) return StatusState::None;
  return status_->isVisible() ? StatusState::Visible : StatusState::Hidden;
}

void QtUserInterface::OpenStatusWindow(const std::string& message) {
  // Frees the old window first; assignment alone would build the new one while the old was still
  // on the screen.
  status_.reset();
  status_ = std::make_unique<TFormStatus>();
  status_->SetMessage(message);
  status_->show();
}

void QtUserInterface::SetStatusMessage(const std::string& message) {
  if (!status_) return;
  status_->SetMessage(message);
  // A new message also withdraws a pending Cancel, so callers must ask StatusCancelRequested
  // before they send the next message.
  status_->ClearCancelled();
}

void QtUserInterface::CloseStatusWindow() {
  if (!status_) return;
  status_->hide();
  status_.reset();
}

// False as well when no window is open. Closing the window without pressing Cancel does not count
// as a request.
bool QtUserInterface::StatusCancelRequested() { return status_ && status_->Cancelled(); }

void QtUserInterface::ShowWorkingWindow(const std::string& message) {
  working_.reset();
  // The title window serves only for centring; working_ remains the sole owner.
  working_ = std::make_unique<TfrmWorking>(titleTarget_.data());
  working_->SetMessage(message);
  working_->show();
}

void QtUserInterface::CloseWorkingWindow() {
  if (!working_) return;
  working_->close();
  working_.reset();
}

std::string QtUserInterface::Prompt(const std::string& caption, const std::string& label,
                                    const std::string& defaultText, int maxLength,
                                    const std::string& mask) {
  ArrowWhileModal arrow(busy_);
  // A new form for each call, so no mask, length limit or password mode carries over from an
  // earlier prompt.
  TFormPrompt form;
  form.setWindowTitle(FromAnsi(caption));
  form.Setup(label, maxLength, mask, defaultText);
  // Cancel and an OK on an empty field both return "", so the caller cannot tell them apart.
  return form.exec() == QDialog::Accepted ? form.Text() : std::string();
}

bool UnattendedMode() {
  for (const std::string& argument : ProgramArguments()) {
    if (AnsiUpperCase(argument) == "/UNATTENDED") return true;
  }
  // One of the three is enough for the Qt port: with QT_QPA_PLATFORM set to "offscreen" and no
  // display, this gives false.
  return !EnvSet("DISPLAY") && !EnvSet("WAYLAND_DISPLAY") && !EnvSet("QT_QPA_PLATFORM");
}

QtUserInterface& InstallQtUserInterface() {
  auto ui = std::make_unique<QtUserInterface>();
  // Taken before the move empties ui; the object itself does not move, so the reference holds for
  // as long as the port stays installed.
  QtUserInterface& installed = *ui;
  InstallUserInterface(std::move(ui));
  return installed;
}

void InstallUnattendedUserInterface() {
  InstallUserInterface(std::make_unique<UnattendedUserInterface>());
}

// The pointer form of dynamic_cast gives null for a port of another class, where the reference
// form would throw.
QtUserInterface* InstalledQtUserInterface() { return dynamic_cast<QtUserInterface*>(&UI()); }
