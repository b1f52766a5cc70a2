#include "platform/disk/kept_copies.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include "platform/disk/beneath.h"
#include "platform/disk/files.h"
#include "platform/disk/save.h"
#include "platform/disk/sys.h"

namespace nu {

namespace {

bool Digits(const std::string& s, size_t from, size_t n) {
    if (from + n > s.size()) return false;
    for (size_t i = from; i < from + n; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

// NAME.YYYY-MM-DDTHHMMSS or NAME.YYYY-MM-DDTHHMMSS-N: where the stamp starts, or npos.
size_t StampAt(const std::string& name) {
    for (size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0; dot = name.rfind('.', dot - 1)) {
        const size_t s = dot + 1;
        if (Digits(name, s, 4) && name.size() > s + 17 - 1 && name[s + 4] == '-' && Digits(name, s + 5, 2) &&
            name[s + 7] == '-' && Digits(name, s + 8, 2) && name[s + 10] == 'T' && Digits(name, s + 11, 6)) {
            const std::string rest = name.substr(s + 17);
            if (rest.empty() || (rest.size() >= 2 && rest[0] == '-' && Digits(rest, 1, rest.size() - 1)))
                return s;
        }
        if (dot == 0) break;
    }
    return std::string::npos;
}

int OpenFolder(const std::string& folder, std::string& problem, bool& missing) {
    missing = false;
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) return fd;
    const int e = errno;
    if (e == ENOENT) {
        missing = true;
        return -1;
    }
    problem = folder + (e == ENOTDIR || e == ELOOP ? " is not a folder (a link or a file stands there)"
                                                   : std::string(": ") + std::strerror(e));
    return -1;
}

}  // namespace

bool ListKeptCopies(const std::string& folder, std::vector<KeptCopy>& out, std::string& problem) {
    out.clear();
    bool missing = false;
    int fd = OpenFolder(folder, problem, missing);
    if (fd < 0) return missing;
    std::map<std::string, std::string> why;
    {
        std::string log;
        HostFailure f;
        if (ReadRegularAt(fd, KeptLogName, KeptLogLimit, log, f)) {
            for (size_t at = 0; at < log.size();) {
                size_t end = log.find('\n', at);
                if (end == std::string::npos) end = log.size();
                const std::string line = log.substr(at, end - at);
                const size_t tab = line.find('\t');
                if (tab != std::string::npos) why[line.substr(0, tab)] = line.substr(tab + 1);
                at = end + 1;
            }
        }
    }
    int listFd = ::dup(fd);
    DIR* d = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!d) {
        problem = folder + ": " + std::strerror(errno);
        if (listFd >= 0) ::close(listFd);
        ::close(fd);
        return false;
    }
    while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        const size_t s = StampAt(name);
        if (s == std::string::npos) continue;
        struct stat st {};
        if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        out.push_back({name, name.substr(0, s - 1), name.substr(s), static_cast<long long>(st.st_size),
                       why.count(name) ? why[name] : ""});
    }
    ::closedir(d);
    ::close(fd);
    // The stamp's "-N" counts copies kept in one second; a later one has a larger N.
    auto order = [](const KeptCopy& c) {
        const std::string base = c.stamp.substr(0, 17);
        const long n = c.stamp.size() > 18 ? std::stol(c.stamp.substr(18)) : 1;
        return std::make_pair(base, n);
    };
    std::sort(out.begin(), out.end(), [&](const KeptCopy& a, const KeptCopy& b) {
        if (order(a) != order(b)) return order(a) > order(b);
        return a.name < b.name;
    });
    return true;
}

bool NoteKept(const std::string& folder, const std::string& storedAs, const std::string& why) {
    const int dir = sys::Open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) return false;
    // Under the folder's lock: two copies noting at once never lose each other's line.
    if (TakeDirLock(dir, Files::LockWaitMs) != 0) {
        sys::Close(dir);
        return false;
    }
    const std::string line = storedAs + "\t" + why + "\n";
    bool ok = false;
    const int fd =
        sys::Openat(dir, KeptLogName, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    struct stat st {};
    if (fd >= 0 && sys::Fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<unsigned long long>(st.st_size) + line.size() <= KeptLogLimit) {
        ok = sys::Pwrite(fd, line.data(), line.size(), st.st_size) == static_cast<ssize_t>(line.size());
        // On FAT the log's own flush writes its entry, with the grown size, in one go with the
        // clusters it covers and the table, in any order: a cut could leave the entry on clusters
        // the table calls free. So the line is written out and the table flushed first (the
        // directory's flush), and only then the entry.
        if (ok && UnorderedMedium(dir))
            ok = (sys::WriteOut(fd) == 0 || errno == EINVAL || errno == ENOSYS) &&
                 (sys::Fsync(dir) == 0 || errno == EINVAL || errno == ENOSYS);
        if (ok) ok = sys::Fsync(fd) == 0;
    }
    if (fd >= 0 && sys::Close(fd) != 0) ok = false;
    UnlockDir(dir);
    sys::Close(dir);
    return ok;
}

bool ReadKeptCopy(const std::string& folder, const std::string& name, size_t limit, std::string& bytes,
                  std::string& problem) {
    bool missing = false;
    int fd = OpenFolder(folder, problem, missing);
    if (fd < 0) {
        if (missing) problem = folder + " does not exist";
        return false;
    }
    HostFailure f;
    const bool ok = ReadRegularAt(fd, name, limit, bytes, f);
    ::close(fd);
    if (!ok) problem = folder + "/" + name + ": " + (f.detail.empty() ? std::strerror(f.err) : f.detail);
    return ok;
}

}  // namespace nu

namespace nu {

bool TakeOwnerAndModeOf(const std::string& model, const std::string& target, std::string& problem) {
    struct stat from {};
    if (::lstat(model.c_str(), &from) != 0 || !S_ISREG(from.st_mode)) {
        problem = model + ": " + std::strerror(errno ? errno : EINVAL);
        return false;
    }
    int fd = ::open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        problem = target + ": " + std::strerror(errno);
        return false;
    }
    bool ok = true;
    if (::geteuid() == 0 && ::fchown(fd, from.st_uid, from.st_gid) != 0) ok = false;
    if (::fchmod(fd, from.st_mode & 07777) != 0) ok = false;
    if (!ok) problem = target + ": " + std::strerror(errno);
    ::close(fd);
    return ok;
}

}  // namespace nu
