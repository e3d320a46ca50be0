// The prompt window and the translation of edit masks into Qt input masks.
#include "ui/FormPrompt.h"
#include "ui/EventErrors.h"

#include "util/StrUtils.h"
#include "ui/AnsiText.h"
#include "ui/FormSupport.h"

#include <QShowEvent>
#include <algorithm>
#include <vector>

namespace {

// Characters with a meaning in a Qt input mask; as literals they need a backslash.
bool QtMaskSpecial(char c) {
  // The set holds Qt's input codes as well as its switches, so a plain letter such as "D" or "H"
  // in an edit mask also counts as special.
  static const std::string special = "AaNnXx90Dd#HhBb><!\\[]{};";
  return special.find(c) != std::string::npos;
}

}  // namespace

// Cuts the option fields off the right end, then translates the rest character by character.
// "!99/99/0000;1;_" leaves "!99/99/0000" and the fields "1" and "_"; the result is "00/00/9999;_"
// with literals kept.
InputMaskForm ToQtInputMask(const std::string& editMask) {
  InputMaskForm form;
  // The last two ";" fields are the save-literals flag and the blank character.
  std::string mask = editMask;
  std::vector<std::string> fields;
  // Reads from the right and inserts at the front, so fields[0] is the save-literals flag even
  // when it is the only field, as in "LLL;0". An escaped semicolon is a literal and ends the
  // search.
  for (int i = 0; i < 2; ++i) {
    const size_t semicolon = mask.rfind(';');
    if (semicolon == std::string::npos || (semicolon > 0 && mask[semicolon - 1] == '\\')) break;
    fields.insert(fields.begin(), mask.substr(semicolon + 1));
    mask.erase(semicolon);
  }
  // Only a field that begins with "0" drops the literals; a missing or empty field keeps them.
  if (!fields.empty()) form.saveLiterals = fields[0].empty() || fields[0][0] != '0';
  if (fields.size() > 1 && !fields[1].empty()) form.blank = FromAnsi(fields[1].substr(0, 1))[0];

  std::string qt;
  for (size_t i = 0; i < mask.size(); ++i) {
    const char c = mask[i];
    // '\0' stands for the end of the mask, so a lone backslash in last place adds nothing.
    const char next = i + 1 < mask.size() ? mask[i + 1] : '\0';
    switch (c) {
      case '\\':
        if (next != '\0') {
          if (QtMaskSpecial(next)) qt += '\\';
          qt += next;
          ++i;
        }
        break;
      case '>':
      case '<':
        if ((c == '>' && next == '<') || (c == '<' && next == '>')) {
          qt += '!';  // case conversion off
          ++i;
        } else {
          qt += c;
        }
        break;
      case '!': break;  // leading blanks are not stored; Qt has no such switch
      // In Qt's letter codes upper case demands a character and lower case permits one, and the
      // edit mask makes the same distinction, so each pair keeps its case.
      case 'L': qt += 'A'; break;
      case 'l': qt += 'a'; break;
      case 'A': qt += 'N'; break;
      case 'a': qt += 'n'; break;
      case 'C': qt += 'X'; break;
      case 'c': qt += 'x'; break;
      // The digit codes swap: the edit mask demands a digit with 0 and permits one with 9, while
      // Qt does the reverse.
      case '0': qt += '9'; break;
      case '9': qt += '0'; break;
      case '#': qt += '#'; break;
      case '_': qt += ' '; break;  // a blank literal
      default:
        // An edit mask literal that Qt would read as a code is escaped: "D" becomes "\D".
        if (QtMaskSpecial(c)) qt += '\\';
        qt += c;
    }
  }
  // An empty result leaves qtMask empty, without even the blank's suffix, because Text() takes an
  // empty qtMask to mean that no mask is in force.
  if (!qt.empty()) {
    form.qtMask = FromAnsi(qt);
    form.qtMask += QLatin1Char(';');
    form.qtMask += form.blank;
  }
  return form;
}

