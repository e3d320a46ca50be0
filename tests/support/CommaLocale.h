// Runs a test under a comma-decimal locale (de_DE.UTF-8), as a desktop process of a German
// user runs: setlocale(LC_ALL, "") with LC_ALL=de_DE.UTF-8. scripts/setup generates the locale;
// where it is missing, it is compiled once per test program into a private folder with
// localedef (LOCPATH).
#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

class CommaLocale {
public:
  CommaLocale() {
    const char* before = std::setlocale(LC_ALL, nullptr);
    saved_ = before ? before : "C";
    if (!Use()) {
      GeneratedFolder();
      active_ = Use();
    } else {
      active_ = true;
    }
  }
  ~CommaLocale() { std::setlocale(LC_ALL, saved_.c_str()); }
  CommaLocale(const CommaLocale&) = delete;
  CommaLocale& operator=(const CommaLocale&) = delete;

  // Whether the locale is in effect and writes numbers with a decimal comma.
  bool Active() const { return active_; }

private:
  static constexpr const char* kName = "de_DE.UTF-8";

  static bool Use() {
    if (!std::setlocale(LC_ALL, kName)) return false;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.1f", 2.5);
    return std::string(buf) == "2,5";
  }

  // The locale compiled into a folder of its own, once; removed when the program ends.
  struct Generated {
    std::string folder;
    Generated() {
      std::string pattern = (std::filesystem::temp_directory_path() / "qorv-locale-XXXXXX").string();
      if (!::mkdtemp(pattern.data())) return;
      folder = pattern;
      const std::string command =
          "localedef -i de_DE -f UTF-8 '" + folder + "/" + kName + "' >/dev/null 2>&1";
      // localedef may warn with a non-zero status and still write the locale; Use() decides.
      [[maybe_unused]] const int status = std::system(command.c_str());
      ::setenv("LOCPATH", folder.c_str(), 1);
    }
    ~Generated() {
      std::error_code ec;
      if (!folder.empty()) std::filesystem::remove_all(folder, ec);
    }
  };
  static void GeneratedFolder() { static Generated generated; }

  std::string saved_;
  bool active_ = false;
};

// Fails the test (never skips it) when the locale cannot be had.
#define QORV_REQUIRE_COMMA_LOCALE(guard)                                                          \
  ASSERT_TRUE((guard).Active()) << "the comma-decimal locale de_DE.UTF-8 is missing: run scripts/setup"
