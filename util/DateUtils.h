// Dates and times as short texts ("mm/dd/yyyy", "hh:mm:ss"): the process-wide formats, today
// and now (optionally in the site's time zone), validation, normalisation, compact forms,
// zone offsets, the workstation clock and the tick timer behind short waits.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

// ---- Process-wide formats ----

struct DateTimeFormats {
  std::string shortDateFormat = "mm/dd/yyyy";
  char dateSeparator = '/';
  std::string longTimeFormat = "hh:mm:ss";
  char timeSeparator = ':';
  bool fourDigitYear = true;
  std::string dateOrder = "MDY";  // month/day/year
  std::array<std::string, 12> shortMonthNames = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                 "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
};

// Puts the standard formats in place (start-up, and again before each TodayStr).
void SetStandardFormats();
// The formats of the process.
const DateTimeFormats& DateFormats();

// ---- Today and now ----

// Today's local date "mm/dd/yyyy"; the date in the site time zone when one is set.
std::string TodayStr();
// The current local time "hh:mm:ss"; the time in the site time zone when one is set.
std::string NowTimeStr();
// The current UTC date "mm/dd/yyyy" and time "hh:mm:ss".
std::string GmtDateStr();
std::string GmtTimeStr();
// Milliseconds since local midnight.
int MsSinceMidnight();

// ---- Building, reading and comparing date texts ----

// "mm/dd/yyyy"; raises "Invalid parameter [DateFrom]" for an impossible date.
std::string MakeDateStr(int year, int month, int day);
// The date of Text written in Layout ("M/D/YY", "MMDDYYYY", "YYYYMMDD", "MMM DD, YYYY", ...)
// in standard form; empty for an empty text; raises the out-of-range message when the parts
// do not form a date.
std::string NormalizeDate(const std::string& text, const std::string& layout);
// Whether Text ("-", "." or "/" separated, parts of one or two digits) is a calendar date.
bool IsValidDateStr(const std::string& text);
// DateA minus DateB in days; 0 when either is not a valid date.
int DaysBetween(const std::string& dateA, const std::string& dateB);

// Numeric parts of a standard date text (characters 1-2, 4-5, 7 to the end); 0 when not a
// number. A two-digit year gets its century as NormalizeDate gives it.
int MonthOfDate(const std::string& date);
int DayOfDate(const std::string& date);
int YearOfDate(const std::string& date);
bool IsLeapYear(int year);
// Days in the month (0 for a month outside 1-12).
int DaysInMonth(int year, int month);
// Julian day number; Gregorian from 15 October 1582 on, Julian calendar before.
long long JulianDay(int year, int month, int day);

// ---- Compact forms ----

std::string DateToYYMMDD(const std::string& date);
// Empty stays empty and "#" stays "#".
std::string DateToYYYYMMDD(const std::string& date);
std::string TimeToHHMMSS(const std::string& time);
std::string HMSToTime(int hours, int minutes, int seconds);

// ---- Times and durations ----

// Error codes of NormalizeTime and DurationToTime.
inline constexpr int TimeErrNoColon = 239;
inline constexpr int TimeErrNotNumber = 240;
inline constexpr int TimeErrOutOfRange = 241;
inline constexpr int TimeErrNegative = 242;

// "hh:mm:ss" from a loosely written time ("1:75:80" gives "02:16:20"). errorCode is 0 on
// success; on failure the text is returned unchanged.
std::string NormalizeTime(const std::string& text, int& errorCode);
// Seconds of a time text; 0 when it cannot be read.
int TimeToSeconds(const std::string& time);

enum DurationUnit { DurationHours = 0, DurationMinutes = 1, DurationSeconds = 2,
                    DurationMilliseconds = 3, DurationTicks = 4 };
// A duration as "hh:mm:ss" (hours at least two digits, cut to 8 characters). A negative
// amount sets errorCode 242 and gives "  :  :  ".
std::string DurationToTime(int unit, double amount, int& errorCode);
std::string DurationToTime(int unit, double amount);

// ---- Time zones ----

// Offset in hours of a zone name ("EST", "Z", "-0500", "+0530", ...); 0 when unreadable.
double ZoneOffsetHours(const std::string& zone);
// "EST", "CST", "MST", "PST" become their offset text, following the workstation's daylight
// saving time; any other name is returned upper-cased and right-trimmed.
std::string ZoneNameToOffset(const std::string& name);
// The workstation's current offset from UTC: "-0500", "-0400" in summer, "+0100", ...
std::string LocalZoneOffset();
// Sets or clears (empty) the site time zone; the flag is accepted and has no effect.
void SetSiteTimeZone(const std::string& zone, bool noDaylightSaving = false);
// The site time zone in effect; empty when there is no shift.
const std::string& SiteTimeZone();

using LocalDateTime = std::chrono::local_time<std::chrono::milliseconds>;
// dateTime moved from one zone's wall clock to the other's.
LocalDateTime ConvertZoneTime(const std::string& fromZone, const std::string& toZone,
                              LocalDateTime dateTime);
// The wall-clock time of the workstation now.
LocalDateTime LocalNow();

// ---- Workstation clock ----

// Sets the workstation clock (UTC) from a date text and a time text ("hh:mm[:ss]"). Nothing
// happens for a blank text or an invalid date; a refused or failed setting is ignored.
void SetSystemDateTime(const std::string& date, const std::string& time);

// ---- Packed file stamps ----

struct FileDateTimeParts {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
// The parts of a packed (DOS layout) file date-time stamp; all 0 for a stamp that is not a
// real date and time (such as -1 for a missing file).
FileDateTimeParts FileDateParts(std::int32_t fileStamp);

// ---- Tick timer (55 ms ticks of a 32-bit millisecond counter) ----

inline constexpr std::int64_t MaxTimerTicks = 39045157;  // just under 2^31 ms
void StartTickTimer(std::int64_t ticks);
bool TickTimerExpired();
// Returns at once for ticks below 1; otherwise waits until the timer expires, letting window
// messages run on each pass when pumpMessages is set.
void WaitTicksTimer(std::int64_t ticks, bool pumpMessages);
// The current tick: the millisecond counter divided by 55.
std::uint32_t CurrentTick();

// ---- Clock sources (tests replace them; an empty function restores the system's) ----

using WallClock = std::function<std::chrono::system_clock::time_point()>;
using MillisecondCounter = std::function<std::uint32_t()>;
void SetWallClock(WallClock clock);
void SetMillisecondCounter(MillisecondCounter counter);
