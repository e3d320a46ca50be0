// The launcher's main window: a small borderless notice whose one-shot run timer drives the
// whole session, and whose close runs the shutdown.
#pragma once

#include <QLabel>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

class TMainForm : public QWidget {
  Q_OBJECT

public:
  // FormCreate: clears the labels and enables the run timer.
  explicit TMainForm(QWidget* parent = nullptr);

  QLabel* pnlTitle;
  QLabel* lblClose;
  QLabel* pnlInfo;
  QLabel* Label1;
  QLabel* Label2;
  QTimer* TimerRun;
  // Turns a stop signal (SIGTERM, SIGHUP, SIGINT) into the window's close.
  QTimer* StopPoll;

  // Set as the run timer starts; cleared when the speech SDK check fails.
  bool RunStarted = false;
  // Set right after the user's settings were downloaded.
  bool SettingsDownloaded = false;

  // The run sequence; runs once.
  void TimerRunTimer();
  // Closes the window once a stop signal has arrived and the run sequence is not in the middle
  // of a step.
  void StopPollTimer();
  // The shutdown sequence; runs once, whenever the window closes.
  void FormClose();

  bool CheckSpeechSDK();
  void StartEditor();
  void KillEditor();

  // 0 when the session ran to its end; 1 when it stopped on a failure (the editor included).
  int ExitStatus() const { return exitStatus_; }

protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // Ends the program without the shutdown sequence.
  void Terminate();
  void SetCaption(const char* caption);
  // Says once in the trace which stop signal closes the session.
  void TraceStopSignal();
  void RunSteps();

  bool formClosed_ = false;
  bool terminating_ = false;
  bool inRun_ = false;
  bool stopTraced_ = false;
  // Since the run timer fired: each caption is traced with it, so a trace shows what took how long.
  QElapsedTimer sessionClock_;
  int exitStatus_ = 0;
};
