// The form class of windows that may already have their answer before they are shown.
#pragma once

#include <QDialog>

// Its modal show returns at once, without showing anything, when the result is already OK:
// the login window accepts itself from the start parameters this way.
class TSpecialForm : public QDialog {
public:
  using QDialog::QDialog;
  int exec() override;
};
