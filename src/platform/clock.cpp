/*
 * Reads the monotonic clock for elapsed time and the system's local time for dates.
 */
#include "platform/clock.h"

#include <ctime>

namespace nu {

long MonotonicMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

Date SystemClock::Today() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // tm_mon counts from 0 and tm_year from 1900: 0 and 124 become month 1 of 2024.
    return Date{tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900};
}

DateTime SystemClock::Now() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return DateTime{Date{tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900}, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

}  // namespace nu
