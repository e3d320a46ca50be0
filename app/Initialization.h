// The start-up and end of the global state: folder layout, ads.ini, start parameters and the
// system object, in the order the launcher relies on.
#pragma once

// Fills the folder globals from gRoot_Path and creates the start-up folders.
void SetSystemPaths();
// Initialisation steps 1 to 16; ends the process on the fatal start-up checks.
void Initialization();
// Erases this process's temporary files and frees the process-wide objects.
void Finalization();
