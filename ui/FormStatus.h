// The status window: a non-modal waiting notice with a message, an activity bar and Cancel.
#pragma once

#include <QCheckBox>
#include <QGridLayout>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <string>

class TFormStatus : public QWidget {
  Q_OBJECT

public:
  explicit TFormStatus(QWidget* parent = nullptr);

  // "title|body" puts the title into the caption and the body into the memo; any other text
  // goes into the memo whole. The window is repainted.
  void SetMessage(const std::string& message);
  const std::string& Message() const { return message_; }

  // Set by Cancel; the window stays open and callers poll it.
  bool Cancelled() const { return cancelled_; }
  void ClearCancelled() { cancelled_ = false; }
  int ActivityCounter() const { return counter_; }

  QPlainTextEdit& Memo() { return memo_; }
  QProgressBar& ActivityBar() { return activityBar_; }
  QPushButton& CancelButton() { return btnCancel_; }
  QCheckBox& OnTopCheck() { return cbOnTop_; }
  QTimer& Timer() { return timer_; }

protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  void ShowMessageText();
  void TimerTick();
  void CancelClick();
  void OnTopClick(bool onTop);

  QPlainTextEdit memo_;
  QProgressBar activityBar_;
  QPushButton btnCancel_;
  QCheckBox cbOnTop_;
  QTimer timer_;
  // One flat layout: nested layouts would be deleted by their parent layout.
  QGridLayout layout_;

  std::string message_;
  int counter_ = 0;
  bool cancelled_ = false;
  bool placed_ = false;
};
