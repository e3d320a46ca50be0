// Shared by the start-up tests: the one application object of the test program, the program's
// own (so that errors leaving events reach the exception handler as in the program).
#pragma once

#include "app/Application.h"

#include <cstdlib>

inline TApplication& Application() {
  static int argc = 1;
  static char name[] = "app_tests";
  static char* argv[] = {name, nullptr};
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Never destroyed: at exit Qt's own statics may already be gone, and its destructor crashes.
  static TApplication* application = new TApplication(argc, argv);
  return *application;
}
