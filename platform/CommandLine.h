// The program's own arguments, recorded once by the program entry.
#pragma once

#include <string>
#include <vector>

void SetProgramArguments(int argc, const char* const* argv);
// The arguments after the program name.
const std::vector<std::string>& ProgramArguments();
