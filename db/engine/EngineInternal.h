// Helpers shared by the engine's own modules; not part of its interface.
#pragma once

namespace engine {

// Calls the progress callback, if any; true when it asks to stop.
bool ReportProgress(int percent);

} // namespace engine
