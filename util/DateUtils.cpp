// Dates and times as short texts: formats, today and now, validation, normalisation, zones,
// the workstation clock and the tick timer.
#include "util/DateUtils.h"

#include "core/Errors.h"
#include "platform/SystemClock.h"
#include "platform/UserInterface.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>

using namespace std::chrono;

namespace {

// Converts dates and times between loose texts, the standard forms mm/dd/yyyy and hh:mm:ss,
// compact forms and zones. Loose input first goes through StandardDateForm, NormalizeDate or
// NormalizeTime, after which parts are cut from fixed columns. The current time comes from WallNow
// and the tick count from SystemMilliseconds, so a source set by SetWallClock or
// SetMillisecondCounter steers the functions built on them. The module keeps its state in globals
// shared by its callers: formats, site zone, clock sources and a single tick timer, which
// StartTickTimer sets and TickTimerExpired reads.
DateTimeFormats gFormats;
// Empty means the site follows the workstation's own zone and SiteNow converts nothing.
std::string gSiteTimeZone;
// Empty means the system clock is used.
WallClock gWallClock;
// Empty means the monotonic system clock is used.
MillisecondCounter gMsCounter;

// ---- small text helpers (kept local: this module sits below the text utilities) ----

std::string Upper(std::string s) {
  // toupper is undefined for negative values, and a char above 127 may be negative, hence the cast
  // to unsigned char.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Control characters such as tab, CR and NUL count as blank too. The cast keeps bytes above 127
// from turning negative and being taken for blanks.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string TrimRight(std::string s) {
  while (!s.empty() && IsBlank(s.back())) s.pop_back();
  return s;
}

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// Characters from 1-based position `from`, `count` long; shorter or empty past the end.
std::string Copy(const std::string& s, size_t from, size_t count) {
  // substr throws when it starts past the end, so that case and position 0 give an empty text
  // instead. Copy("03/15/2024", 7, 4) gives "2024".
  if (from < 1 || from > s.size()) return {};
  return s.substr(from - 1, count);
}

// A whole-text integer: leading blanks, an optional sign, digits and nothing else.
std::optional<long long> ParseInt(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  // Nothing left after the blanks and sign, as in "" or "-", is not a number.
  if (i == s.size()) return std::nullopt;
  long long value = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    // Tests the limit before multiplying, so the value always fits an int. With 214748364 read so
    // far, a 7 gives the limit (2147483647 - 7) / 10 = 214748364 and passes; an 8 gives 214748363
    // and is refused. The same limit holds for negative numbers.
    if (value > (std::numeric_limits<int>::max() - (s[i] - '0')) / 10) return std::nullopt;
    value = value * 10 + (s[i] - '0');
  }
  return negative ? -value : value;
}

// Unreadable text and a real zero look the same to the caller; the date code leaves it to later
// range checks to refuse a zero month or day.
int IntOrZero(std::string_view s) { return static_cast<int>(ParseInt(s).value_or(0)); }

bool AllDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Two is the least width, not the greatest: 7 gives "07" and 123 gives "123".
std::string Pad2(int value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02d", value);
  return buf;
}

// ---- clocks ----

system_clock::time_point WallNow() { return gWallClock ? gWallClock() : system_clock::now(); }

