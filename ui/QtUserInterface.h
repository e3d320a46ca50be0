// The Qt implementation of the user-interface port, and how the program entry chooses between
// it and the unattended headless port.
#pragma once

#include "platform/UserInterface.h"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <string>

class TFormStatus;
class TfrmWorking;

class QtUserInterface : public UserInterface {
public:
  QtUserInterface();
  ~QtUserInterface() override;

  void ShowMessage(MessageKind kind, const std::string& text) override;
  bool Confirm(const std::string& text) override;
  void ProcessMessages(PumpMode mode = PumpMode::All) override;
  void SetBusyCursor(bool busy) override;
  void SetTitle(const std::string& caption) override;
  std::string DefaultPrinter() override;
  int ScreenWidth() override;
  StatusState StatusWindowState() override;
  void OpenStatusWindow(const std::string& message) override;
  void SetStatusMessage(const std::string& message) override;
  void CloseStatusWindow() override;
  bool StatusCancelRequested() override;
  void ShowWorkingWindow(const std::string& message) override;
  void CloseWorkingWindow() override;
  std::string Prompt(const std::string& caption, const std::string& label,
                     const std::string& defaultText, int maxLength,
                     const std::string& mask) override;

  // The window whose caption SetTitle sets (the main window); it also owns the working window.
  // A caption set before there is a target is applied when the target is set.
  void SetTitleTarget(QWidget* window);
  QWidget* TitleTarget() const { return titleTarget_; }
  const std::string& Title() const { return title_; }

  // The windows currently shown, for the program's own checks; null when none.
  TFormStatus* StatusWindow() const { return status_.get(); }
  TfrmWorking* WorkingWindow() const { return working_.get(); }

private:
  QPointer<QWidget> titleTarget_;
  std::string title_;
  bool busy_ = false;
  std::unique_ptr<TFormStatus> status_;
  std::unique_ptr<TfrmWorking> working_;
};

// True when the run must not show dialogs: started with "/Unattended" (any case), or without a
// display (neither DISPLAY nor WAYLAND_DISPLAY set, and no QT_QPA_PLATFORM chosen).
bool UnattendedMode();

// Installs the Qt port (a QApplication must exist) and returns it, for SetTitleTarget.
QtUserInterface& InstallQtUserInterface();
// Installs the unattended port: questions are answered No and prompts "", every message goes to
// standard error and to the trace file.
void InstallUnattendedUserInterface();
// The installed Qt port; null when another port is installed.
QtUserInterface* InstalledQtUserInterface();
