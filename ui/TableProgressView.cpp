// Table-progress hooks driving Qt controls.
#include "ui/TableProgressView.h"

#include "log/TableProgress.h"
#include "ui/AnsiText.h"

#include <QPointer>

namespace {
// Routes table-operation progress to Qt controls. BindTableProgress overwrites the three shared
// hooks with callbacks that hold their control through a QPointer, which turns null once Qt
// destroys the control. A null argument leaves an empty hook, dropping an earlier binding.
std::function<void(const std::string&)> LabelHook(QLabel* label) {
  if (label == nullptr) return {};
  return [target = QPointer<QLabel>(label)](const std::string& text) {
    if (target) target->setText(FromAnsi(text));
  };
}
}  // namespace

void BindTableProgress(QProgressBar* bar, QLabel* caption, QLabel* operationName) {
  TableProgressHooks& hooks = TableProgress();
  hooks.progressBar = {};
  if (bar != nullptr) {
    hooks.progressBar = [target = QPointer<QProgressBar>(bar)](int percent) {
      if (target) target->setValue(percent);
    };
  }
  hooks.caption = LabelHook(caption);
  hooks.operationName = LabelHook(operationName);
}
