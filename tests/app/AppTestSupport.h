// Shared by the start-up tests: the one application object of the test program, the program's
// own (so that errors leaving events reach the exception handler as in the program).
#pragma once

#include "app/Application.h"
#include "platform/UserInterface.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

// The application object lives until the tests end and goes before the program's statics:
// destroyed after Qt's own statics at exit it crashes, never destroyed it leaks.
inline std::unique_ptr<TApplication> gTestApplication;

class TestApplicationEnvironment : public ::testing::Environment {
public:
  void TearDown() override {
    InstallUserInterface(std::make_unique<HeadlessUserInterface>());
    gTestApplication.reset();
  }
};
inline const bool kTestApplicationEnvironmentAdded =
    (::testing::AddGlobalTestEnvironment(new TestApplicationEnvironment), true);

inline TApplication& Application() {
  static int argc = 1;
  static char name[] = "app_tests";
  static char* argv[] = {name, nullptr};
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (!gTestApplication) gTestApplication = std::make_unique<TApplication>(argc, argv);
  return *gTestApplication;
}
