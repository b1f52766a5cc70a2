#pragma once

namespace nu {

struct Date {
    int month = 1, day = 1, year = 1990;
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual Date Today() = 0;
};

// The system date in local time.
class SystemClock : public Clock {
public:
    Date Today() override;
};

}  // namespace nu
