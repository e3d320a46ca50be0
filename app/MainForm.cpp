// The launcher's main window, its run sequence and its shutdown.
#include "app/MainForm.h"
#include "ui/EventErrors.h"

#include "app/ExternalPrograms.h"
#include "core/Global.h"
#include "app/Initialization.h"
#include "app/SessionSteps.h"
#include "log/Reporting.h"
#include "platform/Paths.h"
#include "platform/Signals.h"
#include "platform/UserInterface.h"
#include "sites/FileSync.h"
#include "sites/TableSets.h"
#include "system/QuorvaneSystem.h"
#include "users/forms/FormLogin.h"
#include "util/FileUtils.h"
#include "util/StrUtils.h"
#include "ui/AnsiText.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QThread>
#include <QWindow>

#include <cstdio>
#include <exception>

namespace {

QFont Font(const char* family, int pixels) {
  QFont font(family);
  font.setPixelSize(pixels);
  return font;
}

// Panels are labels painting their own background.
void Paint(QLabel* label, const QColor& background, const QColor& text) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::Window, background);
  palette.setColor(QPalette::WindowText, text);
  label->setPalette(palette);
  label->setAutoFillBackground(true);
}

// The system tables whose absence forces a full download, in the order they are tested.
const char* const SystemTableFiles[] = {"sys.adt",      "sites.adt", "fields.adt",  "calcs.adt",
                                        "usergrp.adt",  "users.adt", "workflow.adt", "forms.adt",
                                        "Device.adt",   "gendict.adt", "template.adt"};

}  // namespace

TMainForm::TMainForm(QWidget* parent) : QWidget(parent) {
  setObjectName("MainForm");
  setWindowTitle("MainForm");
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  setFixedSize(556, 140);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  setFont(Font("Tahoma", 11));
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, Qt::white);
  setPalette(palette);
  setAutoFillBackground(true);

  pnlTitle = new QLabel("    VSDORVEX", this);
  pnlTitle->setObjectName("pnlTitle");
  pnlTitle->setGeometry(0, 0, 556, 41);
  pnlTitle->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  pnlTitle->setFont(Font("Segoe UI", 19));
  Paint(pnlTitle, Qt::black, Qt::white);

  lblClose = new QLabel(" X ", pnlTitle);
  lblClose->setObjectName("lblClose");
  lblClose->setGeometry(520, 8, 23, 23);
  lblClose->setAlignment(Qt::AlignCenter);
  lblClose->setFont(Font("Tahoma", 19));
  Paint(lblClose, QColor(128, 0, 0), Qt::white);

  pnlInfo = new QLabel("Quorvane ORVEX is preparing your dictation session  ", this);
  pnlInfo->setObjectName("pnlInfo");
  pnlInfo->setGeometry(0, 41, 556, 25);
  pnlInfo->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  Paint(pnlInfo, QColor(161, 161, 161), Qt::black);

  Label1 = new QLabel("Host Server:", this);
  Label1->setObjectName("Label1");
  Label1->move(16, 80);
  Label2 = new QLabel("Build:", this);
  Label2->setObjectName("Label2");
  Label2->move(16, 104);

  for (QObject* watched : {static_cast<QObject*>(lblClose), static_cast<QObject*>(pnlTitle),
                           static_cast<QObject*>(pnlInfo)})
    watched->installEventFilter(this);

  TimerRun = new QTimer(this);
  TimerRun->setInterval(1000);
  // One second, not Qt's default coarse timer that may fire up to 5% early or late.
  TimerRun->setTimerType(Qt::PreciseTimer);
  ConnectHandler(TimerRun, &QTimer::timeout, this, &TMainForm::TimerRunTimer);

  // FormCreate
  Label1->clear();
  Label2->clear();
  Label1->resize(520, Label1->sizeHint().height());
  Label2->resize(520, Label2->sizeHint().height());
  TimerRun->start();

  // A stop signal is noted by its handler; here it becomes the window's close.
  StopPoll = new QTimer(this);
  StopPoll->setInterval(100);
  ConnectHandler(StopPoll, &QTimer::timeout, this, &TMainForm::StopPollTimer);
  StopPoll->start();
}

void TMainForm::TraceStopSignal() {
  if (stopTraced_ || !StopRequested()) return;
  stopTraced_ = true;
  TraceLog("Signal", std::string(StopSignalName(StopSignal())) + " received: the session closes");
}

