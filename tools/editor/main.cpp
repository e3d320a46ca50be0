// The stand-in front-end editor: takes the session parameter string, records it (password
// masked) in "VSDORVEX.received.txt" beside itself, shows the session in a small window and ends
// when the window is closed. Without a display (or drawing off screen), or when
// VSDORVEX_CLOSE_AFTER gives seconds, it closes by itself (after one second when unattended).
// "/Password=-" means the password is the first line of its standard input; the second line of
// the record says whether one came (and, when VSDORVEX_EXPECT_PASSWORD is set, whether it is
// that one), never the password itself.
#include "platform/Paths.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

namespace {

const std::string PasswordKey = " /Password=";

// The value of "/Password=" in the parameter string.
std::string PasswordValue(const std::string& parameters) {
  const auto start = parameters.find(PasswordKey);
  if (start == std::string::npos) return "";
  const auto from = start + PasswordKey.size();
  auto end = parameters.find(" /SiteForUsers=", from);
  if (end == std::string::npos) end = parameters.size();
  return parameters.substr(from, end - from);
}

// The parameter string with a password given in it replaced by a fixed mask.
std::string MaskPassword(std::string parameters) {
  const std::string value = PasswordValue(parameters);
  if (value.empty() || value == "-") return parameters;
  const auto from = parameters.find(PasswordKey) + PasswordKey.size();
  parameters.replace(from, value.size(), "********");
  return parameters;
}

// The first line of standard input, without its line end.
std::string ReadPasswordLine() {
  std::string line;
  std::getline(std::cin, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// What the record says about the password, without showing it.
std::string PasswordNote(const std::string& parameters) {
  if (PasswordValue(parameters) != "-") return "password: none on standard input";
  const std::string password = ReadPasswordLine();
  if (password.empty()) return "password: standard input gave none";
  const char* expected = std::getenv("VSDORVEX_EXPECT_PASSWORD");
  if (!expected) return "password: read from standard input";
  return password == expected ? "password: read from standard input, the expected one"
                              : "password: read from standard input, not the expected one";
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
  const std::string note = PasswordNote(parameters);
  std::ofstream(folder / "VSDORVEX.received.txt", std::ios::binary | std::ios::trunc)
      << masked << "\n" << note << "\n";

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
