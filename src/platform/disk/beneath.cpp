#include "platform/disk/beneath.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/disk/dos_path.h"

namespace nu {

namespace {

constexpr int DirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

int OpenAt2(int dirFd, const std::string& path, int flags) {
    open_how how{};
    how.flags = static_cast<uint64_t>(flags);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
    long fd;
    do {
        fd = ::syscall(SYS_openat2, dirFd, path.c_str(), &how, sizeof how);
    } while (fd < 0 && errno == EAGAIN);
    return static_cast<int>(fd);
}

void SleepMs(int ms) {
    timespec ts{ms / 1000, (ms % 1000) * 1000000L};
    while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

bool FlushDir(int dirFd, HostFailure& failure) {
    // Some file systems cannot flush a directory; what they cannot do is no failure.
    if (::fsync(dirFd) != 0 && errno != EINVAL && errno != EROFS) {
        failure = {errno, ""};
        return false;
    }
    return true;
}

// Looks at what stands under `name` where a regular file is wanted. False, with the failure said,
// for a link, a special file, a directory (reported as dirErrno) or a look that failed; an absent
// name passes only with missingOk.
bool LookForFile(int dirFd, const std::string& name, int dirErrno, bool missingOk, struct stat& st,
                 EntryKind& kind, HostFailure& failure) {
    int err = 0;
    kind = KindAt(dirFd, name, &st, &err);
    if (kind == EntryKind::Missing) {
        if (missingOk && err == ENOENT) return true;
        failure = {err, ""};
        return false;
    }
    if (kind == EntryKind::Directory) {
        failure = {dirErrno, ""};
        return false;
    }
    return !RefusedKind(kind, st.st_mode, failure);
}

}  // namespace

bool RefusedKind(EntryKind kind, mode_t mode, HostFailure& failure) {
    if (kind == EntryKind::Link) {
        failure = {ELOOP, LinkRefusal};
        return true;
    }
    if (kind == EntryKind::Special) {
        failure = {EINVAL, "is " + KindText(mode) + ", not a regular file"};
        return true;
    }
    return false;
}

DirFd::~DirFd() {
    if (fd_ >= 0) ::close(fd_);
}

DirFd& DirFd::operator=(DirFd&& o) noexcept {
    if (this != &o) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = o.fd_;
        o.fd_ = -1;
    }
    return *this;
}

std::string KindText(mode_t mode) {
    if (S_ISLNK(mode)) return "a symbolic link";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISDIR(mode)) return "a directory";
    return "not a regular file";
}

EntryKind KindAt(int dirFd, const std::string& name, struct stat* out, int* err) {
    struct stat st {};
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (err) *err = errno;
        return EntryKind::Missing;
    }
    if (out) *out = st;
    if (S_ISREG(st.st_mode)) return EntryKind::Regular;
    if (S_ISDIR(st.st_mode)) return EntryKind::Directory;
    if (S_ISLNK(st.st_mode)) return EntryKind::Link;
    return EntryKind::Special;
}

std::string MatchEntryAt(int dirFd, const std::string& name) {
    struct stat st {};
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return name;
    int fd = ::openat(dirFd, ".", DirFlags);
    if (fd < 0) return name;
    DIR* d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return name;
    }
    std::string found = name;
    // Streamed, so a directory of any size costs no memory.
    while (dirent* e = ::readdir(d)) {
        if (EqualNoCase(e->d_name, name)) {
            found = e->d_name;
            break;
        }
    }
    ::closedir(d);
    return found;
}