void TMainForm::StopPollTimer() {
  if (!StopRequested() || formClosed_ || terminating_) return;
  TraceStopSignal();
  // The run sequence stops by itself at its next step (the editor is ended, or not started).
  if (inRun_) return;
  StopPoll->stop();
  TimerRun->stop();
  close();
  QApplication::exit(exitStatus_);
}

void TMainForm::SetCaption(const char* caption) {
  if (!sessionClock_.isValid()) sessionClock_.start();
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.3f s ", sessionClock_.elapsed() / 1000.0);
  TraceLog("Step", seconds + Trim(caption));
  pnlTitle->setText(FromAnsi(caption));
  UI().SetTitle(caption);
}

void TMainForm::changeEvent(QEvent* event) {
  // The port sets the window title; the title panel shows it.
  if (event->type() == QEvent::WindowTitleChange && windowTitle() != "MainForm")
    pnlTitle->setText(windowTitle());
  QWidget::changeEvent(event);
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lblClose) {
    // The press stays here: passed on to the title panel it would start a window move.
    if (event->type() == QEvent::MouseButtonPress) return true;
    if (event->type() == QEvent::MouseButtonRelease) {  // lblCloseMouseUp
      BusyCursor();
      close();
      return true;
    }
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
      QFont font = lblClose->font();
      font.setStyle(Label1->font().style());
      font.setBold(event->type() == QEvent::Enter);
      lblClose->setFont(font);
    }
  } else if ((watched == pnlTitle || watched == pnlInfo) &&
             event->type() == QEvent::MouseButtonPress) {  // pnlTitleMouseDown
    if (windowHandle()) windowHandle()->startSystemMove();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void TMainForm::closeEvent(QCloseEvent* event) {
  if (!formClosed_ && !terminating_) {
    formClosed_ = true;
    FormClose();
  }
  event->accept();
}

void TMainForm::Terminate() {
  terminating_ = true;
  exitStatus_ = 1;
  hide();
  QApplication::exit(exitStatus_);
}

void TMainForm::TimerRunTimer() {
  // 1
  TimerRun->stop();
  inRun_ = true;
  struct RunEnd {
    bool& flag;
    ~RunEnd() { flag = false; }
  } runEnd{inRun_};
  SetCaption("    VSDORVEX");
  RunStarted = true;
  gLocalClient = true;
  SetDeleteSavedFiles();
  // 2, 3
  GetCommandParam("/SiteForUsers=", gSiteForUsers);
  show();
  // 4
  if (!CheckSpeechSDK()) {
    RunStarted = false;
    exitStatus_ = SourceIs1() ? 0 : 1;  // Source "1" has nothing to prepare: a normal end
    close();
    return;
  }
  // 5: one guard for the rest of the sequence.
  try {
    RunSteps();
  } catch (const std::exception& error) {
    ErrMsg(error.what(), 1);
    Terminate();
  }
}

namespace {
// The user's files of this program, in a folder of that name in the user's folder.
constexpr const char* kUserFilesSubfolder = "QVORVEX";
}  // namespace

void TMainForm::RunSteps() {
  // The site code becomes folder and file names.
  if (!gSiteForUsers.empty()) CheckPlainName("site code", gSiteForUsers);
  // 6
  SetCaption("    VSDORVEX - Downloading database updates...");
  bool force = false;
  for (const char* table : SystemTableFiles)
    if (!FileFound(gShared_Path + table)) {
      force = true;
      break;
    }
  OpenSystemFilesForUpdate();
  GetSystemFiles(force);
  // 7
  SetCaption("    VSDORVEX - Connecting to database ...");
  OpenAdsConnection(false);
  // 8
  SetCaption("    VSDORVEX - Initializing ...");
  OpenSystemFiles();
  // 9
  if (!ShowLogin(this)) {
    Terminate();
    return;
  }
  // The scribe code names the user's folder: checked before any of the user's files is touched.
  CheckPlainName("login ID", gScribeCode);
  // The keys of the user's private tables are derived while the next steps wait on the host.
  PrepareUserFiles(kUserFilesSubfolder);
  // 10, 11
  SetCaption("    VSDORVEX - Logging in");
  SendStartupCustomerInfo();
  WriteActivityRecord("LOGIN");
  // 12
  Label1->setText(FromAnsi("Host Server: " + (gQuorvaneSystem ? gQuorvaneSystem->InstallationName() : "")));
  Label2->setText(FromAnsi("Build: " + (gQuorvaneSystem ? gQuorvaneSystem->Build() : "")));
  // 13
  SetCaption("    VSDORVEX - Downloading your user settings...");
  GetUserFilesFromHost();
  SettingsDownloaded = true;
  // 14
  // The installation may have "system/" in lower case: it is used, never doubled.
  const std::string configFolder =
      IncludeTrailingPathDelimiter(ResolveFolderCase(gRoot_Path + "SYSTEM/QVORVEX_CONFIG/"));
  TraceLog("ConfigDir", configFolder);
  ForceFolderEx(configFolder);
  GetConfigurationFiles(configFolder);
  // 15
  SetCaption("    VSDORVEX - Opening system files...");
  OpenSystemFiles();
  TraceLog("TimerRunTimer", "Open System Files");
  ::SetApplicationDir();
  // 16
  SetCaption("    VSDORVEX - Opening site files...");
  OpenSiteFiles(gSiteForUsers, true);
  TraceLog("TimerRunTimer", "Open Site Files");
  // 17
  SetCaption("    VSDORVEX - Opening user files...");
  OpenUserFiles(kUserFilesSubfolder);
  ClearPrivateUserTables();
  EraseFiles(gScribe_Path + kUserFilesSubfolder + "/*.SD");
  // 18
  SetCaption("    VSDORVEX - Initializing logging...");
  StartCommunicationLog();
  // 19
  TraceLog("TimerRunTimer", "Starting ORVEX");
  // 20
  SetCaption("    VSDORVEX - Loading Screen");
  StartEditor();
  // 21
  SetCaption("    VSDORVEX - Ready");
}

void TMainForm::FormClose() {
  TraceStopSignal();
  TraceLog("FormClose", "Closing the session");
  // 1
  LogCommunication("CLOSE QVORVEX");
  if (RunStarted) {
    // 3
    SuspendTableCaching();
    ReleaseHostTables();
    // 4
    SetCaption("    VSDORVEX - Erasing temporary files...");
    TraceLog("FormClose", "Erasing temporary files");
    for (const char* mask : {"????_??????_??????.rtf", "????_??????_??????.doc", "REPORT-*.*", "*.SD", "*.tmp"})
      EraseFiles(gTemp_Path + mask);
    // 5
    if (!SourceIs1() && SettingsDownloaded) {
      SetCaption("    VSDORVEX - Saving user settings...");
      TraceLog("FormClose", "Saving user settings");
      try {
        SaveUserFilesToHost();
      } catch (const std::exception& error) {
        ErrMsg(error.what(), 1);
      }
    }
    // 6
    SetCaption("    VSDORVEX - Logging out...");
    TraceLog("FormClose", "Logging out");
    try {
      WriteActivityRecord("LOGOUT");
      HostLogout();
    } catch (const std::exception& error) {
      ErrMsg(error.what(), 1);
    }
    // 7
    CloseAdsConnection();
    // 8: the copy in the bin folder wins, once the installed copy is there and free.
    if (!SourceIs1()) {
      const std::string fresh = gBin_Path + "ztlogin.exe";
      const std::string installed = gRoot_Path + "../common/ztlogin.exe";
      if (FileFound(fresh) && FileFound(installed) && !FileInUse(installed) &&
          CopyFileBool(fresh, installed))
        EraseFiles(fresh);
    }
  }
  // 9
  KillEditor();
  TraceLog("FormClose", "Session closed");
}

bool TMainForm::CheckSpeechSDK() { return ::CheckSpeechSDK(); }

void TMainForm::KillEditor() { ::KillEditor(); }

void TMainForm::StartEditor() {
  // 1, 2
  QThread::msleep(1000);
  UI().ProcessMessages();
  showMinimized();
  hide();
  // 3 to 5: an editor that could not start has been said; the session ends as a failure.
  if (StopRequested()) TraceLog("StartEditor", "Not started: the session is closing");
  else if (!RunEditor()) exitStatus_ = 1;
  else TraceLog("StartEditor", "The editor ended");
  // 6
  showNormal();
  close();
}