// Broken-down local time of a moment; follows TZ as it is now.
std::tm LocalTm(system_clock::time_point moment) {
  // localtime_r is not required to look at TZ again, so tzset makes a changed zone take effect.
  tzset();
  const time_t t = system_clock::to_time_t(moment);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

LocalDateTime ToLocal(system_clock::time_point moment) {
  const std::tm tm = LocalTm(moment);
  const auto ms = duration_cast<milliseconds>(moment.time_since_epoch()) % 1000;
  // tm counts years from 1900 and months from 0. The result is a local_days value, a calendar
  // reading with no zone attached.
  const local_days day{year{tm.tm_year + 1900} / (tm.tm_mon + 1) / tm.tm_mday};
  return LocalDateTime{day} + hours{tm.tm_hour} + minutes{tm.tm_min} + seconds{tm.tm_sec} +
         (ms.count() < 0 ? ms + milliseconds{1000} : ms);
}

int CurrentYear() { return LocalTm(WallNow()).tm_year + 1900; }

// A two-digit year gets the century that keeps it at most the current year of this century.
int WithCentury(int year) {
  // Anything outside 0 to 99 is taken as a complete year.
  if (year < 0 || year >= 100) return year;
  // In 2024 the limit is 24: year 24 becomes 2024, while 25 becomes 1925. The split therefore
  // moves on with the clock each year.
  return year > CurrentYear() - 2000 ? 1900 + year : 2000 + year;
}

std::string DateText(LocalDateTime t) {
  const year_month_day ymd{floor<days>(t)};
  return MakeDateStr(static_cast<int>(ymd.year()), static_cast<int>(unsigned(ymd.month())),
                     static_cast<int>(unsigned(ymd.day())));
}

std::string TimeText(LocalDateTime t) {
  // Subtracting the start of the day leaves the time of day, and floor drops the fraction:
  // 23:59:59.9 reads 23:59:59 and does not run into the next day.
  const hh_mm_ss hms{floor<seconds>(t - floor<days>(t))};
  return HMSToTime(static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                   static_cast<int>(hms.seconds().count()));
}

// Now on the wall clock of the site zone when one is set and differs from ours.
LocalDateTime SiteNow() {
  const LocalDateTime local = LocalNow();
  if (gSiteTimeZone.empty()) return local;
  const std::string localZone = LocalZoneOffset();
  if (gSiteTimeZone == localZone) return local;
  // The date can change along with the time: from "-0500" to "-0800" is three hours back, so 01:00
  // becomes 22:00 on the day before.
  return ConvertZoneTime(localZone, gSiteTimeZone, local);
}

// tm_isdst is negative when the system does not know, and that counts as no daylight saving. It
// describes the workstation's zone.
bool InDaylightSaving() { return LocalTm(WallNow()).tm_isdst > 0; }

// "mm/dd/yy[yy]" from a date written with "-", "." or "/" and parts of one or two digits.
std::string StandardDateForm(const std::string& text) {
  std::string parts[3];
  int n = 0;
  std::string current;
  for (char c : text) {
    if (c == '-' || c == '.' || c == '/') {
      if (n >= 2) return {};
      parts[n++] = current;
      current.clear();
    } else {
      current += c;
    }
  }
  if (n != 2) return {};
  parts[2] = current;
  std::string out;
  for (int i = 0; i < 3; ++i) {
    std::string p = Trim(parts[i]);
    if (p.empty()) return {};
    // Padding brings month and day to the fixed columns that MonthOfDate, DayOfDate and YearOfDate
    // read. Longer parts stay as they are, so "003/5/24" ends up nine characters long and
    // IsValidDateStr refuses it by its length.
    if (p.size() == 1) p = "0" + p;
    out += p;
    if (i < 2) out += '/';
  }
  return out;
}

// ---- tick timer ----

constexpr std::uint32_t MsPerTick = 55;
// Ticks in one turn of the 32-bit millisecond counter (the last tick of a turn is short).
constexpr std::int64_t TicksPerTurn = (std::int64_t{1} << 32) / MsPerTick + 1;

// Holds a tick number, not milliseconds.
std::uint32_t gTimerStart = 0;
std::int64_t gTimerTicks = 0;

std::uint32_t SystemMilliseconds() {
  if (gMsCounter) return gMsCounter();
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // The sum is built in 64 bits and then cut to 32, so the counter starts again at 0 about every
  // 49.7 days; TickTimerExpired allows for that.
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                                    static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u);
}

}  // namespace

// ---- formats ----

void SetStandardFormats() { gFormats = DateTimeFormats{}; }

const DateTimeFormats& DateFormats() { return gFormats; }

// ---- today and now ----

LocalDateTime LocalNow() { return ToLocal(WallNow()); }

std::string TodayStr() {
  // As a side effect the shared formats go back to the standard ones; NormalizeDate causes this
  // too when it reads "MMDD".
  SetStandardFormats();
  return DateText(SiteNow());
}

std::string NowTimeStr() { return TimeText(SiteNow()); }

std::string GmtDateStr() {
  // The system clock counts from the epoch in UTC, so relabelling the count as a local reading,
  // without any zone step, yields the UTC date.
  return DateText(LocalDateTime{floor<milliseconds>(WallNow()).time_since_epoch()});
}

std::string GmtTimeStr() {
  return TimeText(LocalDateTime{floor<milliseconds>(WallNow()).time_since_epoch()});
}

int MsSinceMidnight() {
  const LocalDateTime t = LocalNow();
  // At most 86399999, which fits an int.
  return static_cast<int>((t - floor<days>(t)).count());
}