DirFd OpenDirBeneath(const std::string& root, const std::vector<std::string>& names, size_t count,
                     std::string& hostPath, HostFailure& failure, Walk walk) {
    failure = {};
    hostPath = root;
    DirFd dir(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.ok()) {
        failure = {errno, ""};
        return {};
    }
    if (count > names.size()) count = names.size();
    if (count == 0) return dir;

    if (walk == Walk::Auto) {
        std::string rel;
        for (size_t i = 0; i < count; ++i) rel += (i ? "/" : "") + names[i];
        int fd = OpenAt2(dir.get(), rel, DirFlags);
        if (fd >= 0) {
            for (size_t i = 0; i < count; ++i) hostPath += (hostPath == "/" ? "" : "/") + names[i];
            return DirFd(fd);
        }
        // Any refusal (a name in another case, a link, an old kernel) is settled by the walk below,
        // which names what it met.
    }
    for (size_t i = 0; i < count; ++i) {
        std::string name = MatchEntryAt(dir.get(), names[i]);
        hostPath += (hostPath == "/" ? "" : "/") + name;
        struct stat st {};
        int err = 0;
        EntryKind kind = KindAt(dir.get(), name, &st, &err);
        if (kind == EntryKind::Missing) {
            failure = {err, ""};
            return {};
        }
        if (kind == EntryKind::Link) {
            failure = {ELOOP, LinkRefusal};
            return {};
        }
        if (kind != EntryKind::Directory) {
            failure = {ENOTDIR, ""};
            return {};
        }
        DirFd next(::openat(dir.get(), name.c_str(), DirFlags));
        if (!next.ok()) {
            // O_NOFOLLOW meets a link put there since the look: ELOOP or ENOTDIR, both refusals.
            failure = {errno == ELOOP ? ELOOP : errno, errno == ELOOP ? LinkRefusal : ""};
            return {};
        }
        dir = std::move(next);
    }
    return dir;
}

bool ReadRegularAt(int dirFd, const std::string& name, size_t limit, std::string& out, HostFailure& failure) {
    out.clear();
    failure = {};
    struct stat st {};
    EntryKind kind;
    if (!LookForFile(dirFd, name, EISDIR, false, st, kind, failure)) return false;
    // Non-blocking: a FIFO put there since the look cannot hang the open; fstat then refuses it.
    int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        failure = {errno, errno == ELOOP ? LinkRefusal : ""};
        return false;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        failure = {EINVAL, "is " + KindText(st.st_mode) + ", not a regular file"};
        ::close(fd);
        return false;
    }
    if (static_cast<unsigned long long>(st.st_size) > limit) {
        failure = {EFBIG, "is " + std::to_string(st.st_size) + " bytes long, more than the " +
                              std::to_string(limit) + " this program reads"};
        ::close(fd);
        return false;
    }
    out.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    // One byte more than the size said shows a file that grew since: it is read no further.
    while (done < limit + 1) {
        if (done == out.size()) out.resize(std::min(limit + 1, out.size() + 4096));
        ssize_t got = ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(done));
        if (got < 0) {
            if (errno == EINTR) continue;
            failure = {errno, ""};
            ::close(fd);
            return false;
        }
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    ::close(fd);
    if (done > limit) {
        failure = {EFBIG, "is more than the " + std::to_string(limit) + " bytes this program reads"};
        out.clear();
        return false;
    }
    out.resize(done);
    return true;
}

