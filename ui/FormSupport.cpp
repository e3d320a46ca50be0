// Display texts and window placement shared by the windows.
#include "ui/FormSupport.h"

#include "ui/AnsiText.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStringList>

// Turns program texts into what a label, memo or message box can show, and centres windows.
// MemoText cleans the bytes first and converts them to a QString last; MessageBoxText builds on
// it, turning "|" into line breaks beforehand and cutting to size afterwards. Both centring
// functions end in CenterOn, and CenterOnOwner falls back to the screen.
QString MemoText(const std::string& text) {
  std::string clean;
  clean.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Unsigned, because where char is signed the bytes from 128 up would be negative and turn into
    // blanks below.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\r') {
      clean += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\n' || c == '\t') {
      clean += static_cast<char>(c);
    } else if (c < 32 || c == 127) {
      clean += ' ';
    } else {
      clean += static_cast<char>(c);
    }
  }
  return FromAnsi(clean);
}

QString MessageBoxText(const std::string& text) {
  std::string withBreaks = text;
  for (char& c : withBreaks)
    if (c == '|') c = '\n';
  QStringList lines = MemoText(withBreaks).split(QLatin1Char('\n'));
  bool cut = false;
  // 61 lines become 60 and a last line "..."; a line of 301 characters becomes 300 and "...", so
  // the marks come on top of the limits.
  if (lines.size() > kMaxBoxLines) {
    lines.resize(kMaxBoxLines);
    cut = true;
  }
  for (QString& line : lines) {
    if (line.size() > kMaxBoxLineLength) {
      line.truncate(kMaxBoxLineLength);
      line += QStringLiteral("...");
    }
  }
  if (cut) lines.append(QStringLiteral("..."));
  return lines.join(QLatin1Char('\n'));
}

namespace {
void CenterOn(QWidget& window, const QRect& area) {
  // The frame includes the title bar, and move() also places the frame's corner, so the whole
  // window is centred and not just its contents.
  QRect frame = window.frameGeometry();
  frame.moveCenter(area.center());
  window.move(frame.topLeft());
}
}  // namespace

void CenterOnScreen(QWidget& window) {
  // Without a screen the window stays where it is.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    CenterOn(window, screen->availableGeometry());
}

void CenterOnOwner(QWidget& window, const QWidget* owner) {
  if (owner != nullptr && owner->isVisible())
    CenterOn(window, owner->frameGeometry());
  else
    CenterOnScreen(window);
}
