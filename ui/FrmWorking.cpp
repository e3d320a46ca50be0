// The working window and its clock picture.
#include "ui/FrmWorking.h"

#include "ui/FormSupport.h"

#include <QPainter>
#include <QPixmap>
#include <QShowEvent>

namespace {

// A small wall clock, drawn so that the window needs no image files.
QPixmap ClockPicture() {
  // The ticks and hands below are fixed lengths measured for this size, so they do not follow a
  // change of it.
  constexpr int kSize = 40;
  QPixmap picture(kSize, kSize);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(0, 0, 128), 2.5));
  painter.setBrush(QColor(255, 255, 240));
  painter.drawEllipse(QRectF(2, 2, kSize - 4, kSize - 4));
  // Moves the origin to the middle of the face; y grows downwards, so negative y points to twelve.
  painter.translate(kSize / 2.0, kSize / 2.0);
  for (int hour = 0; hour < 12; ++hour) {
    painter.setPen(QPen(QColor(0, 0, 128), hour % 3 == 0 ? 2.0 : 1.0));
    // Every tick is drawn at twelve o'clock and the painter is then turned by 30 degrees. After
    // twelve turns, 360 degrees, it stands upright again, which the hands rely on. Hours 0, 3, 6
    // and 9 get longer, thicker ticks.
    painter.drawLine(QPointF(0, -14), QPointF(0, hour % 3 == 0 ? -11 : -12.5));
    painter.rotate(30);
  }
  painter.setPen(QPen(Qt::black, 2.5, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(QPointF(0, 0), QPointF(6, -6));   // hour hand near half past one
  painter.setPen(QPen(Qt::black, 1.5, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(QPointF(0, 0), QPointF(0, 12));   // minute hand on the half hour
  painter.setBrush(Qt::darkRed);
  painter.setPen(Qt::NoPen);
  painter.drawEllipse(QPointF(0, 0), 2, 2);
  return picture;
}

}  // namespace

// The Qt parent is null, so the owner's destruction does not delete this window; owner_ is a
// QPointer and becomes null by itself then. The flags ask for no close button.
TfrmWorking::TfrmWorking(QWidget* owner)
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      lblWait_(QStringLiteral("This may take a few moments. Please Wait...")),
      owner_(owner) {
  setObjectName(QStringLiteral("frmWorking"));
  setWindowTitle(QStringLiteral("Working"));

  imgClock_.setObjectName(QStringLiteral("Image1"));
  imgClock_.setPixmap(ClockPicture());
  imgClock_.setAlignment(Qt::AlignTop | Qt::AlignHCenter);

  lblMessage_.setObjectName(QStringLiteral("lblMessage"));
  lblMessage_.setWordWrap(true);
  lblMessage_.setTextFormat(Qt::PlainText);
  // The minimum sizes keep the window's shape steady when the message is short or empty.
  lblMessage_.setMinimumWidth(300);
  lblMessage_.setMinimumHeight(48);
  lblMessage_.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  QFont bold = lblMessage_.font();
  bold.setBold(true);
  lblMessage_.setFont(bold);
  QPalette navy = lblMessage_.palette();
  navy.setColor(QPalette::WindowText, QColor(0, 0, 128));
  lblMessage_.setPalette(navy);

  lblWait_.setObjectName(QStringLiteral("lblWait"));
  lblWait_.setAlignment(Qt::AlignCenter);

  layout_.addWidget(&imgClock_, 0, 0);
  layout_.addWidget(&lblMessage_, 0, 1);
  layout_.addWidget(&lblWait_, 1, 0, 1, 2);
  layout_.setContentsMargins(14, 14, 14, 12);
  layout_.setHorizontalSpacing(14);
  layout_.setVerticalSpacing(12);
  setLayout(&layout_);
}

// Does not fit the window's size again: adjustSize runs only at the first show, so set the first
// message before showing, as ShowWorkingWindow does.
void TfrmWorking::SetMessage(const std::string& message) {
  lblMessage_.setText(MemoText(message));
}

void TfrmWorking::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Sized and centred once only, so a later show leaves the window where the user moved it.
  if (placed_ || event->spontaneous()) return;
  adjustSize();
  // The size must be final before this call, since centring uses it. An owner destroyed meanwhile
  // arrives as null, and the window goes to the middle of the screen.
  CenterOnOwner(*this, owner_.data());
  placed_ = true;
}
