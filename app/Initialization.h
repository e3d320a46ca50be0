// The start-up and end of the global state: folder layout, ads.ini, start parameters and the
// system object, in the order the launcher relies on.
#pragma once

#include <functional>
#include <string>

// Initialisation step 4 and the first step of the finalisation: the application exception
// window, which belongs to the windows above this layer. The program entry sets both before the
// initialisation runs; unset, the steps do nothing.
struct ExceptionWindowCalls {
  std::function<void()> Create;
  std::function<void()> Free;
};
ExceptionWindowCalls& ExceptionWindow();

// Fills the folder globals from gRoot_Path and creates the start-up folders.
void SetSystemPaths();
// Initialisation steps 1 to 16 for the program file; ends the process on the fatal start-up
// checks.
void Initialization(const std::string& programFile);
// Erases this process's temporary files and frees the process-wide objects.
void Finalization();
// Creates the user's program folder (gScribe_Path + "QVORVEX/"); raises while nobody is signed in.
void SetApplicationDir();
