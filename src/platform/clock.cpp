/*
 * Reads the system's monotonic and local wall clocks, and formats a date and time as a sortable
 * stamp.
 */
#include "platform/clock.h"

#include <cstdio>
#include <ctime>

namespace nu {

long MonotonicMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Part milliseconds are cut off: 5 s and 1999999 ns give 5001.
    return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

Date SystemClock::Today() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // tm_mon counts from 0 and tm_year from 1900: 11 and 126 become 12 and 2026.
    return Date{tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900};
}

DateTime SystemClock::Now() {
    // Date and time come from one reading, so midnight cannot fall between them.
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return DateTime{Date{tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900}, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

std::string BackupStamp(const DateTime& t) {
    char buf[64];
    // Zero padding makes stamps with four-digit years sort as text by date, then time.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d%02d%02d", t.date.year, t.date.month, t.date.day,
                  t.hour, t.minute, t.second);
    return buf;
}

}  // namespace nu
