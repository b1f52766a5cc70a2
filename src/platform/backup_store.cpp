/*
 * Stores bytes as a new file in a folder, making the folder first if needed and never writing over
 * an existing file. The file is created, removed after a failed write and flushed by name through
 * one open folder descriptor, so these steps act on the same folder even if its path changes
 * meanwhile. A failure returns false with the reason in problem.
 */
#include "platform/backup_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace nu {

namespace {

// Makes each leading part in turn: a/b tries a, then a/b. Starting at 1 skips the empty part
// before a leading slash, and a part that already exists is accepted.
bool MakeFolders(const std::string& folder, std::string& problem) {
    for (size_t at = 1; at <= folder.size(); ++at) {
        if (at < folder.size() && folder[at] != '/') continue;
        const std::string part = folder.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            problem = "cannot create " + part + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

// A write may take only some of the bytes, so the rest is offered again.
bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t put = ::write(fd, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(put));
    }
    return true;
}

}  // namespace

// lstat does not follow links, so a link to a folder gives false.
bool IsFolder(const std::string& hostPath) {
    struct stat st {};
    return ::lstat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool StoreBackup(const std::string& folder, const std::string& name, std::string_view bytes,
                 std::string& storedAs, std::string& problem) {
    if (folder.empty() || name.empty() || name.find('/') != std::string::npos || name == "." ||
        name == "..") {
        problem = "no usable backup name";
        return false;
    }
    if (!MakeFolders(folder, problem)) return false;
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) {
        const int e = errno;
        problem = folder + (e == ENOTDIR || e == ELOOP ? " is not a folder (a link or a file stands there)"
                                                       : std::string(": ") + std::strerror(e));
        return false;
    }
    int fd = -1;
    // O_EXCL refuses a taken name, which moves on to name-2 and up to name-99; another error ends
    // the search.
    for (int n = 1; n <= 99 && fd < 0; ++n) {
        storedAs = n == 1 ? name : name + "-" + std::to_string(n);
        fd = ::openat(dir, storedAs.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        problem = "cannot create " + folder + "/" + storedAs + ": " + std::strerror(errno);
        ::close(dir);
        return false;
    }
    const bool written = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    // Kept before close, which may change errno.
    const int e = errno;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        problem = "cannot write " + folder + "/" + storedAs + ": " + std::strerror(written ? errno : e);
        ::unlinkat(dir, storedAs.c_str(), 0);
        ::close(dir);
        return false;
    }
    // The new name must last too: a crash right after the operation must not lose the copy.
    ::fsync(dir);
    ::close(dir);
    return true;
}

}  // namespace nu
