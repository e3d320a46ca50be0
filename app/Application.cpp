// The application object.
#include "app/Application.h"

// Passes events on to Qt and hands an escaping exception to the application's handler, answering
// false for that event.
TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    HandleApplicationException(std::current_exception());
    return false;
  }
}
