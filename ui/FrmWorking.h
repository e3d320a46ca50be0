// The working window: a plain non-modal message shown while master tables are updated.
#pragma once

#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <string>

class TfrmWorking : public QWidget {
  Q_OBJECT

public:
  // The owner is only where the window is centred; it does not own the window.
  explicit TfrmWorking(QWidget* owner = nullptr);

  void SetMessage(const std::string& message);

  QLabel& MessageLabel() { return lblMessage_; }
  QLabel& WaitLabel() { return lblWait_; }

protected:
  void showEvent(QShowEvent* event) override;

private:
  QLabel imgClock_;
  QLabel lblMessage_;
  QLabel lblWait_;
  QGridLayout layout_;
  QPointer<QWidget> owner_;
  bool placed_ = false;
};
