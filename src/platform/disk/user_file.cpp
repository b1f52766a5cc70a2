#include "platform/disk/user_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace nu {

bool ReadUserFile(const std::string& path, size_t limit, std::string& out, std::string& problem) {
    out.clear();
    const bool standardInput = path == "-";
    // Non-blocking open: a FIFO with no writer must not hang the command before it can refuse it.
    int fd =
        standardInput ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        problem = std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (!standardInput && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        problem = "not a regular file";
        ::close(fd);
        return false;
    }
    if (!standardInput) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // A file's own size, so that the text is held once, not in a buffer grown by doubling.
    if (!standardInput && st.st_size > 0) out.reserve(std::min(static_cast<size_t>(st.st_size), limit) + 1);
    char buf[65536];
    bool ok = true;
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            problem = std::strerror(errno);
            ok = false;
            break;
        }
        if (n == 0) break;
        if (out.size() + static_cast<size_t>(n) > limit) {
            problem = "larger than " + std::to_string(limit / 1024) + " KiB";
            ok = false;
            break;
        }
        out.append(buf, static_cast<size_t>(n));
    }
    if (!standardInput) ::close(fd);
    if (!ok) out.clear();
    return ok;
}

}  // namespace nu
