#pragma once
// Calendar arithmetic on the suite's serial day numbers, for the date dialogue and the commands
// alike: nothing here knows of a screen.
#include "rounding.h"

namespace nu {

struct Date {
    int month = 1, day = 1, year = 1990;
};

// Serial day number of a date (four-digit year).
inline double SerialDay(int year, int month, int day) {
    // The year is offset by 1900 (a multiple of 4), which keeps the leap years right.
    double t = year + 1900;
    return 367 * t - FloorOf(7 * (t + FloorOf((month + 9) / 12.0)) / 4) + FloorOf(275.0 * month / 9) + day;
}

// Month, day and four-digit year of a serial day number.
inline Date DateOfSerial(double n) {
    double a = n + 32;
    double b = FloorOf((a - 122.1) / 365.25);
    double e = FloorOf((a - FloorOf(365.25 * b)) / 30.6001);
    double d = a - FloorOf(365.25 * b) - FloorOf(30.6001 * e);
    int m = static_cast<int>(e) - 1;
    if (m > 12) m -= 12;
    int y = static_cast<int>(b) - (m > 2 ? 1900 : 1899);
    return Date{m, static_cast<int>(d), y};
}

// 1 = SUNDAY .. 7 = SATURDAY.
inline int WeekdayOfSerial(double n) {
    long k = static_cast<long>(n) - 1419758 + 4;
    long w = ((k % 7) + 7) % 7;
    return static_cast<int>(w) + 1;
}

// Day number of a date within its own year: 1 for 1 January.
inline int DayOfYear(int year, int month, int day) {
    return static_cast<int>(SerialDay(year, month, day) - SerialDay(year, 1, 1)) + 1;
}

}  // namespace nu
