// The archive progress window of the zip wrapper: the file being processed with its gauge, the
// overall gauge and "Cancel Request". The wrapper shows it only when its caller asks.
#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <string>

class TfrmArchiveProgress : public QWidget {
  Q_OBJECT

public:
  explicit TfrmArchiveProgress(QWidget* parent = nullptr);

  void SetFileGauge(int percent);
  void SetOverallGauge(int percent);
  // The file's name without its folder.
  void SetFileName(const std::string& name);
  // Called when "Cancel Request" is pressed.
  std::function<void()> onCancel;

  QLabel& FileNameLabel() { return lblFileName_; }
  QProgressBar& FileGauge() { return fileGauge_; }
  QProgressBar& OverallGauge() { return overallGauge_; }
  QPushButton& CancelButton() { return btnCancel_; }

private:
  QGroupBox panel_;
  QLabel lblFile_;
  QLabel lblFileName_;
  QProgressBar fileGauge_;
  QLabel lblOverall_;
  QProgressBar overallGauge_;
  QPushButton btnCancel_;
  QVBoxLayout panelLayout_;
  QVBoxLayout layout_;
};

// Makes every zip wrapper created from now on drive a window of its own (needs the Qt
// application object).
void InstallZipProgressWindow();
