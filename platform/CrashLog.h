// The one line a crash leaves in the dated error log: a handler for the fatal signals (SIGSEGV,
// SIGABRT, SIGBUS, SIGFPE, SIGILL) that uses only calls that are safe inside a signal handler.
#pragma once

#include <string>

// Where the line goes and what it names: the error-log folder (empty: nowhere), the program
// file's name with extension and the program name, all as the dated error log writes them.
// Also takes the local time offset of now, which dates the line.
void SetCrashLogTarget(const std::string& folder, const std::string& programFile,
                       const std::string& programName);
// Installs the handler once. After writing the line it hands the signal on to whatever handled
// it before (by default the end of the process with that signal).
void InstallCrashLog();
// The line the handler writes for a signal at a moment (seconds since 1970, UTC) with the local
// offset in seconds; the handler builds the same bytes in a fixed buffer.
std::string CrashLogLine(int signal, long long secondsUtc, long offsetSeconds);