// ---- date texts ----

bool IsLeapYear(int year) { return year % 400 == 0 || (year % 4 == 0 && year % 100 != 0); }

// A month outside 1 to 12 has 0 days, so a test of the form "day <= DaysInMonth" fails for day 1
// and up.
int DaysInMonth(int year, int month) {
  switch (month) {
    case 4: case 6: case 9: case 11: return 30;
    case 2: return IsLeapYear(year) ? 29 : 28;
    case 1: case 3: case 5: case 7: case 8: case 10: case 12: return 31;
    default: return 0;
  }
}

// The parts must name a real calendar day: 2024, 3, 5 gives "03/05/2024", while 2023, 2, 29 raises
// because that February has 28 days.
std::string MakeDateStr(int year, int month, int day) {
  // A year outside 0-9999 would not fit the ten characters of the standard form.
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || year < 0 ||
      year > 9999)
    RaiseError("Invalid parameter [DateFrom]");
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", month, day, year);
  return buf;
}

// The layout, in either case, says where the parts lie; with "YYMMDD", "240305" gives
// "03/05/2024". Blank text, an unknown layout or parts that are all zero give an empty result,
// while parts that form no real date raise an error.
std::string NormalizeDate(const std::string& text, const std::string& layoutIn) {
  std::string s = TrimRight(text);
  if (s.empty()) return {};
  // Lets dashes stand for slashes in the M/D/Y layouts. The fixed-column layouts keep their
  // positions, since one character replaces another.
  std::replace(s.begin(), s.end(), '-', '/');
  const std::string layout = Upper(layoutIn);

  int month = 0, day = 0, year = 0;
  if (layout == "M/D/Y" || layout == "M/D/YY" || layout == "M/D/YYYY" || layout == "MM/DD/YY" ||
      layout == "MM/DD/YYYY") {
    // Positions of the first three slashes. A missing one passes npos on to those after it, so no
    // search starts from a wrong place. The third only ends the year: "3/5/24/x" reads year 24.
    const size_t a = s.find('/');
    const size_t b = a == std::string::npos ? a : s.find('/', a + 1);
    const size_t c = b == std::string::npos ? b : s.find('/', b + 1);
    month = IntOrZero(std::string_view(s).substr(0, a));
    if (a != std::string::npos) day = IntOrZero(std::string_view(s).substr(a + 1, b - a - 1));
    if (b != std::string::npos)
      year = IntOrZero(std::string_view(s).substr(b + 1, c == std::string::npos ? c : c - b - 1));
  } else if (layout == "MMDDYY" || layout == "MMDDYYYY") {
    month = IntOrZero(Copy(s, 1, 2));
    day = IntOrZero(Copy(s, 3, 2));
    year = IntOrZero(Copy(s, 5, layout == "MMDDYY" ? 2 : 4));
  } else if (layout == "YYMMDD") {
    month = IntOrZero(Copy(s, 3, 2));
    day = IntOrZero(Copy(s, 5, 2));
    year = IntOrZero(Copy(s, 1, 2));
  } else if (layout == "YYYYMMDD") {
    month = IntOrZero(Copy(s, 5, 2));
    day = IntOrZero(Copy(s, 7, 2));
    year = IntOrZero(Copy(s, 1, 4));
  } else if (layout == "YYMM") {
    month = IntOrZero(Copy(s, 3, 2));
    // The layout has no day, so the first of the month is used.
    day = 1;
    year = IntOrZero(Copy(s, 1, 2));
  } else if (layout == "MMYY") {
    month = IntOrZero(Copy(s, 1, 2));
    day = 1;
    year = IntOrZero(Copy(s, 3, 2));
  } else if (layout == "MMDD") {
    month = IntOrZero(Copy(s, 1, 2));
    day = IntOrZero(Copy(s, 3, 2));
    // Takes the year of today's date at the site.
    year = YearOfDate(TodayStr());
  } else if (layout == "MMM DD, YYYY") {
    const std::string name = Upper(Copy(s, 1, 3));
    const auto& names = gFormats.shortMonthNames;
    const auto it = std::find(names.begin(), names.end(), name);
    // An unknown name becomes month 13, which MakeDateStr refuses. A 0 could be mistaken for an
    // empty date further down.
    month = it == names.end() ? 13 : static_cast<int>(it - names.begin()) + 1;
    // The length tells one-digit from two-digit days: "MAR 5, 2024" has 11 characters with the
    // year from position 8, "MAR 15, 2024" has 12 with the year from 9. At other lengths the day
    // stays 0 and the date is refused.
    if (s.size() == 11) {
      day = IntOrZero(Copy(s, 5, 1));
      year = IntOrZero(Copy(s, 8, 4));
    } else if (s.size() == 12) {
      day = IntOrZero(Copy(s, 5, 2));
      year = IntOrZero(Copy(s, 9, 4));
    }
  } else if (layout == "YYYY-MM-DD") {
    month = IntOrZero(Copy(s, 6, 2));
    day = IntOrZero(Copy(s, 9, 2));
    year = IntOrZero(Copy(s, 1, 4));
  }

  // Zero in all three parts, as in "000000", means no date was given and is not an error.
  if (month == 0 && day == 0 && year == 0) return {};
  year = WithCentury(year);
  try {
    return MakeDateStr(year, month, day);
  } catch (const EQorvError&) {
    // Raises again with the trimmed input, slashes included, so the message shows which text
    // failed.
    RaiseError("NormalizeDate component out-of-range.\rDate=" + s);
  }
}

