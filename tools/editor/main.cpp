// The stand-in front-end editor: takes the session parameter string, records it (password
// masked) in "VSDORVEX.received.txt" beside itself, shows the session in a small window and ends
// when the window is closed. Without a display (or drawing off screen), or when
// VSDORVEX_CLOSE_AFTER gives seconds, it closes by itself (after one second when unattended).
#include "platform/Paths.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// The parameter string with the value of "/Password=" replaced by asterisks.
std::string MaskPassword(std::string parameters) {
  const std::string key = " /Password=";
  const auto start = parameters.find(key);
  if (start == std::string::npos) return parameters;
  const auto from = start + key.size();
  auto end = parameters.find(" /SiteForUsers=", from);
  if (end == std::string::npos) end = parameters.size();
  parameters.replace(from, end - from, std::string(end - from, '*'));
  return parameters;
}

// A person can see the window: a display is there and the platform draws on it.
bool HasDisplay() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform && (std::string(platform) == "offscreen" || std::string(platform) == "minimal"))
    return false;
  return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") || platform;
}

}  // namespace

int main(int argc, char** argv) {
  const bool unattended = !HasDisplay();
  if (unattended) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const std::string parameters = argc > 1 ? argv[1] : "";
  const std::string masked = MaskPassword(parameters);

  const auto folder = std::filesystem::path(ProgramFilePath()).parent_path();
  std::ofstream(folder / "VSDORVEX.received.txt", std::ios::binary | std::ios::trunc)
      << masked << "\n";

  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle("VSDORVEX");
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(new QLabel("Editor session (stand-in)", &window));
  std::string shown = masked;
  for (size_t at = shown.find(" /"); at != std::string::npos; at = shown.find(" /", at + 2))
    shown[at] = '\n';
  auto* session = new QLabel(QString::fromLatin1(shown.c_str()), &window);
  session->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(session);
  window.resize(420, 220);
  window.show();

  double seconds = unattended ? 1.0 : 0.0;
  if (const char* after = std::getenv("VSDORVEX_CLOSE_AFTER")) seconds = std::atof(after);
  if (seconds > 0) QTimer::singleShot(static_cast<int>(seconds * 1000), &window, &QWidget::close);
  return app.exec();
}
