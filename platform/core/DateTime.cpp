/*
 * Converts between calendar dates and day serials, and packs clock times into hundredths. Dates
 * pass through a day count from 1970-01-01, shifted by a fixed offset to the serial. The current
 * date and time are taken in the local time zone.
 */
#include "platform/core/DateTime.h"

#include <ctime>

namespace qz {
namespace {

// Days from 1970-01-01 for a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day comes last.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted first to round down.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of daysFromCivil, with the same March-based years and 400-year eras of 146097 days.
CivilDate civilFromDays(int64_t z) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

// Serial of 1970-01-01: 1800-12-28 is serial 0.
constexpr int64_t kUnixDaySerial = 61730;

} // namespace

bool validDate(int year, int month, int day) {
    // The first accepted date, 1 January 1801, has serial 4, so a valid date never yields 0.
    if (year < 1801 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

int32_t dateSerial(int year, int month, int day) {
    if (!validDate(year, month, day)) return 0;
    return static_cast<int32_t>(daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
                                kUnixDaySerial);
}

CivilDate civilDate(int32_t serial) {
    if (serial <= 0) return {0, 0, 0};
    // Serials 1 to 3 give the last days of 1800, which dateSerial itself refuses.
    return civilFromDays(static_cast<int64_t>(serial) - kUnixDaySerial);
}

// The second remainder keeps negative serials within 0 to 6: -1 gives 6. Serial 72686 gives 5, a
// Friday.
int dayOfWeek(int32_t serial) { return ((serial % 7) + 7) % 7; }

int32_t todaySerial() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return dateSerial(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

int32_t timeSerial(int hours, int minutes, int seconds, int hundredths) {
    // The extra 1 keeps midnight apart from "no time"; noon is 4320001. The arguments are not
    // range-checked.
    return ((hours * 60 + minutes) * 60 + seconds) * 100 + hundredths + 1;
}

int32_t nowTimeSerial() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm local{};
    localtime_r(&ts.tv_sec, &local);
    return timeSerial(local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(ts.tv_nsec / 10000000));
}

} // namespace qz
