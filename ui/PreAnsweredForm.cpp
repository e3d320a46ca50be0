// The form class of windows that may already have their answer before they are shown.
#include "ui/PreAnsweredForm.h"

int TSpecialForm::exec() {
  if (result() == QDialog::Accepted) return QDialog::Accepted;
  return QDialog::exec();
}
