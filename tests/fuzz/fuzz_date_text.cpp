// Fuzz target: the date and time text readers on arbitrary bytes.
#include "util/DateUtils.h"

#include "core/Errors.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Each input is split into a layout, chosen by its first byte, and a text that goes through the
// date readers first and the time readers after them. Check aborts when a property of the results
// does not hold, so the fuzzer notices a wrong answer as well as a crash. Calls whose result is
// cast to void have no property to test and only have to return.
void Check(bool promise) {
  if (!promise) std::abort();
}

const char* const Layouts[] = {"M/D/Y",  "M/D/YY", "M/D/YYYY", "MM/DD/YY", "MM/DD/YYYY",
                               "MMDDYY", "MMDDYYYY", "YYMMDD", "YYYYMMDD", "YYMM",
                               "MMYY",   "MMDD",   "MMM DD, YYYY", "YYYY-MM-DD", "other"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The modulo keeps any byte inside the 15 layouts: 16 gives entry 1, "M/D/YY".
  const char* layout = Layouts[data[0] % (sizeof Layouts / sizeof Layouts[0])];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  // A normalised date is empty or a valid ten-character date; anything else is the one
  // out-of-range error.
  try {
    const std::string date = NormalizeDate(text, layout);
    Check(date.empty() || (date.size() == 10 && IsValidDateStr(date)));
    if (!date.empty()) {
      Check(DaysBetween(date, date) == 0);
      Check(DateToYYYYMMDD(date).size() == 8);
      Check(DateToYYMMDD(date).size() == 6);
    }
  } catch (const EQorvError&) {
  }

  // Two dates separated by a line end.
  const std::size_t cut = text.find('\n');
  const std::string a = text.substr(0, cut);
  // Without a line end b must be made empty here, because npos + 1 wraps to 0 and substr would
  // return the whole text again.
  const std::string b = cut == std::string::npos ? std::string() : text.substr(cut + 1);
  Check(DaysBetween(a, b) == -DaysBetween(b, a));
  if (!IsValidDateStr(a)) Check(DaysBetween(a, b) == 0);
  (void)MonthOfDate(text);
  (void)DayOfDate(text);
  (void)YearOfDate(text);

  int error = -1;
  const std::string time = NormalizeTime(text, error);
  Check(error == 0 || error == TimeErrNoColon || error == TimeErrNotNumber ||
        error == TimeErrOutOfRange);
  if (error == 0) {
    Check(time.size() == 8 && time[2] == ':' && time[5] == ':');
    Check(TimeToSeconds(time) == TimeToSeconds(text));
  } else {
    Check(time == text && TimeToSeconds(text) == 0);
  }
  (void)TimeToHHMMSS(text);
  (void)ZoneOffsetHours(text);
  (void)ZoneNameToOffset(text);
  return 0;
}
