#pragma once
#include <string>

#include "calendar.h"

namespace nu {

struct DateTime {
    Date date;
    int hour = 0, minute = 0, second = 0;
};

class Clock {
  public:
    virtual ~Clock() = default;
    virtual Date Today() = 0;
    // A clock that only knows the day gives its midnight.
    virtual DateTime Now() { return DateTime{Today()}; }
};

// The stamp a kept copy's name ends in: 2026-12-20T183005.
std::string BackupStamp(const DateTime& t);

// Milliseconds of the monotonic clock, for timeouts and the key log's offsets: never set back.
long MonotonicMs();

// The system date in local time.
class SystemClock : public Clock {
  public:
    Date Today() override;
    DateTime Now() override;
};

}  // namespace nu
