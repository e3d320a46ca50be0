// The status window shown by the status notice functions.
#include "ui/FormStatus.h"
#include "ui/EventErrors.h"

#include "util/StrUtils.h"
#include "ui/AnsiText.h"
#include "ui/FormSupport.h"

#include <QShowEvent>

namespace {
// CustomizeWindowHint turns off the default decorations, so only those listed here are asked for.
// The stay-on-top flag is left out because it is switched at run time; the constructor adds it to
// match the ticked check box.
constexpr Qt::WindowFlags kStatusFlags = Qt::Dialog | Qt::CustomizeWindowHint |
                                         Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                         Qt::WindowCloseButtonHint;
}

TFormStatus::TFormStatus(QWidget* parent)
    : QWidget(parent, kStatusFlags | Qt::WindowStaysOnTopHint),
      btnCancel_(QStringLiteral("Cancel")),
      cbOnTop_(QStringLiteral("Display On Top ")) {
  setObjectName(QStringLiteral("FormStatus"));
  setWindowTitle(QStringLiteral("Status"));
  setMinimumSize(230, 80);
  resize(340, 150);

  memo_.setObjectName(QStringLiteral("Memo1"));
  memo_.setReadOnly(true);
  memo_.setFrameShape(QFrame::NoFrame);
  memo_.setFocusPolicy(Qt::NoFocus);
  // Blend into the panel like a label, but keep the lines and a scroll bar for long texts.
  memo_.viewport()->setAutoFillBackground(false);
  memo_.setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));

  activityBar_.setObjectName(QStringLiteral("ProgressBar1"));
  activityBar_.setTextVisible(false);
  // Positions run from 2 to 101 (counter + 1).
  activityBar_.setRange(0, 101);
  activityBar_.setValue(0);
  activityBar_.setMaximumHeight(12);

  btnCancel_.setObjectName(QStringLiteral("btnCancel"));
  btnCancel_.setAutoDefault(false);
  cbOnTop_.setObjectName(QStringLiteral("cbOnTop"));
  cbOnTop_.setChecked(true);

  timer_.setObjectName(QStringLiteral("Timer1"));
  // Only the interval is set here: showEvent starts the timer and hideEvent stops it, so it ticks
  // once a second while the window is shown.
  timer_.setInterval(1000);

  layout_.addWidget(&memo_, 0, 0, 1, 3);
  layout_.addWidget(&activityBar_, 1, 0, 1, 3);
  layout_.addWidget(&cbOnTop_, 2, 0);
  layout_.addWidget(&btnCancel_, 2, 2);
  layout_.setRowStretch(0, 1);
  layout_.setColumnStretch(1, 1);
  layout_.setContentsMargins(8, 8, 8, 8);
  layout_.setSpacing(6);
  setLayout(&layout_);

  // Connected last, so that ticking cbOnTop_ above does not already run OnTopClick, which would
  // change the window flags during construction.
  ConnectHandler(&timer_, &QTimer::timeout, this, &TFormStatus::TimerTick);
  ConnectHandler(&btnCancel_, &QPushButton::clicked, this, &TFormStatus::CancelClick);
  ConnectHandler(&cbOnTop_, &QCheckBox::toggled, this, &TFormStatus::OnTopClick);
}

// Keeps the text unsplit, since showEvent writes it out again and Message() returns it whole.
void TFormStatus::SetMessage(const std::string& message) {
  message_ = message;
  ShowMessageText();
}

void TFormStatus::ShowMessageText() {
  // "Copy|File 1|x" gives the caption "Copy" and the body "File 1". A text without "|" leaves the
  // caption as the last message set it.
  if (message_.find('|') != std::string::npos) {
    // Caption and body are the first two "|" fields; further fields are not shown.
    setWindowTitle(FromAnsi(ExtractField(message_, 1, '|')));
    memo_.setPlainText(MemoText(ExtractField(message_, 2, '|')));
  } else {
    memo_.setPlainText(MemoText(message_));
  }
  // repaint draws at once, without waiting for the event loop, so the text appears even while the
  // caller is busy. A hidden window needs none, as showEvent writes the text again.
  if (isVisible()) repaint();
}

void TFormStatus::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Restoring a minimised window must not restart the count. Each show by the program does,
  // including the one in OnTopClick, but only the first one centres the window.
  if (event->spontaneous()) return;
  if (!placed_) {
    CenterOnScreen(*this);
    placed_ = true;
  }
  counter_ = 0;
  timer_.start();
  ShowMessageText();
}

void TFormStatus::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Also runs when OnTopClick changes the flags; the show that follows starts the timer again.
  if (!event->spontaneous()) timer_.stop();
}

void TFormStatus::TimerTick() {
  // Runs 1 to 100 and then back to 1, so the bar moves from 2 to 101; 0 occurs only between a show
  // and the first tick.
  counter_ = counter_ >= 100 ? 1 : counter_ + 1;
  activityBar_.setValue(counter_ + 1);
}

// Only raises the flag, so the work in progress stops at a point its caller chooses.
void TFormStatus::CancelClick() { cancelled_ = true; }

void TFormStatus::OnTopClick(bool onTop) {
  // Must be read before the flag changes, because afterwards the window counts as hidden. A window
  // that was hidden before stays so.
  const bool wasVisible = isVisible();
  setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
  // Changing the flags hides a shown window; bring it back where it was.
  if (wasVisible) show();
}
