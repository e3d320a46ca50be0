// The signals that ask the launcher to end (SIGTERM, SIGHUP, SIGINT): the first one is only
// noted, so that the session can close as its window would; a second one, or a shutdown that
// outlasts its time limit, ends the process at once.
#pragma once

// Installs the handlers. limitSeconds bounds the shutdown that follows the first signal.
void InstallStopSignals(unsigned limitSeconds);
// True once a stop signal has arrived.
bool StopRequested();
// The number of the first stop signal, 0 when none arrived.
int StopSignal();
// "SIGTERM", "SIGHUP", "SIGINT" or the number.
const char* StopSignalName(int signalNumber);