int MonthOfDate(const std::string& date) {
  // Reads columns 1 and 2 of the standard form; 0 means they are not digits. AllDigits comes first
  // because ParseInt alone would take a blank or a sign, as in " 3" or "+3".
  const std::string part = Copy(date, 1, 2);
  return AllDigits(part) ? IntOrZero(part) : 0;
}

int DayOfDate(const std::string& date) {
  const std::string part = Copy(date, 4, 2);
  return AllDigits(part) ? IntOrZero(part) : 0;
}

int YearOfDate(const std::string& date) {
  // Takes the whole rest, so extra characters after the year make it 0 and are not silently cut
  // off. One or two digits get a century, three or four stand as written.
  const std::string part = Copy(date, 7, std::string::npos);
  if (!AllDigits(part) || part.size() > 4) return 0;
  const int year = IntOrZero(part);
  return part.size() <= 2 ? WithCentury(year) : year;
}

bool IsValidDateStr(const std::string& text) {
  const std::string s = StandardDateForm(text);
  // Only two lengths are possible: 8 with a two-digit year and 10 with four digits. This also
  // keeps the index and substr calls below in range.
  if (s.size() != 8 && s.size() != 10) return false;
  if (s[2] != '/' || s[5] != '/') return false;
  if (!AllDigits(s.substr(0, 2)) || !AllDigits(s.substr(3, 2)) || !AllDigits(s.substr(6)))
    return false;
  const int month = MonthOfDate(s), day = DayOfDate(s), year = YearOfDate(s);
  return month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month);
}

long long JulianDay(int yearIn, int monthIn, int dayIn) {
  long long y = yearIn, m = monthIn;
  const long long d = dayIn;
  // January and February count as months 13 and 14 of the year before, which puts the leap day at
  // the end of the counted year and lets one formula serve all months.
  if (m < 3) {
    y -= 1;
    m += 12;
  }
  const long long base = (153 * (m + 1)) / 5 + (1461 * (y + 4716)) / 4 + d - 1524;
  // Corrects the plain four-year rule in base for the century years. For 1 January 2000 (y = 1999,
  // m = 13) base is 2451558, and 2 - 19 + 4 - 0 brings it to 2451545. Up to 2299160 the
  // uncorrected count is returned.
  const long long corrected = base + 2 - y / 100 + y / 400 - y / 4000;
  return corrected > 2299160 ? corrected : base;
}

int DaysBetween(const std::string& dateA, const std::string& dateB) {
  // The result is the first date minus the second: "03/01/2024" and "02/28/2024" give 2. An
  // invalid date gives 0, the same as two equal dates.
  if (!IsValidDateStr(dateA) || !IsValidDateStr(dateB)) return 0;
  const std::string a = StandardDateForm(dateA), b = StandardDateForm(dateB);
  return static_cast<int>(JulianDay(YearOfDate(a), MonthOfDate(a), DayOfDate(a)) -
                          JulianDay(YearOfDate(b), MonthOfDate(b), DayOfDate(b)));
}

// ---- compact forms ----

