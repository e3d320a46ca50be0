// The prompt window: a modal one-line input with an optional edit mask or password mode.
#pragma once

#include <QDialog>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <string>

// An edit mask of the system ("!99/99/0000;1;_": mask, save-literals flag, blank character)
// as a Qt input mask, and whether the mask's literal characters belong to the text.
struct InputMaskForm {
  QString qtMask;         // "" for an empty edit mask
  bool saveLiterals = true;
  QChar blank = QLatin1Char('_');
};
InputMaskForm ToQtInputMask(const std::string& editMask);

class TFormPrompt : public QDialog {
  Q_OBJECT

public:
  static constexpr int kPanelWidth = 380;

  explicit TFormPrompt(QWidget* parent = nullptr);

  // Steps 1 to 4 of showing a prompt: label, maximum length and width, mask, default text.
  void Setup(const std::string& prompt, int maxLength, const std::string& editMask,
             const std::string& defaultText);
  // The text as the caller gets it on OK (literals dropped when the mask says so).
  std::string Text() const;

  QLabel& PromptLabel() { return lblPrompt_; }
  QLineEdit& Edit() { return edtValue_; }
  QPushButton& OkButton() { return btnOK_; }
  QPushButton& CancelButton() { return btnCancel_; }

protected:
  void showEvent(QShowEvent* event) override;

private:
  QFrame panel_;
  QLabel lblPrompt_;
  QLineEdit edtValue_;
  QPushButton btnOK_;
  QPushButton btnCancel_;
  // The panel's own layout, and one flat layout for the window: nested layouts would be
  // deleted by their parent layout.
  QVBoxLayout panelLayout_;
  QGridLayout layout_;
  InputMaskForm mask_;
  bool placed_ = false;
};
