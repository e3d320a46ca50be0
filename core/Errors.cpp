// The system's own exception classes.
#include "core/Errors.h"

void RaiseError(const std::string& message) { throw EQorvError(message); }
void RaiseWarning(const std::string& message) { throw EQorvWarning(message); }