std::string DateToYYMMDD(const std::string& date) {
  const std::string d = NormalizeDate(date, "m/d/yy");
  // "3/5/24" is normalised to "03/05/2024" and comes out as "240305". A date that is out of range
  // raises in NormalizeDate, blank input gives an empty text.
  if (d.size() == 10) return Copy(d, 9, 2) + Copy(d, 1, 2) + Copy(d, 4, 2);
  if (d.size() == 8) return Copy(d, 7, 2) + Copy(d, 1, 2) + Copy(d, 4, 2);
  return {};
}

std::string DateToYYYYMMDD(const std::string& date) {
  // An empty text and "#" pass through untouched instead of being read as dates.
  if (date.empty() || date == "#") return date;
  const std::string d = NormalizeDate(date, "m/d/yy");
  if (d.size() == 10) return Copy(d, 7, 4) + Copy(d, 1, 2) + Copy(d, 4, 2);
  if (d.size() == 8) {
    const std::string century = IntOrZero(Copy(d, 7, 2)) >= 20 ? "19" : "20";
    return century + Copy(d, 7, 2) + Copy(d, 1, 2) + Copy(d, 4, 2);
  }
  return {};
}

std::string TimeToHHMMSS(const std::string& time) {
  // Cuts columns without checking them, so it expects hh:mm:ss: "07:05:09" gives "070509", and
  // "07:05" gives just "0705".
  return Copy(time, 1, 2) + Copy(time, 4, 2) + Copy(time, 7, 2);
}

std::string HMSToTime(int hours, int minutes, int seconds) {
  return Pad2(hours) + ":" + Pad2(minutes) + ":" + Pad2(seconds);
}

// ---- times and durations ----

std::string NormalizeTime(const std::string& text, int& errorCode) {
  auto withoutBlanks = [](std::string s) {
    s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
    return s;
  };
  // Zero reports success. On every failure the input comes back unchanged, so the caller has to
  // look at the code to tell the two apart.
  errorCode = 0;
  const size_t first = text.find(':');
  if (first == std::string::npos) {
    errorCode = TimeErrNoColon;
    return text;
  }
  const size_t second = text.find(':', first + 1);
  const auto hoursValue = ParseInt(withoutBlanks(text.substr(0, first)));
  if (!hoursValue) {
    errorCode = TimeErrNotNumber;
    return text;
  }
  if (*hoursValue < 0 || *hoursValue > 99) {
    errorCode = TimeErrOutOfRange;
    return text;
  }
  // Tested after the hours, so "xx:30" is reported as not a number and not as a missing colon.
  if (second == std::string::npos) {
    errorCode = TimeErrNoColon;
    return text;
  }
  // Only the hours lose their blanks; minutes and seconds are read as they stand.
  const auto minutesValue = ParseInt(text.substr(first + 1, second - first - 1));
  // Only two characters are read, which drops a fraction: "1:02:03.5" gives "01:02:03".
  const auto secondsValue = ParseInt(text.substr(second + 1, 2));
  if (!minutesValue || !secondsValue) {
    errorCode = TimeErrNotNumber;
    return text;
  }
  long long h = *hoursValue, m = *minutesValue, s = *secondsValue;
  if (m < 0 || s < 0) {
    errorCode = TimeErrOutOfRange;
    return text;
  }
  // Carries once from seconds and once from minutes: "1:59:75" becomes 15 seconds and 60 minutes,
  // then "02:00:15". Two digits hold at most 99 seconds, so one carry is enough there; 130 minutes
  // still leave 70 and are refused below.
  if (s >= 60) {
    m += 1;
    s -= 60;
  }
  if (m >= 60) {
    h += 1;
    m -= 60;
  }
  // Hours are tested again because the carry can lift 99 to 100.
  if (h >= 100 || m >= 60 || s >= 60) {
    errorCode = TimeErrOutOfRange;
    return text;
  }
  return HMSToTime(static_cast<int>(h), static_cast<int>(m), static_cast<int>(s));
}

int TimeToSeconds(const std::string& time) {
  int error = 0;
  const std::string t = NormalizeTime(time, error);
  // A time that cannot be read gives 0, just like midnight. "1:30:00" gives 5400.
  if (error != 0) return 0;
  return IntOrZero(Copy(t, 1, 2)) * 3600 + IntOrZero(Copy(t, 4, 2)) * 60 + IntOrZero(Copy(t, 7, 2));
}

