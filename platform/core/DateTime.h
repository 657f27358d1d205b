#pragma once
#include <cstdint>

// Date serials count days with day 72686 = 31 December 1999; serial % 7 == 0 on a Sunday;
// 0 means no date. Time serials are hundredths of a second since midnight plus 1; 0 = no time.
namespace qz {

struct CivilDate {
    int year;
    int month; // 1..12
    int day;   // 1..31
};

int32_t dateSerial(int year, int month, int day); // 0 for an impossible date
CivilDate civilDate(int32_t serial);              // {0,0,0} for 0 or a negative serial
bool validDate(int year, int month, int day);
int dayOfWeek(int32_t serial); // 0 Sunday .. 6 Saturday
int32_t todaySerial();

int32_t timeSerial(int hours, int minutes, int seconds, int hundredths = 0);
int32_t nowTimeSerial();

} // namespace qz
