// Starting, waiting for, finding and ending programs. Executable file names match without
// regard to case; waits pump window messages through the user-interface port.
#pragma once

#include <string>

// Starts the program with the parameters as one argument and waits until it ends, keeping
// windows painted but taking no input. False when the program could not be started.
// showMode is the Windows show mode (1 normal); it has no meaning here but is kept for callers.
bool RunAndWait(const std::string& program, const std::string& parameters, int showMode = 1);

// As RunAndWait, with the input text written to the program's standard input (a pipe only the
// child reads), so that secrets never stand on a command line. startError is the errno of a
// start that failed, else 0.
bool RunAndWaitWithInput(const std::string& program, const std::string& parameters,
                         const std::string& input, int& startError);

// Starts the program with the parameters split at blanks (double quotes group), optionally
// waiting in steps of 500 ms while window messages run. exitCode is the exit code (low 16 bits)
// when waited, 0 when not, or the start error (errno). False when it could not start.
bool RunProgram(const std::string& program, const std::string& parameters, bool wait,
                int& exitCode);

// Starts the program without waiting, handing it the input text on its standard input (for
// sessions that must not appear on a command line). False when it could not be started.
bool StartProgramWithInput(const std::string& program, const std::string& input);

// The process id of the first running process whose executable file name equals fileName
// without regard to case, or -1.
int FindProcess(const std::string& fileName);
// Ends every running process whose executable file name equals fileName without regard to
// case; returns how many were ended.
int KillProcess(const std::string& fileName);

// The first running process of this user whose program file is programFile (compared as a
// file, not by name), or -1; so other users' and other installations' copies never match.
int FindProgramProcess(const std::string& programFile);
// Ends those processes; returns how many were ended.
int KillProgramProcesses(const std::string& programFile);
