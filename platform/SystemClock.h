// Setting the workstation clock, allowed only by the installation settings (on Linux a time
// service normally owns the clock).
#pragma once

#include <ctime>
#include <functional>

// Sets the clock to the given UTC date and time. False when the installation settings do
// not allow it, the parts are not a real date and time, or the system refuses.
bool SetSystemClockUtc(int year, int month, int day, int hour, int minute, int second);

// The call that really sets the clock (clock_settime by default). Tests install their own so
// that the machine's clock is never touched; an empty function restores the default.
// Returns the previous one.
using ClockSetter = std::function<bool(const timespec&)>;
ClockSetter InstallClockSetter(ClockSetter setter);