TFormPrompt::TFormPrompt(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::WindowStaysOnTopHint),
      btnOK_(QStringLiteral("OK")),
      btnCancel_(QStringLiteral("Cancel")) {
  setObjectName(QStringLiteral("FormPrompt"));
  setWindowTitle(QStringLiteral("Prompt"));

  panel_.setObjectName(QStringLiteral("Panel1"));
  panel_.setFrameShape(QFrame::StyledPanel);
  panel_.setFrameShadow(QFrame::Raised);
  panel_.setFixedWidth(kPanelWidth);

  lblPrompt_.setObjectName(QStringLiteral("lblPrompt"));
  lblPrompt_.setWordWrap(true);
  lblPrompt_.setTextFormat(Qt::PlainText);

  edtValue_.setObjectName(QStringLiteral("edtValue"));
  QFont fixed(QStringLiteral("Courier New"));
  fixed.setStyleHint(QFont::TypeWriter);
  fixed.setFixedPitch(true);
  edtValue_.setFont(fixed);
  // The 20 pixels are the left and right margins of 10 that the panel's layout gets below.
  edtValue_.setFixedWidth(kPanelWidth - 20);
  // Hidden characters show as "*", whatever the style's own choice.
  edtValue_.setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));

  btnOK_.setObjectName(QStringLiteral("btnOK"));
  btnOK_.setDefault(true);
  btnCancel_.setObjectName(QStringLiteral("btnCancel"));
  btnCancel_.setAutoDefault(false);

  // The layouts make the label and the edit children of panel_. All are members, so panel_ must
  // stay declared before them: they are then destroyed first and leave its child list, and it
  // never deletes a member.
  panelLayout_.addWidget(&lblPrompt_);
  panelLayout_.addWidget(&edtValue_, 0, Qt::AlignLeft);
  panelLayout_.setContentsMargins(10, 10, 10, 10);
  panel_.setLayout(&panelLayout_);

  layout_.addWidget(&panel_, 0, 0, 1, 3);
  layout_.addWidget(&btnOK_, 1, 1);
  layout_.addWidget(&btnCancel_, 1, 2);
  layout_.setColumnStretch(0, 1);
  // The window follows its layout's size hint and cannot be resized by the user.
  layout_.setSizeConstraint(QLayout::SetFixedSize);
  setLayout(&layout_);

  ConnectHandler(&btnOK_, &QPushButton::clicked, this, &QDialog::accept);
  ConnectHandler(&btnCancel_, &QPushButton::clicked, this, &QDialog::reject);
}

// The order matters: the length limit and the mask must be in force before the default text is
// set, so that the text passes through both. Nothing set by an earlier call is taken back, so use
// a fresh window for each prompt.
void TFormPrompt::Setup(const std::string& prompt, int maxLength, const std::string& editMask,
                        const std::string& defaultText) {
  lblPrompt_.setText(MemoText(prompt));
  if (maxLength > 0) {
    edtValue_.setMaxLength(maxLength);
    // About 12 pixels a character: 5 characters give 60, and from 30 on the width stays at the
    // panel's 360. A single character gets 24, as 12 would hardly show it.
    const int width = maxLength == 1 ? 24 : 12 * maxLength;
    edtValue_.setFixedWidth(std::min(width, kPanelWidth - 20));
  }
  if (!editMask.empty()) {
    // The word "PASSWORD" in any case takes the place of a mask; mask_ stays empty, so Text()
    // returns what was typed.
    if (AnsiUpperCase(editMask) == "PASSWORD") {
      edtValue_.setEchoMode(QLineEdit::Password);
    } else {
      mask_ = ToQtInputMask(editMask);
      edtValue_.setInputMask(mask_.qtMask);
    }
  }
  edtValue_.setText(FromAnsi(TrimRight(defaultText)));
}

// With the mask "00/00/9999;_" and "12/3_/2024" shown, the result is "12/3 /2024" with literals
// and "123 2024" without them.
std::string TFormPrompt::Text() const {
  if (mask_.qtMask.isEmpty()) return ToAnsi(edtValue_.text());
  // Walk the mask and the shown text together: blanks become spaces, literals stay or go.
  const QString shown = edtValue_.displayText();
  // Searches for the last semicolon because an escaped one may stand inside the mask itself.
  const QString mask = mask_.qtMask.left(mask_.qtMask.lastIndexOf(QLatin1Char(';')));
  static const QString inputChars = QStringLiteral("AaNnXx90Dd#HhBb");
  QString result;
  qsizetype position = 0;
  for (qsizetype i = 0; i < mask.size() && position < shown.size(); ++i) {
    const QChar m = mask[i];
    // Case switches take no place on the screen, so position must not move for them.
    if (m == QLatin1Char('>') || m == QLatin1Char('<') || m == QLatin1Char('!')) continue;
    bool literal = true;
    // A backslash and the character after it make one shown literal; skipping to the second keeps
    // mask and text in step.
    if (m == QLatin1Char('\\')) ++i;
    else literal = !inputChars.contains(m);
    const QChar c = shown[position++];
    // Comes after position has advanced, so a dropped literal is still consumed from the shown
    // text.
    if (literal && !mask_.saveLiterals) continue;
    result += (!literal && c == mask_.blank) ? QChar(QLatin1Char(' ')) : c;
  }
  return ToAnsi(result);
}

void TFormPrompt::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous events come from the window system, for instance on restoring a minimised window.
  // Only the program's first show sizes, centres and focuses.
  if (placed_ || event->spontaneous()) return;
  adjustSize();
  CenterOnScreen(*this);
  placed_ = true;
  edtValue_.setFocus();
  edtValue_.selectAll();
}
