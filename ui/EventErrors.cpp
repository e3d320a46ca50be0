// The routing of errors that leave handlers to the application's exception handler.
#include "ui/EventErrors.h"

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
  else ErrMsg(error.what(), dynamic_cast<const EQorvWarning*>(&error) ? 2 : 1);
}

}  // namespace

void SetApplicationExceptionHandler(ApplicationExceptionHandler handler) { Handler() = std::move(handler); }

void HandleApplicationException(std::exception_ptr error) noexcept {
  // The handler's own failures stay inside it; anything else that escapes is not let out either.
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
