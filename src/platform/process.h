#pragma once
#include <string>

namespace nu {

class Process {
  public:
    virtual ~Process() = default;
    // Replaces this program by the one at hostPath. Returns only when that failed, with errno.
    virtual int Exec(const std::string& hostPath) = 0;
};

}  // namespace nu
