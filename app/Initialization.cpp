// The start-up and end of the global state.
#include "app/Initialization.h"

#include "app/Global.h"

void SetSystemPaths() {}
void Initialization() { ResetGlobals(); }
void Finalization() {}
