// Shared by the window tests: one offscreen QApplication, a Qt port per test, answering modal
// windows from the test, and screenshots into the build folder.
#pragma once

#include "platform/UserInterface.h"
#include "ui/QtUserInterface.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

class QtEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    app_ = std::make_unique<QApplication>(argc_, argv_);
    QApplication::setApplicationDisplayName(QStringLiteral("Quorvane ORVEX"));
  }
  void TearDown() override {
    InstallUserInterface(std::make_unique<HeadlessUserInterface>());
    app_.reset();
  }

private:
  int argc_ = 1;
  char name_[16] = "ui_tests";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> app_;
};
inline const bool kQtEnvironmentAdded =
    (::testing::AddGlobalTestEnvironment(new QtEnvironment), true);

// Each test talks to a fresh Qt port; the windows it left open go with it.
class QtPortTest : public ::testing::Test {
protected:
  void SetUp() override { ui_ = &InstallQtUserInterface(); }
  void TearDown() override { InstallUserInterface(std::make_unique<HeadlessUserInterface>()); }
  QtUserInterface& Ui() { return *ui_; }

private:
  QtUserInterface* ui_ = nullptr;
};

// Runs the action on the next modal window that opens; a modal window still open after five
// seconds is rejected and reported, so a test never hangs on a dialog.
class ModalAnswer {
public:
  explicit ModalAnswer(std::function<void(QWidget&)> action) : action_(std::move(action)) {
    clock_.start();
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start(10);
  }
  bool Answered() const { return answered_; }

private:
  void Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal != nullptr && !answered_) {
      answered_ = true;
      action_(*modal);
      return;
    }
    if (answered_ && modal == nullptr) {
      timer_.stop();
    } else if (clock_.elapsed() > 5000) {
      timer_.stop();
      ADD_FAILURE() << "a modal window was left unanswered";
      if (modal != nullptr) modal->close();
    }
  }

  std::function<void(QWidget&)> action_;
  QTimer timer_;
  QElapsedTimer clock_;
  bool answered_ = false;
};

// Saves the window as rendered into <build>/screenshots/<name>.png.
inline void SaveScreenshot(QWidget& window, const std::string& name) {
  const QString folder = QStringLiteral(QORV_BINARY_DIR "/screenshots");
  QDir().mkpath(folder);
  const QString file = folder + QLatin1Char('/') + QString::fromStdString(name) + ".png";
  EXPECT_TRUE(window.grab().save(file)) << file.toStdString();
}
