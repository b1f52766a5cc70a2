/*
 * Replaces the running program with another, giving up the terminal first.
 */
#include "platform/terminal/real_process.h"

#include <unistd.h>

#include <cerrno>

#include "platform/terminal/terminal.h"

namespace nu {

int RealProcess::Exec(const std::string& hostPath) {
    term_.Leave();
    char* const argv[] = {const_cast<char*>(hostPath.c_str()), nullptr};
    ::execv(hostPath.c_str(), argv);
    // Saved before Enter, whose system calls may change errno.
    int e = errno;
    term_.Enter();
    return e;
}

}  // namespace nu
