// The archive progress window: its caption, controls and red gauges as the zip wrapper drives
// them, and its Cancel button stopping an extraction. Rendered offscreen and saved as a PNG.
#include "host/ZipProgressWindow.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <QApplication>
#include <QDir>
#include <memory>

#include "host/ZipForge.h"
#include "platform/UserInterface.h"
#include "tests/host/HostTestSupport.h"

namespace {

// The application object goes when the tests end, before the program's statics: destroyed
// after Qt's own statics at exit it crashes, never destroyed it leaks.
std::unique_ptr<QApplication> gApplication;

class ApplicationEnvironment : public ::testing::Environment {
public:
  void TearDown() override { gApplication.reset(); }
};
const bool kApplicationEnvironmentAdded =
    (::testing::AddGlobalTestEnvironment(new ApplicationEnvironment), true);

QApplication& App() {
  static int argc = 1;
  static char name[] = "host_tests";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (!gApplication) gApplication = std::make_unique<QApplication>(argc, argv);
  return *gApplication;
}

TEST(ZipProgressWindow, ShowsTheFileAndBothGaugesAndIsSaved) {
  App();
  TfrmArchiveProgress window;
  window.SetFileName("UserFiles.zip");
  window.SetFileGauge(40);
  window.SetOverallGauge(75);
  window.show();
  QApplication::processEvents();
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Archive Progress"));
  EXPECT_EQ(window.CancelButton().text(), QStringLiteral("Cancel Request"));
  EXPECT_EQ(window.FileNameLabel().text(), QStringLiteral("UserFiles.zip"));
  EXPECT_EQ(window.FileGauge().value(), 40);
  EXPECT_EQ(window.OverallGauge().value(), 75);
  const QImage image = window.grab().toImage();
  const QPoint inside = window.OverallGauge().mapTo(&window, QPoint(3, window.OverallGauge().height() / 2));
  EXPECT_EQ(QColor(image.pixel(inside)), QColor(255, 0, 0));
  QDir().mkpath(QStringLiteral(QORV_BINARY_DIR "/screenshots"));
  EXPECT_TRUE(image.save(QStringLiteral(QORV_BINARY_DIR "/screenshots/archive-progress.png")));
}

TEST(ZipProgressWindow, CancelRequestStopsTheExtraction) {
  App();
  TempDir dir;
  const std::string archive = dir.Path() + "a.zip";
  {
    int error = 0;
    zip_t* z = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    static const std::string big(2 << 20, 'x');
    for (const char* n : {"one.bin", "two.bin"})
      zip_file_add(z, n, zip_source_buffer(z, big.data(), big.size(), 0), 0);
    zip_close(z);
  }
  // Pressing the window's button while the first file is written.
  class Presser : public HeadlessUserInterface {
  public:
    void ProcessMessages(PumpMode mode) override {
      HeadlessUserInterface::ProcessMessages(mode);
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* form = qobject_cast<TfrmArchiveProgress*>(w); form && form->isVisible())
          form->CancelButton().click();
    }
  };
  auto previous = InstallUserInterface(std::make_unique<Presser>());
  InstallZipProgressWindow();
  std::string error;
  try {
    TfrmZipForge zip;
    zip.OpenZip(archive, dir.Path() + "out/", {}, {}, true);
    zip.ExtractZip();
  } catch (const EZipError& e) {
    error = e.what();
  }
  SetZipProgressViewFactory({});
  InstallUserInterface(std::move(previous));
  EXPECT_EQ(error, "Cancelled by user.");
  EXPECT_FALSE(FileExists(dir.Path() + "out/two.bin"));
}

}  // namespace
