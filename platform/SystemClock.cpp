// Setting the workstation clock, allowed only by the installation settings.
#include "platform/SystemClock.h"

#include "platform/InstallationSettings.h"

#include <chrono>
#include <utility>

namespace {

// Sets the system clock from UTC parts through a replaceable function. SetSystemClockUtc asks the
// installation settings first, then checks the parts, converts them to seconds since 1970 and
// hands them to the installed setter, or to SetRealClock when that is empty.
bool SetRealClock(const timespec& when) {
  return clock_settime(CLOCK_REALTIME, &when) == 0;
}

ClockSetter& Setter() {
  static ClockSetter setter;
  return setter;
}

}  // namespace

bool SetSystemClockUtc(int year, int month, int day, int hour, int minute, int second) {
  if (!Installation().allowClockSet) return false;
  using namespace std::chrono;
  if (year < 1970 || year > 9999) return false;
  const year_month_day date{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                            std::chrono::day{static_cast<unsigned>(day)}};
  // The int ranges are tested as well because the chrono types hold less than an int; date.ok()
  // then rejects days the month lacks, such as 30 February.
  if (month < 1 || month > 12 || day < 1 || day > 31 || !date.ok()) return false;
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
    return false;
  const sys_seconds moment =
      sys_days{date} + hours{hour} + minutes{minute} + seconds{second};
  timespec when{};
  when.tv_sec = static_cast<time_t>(moment.time_since_epoch().count());
  const ClockSetter& setter = Setter();
  return setter ? setter(when) : SetRealClock(when);
}

ClockSetter InstallClockSetter(ClockSetter setter) {
  return std::exchange(Setter(), std::move(setter));
}