bool LockDir(int dirFd, int waitMs) {
    for (int waited = 0;; waited += 50) {
        if (::flock(dirFd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return true;  // a file system without locks
        if (waited >= waitMs) return false;
        SleepMs(50);
    }
}

void UnlockDir(int dirFd) {
    ::flock(dirFd, LOCK_UN);
}

void SweepScratchAt(int dirFd) {
    int fd = ::openat(dirFd, ".", DirFlags);
    if (fd < 0) return;
    DIR* d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return;
    }
    std::vector<std::string> stale;
    const std::string prefix = ScratchPrefix;
    while (dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        if (n.rfind(prefix, 0) == 0 && stale.size() < 64) stale.push_back(n);
    }
    ::closedir(d);
    for (const auto& n : stale)
        if (KindAt(dirFd, n) == EntryKind::Regular) ::unlinkat(dirFd, n.c_str(), 0);
}

bool ReplaceAt(int dirFd, const std::string& name, const std::string& bytes, HostFailure& failure) {
    failure = {};
    struct stat st {};
    EntryKind kind;
    if (!LookForFile(dirFd, name, EISDIR, true, st, kind, failure)) return false;
    const bool existed = kind == EntryKind::Regular;
    mode_t mode = existed ? (st.st_mode & 07777) : 0666;
    if (!existed) {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode &= ~mask;
    }

    auto fail = [&](int e, int fd, const std::string& scratch) {
        failure = {e, ""};
        if (fd >= 0) ::close(fd);
        if (!scratch.empty()) ::unlinkat(dirFd, scratch.c_str(), 0);
        return false;
    };
    // Nameless while it is written, so a crash while writing leaves nothing behind; where the file
    // system cannot do that, a named scratch file that the next save there removes.
    std::string scratch;
    int fd = ::openat(dirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    const bool anonymous = fd >= 0;
    if (!anonymous) {
        for (unsigned n = 0; fd < 0; ++n) {
            scratch = std::string(ScratchPrefix) + std::to_string(::getpid()) + "-" + std::to_string(n);
            fd = ::openat(dirFd, scratch.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, mode);
            if (fd < 0 && (errno != EEXIST || n > 100)) return fail(errno, -1, "");
        }
    }
    if (::fchmod(fd, mode) != 0) return fail(errno, fd, scratch);
    // Only a privileged run can give the file back to its owner; otherwise it is ours already.
    if (existed && ::geteuid() == 0) (void)!::fchown(fd, st.st_uid, st.st_gid);
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t put = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (put < 0) {
            if (errno == EINTR) continue;
            return fail(errno, fd, scratch);
        }
        if (put == 0) return fail(ENOSPC, fd, scratch);
        done += static_cast<size_t>(put);
    }
    if (::fsync(fd) != 0) return fail(errno, fd, scratch);
    if (anonymous) {
        std::string self = "/proc/self/fd/" + std::to_string(fd);
        for (unsigned n = 0; scratch.empty(); ++n) {
            std::string candidate =
                std::string(ScratchPrefix) + std::to_string(::getpid()) + "-" + std::to_string(n);
            if (::linkat(AT_FDCWD, self.c_str(), dirFd, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0)
                scratch = candidate;
            else if (errno != EEXIST || n > 100)
                return fail(errno, fd, "");
        }
    }
    if (::close(fd) != 0) return fail(errno, -1, scratch);
    if (::renameat(dirFd, scratch.c_str(), dirFd, name.c_str()) != 0) return fail(errno, -1, scratch);
    return FlushDir(dirFd, failure);
}

bool CreateNewAt(int dirFd, const std::vector<std::string>& names, const std::string& bytes, mode_t mode,
                 std::string& chosen, HostFailure& failure) {
    failure = {};
    chosen.clear();
    std::string scratch;
    auto fail = [&](int e, int fd) {
        failure = {e, ""};
        if (fd >= 0) ::close(fd);
        if (!scratch.empty()) ::unlinkat(dirFd, scratch.c_str(), 0);
        chosen.clear();
        return false;
    };
    int fd = ::openat(dirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    const bool anonymous = fd >= 0;
    for (unsigned n = 0; fd < 0; ++n) {
        scratch = std::string(ScratchPrefix) + std::to_string(::getpid()) + "-" + std::to_string(n);
        fd = ::openat(dirFd, scratch.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0) {
            const int e = errno;
            scratch.clear();
            if (e != EEXIST || n > 100) return fail(e, -1);
        }
    }
    if (::fchmod(fd, mode) != 0) return fail(errno, fd);
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t put = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (put < 0) {
            if (errno == EINTR) continue;
            return fail(errno, fd);
        }
        if (put == 0) return fail(ENOSPC, fd);
        done += static_cast<size_t>(put);
    }
    if (::fsync(fd) != 0) return fail(errno, fd);
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (const std::string& name : names) {
        const int linked = anonymous
                               ? ::linkat(AT_FDCWD, self.c_str(), dirFd, name.c_str(), AT_SYMLINK_FOLLOW)
                               : ::linkat(dirFd, scratch.c_str(), dirFd, name.c_str(), 0);
        if (linked == 0) {
            chosen = name;
            break;
        }
        if (errno != EEXIST) return fail(errno, fd);
    }
    if (chosen.empty()) return fail(EEXIST, fd);
    ::close(fd);
    // The name is in place; the scratch name only has to go, and the next sweep takes it if not.
    if (!scratch.empty()) ::unlinkat(dirFd, scratch.c_str(), 0);
    return FlushDir(dirFd, failure);
}

bool RemoveAt(int dirFd, const std::string& name, HostFailure& failure) {
    failure = {};
    struct stat st {};
    EntryKind kind;
    // A directory of that name is not the file.
    if (!LookForFile(dirFd, name, ENOENT, false, st, kind, failure)) return false;
    if (::unlinkat(dirFd, name.c_str(), 0) != 0) {
        failure = {errno, ""};
        return false;
    }
    return FlushDir(dirFd, failure);
}

}  // namespace nu
