// The silent abort: ends an operation the user cancelled without any message being shown.
#pragma once

#include <exception>

// Callers let it pass; the exception handler shows nothing for it.
class EAbort : public std::exception {
public:
  const char* what() const noexcept override { return "Operation aborted"; }
};
