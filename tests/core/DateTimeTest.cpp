/*
 * Checks the conversions between calendar dates or clock times and their serial numbers, with
 * fixed values, a day-by-day walk beside the C library, and the limits of a day.
 */
#include "platform/core/DateTime.h"

#include <ctime>
#include <gtest/gtest.h>

namespace qz {
namespace {

TEST(DateSerial, KnownDaysAndTheSundayRule) {
    EXPECT_EQ(dateSerial(1999, 12, 31), 72686);
    EXPECT_EQ(dayOfWeek(72686), 5) << "31 December 1999 was a Friday";
    // Impossible dates give 0 instead of rolling over. 1900 is divisible by 100 but not by 400, so
    // it has no 29 February, while 2000 has one.
    EXPECT_EQ(dateSerial(2000, 2, 30), 0);
    EXPECT_EQ(dateSerial(1900, 2, 29), 0);
    EXPECT_NE(dateSerial(2000, 2, 29), 0);
    const CivilDate none = civilDate(0);
    EXPECT_EQ(none.year, 0);
}

// Every day from 1900 to 2100 against the C library's calendar: consecutive serials, the
// same weekday, and a round trip through the civil date.
TEST(DateSerial, AgreesWithTheCLibraryFrom1900To2100) {
    std::tm tm{};
    tm.tm_year = 0;
    tm.tm_mon = 0;
    tm.tm_mday = 1;
    // Noon UTC, so each step of 86400 seconds lands in the middle of the next day.
    tm.tm_hour = 12;
    std::time_t t = timegm(&tm);
    int32_t expected = dateSerial(1900, 1, 1);
    for (;;) {
        std::tm day{};
        gmtime_r(&t, &day);
        if (day.tm_year + 1900 > 2100) break;
        const int32_t serial = dateSerial(day.tm_year + 1900, day.tm_mon + 1, day.tm_mday);
        ASSERT_EQ(serial, expected);
        ASSERT_EQ(dayOfWeek(serial), day.tm_wday);
        const CivilDate back = civilDate(serial);
        ASSERT_EQ(back.year, day.tm_year + 1900);
        ASSERT_EQ(back.month, day.tm_mon + 1);
        ASSERT_EQ(back.day, day.tm_mday);
        ++expected;
        t += 86400;
    }
}

TEST(TimeSerial, HundredthsSinceMidnightPlusOne) {
    EXPECT_EQ(timeSerial(0, 0, 0), 1);
    // 86400 seconds make 8640000 hundredths; the last one is 8639999 after midnight, plus one.
    // Midnight is therefore 1, not 0.
    EXPECT_EQ(timeSerial(23, 59, 59, 99), 8640000);
    EXPECT_EQ(timeSerial(1, 0, 0), 360001);
    const int32_t now = nowTimeSerial();
    EXPECT_GE(now, 1);
    EXPECT_LE(now, 8640000);
}

} // namespace
} // namespace qz