std::string DurationToTime(int unit, double amount, int& errorCode) {
  errorCode = 0;
  // NaN needs its own test, as every comparison with it is false. The returned text is a time with
  // blank digits.
  if (std::isnan(amount) || amount < 0) {
    errorCode = TimeErrNegative;
    return "  :  :  ";
  }
  double secondsExact = 0;
  switch (unit) {
    case DurationHours: secondsExact = amount * 3600; break;
    case DurationMinutes: secondsExact = amount * 60; break;
    case DurationSeconds: secondsExact = amount; break;
    case DurationMilliseconds: secondsExact = amount / 1000; break;
    case DurationTicks: secondsExact = amount / 18.20648193; break;
    // An unknown unit reads as zero time and sets no error.
    default: secondsExact = 0; break;
  }
  // Only eight characters are kept, so anything beyond a few million hours reads the same.
  const long long total = static_cast<long long>(std::llround(std::min(secondsExact, 1e15)));
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", total / 3600, total % 3600 / 60,
                total % 60);
  return std::string(buf).substr(0, 8);
}

std::string DurationToTime(int unit, double amount) {
  int errorCode = 0;
  // The error code is dropped; a refused amount shows only as blank digits between the colons.
  return DurationToTime(unit, amount, errorCode);
}

// ---- time zones ----

double ZoneOffsetHours(const std::string& zoneIn) {
  const std::string zone = Upper(Trim(zoneIn));
  if (zone.empty() || zone == "GMT" || zone == "UT" || zone == "Z") return 0;
  if (zone == "M") return -12;
  if (zone == "PST") return -8;
  if (zone == "MST" || zone == "PDT") return -7;
  if (zone == "CST" || zone == "MDT") return -6;
  if (zone == "EST" || zone == "CDT") return -5;
  if (zone == "EDT") return -4;
  if (zone == "A") return -1;
  if (zone == "N") return 1;
  if (zone == "Y") return 12;
  const auto value = ParseInt(zone);
  // A zone that is neither a known name nor a number counts as GMT.
  if (!value) return 0;
  // The number is hhmm with a sign. Division and remainder both keep the sign in C++, so "-0330"
  // gives -3 and -30 / 60, together -3.5.
  return static_cast<double>(*value / 100) + static_cast<double>(*value % 100) / 60.0;
}

std::string ZoneNameToOffset(const std::string& name) {
  const std::string zone = TrimRight(Upper(name));
  // The workstation's daylight saving decides for the named zone as well: in its summer "EST"
  // gives "-0400". Other names and offsets come back upper-cased only.
  const bool summer = InDaylightSaving();
  if (zone == "EST") return summer ? "-0400" : "-0500";
  if (zone == "CST") return summer ? "-0500" : "-0600";
  if (zone == "MST") return summer ? "-0600" : "-0700";
  if (zone == "PST") return summer ? "-0700" : "-0800";
  return zone;
}

std::string LocalZoneOffset() {
  const std::tm tm = LocalTm(WallNow());
  // The bias is what is added to local time to get UTC, daylight saving included.
  const long bias = -tm.tm_gmtoff / 60;
  const long magnitude = bias < 0 ? -bias : bias;
  char buf[64];
  // The sign is the reverse of the bias: 300 minutes give "-0500" and -330 give "+0530". No bias
  // gives "-0000", which ZoneOffsetHours reads as 0.
  std::snprintf(buf, sizeof buf, "%c%02ld%02ld", bias >= 0 ? '-' : '+', magnitude / 60,
                magnitude % 60);
  return buf;
}

void SetSiteTimeZone(const std::string& zone, bool /*noDaylightSaving*/) {
  gSiteTimeZone = TrimRight(zone);
  if (gSiteTimeZone.empty()) return;
  gSiteTimeZone = ZoneNameToOffset(gSiteTimeZone);
  // A site in our own zone is stored as empty, which spares the conversion. SiteNow compares again
  // on each call, since the local offset can change with daylight saving after this.
  if (gSiteTimeZone == LocalZoneOffset()) gSiteTimeZone.clear();
}

const std::string& SiteTimeZone() { return gSiteTimeZone; }

LocalDateTime ConvertZoneTime(const std::string& fromZone, const std::string& toZone,
                              LocalDateTime dateTime) {
  // Target minus source: from "-0500" to "-0800" is -8 + 5 = -3 hours, added as -10800000
  // milliseconds. Half-hour zones work because the offsets are fractions.
  const double shiftHours = ZoneOffsetHours(toZone) - ZoneOffsetHours(fromZone);
  return dateTime + milliseconds{std::llround(shiftHours * 3600.0 * 1000.0)};
}

