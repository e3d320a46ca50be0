// The application object and the routing of uncaught errors to the exception handler.
#include "app/Application.h"

#include "core/Errors.h"
#include "log/Reporting.h"

#include <stdexcept>

namespace {

ApplicationExceptionHandler& Handler() {
  static ApplicationExceptionHandler handler;
  return handler;
}

void Handle(const std::exception& error) {
  if (Handler()) Handler()(error);
  else ErrMsg(error.what(), 1);
}

}  // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    HandleApplicationException(std::current_exception());
    return false;
  }
}

void SetApplicationExceptionHandler(ApplicationExceptionHandler handler) { Handler() = std::move(handler); }

void HandleApplicationException(std::exception_ptr error) {
  // The handler's own failures stay inside it; anything else that escapes is not let out of an
  // event either.
  try {
    try {
      std::rethrow_exception(error);
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
      Handle(e);
    } catch (...) {
      Handle(std::runtime_error("Unknown error"));
    }
  } catch (const std::exception& e) {
    try {
      ErrMsg(e.what(), 1);
    } catch (...) {
    }
  } catch (...) {
  }
}
