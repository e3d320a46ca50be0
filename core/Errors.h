// The system's own exception classes.
#pragma once

#include <stdexcept>
#include <string>

// The system's own checks raise EQorvError; only the password rules raise EQorvWarning.
class EQorvError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};
class EQorvWarning : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};
// The silent abort: ends an operation the user cancelled without any message being shown.
// Callers let it pass; the exception handler shows nothing for it.
class EAbort : public std::exception {
public:
  const char* what() const noexcept override { return "Operation aborted"; }
};

[[noreturn]] void RaiseError(const std::string& message);
[[noreturn]] void RaiseWarning(const std::string& message);
