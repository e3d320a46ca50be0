// The program's own arguments, recorded once by the program entry.
#pragma once

#include <string>
#include <vector>

void SetProgramArguments(int argc, const char* const* argv);
// The arguments after the program name.
const std::vector<std::string>& ProgramArguments();

// For the first argument holding "/Password=" (without regard to case): when its value is "-",
// the password is the first line read from inputFd (not echoed when that is a terminal);
// either way the value is wiped from the argument memory, where /proc/<pid>/cmdline shows it
// to every local user. The recorded arguments keep the password. Call after
// SetProgramArguments, before anything else copies argv.
void TakePasswordArgument(int argc, char** argv, int inputFd);
