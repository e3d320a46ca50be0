// What the windows share: turning the system's texts into displayable text, and placement.
#pragma once

#include <QString>
#include <QWidget>
#include <string>

// A text for a memo or label: CR LF and lone CR become line breaks, other control characters
// blanks, so nothing unprintable reaches the screen.
QString MemoText(const std::string& text);
// A message-box text: as MemoText, with every "|" a line break. Very long texts are cut to what
// a box can show (kMaxBoxLines lines of at most kMaxBoxLineLength characters), marked "...".
QString MessageBoxText(const std::string& text);
inline constexpr int kMaxBoxLines = 60;
inline constexpr int kMaxBoxLineLength = 300;

// Centres the window on the primary screen; CenterOnOwner centres it on its owner when there is
// one and it is shown, else on the screen.
void CenterOnScreen(QWidget& window);
void CenterOnOwner(QWidget& window, const QWidget* owner);
