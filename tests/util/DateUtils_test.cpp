// Tests of the date and time texts, the zones, the clock setting and the tick timer.
#include "util/DateUtils.h"

#include "core/Errors.h"
#include "platform/InstallationSettings.h"
#include "platform/SystemClock.h"
#include "platform/UserInterface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <memory>
#include <optional>
#include <string>

using namespace std::chrono;

namespace {

// Checks date and time functions against tables of inputs and expected texts, with the zone, the
// wall clock and the millisecond counter under the test's control. The base fixture sets a UTC
// zone and a clock standing at noon on 15 June 2016, and a test that needs another moment or zone
// replaces them before calling the function under test. These settings are process-wide, so
// tearing down must undo them. Derived fixtures run the base setup first and the base teardown
// last, adding a recorded clock setter or a hand-driven counter in between. The helper here builds
// the UTC moments given to the clock.
sys_seconds Utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return sys_days{year{y} / mo / d} + hours{h} + minutes{mi} + seconds{s};
}

// Every test gets a fixed zone and, where it needs one, a fixed clock; both are put back.
class DateTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Copied into a string at once, because the pointer from getenv may no longer hold after the
    // setenv in UseZone.
    if (const char* tz = std::getenv("TZ")) savedTz_ = tz;
    UseZone("UTC");
    // The year matters to many expected values: two-digit years up to 16 are read as 20xx and
    // later ones as 19xx.
    FixClock(Utc(2016, 6, 15, 12));
    SetSiteTimeZone("");
  }
  void TearDown() override {
    SetSiteTimeZone("");
    // Empty functions take the test's own hooks away. They may capture the fixture or a test's
    // local variables, so they must not be left for the next test.
    SetWallClock({});
    SetMillisecondCounter({});
    // An unset TZ and an empty one mean different things to the C library, so a variable that was
    // not there is removed and not set to "".
    if (savedTz_) setenv("TZ", savedTz_->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  static void UseZone(const char* zone) {
    setenv("TZ", zone, 1);
    // The C library keeps the zone it has read; tzset makes it look at TZ again.
    tzset();
  }
  static void FixClock(system_clock::time_point t) {
    // The moment is captured by value: the clock stands still at it until the next FixClock.
    SetWallClock([t] { return t; });
  }

private:
  std::optional<std::string> savedTz_;
};

// Turns an expected error into a text that can be compared. If nothing is raised, the marker text
// makes the comparison fail; exceptions of other types pass through to the test framework.
std::string RaisedMessage(const std::function<void()>& f) {
  try {
    f();
  } catch (const EQorvError& e) {
    return e.what();
  }
  return "<nothing raised>";
}

// ---- NormalizeDate ----

struct LayoutCase {
  const char* text;
  const char* layout;
  const char* expected;
};

class NormalizeDateLayouts : public DateTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(NormalizeDateLayouts, GivesStandardForm) {
  const LayoutCase& c = GetParam();
  EXPECT_EQ(NormalizeDate(c.text, c.layout), c.expected) << c.text << " as " << c.layout;
}

// Missing parts are filled in: "1606" as YYMM gets day 1, and "0603" as MMDD gets the clock's
// year. Dashes are accepted where the layout has slashes. Blank text, text without numbers and an
// unknown layout give an empty result and no error, unlike the table of bad dates further down.
INSTANTIATE_TEST_SUITE_P(
    Layouts, NormalizeDateLayouts,
    ::testing::Values(
        LayoutCase{"6-3-16", "M/D/YY", "06/03/2016"},
        LayoutCase{"6/3/2016", "M/D/Y", "06/03/2016"},
        LayoutCase{"06/03/2016", "MM/DD/YYYY", "06/03/2016"},
        LayoutCase{"6/3/16  ", "m/d/yy", "06/03/2016"},          // right-trimmed, layout any case
        LayoutCase{"12/31/99", "MM/DD/YY", "12/31/1999"},        // 99 is after 2016: last century
        LayoutCase{"6/3/17", "M/D/YY", "06/03/1917"},            // pivot: 17 > 2016 - 2000
        LayoutCase{"6/3/0", "M/D/Y", "06/03/2000"},
        LayoutCase{"060316", "MMDDYY", "06/03/2016"},
        LayoutCase{"06032016", "MMDDYYYY", "06/03/2016"},
        LayoutCase{"160603", "YYMMDD", "06/03/2016"},
        LayoutCase{"20160603", "YYYYMMDD", "06/03/2016"},
        LayoutCase{"1606", "YYMM", "06/01/2016"},
        LayoutCase{"0616", "MMYY", "06/01/2016"},
        LayoutCase{"0603", "MMDD", "06/03/2016"},                // year of today
        LayoutCase{"JUN 3, 2016", "MMM DD, YYYY", "06/03/2016"},
        LayoutCase{"jun 03, 2016", "MMM DD, YYYY", "06/03/2016"},
        LayoutCase{"2016-06-03", "YYYY-MM-DD", "06/03/2016"},
        LayoutCase{"", "M/D/YY", ""},
        LayoutCase{"   ", "MMDDYYYY", ""},
        LayoutCase{"ab/cd/ef", "MM/DD/YYYY", ""},                // nothing numeric: no date
        LayoutCase{"06/03/2016", "DD.MM.YYYY", ""},              // unknown layout
        LayoutCase{"x", "YYYYMMDD", ""}));

struct BadDateCase {
  const char* text;
  const char* layout;
  // The date as the error message quotes it, which can differ from the input once separators have
  // been replaced.
  const char* shownText;
};

class NormalizeDateOutOfRange : public DateTest, public ::testing::WithParamInterface<BadDateCase> {};

TEST_P(NormalizeDateOutOfRange, RaisesWithTheText) {
  const BadDateCase& c = GetParam();
  EXPECT_EQ(RaisedMessage([&] { NormalizeDate(c.text, c.layout); }),
            std::string("NormalizeDate component out-of-range.\rDate=") + c.shownText);
}

// Here the text can be taken apart but the parts form no date, and that raises an error.
// "99999999" as MMDDYYYY, for example, has month 99.
INSTANTIATE_TEST_SUITE_P(
    Parts, NormalizeDateOutOfRange,
    ::testing::Values(BadDateCase{"13/01/2016", "MM/DD/YYYY", "13/01/2016"},
                      BadDateCase{"02/30/2016", "MM/DD/YYYY", "02/30/2016"},
                      BadDateCase{"02-29-2015", "M/D/Y", "02/29/2015"},  // after "-" became "/"
                      BadDateCase{"06/00/2016", "MM/DD/YYYY", "06/00/2016"},
                      BadDateCase{"XYZ 3, 2016", "MMM DD, YYYY", "XYZ 3, 2016"},
                      // neither 11 nor 12 long: no day
                      BadDateCase{"JUN 3, 2016 and more", "MMM DD, YYYY", "JUN 3, 2016 and more"},
                      BadDateCase{"1", "YYYYMMDD", "1"},  // year 2001, month 0
                      BadDateCase{"1/1/99999", "M/D/Y", "1/1/99999"},  // no room in ten characters
                      BadDateCase{"99999999", "MMDDYYYY", "99999999"}));

TEST_F(DateTest, MakeDateStrBuildsAndValidates) {
  EXPECT_EQ(MakeDateStr(2016, 2, 29), "02/29/2016");
  EXPECT_EQ(MakeDateStr(2000, 2, 29), "02/29/2000");
  // The year is taken as given: 16 means the year 16, written with four digits, and not 2016.
  EXPECT_EQ(MakeDateStr(16, 6, 3), "06/03/0016");
  // 2015 is no leap year, and neither is 1900, which is divisible by 100 but not by 400. The other
  // rows put month, day or year just outside its range.
  for (auto [y, m, d] : {std::tuple{2015, 2, 29}, {1900, 2, 29}, {2016, 4, 31}, {2016, 0, 1},
                         {2016, 13, 1}, {2016, 1, 0}, {2016, 12, 32}, {-1, 1, 1}}) {
    EXPECT_EQ(RaisedMessage([&] { MakeDateStr(y, m, d); }), "Invalid parameter [DateFrom]")
        << y << "-" << m << "-" << d;
  }
}

// ---- IsValidDateStr, parts, DaysBetween ----

class ValidDates : public DateTest,
                   public ::testing::WithParamInterface<std::pair<const char*, bool>> {};

TEST_P(ValidDates, Recognised) {
  EXPECT_EQ(IsValidDateStr(GetParam().first), GetParam().second) << GetParam().first;
}

// Two-digit years are widened before the leap day is judged, so 02/29/16 is valid as 2016 and
// 02/29/15 is not. Blanks around the parts are accepted, but a sign, a three-digit month or a
// three-digit year is not.
INSTANTIATE_TEST_SUITE_P(
    Texts, ValidDates,
    ::testing::Values(std::pair{"06/03/2016", true}, std::pair{"6-3-2016", true},
                      std::pair{"6.3.16", true}, std::pair{" 6 / 3 / 2016", true},
                      std::pair{"02/29/2016", true}, std::pair{"02/29/2000", true},
                      std::pair{"02/29/16", true}, std::pair{"02/29/2015", false},
                      std::pair{"02/29/1900", false}, std::pair{"02/29/15", false},
                      std::pair{"04/31/2016", false}, std::pair{"13/01/2016", false},
                      std::pair{"00/01/2016", false}, std::pair{"01/00/2016", false},
                      std::pair{"", false}, std::pair{"06/03", false}, std::pair{"06//2016", false},
                      std::pair{"06/03/2016/1", false}, std::pair{"ab/cd/efgh", false},
                      std::pair{"06/03/016", false}, std::pair{"106/03/2016", false},
                      std::pair{"+6/03/2016", false}));

TEST_F(DateTest, PartReadersGiveZeroForNonNumbers) {
  EXPECT_EQ(MonthOfDate("06/03/2016"), 6);
  EXPECT_EQ(DayOfDate("06/03/2016"), 3);
  EXPECT_EQ(YearOfDate("06/03/2016"), 2016);
  EXPECT_EQ(YearOfDate("06/03/16"), 2016);
  EXPECT_EQ(YearOfDate("06/03/98"), 1998);
  // One stray character makes the whole part 0; the digits next to it are not used.
  EXPECT_EQ(MonthOfDate("x6/03/2016"), 0);
  EXPECT_EQ(DayOfDate("06/"), 0);
  EXPECT_EQ(YearOfDate("06/03/20x6"), 0);
  EXPECT_EQ(YearOfDate(""), 0);
}

TEST_F(DateTest, JulianDayKnownDays) {
  EXPECT_EQ(JulianDay(2000, 1, 1), 2451545);
  // The calendar jumped from 4 to 15 October 1582, but day numbers run on without a gap, so the
  // two dates differ by 1.
  EXPECT_EQ(JulianDay(1582, 10, 15), 2299161);  // first Gregorian day
  EXPECT_EQ(JulianDay(1582, 10, 4), 2299160);   // last Julian day, the next one
  // The day on which the Modified Julian Date starts counting.
  EXPECT_EQ(JulianDay(1858, 11, 17), 2400001);
}

// The expected value is a minus b, so it is negative when a is the earlier date.
struct DaysCase {
  const char* a;
  const char* b;
  int days;
};

class DaysBetweenCases : public DateTest, public ::testing::WithParamInterface<DaysCase> {};

TEST_P(DaysBetweenCases, Difference) {
  EXPECT_EQ(DaysBetween(GetParam().a, GetParam().b), GetParam().days)
      << GetParam().a << " - " << GetParam().b;
}

// A blank or impossible date gives 0, the same as two equal dates; a caller cannot tell them apart
// from the result. 01/01/2016 to 01/01/2017 is 366 days because it spans the leap day.
INSTANTIATE_TEST_SUITE_P(
    Dates, DaysBetweenCases,
    ::testing::Values(DaysCase{"03/01/2016", "02/28/2016", 2},  // leap year
                      DaysCase{"03/01/2015", "02/28/2015", 1},
                      DaysCase{"03/01/2000", "02/28/2000", 2},  // divisible by 400
                      DaysCase{"03/01/1900", "02/28/1900", 1},  // by 100 only
                      DaysCase{"02/28/2016", "03/01/2016", -2},
                      DaysCase{"01/01/2017", "12/31/2016", 1},
                      DaysCase{"01/01/2017", "01/01/2016", 366},
                      DaysCase{"03/01/16", "02/28/16", 2},      // two-digit years: 2016
                      DaysCase{"01/01/2000", "12/31/99", 1},    // 99 is 1999
                      DaysCase{"6-3-2016", "06/03/2016", 0},
                      DaysCase{"", "02/28/2016", 0}, DaysCase{"03/01/2016", "", 0},
                      DaysCase{"02/30/2016", "02/28/2016", 0}));

// ---- compact forms ----

TEST_F(DateTest, CompactDateForms) {
  EXPECT_EQ(DateToYYYYMMDD("12/31/99"), "19991231");
  EXPECT_EQ(DateToYYYYMMDD("6/3/16"), "20160603");
  EXPECT_EQ(DateToYYYYMMDD(""), "");
  // A text that is just "#" comes back unchanged and is not treated as a bad date.
  EXPECT_EQ(DateToYYYYMMDD("#"), "#");
  EXPECT_EQ(DateToYYMMDD("06/03/2016"), "160603");
  EXPECT_EQ(DateToYYMMDD("12-31-1999"), "991231");
  EXPECT_EQ(DateToYYMMDD(""), "");
  // An impossible date raises an error, while a blank one gives a blank result.
  EXPECT_THROW(DateToYYMMDD("13/45/2016"), EQorvError);
}

TEST_F(DateTest, CompactTimeForms) {
  EXPECT_EQ(TimeToHHMMSS("12:34:56"), "123456");
  // Only the colons are taken out; nothing is padded, so a short time gives a short text.
  EXPECT_EQ(TimeToHHMMSS("12:3"), "123");
  EXPECT_EQ(TimeToHHMMSS(""), "");
  EXPECT_EQ(HMSToTime(1, 2, 3), "01:02:03");
  EXPECT_EQ(HMSToTime(23, 59, 0), "23:59:00");
}

// ---- NormalizeTime, TimeToSeconds, DurationToTime ----

struct TimeCase {
  // One time text with its error code, where 0 means success.
  const char* text;
  int error;
  const char* expected;  // the text itself on failure
};

class NormalizeTimeCases : public DateTest, public ::testing::WithParamInterface<TimeCase> {};

TEST_P(NormalizeTimeCases, ResultAndErrorCode) {
  // Starts at a value no row expects, so a call that forgets to write the code fails, also in the
  // rows that expect 0.
  int error = -1;
  EXPECT_EQ(NormalizeTime(GetParam().text, error), GetParam().expected) << GetParam().text;
  EXPECT_EQ(error, GetParam().error) << GetParam().text;
}

// Overflow is carried upwards. In "1:75:80", 80 seconds become 1 minute 20, the resulting 76
// minutes become 1 hour 16, and the text is 02:16:20. The rows show three failures: 239 for a text
// without two colons, 240 for a part that is no usable number, 241 for a value out of range.
// Minutes of 75 are carried but 120 is refused, and "345" seconds are cut to 34.
INSTANTIATE_TEST_SUITE_P(
    Texts, NormalizeTimeCases,
    ::testing::Values(TimeCase{"1:75:80", 0, "02:16:20"}, TimeCase{"1:2:3", 0, "01:02:03"},
                      TimeCase{" 9 :05:07", 0, "09:05:07"}, TimeCase{"0:0:0", 0, "00:00:00"},
                      TimeCase{"99:59:59", 0, "99:59:59"}, TimeCase{"1:2:345", 0, "01:02:34"},
                      TimeCase{"123:00:00", 241, "123:00:00"},
                      TimeCase{"99:59:60", 241, "99:59:60"},  // carries into hour 100
                      TimeCase{"1:120:00", 241, "1:120:00"},
                      TimeCase{"1:-1:00", 241, "1:-1:00"},
                      TimeCase{"120000", 239, "120000"}, TimeCase{"12:30", 239, "12:30"},
                      TimeCase{"", 239, ""}, TimeCase{"ab:00:00", 240, "ab:00:00"},
                      TimeCase{"12:x:00", 240, "12:x:00"}, TimeCase{"12:00:", 240, "12:00:"},
                      TimeCase{":00:00", 240, ":00:00"},
                      // blanks are removed from the hours only
                      TimeCase{"1:2:3 ", 240, "1:2:3 "}, TimeCase{"1:2 :3", 240, "1:2 :3"},
                      TimeCase{"99999999999:0:0", 240, "99999999999:0:0"}));

// An unreadable text gives 0, which is also the value of midnight. The carry of NormalizeTime
// applies here too: "1:75:80" counts as 02:16:20, or 8180 seconds.
TEST_F(DateTest, TimeToSecondsReadsOrGivesZero) {
  EXPECT_EQ(TimeToSeconds("01:00:01"), 3601);
  EXPECT_EQ(TimeToSeconds("23:59:59"), 86399);
  EXPECT_EQ(TimeToSeconds("1:75:80"), 2 * 3600 + 16 * 60 + 20);
  EXPECT_EQ(TimeToSeconds("noon"), 0);
  EXPECT_EQ(TimeToSeconds(""), 0);
}

struct DurationCase {
  int unit;
  double amount;
  const char* expected;
};

class DurationCases : public DateTest, public ::testing::WithParamInterface<DurationCase> {};

TEST_P(DurationCases, Text) {
  int error = -1;
  EXPECT_EQ(DurationToTime(GetParam().unit, GetParam().amount, error), GetParam().expected);
  EXPECT_EQ(error, 0);
}

// The amount is turned into seconds and rounded: 1499 ms is 1.499 s and gives 1, and 59.6 s gives
// a full minute. The tick row multiplies the ticks per second by 61, so it must give 61 seconds. A
// hundred hours would read "100:00:00" and loses its last character.
INSTANTIATE_TEST_SUITE_P(
    Units, DurationCases,
    ::testing::Values(DurationCase{DurationHours, 1.5, "01:30:00"},
                      DurationCase{DurationMinutes, 90, "01:30:00"},
                      DurationCase{DurationSeconds, 59.6, "00:01:00"},   // nearest second
                      DurationCase{DurationMilliseconds, 1499, "00:00:01"},
                      DurationCase{DurationTicks, 18.20648193 * 61, "00:01:01"},
                      DurationCase{DurationSeconds, 0, "00:00:00"},
                      DurationCase{7, 100, "00:00:00"},                   // unknown unit
                      DurationCase{DurationHours, 100, "100:00:0"},       // cut to 8 characters
                      DurationCase{DurationHours, 1e300, "27777777"}));   // huge stays bounded

// A negative amount gives a blank time and an error code. NaN must end the same way, although a
// plain test for less than zero is false for it.
TEST_F(DateTest, NegativeDurationSetsErrorCode) {
  int error = 0;
  EXPECT_EQ(DurationToTime(DurationSeconds, -1, error), "  :  :  ");
  EXPECT_EQ(error, TimeErrNegative);
  // Reset so that the second call has to set the code itself.
  error = 0;
  EXPECT_EQ(DurationToTime(DurationSeconds, std::nan(""), error), "  :  :  ");
  EXPECT_EQ(error, TimeErrNegative);
}

// ---- zones ----

TEST_F(DateTest, ZoneOffsetHoursOfNamesAndNumbers) {
  // Numeric zones are hours and minutes, so "+0530" is 5 + 30/60 = 5.5. Blanks and case are
  // ignored for names. Unknown text gives 0, the same as GMT.
  const std::pair<const char*, double> cases[] = {
      {"GMT", 0},   {"UT", 0},    {"z", 0},      {"", 0},         {" est ", -5},
      {"EDT", -4},  {"CST", -6},  {"CDT", -5},   {"MST", -7},     {"MDT", -6},
      {"PST", -8},  {"PDT", -7},  {"M", -12},    {"A", -1},       {"N", 1},
      {"Y", 12},    {"-0500", -5}, {"+0530", 5.5}, {"-0330", -3.5}, {"0100", 1},
      {"junk", 0},  {"--5", 0}};
  for (const auto& [zone, hours] : cases) EXPECT_DOUBLE_EQ(ZoneOffsetHours(zone), hours) << zone;
}

TEST_F(DateTest, LocalZoneOffsetFollowsDaylightSaving) {
  UseZone("America/Chicago");
  FixClock(Utc(2016, 1, 15, 12));
  EXPECT_EQ(LocalZoneOffset(), "-0600");
  FixClock(Utc(2016, 7, 15, 12));
  EXPECT_EQ(LocalZoneOffset(), "-0500");
  UseZone("Europe/Berlin");
  // The clock still stands in July, so Berlin is on summer time.
  EXPECT_EQ(LocalZoneOffset(), "+0200");
  UseZone("Asia/Kolkata");
  EXPECT_EQ(LocalZoneOffset(), "+0530");
  UseZone("UTC");
  EXPECT_EQ(LocalZoneOffset(), "-0000");  // a bias of 0 carries the minus sign
}

// A standard-time name is read with the workstation's present daylight saving: in July, with
// Chicago on summer time, "EST" gives -0400, and in January -0500. Texts that are not one of the
// mapped names are passed on.
TEST_F(DateTest, ZoneNameToOffsetFollowsDaylightSaving) {
  UseZone("America/Chicago");
  FixClock(Utc(2016, 7, 15, 12));
  EXPECT_EQ(ZoneNameToOffset("EST"), "-0400");
  EXPECT_EQ(ZoneNameToOffset("cst"), "-0500");
  // Trailing blanks are dropped, but the leading blank in the last check keeps the name from being
  // recognised.
  EXPECT_EQ(ZoneNameToOffset("MST  "), "-0600");
  EXPECT_EQ(ZoneNameToOffset("PST"), "-0700");
  FixClock(Utc(2016, 1, 15, 12));
  EXPECT_EQ(ZoneNameToOffset("EST"), "-0500");
  EXPECT_EQ(ZoneNameToOffset("PST"), "-0800");
  EXPECT_EQ(ZoneNameToOffset("gmt "), "GMT");
  EXPECT_EQ(ZoneNameToOffset("+0200"), "+0200");
  EXPECT_EQ(ZoneNameToOffset(" EST"), " EST");  // only exact names are mapped
}

TEST_F(DateTest, ConvertZoneTimeShiftsByTheDifference) {
  const LocalDateTime t = local_days{year{2016} / 6 / 3} + hours{10};
  // CST is 6 hours behind GMT and EST 5, so the same moment reads one hour later in EST.
  EXPECT_EQ(ConvertZoneTime("CST", "EST", t), t + hours{1});
  // From 5 hours behind to 5.5 hours ahead makes 10.5 hours.
  EXPECT_EQ(ConvertZoneTime("-0500", "+0530", t), t + hours{10} + minutes{30});
  EXPECT_EQ(ConvertZoneTime("GMT", "GMT", t), t);
}

TEST_F(DateTest, TodayAndNowWithoutSiteZoneAreLocal) {
  UseZone("America/Chicago");
  FixClock(Utc(2016, 7, 16, 3, 4, 5));  // 22:04:05 on the 15th in Chicago
  EXPECT_EQ(TodayStr(), "07/15/2016");
  EXPECT_EQ(NowTimeStr(), "22:04:05");
  // The GMT readers ignore the local zone, so at this moment they already show the next day.
  EXPECT_EQ(GmtDateStr(), "07/16/2016");
  EXPECT_EQ(GmtTimeStr(), "03:04:05");
}

// A workstation zone, a moment and a site zone, with what must follow: the zone text kept by
// SetSiteTimeZone and the date and time shown.
struct SiteZoneCase {
  const char* localZone;
  sys_seconds moment;
  const char* siteZone;
  const char* storedZone;
  const char* today;
  const char* now;
};

class SiteZoneCases : public DateTest, public ::testing::WithParamInterface<SiteZoneCase> {};

TEST_P(SiteZoneCases, ShiftsTodayAndNow) {
  const SiteZoneCase& c = GetParam();
  // Zone and clock have to be set before SetSiteTimeZone, because the offset of a name like "EST"
  // depends on whether the workstation is on summer time at that moment.
  UseZone(c.localZone);
  FixClock(c.moment);
  SetSiteTimeZone(c.siteZone, true);
  EXPECT_EQ(SiteTimeZone(), c.storedZone);
  EXPECT_EQ(TodayStr(), c.today);
  EXPECT_EQ(NowTimeStr(), c.now);
}

// First row: 17:30 UTC is 12:30 in Chicago; "EST" becomes -0400 in July, one hour ahead of
// Chicago's -0500, so the site shows 13:30. In the "+0200" row Chicago has 23:30 on the 15th, and
// 7 hours more give 06:30 on the 16th. In the "PST" row, 8 hours back from 02:00 on New Year's Day
// reach the old year.
INSTANTIATE_TEST_SUITE_P(
    Zones, SiteZoneCases,
    ::testing::Values(
        // Eastern site, Central workstation in summer and in winter: one hour ahead.
        SiteZoneCase{"America/Chicago", Utc(2016, 7, 15, 17, 30), "EST", "-0400", "07/15/2016",
                     "13:30:00"},
        SiteZoneCase{"America/Chicago", Utc(2016, 1, 15, 17, 30), "EST", "-0500", "01/15/2016",
                     "12:30:00"},
        // The workstation's own zone: no shift, and the zone is cleared.
        SiteZoneCase{"America/Chicago", Utc(2016, 7, 15, 17, 30), "CST", "", "07/15/2016",
                     "12:30:00"},
        SiteZoneCase{"America/New_York", Utc(2016, 7, 15, 17, 30), "est  ", "", "07/15/2016",
                     "13:30:00"},
        // Shifting across midnight changes the date.
        SiteZoneCase{"America/Chicago", Utc(2016, 7, 16, 4, 30), "+0200", "+0200", "07/16/2016",
                     "06:30:00"},
        SiteZoneCase{"UTC", Utc(2016, 1, 1, 2), "PST", "-0800", "12/31/2015", "18:00:00"},
        SiteZoneCase{"UTC", Utc(2016, 1, 1, 2), "", "", "01/01/2016", "02:00:00"}));

TEST_F(DateTest, MsSinceMidnightIsLocal) {
  UseZone("Asia/Kolkata");
  FixClock(Utc(2016, 6, 3, 7) + milliseconds{250});  // 12:30:00.250 in India
  // 7:00 UTC plus 5:30 is 12:30, or 45,000 seconds; with the 250 ms that makes 45,000,250.
  EXPECT_EQ(MsSinceMidnight(), (12 * 3600 + 30 * 60) * 1000 + 250);
}

TEST_F(DateTest, StandardFormats) {
  SetStandardFormats();
  const DateTimeFormats& f = DateFormats();
  EXPECT_EQ(f.shortDateFormat, "mm/dd/yyyy");
  EXPECT_EQ(f.dateSeparator, '/');
  EXPECT_EQ(f.longTimeFormat, "hh:mm:ss");
  EXPECT_EQ(f.timeSeparator, ':');
  EXPECT_TRUE(f.fourDigitYear);
  EXPECT_EQ(f.shortMonthNames[0], "JAN");
  EXPECT_EQ(f.shortMonthNames[11], "DEC");
}

// ---- the workstation clock ----

class SystemDateTimeTest : public DateTest {
protected:
  void SetUp() override {
    DateTest::SetUp();
    saved_ = Installation();
    // The replacement only notes the seconds and reports success, so the workstation's real clock
    // is not touched by these tests. It captures the fixture and has to be removed before the
    // fixture goes away.
    previous_ = InstallClockSetter([this](const timespec& t) {
      set_ = t.tv_sec;
      return true;
    });
  }
  void TearDown() override {
    // The former setter and settings go back before the base fixture restores the zone and clock.
    InstallClockSetter(previous_);
    SetInstallation(saved_);
    DateTest::TearDown();
  }
  void AllowClockSet(bool allow) {
    // Works on a copy of the current settings, so only this one permission changes.
    InstallationSettings s = Installation();
    s.allowClockSet = allow;
    SetInstallation(s);
  }
  // Empty means the setter was not called; otherwise the last time it was asked to set.
  std::optional<time_t> set_;

private:
  InstallationSettings saved_;
  ClockSetter previous_;
};

TEST_F(SystemDateTimeTest, RefusedUnlessTheInstallationAllowsIt) {
  AllowClockSet(false);
  SetSystemDateTime("06/03/2016", "10:20:30");
  EXPECT_FALSE(set_);
  // The lower-level function refuses by itself too, so calling it directly does not get past the
  // setting.
  EXPECT_FALSE(SetSystemClockUtc(2016, 6, 3, 10, 20, 30));
}

TEST_F(SystemDateTimeTest, SetsUtcFromTheTexts) {
  AllowClockSet(true);
  SetSystemDateTime("06/03/2016", "10:20:30");
  ASSERT_TRUE(set_);
  EXPECT_EQ(*set_, Utc(2016, 6, 3, 10, 20, 30).time_since_epoch().count());
  // Emptied so that the next check proves a second call of the setter and does not see the first
  // one's value.
  set_.reset();
  SetSystemDateTime("6-3-2016", "10:20");  // missing seconds count as 00
  ASSERT_TRUE(set_);
  EXPECT_EQ(*set_, Utc(2016, 6, 3, 10, 20, 0).time_since_epoch().count());
}

TEST_F(SystemDateTimeTest, IgnoresBlankAndInvalidTexts) {
  AllowClockSet(true);
  // The rows are a blank date, a blank time, a day that does not exist, an hour that is no number,
  // a time without colons and an hour past 23. They are ignored silently: no error is raised and
  // the setter is not called.
  for (auto [date, time] : {std::pair{"", "10:20:30"}, {"06/03/2016", "  "},
                            {"02/30/2016", "10:20:30"}, {"06/03/2016", "ten:20"},
                            {"06/03/2016", "1020"}, {"06/03/2016", "25:00:00"}}) {
    SetSystemDateTime(date, time);
    EXPECT_FALSE(set_) << date << " " << time;
  }
}

// ---- packed file stamps ----

TEST_F(DateTest, FileDatePartsUnpacksTheDosLayout) {
  // Date half: years since 1980 from bit 9 up, the month in bits 5 to 8, the day in bits 0 to 4.
  const std::uint32_t date = ((2016 - 1980) << 9) | (6 << 5) | 3;
  // Time half: the hour from bit 11 up, minutes in bits 5 to 10, and seconds halved in the low
  // five bits. 56 is stored as 28, and an odd second cannot be stored.
  const std::uint32_t time = (12 << 11) | (34 << 5) | (56 / 2);
  const FileDateTimeParts p = FileDateParts(static_cast<std::int32_t>((date << 16) | time));
  EXPECT_EQ(p.year, 2016);
  EXPECT_EQ(p.month, 6);
  EXPECT_EQ(p.day, 3);
  EXPECT_EQ(p.hour, 12);
  EXPECT_EQ(p.minute, 34);
  EXPECT_EQ(p.second, 56);

  // 2107 - 1980 = 127 fills all seven year bits. The packed value is then negative as a signed
  // number, so the unpacking must not let the sign spread into the year.
  const std::uint32_t late = ((2107 - 1980) << 9) | (12 << 5) | 31;  // the top year, sign bit set
  EXPECT_EQ(FileDateParts(static_cast<std::int32_t>(late << 16)).year, 2107);

  // All bits set, no bits set, and 30 February 2016. None is a date, and each must give zero in
  // every part.
  for (std::int32_t bad : {-1, 0, static_cast<std::int32_t>((((36 << 9) | (2 << 5) | 30) << 16))}) {
    const FileDateTimeParts z = FileDateParts(bad);
    EXPECT_EQ(z.year + z.month + z.day + z.hour + z.minute + z.second, 0) << bad;
  }
}

// ---- tick timer ----

class TickTimerTest : public DateTest {
protected:
  void SetUp() override {
    DateTest::SetUp();
    // The counter reads ms_, so a test moves time by changing that field. The base teardown
    // removes the hook again.
    SetMillisecondCounter([this] { return ms_; });
  }
  std::uint32_t ms_ = 0;
};

// A tick is 55 ms. The timer starts at tick 1000; at 1010 exactly ten ticks have passed and it
// still runs, and only the eleventh ends it. It never ends early, even when started late in a
// tick.
TEST_F(TickTimerTest, ExpiresAfterTheTicks) {
  ms_ = 1000 * 55;
  StartTickTimer(10);
  ms_ += 10 * 55;
  EXPECT_FALSE(TickTimerExpired());
  ms_ += 55;
  EXPECT_TRUE(TickTimerExpired());
}

TEST_F(TickTimerTest, SurvivesTheCounterWrap) {
  ms_ = 0xFFFFFFFFu - 100;  // near the top of the 32-bit counter
  StartTickTimer(10);
  EXPECT_FALSE(TickTimerExpired());
  ms_ = 0;  // wrapped: three ticks have passed
  EXPECT_FALSE(TickTimerExpired());
  // Three ticks before the wrap and seven after it make ten, which is not yet more than the ten
  // asked for. The eighth makes eleven, and the timer expires.
  ms_ = 7 * 55;
  EXPECT_FALSE(TickTimerExpired());
  ms_ = 8 * 55;
  EXPECT_TRUE(TickTimerExpired());
}

// An enormous request is cut to MaxTimerTicks, and the cut value follows the same rule: still
// running at exactly that many ticks, expired one tick later.
TEST_F(TickTimerTest, TicksAreCapped) {
  ms_ = 0;
  StartTickTimer(std::numeric_limits<std::int64_t>::max());
  ms_ = static_cast<std::uint32_t>(MaxTimerTicks * 55);
  EXPECT_FALSE(TickTimerExpired());
  ms_ += 55;
  EXPECT_TRUE(TickTimerExpired());
}

TEST_F(TickTimerTest, WaitPumpsMessagesUntilExpired) {
  auto headless = std::make_unique<HeadlessUserInterface>();
  // Kept because ownership moves to InstallUserInterface in the next line. The pointer is good
  // only until the previous interface is put back at the end.
  HeadlessUserInterface* ui = headless.get();
  auto previous = InstallUserInterface(std::move(headless));
  int reads = 0;
  // Every reading moves the time on by one tick, so the wait ends by itself without real time
  // passing.
  SetMillisecondCounter([&] { return static_cast<std::uint32_t>(55 * reads++); });
  WaitTicksTimer(5, true);
  EXPECT_GE(ui->pumps, 5);
  const int pumps = ui->pumps;
  // Zero and negative waits must return without handling messages; the pump count stays as it was.
  WaitTicksTimer(0, true);
  WaitTicksTimer(-3, true);
  EXPECT_EQ(ui->pumps, pumps);
  reads = 0;
  // With false the wait still runs to its end, but no messages are handled.
  WaitTicksTimer(5, false);
  EXPECT_EQ(ui->pumps, pumps);
  InstallUserInterface(std::move(previous));
}

// The only test here on the real counter, which the base fixture leaves in place. It compares for
// a difference and not for a larger value, since the counter can wrap.
TEST_F(DateTest, RealTickCounterMovesForward) {
  const std::uint32_t before = CurrentTick();
  WaitTicksTimer(2, false);
  EXPECT_NE(CurrentTick(), before);
}

}  // namespace
