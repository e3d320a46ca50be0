// The archive progress window.
#include "host/ZipProgressWindow.h"
#include "ui/EventErrors.h"

#include "host/ZipForge.h"
#include "platform/UserInterface.h"

namespace {

// The range matches the whole percentages from the wrapper, so they are set without conversion.
void RedGauge(QProgressBar& gauge, const char* name) {
  gauge.setObjectName(QString::fromLatin1(name));
  gauge.setRange(0, 100);
  gauge.setValue(0);
  gauge.setTextVisible(false);
  gauge.setMinimumWidth(320);
  gauge.setStyleSheet(QStringLiteral(
      "QProgressBar { border: 1px solid #808080; background: white; height: 14px; }"
      "QProgressBar::chunk { background-color: #ff0000; }"));
}

}  // namespace

// The window flags ask for a title bar without the usual close button, leaving "Cancel Request" as
// the way to stop.
TfrmArchiveProgress::TfrmArchiveProgress(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      lblFile_(QStringLiteral("File")),
      lblOverall_(QStringLiteral("Overall Progress")),
      btnCancel_(QStringLiteral("Cancel Request")) {
  setObjectName(QStringLiteral("frmZipForge"));
  setWindowTitle(QStringLiteral("Archive Progress"));
  panel_.setObjectName(QStringLiteral("Panel1"));
  lblFileName_.setObjectName(QStringLiteral("lblFileName"));
  RedGauge(fileGauge_, "FileGauge");
  RedGauge(overallGauge_, "OverallGauge");
  btnCancel_.setObjectName(QStringLiteral("btnCancel"));
  panelLayout_.addWidget(&lblFile_);
  panelLayout_.addWidget(&lblFileName_);
  panelLayout_.addWidget(&fileGauge_);
  panelLayout_.addWidget(&lblOverall_);
  panelLayout_.addWidget(&overallGauge_);
  // Setting the layouts makes the panel and the window Qt parents of these members. Members are
  // destroyed in reverse order of declaration, so children leave their parent before it could
  // delete them; keep panel_ declared before its contents.
  panel_.setLayout(&panelLayout_);
  layout_.addWidget(&panel_);
  layout_.addWidget(&btnCancel_, 0, Qt::AlignHCenter);
  setLayout(&layout_);
  ConnectHandler(&btnCancel_, &QPushButton::clicked, this, [this] {
    // Looked up at the moment of the click, so the handler may be set after construction or left
    // empty.
    if (onCancel) onCancel();
  });
}

void TfrmArchiveProgress::SetFileGauge(int percent) { fileGauge_.setValue(percent); }
void TfrmArchiveProgress::SetOverallGauge(int percent) { overallGauge_.setValue(percent); }
void TfrmArchiveProgress::SetFileName(const std::string& name) {
  // Names are single-byte texts of the Windows ANSI code page, close to Latin-1.
  lblFileName_.setText(QString::fromLatin1(name.data(), static_cast<int>(name.size())));
}

namespace {

class ZipWindowView : public TZipProgressView {
public:
  // The wrapper owns this view through view_, so the captured reference stays valid as long as the
  // window can call it.
  explicit ZipWindowView(TfrmZipForge& form) { window_.onCancel = [&form] { form.CancelRequest(); }; }
  void Show() override {
    window_.show();
    // Lets the window appear before the archive work occupies the thread.
    UI().ProcessMessages();
  }
  // Hidden, not destroyed: the same window serves the wrapper's next operation.
  void Hide() override { window_.hide(); }
  void SetFileGauge(int percent) override { window_.SetFileGauge(percent); }
  void SetOverallGauge(int percent) override { window_.SetOverallGauge(percent); }
  void SetFileName(const std::string& name) override { window_.SetFileName(name); }

private:
  TfrmArchiveProgress window_;
};

}  // namespace

void InstallZipProgressWindow() {
  SetZipProgressViewFactory([](TfrmZipForge& form) { return std::make_unique<ZipWindowView>(form); });
}