// ---- workstation clock ----

void SetSystemDateTime(const std::string& date, const std::string& time) {
  // Input that cannot be read leaves the clock untouched and reports nothing.
  if (Trim(date).empty() || Trim(time).empty() || !IsValidDateStr(date)) return;
  const std::string d = StandardDateForm(date);
  const size_t a = time.find(':');
  if (a == std::string::npos) return;
  const size_t b = time.find(':', a + 1);
  const auto hour = ParseInt(Trim(time.substr(0, a)));
  const auto minute = ParseInt(Trim(time.substr(a + 1, b == std::string::npos ? b : b - a - 1)));
  // Seconds may be left out: "14:05" sets 14:05:00.
  const auto second = b == std::string::npos ? std::optional<long long>{0}
                                             : ParseInt(Trim(time.substr(b + 1)));
  if (!hour || !minute || !second) return;
  // No zone conversion happens here; the parts are handed on as they were given.
  SetSystemClockUtc(YearOfDate(d), MonthOfDate(d), DayOfDate(d), static_cast<int>(*hour),
                    static_cast<int>(*minute), static_cast<int>(*second));
}

// ---- packed file stamps ----

FileDateTimeParts FileDateParts(std::int32_t fileStamp) {
  // Unsigned, so that shifting a stamp with its top bit set does not fill in copies of the sign.
  const auto stamp = static_cast<std::uint32_t>(fileStamp);
  FileDateTimeParts p;
  // Seven bits counted from 1980: a field of 44 means 2024, and the last possible year is 2107.
  p.year = static_cast<int>((stamp >> 25) & 0x7F) + 1980;
  p.month = static_cast<int>((stamp >> 21) & 0x0F);
  p.day = static_cast<int>((stamp >> 16) & 0x1F);
  p.hour = static_cast<int>((stamp >> 11) & 0x1F);
  p.minute = static_cast<int>((stamp >> 5) & 0x3F);
  // Five bits cannot hold 0 to 59, so seconds are stored in steps of two: 4 means 8. Fields 30 and
  // 31 would give 60 and 62 and are refused below.
  p.second = static_cast<int>(stamp & 0x1F) * 2;
  // One impossible part discards the whole stamp and gives default parts; a stamp of 0 fails here
  // on month 0.
  if (p.month < 1 || p.month > 12 || p.day < 1 || p.day > DaysInMonth(p.year, p.month) ||
      p.hour > 23 || p.minute > 59 || p.second > 59)
    return {};
  return p;
}

// ---- tick timer ----

std::uint32_t CurrentTick() { return SystemMilliseconds() / MsPerTick; }

// There is one timer, so a new start replaces the running one. A negative count is raised to 0 and
// a large one cut to MaxTimerTicks.
void StartTickTimer(std::int64_t ticks) {
  gTimerStart = CurrentTick();
  gTimerTicks = std::clamp<std::int64_t>(ticks, 0, MaxTimerTicks);
}

bool TickTimerExpired() {
  // Elapsed ticks counted across a wrap of the millisecond counter, so a wait that spans the
  // wrap ends on time rather than weeks later.
  const std::int64_t now = CurrentTick();
  std::int64_t elapsed = now - gTimerStart;
  // A negative difference means the counter has started again. From tick 78090312 to tick 2 the
  // difference is -78090310, and adding the 78090315 ticks of a turn gives 5.
  if (elapsed < 0) elapsed += TicksPerTurn;
  // Strictly greater, because the timer may start late in a tick: a count of 2 ends after 110 to
  // 165 ms, never before two full ticks.
  return elapsed > gTimerTicks;
}

void WaitTicksTimer(std::int64_t ticks, bool pumpMessages) {
  // Returns before touching the shared timer, so an earlier start stays in force.
  if (ticks < 1) return;
  StartTickTimer(ticks);
  while (!TickTimerExpired()) {
    if (pumpMessages) UI().ProcessMessages();
    // The short sleep spares the processor and is small against a 55 ms tick, so the end of the
    // wait is noticed promptly.
    std::this_thread::sleep_for(milliseconds{1});
  }
}

// ---- clock sources ----

void SetWallClock(WallClock clock) { gWallClock = std::move(clock); }

// Passing an empty function goes back to the monotonic clock. A running timer holds a start tick
// from the old source, so change sources between waits.
void SetMillisecondCounter(MillisecondCounter counter) { gMsCounter = std::move(counter); }
