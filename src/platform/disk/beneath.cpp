#include "platform/disk/beneath.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/disk/dos_path.h"
#include "platform/disk/sys.h"

namespace nu {

namespace {

constexpr int DirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

void SleepMs(int ms) {
    timespec ts{ms / 1000, (ms % 1000) * 1000000L};
    while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

}  // namespace

// Looks at what stands under `name` where a regular file is wanted. False, with the failure said,
// for a link, a special file, a directory (reported as dirErrno) or a look that failed; an absent
// name passes only with missingOk.
bool LookForFile(int dirFd, const std::string& name, int dirErrno, bool missingOk, struct stat& st,
                 EntryKind& kind, HostFailure& failure, const struct stat* seen) {
    int err = 0;
    if (seen != nullptr && seen->st_mode != 0) {  // 0: the look saw nothing under this spelling
        st = *seen;
        kind = KindOfMode(st.st_mode);
    } else {
        kind = KindAt(dirFd, name, &st, &err);
    }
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
    if (fd_ >= 0) sys::Close(fd_);
}

DirFd& DirFd::operator=(DirFd&& o) noexcept {
    if (this != &o) {
        if (fd_ >= 0) sys::Close(fd_);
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

EntryKind KindOfMode(mode_t mode) {
    if (S_ISREG(mode)) return EntryKind::Regular;
    if (S_ISDIR(mode)) return EntryKind::Directory;
    if (S_ISLNK(mode)) return EntryKind::Link;
    return EntryKind::Special;
}

EntryKind KindAt(int dirFd, const std::string& name, struct stat* out, int* err) {
    struct stat st {};
    if (sys::Fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (err) *err = errno;
        return EntryKind::Missing;
    }
    if (out) *out = st;
    return KindOfMode(st.st_mode);
}

std::string MatchEntryAt(int dirFd, const std::string& name, struct stat* seen) {
    struct stat st {};
    if (sys::Fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (seen) *seen = st;
        return name;
    }
    if (seen) *seen = {};
    DIR* d = sys::OpenDirStream(dirFd);
    if (!d) return name;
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
    DirFd dir(sys::Open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.ok()) {
        failure = {errno, ""};
        return {};
    }
    if (count > names.size()) count = names.size();
    if (count == 0) return dir;

    if (walk == Walk::Auto) {
        std::string rel;
        for (size_t i = 0; i < count; ++i) rel += (i ? "/" : "") + names[i];
        int fd = sys::OpenatBeneath(dir.get(), rel.c_str(), DirFlags);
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
        DirFd next(sys::Openat(dir.get(), name.c_str(), DirFlags));
        if (!next.ok()) {
            // O_NOFOLLOW meets a link put there since the look: ELOOP or ENOTDIR, both refusals.
            failure = {errno == ELOOP ? ELOOP : errno, errno == ELOOP ? LinkRefusal : ""};
            return {};
        }
        dir = std::move(next);
    }
    return dir;
}

bool ReadRegularAt(int dirFd, const std::string& name, size_t limit, std::string& out, HostFailure& failure,
                   const struct stat* seen) {
    out.clear();
    failure = {};
    struct stat st {};
    EntryKind kind;
    if (!LookForFile(dirFd, name, EISDIR, false, st, kind, failure, seen)) return false;
    // Non-blocking: a FIFO put there since the look cannot hang the open; fstat then refuses it.
    int fd = sys::Openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        failure = {errno, errno == ELOOP ? LinkRefusal : ""};
        return false;
    }
    if (sys::Fstat(fd, &st) != 0) {
        failure = {errno, ""};
        sys::Close(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        failure = {EINVAL, "is " + KindText(st.st_mode) + ", not a regular file"};
        sys::Close(fd);
        return false;
    }
    if (static_cast<unsigned long long>(st.st_size) > limit) {
        failure = {EFBIG, "is " + std::to_string(st.st_size) + " bytes long, more than the " +
                              std::to_string(limit) + " this program reads"};
        sys::Close(fd);
        return false;
    }
    // Room for the byte past the size said, so a file that kept its size is read without a copy.
    out.resize(static_cast<size_t>(st.st_size) + 1);
    size_t done = 0;
    // One byte more than the size said shows a file that grew since: it is read no further.
    while (done < limit + 1) {
        if (done == out.size()) out.resize(std::min(limit + 1, out.size() + 4096));
        ssize_t got = sys::Pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(done));
        if (got < 0) {
            if (errno == EINTR) continue;
            failure = {errno, ""};
            sys::Close(fd);
            return false;
        }
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    sys::Close(fd);
    if (done > limit) {
        failure = {EFBIG, "is more than the " + std::to_string(limit) + " bytes this program reads"};
        out.clear();
        return false;
    }
    out.resize(done);
    return true;
}

int TakeDirLock(int dirFd, int waitMs) {
    for (int waited = 0;; waited += 50) {
        if (sys::Flock(dirFd, LOCK_EX | LOCK_NB) == 0) return 0;
        const int e = errno;
        // A file system without locks leaves the two copies' saves to the rename.
        if (e == ENOLCK || e == EOPNOTSUPP || e == ENOSYS || e == EINVAL) return 0;
        if (e != EWOULDBLOCK && e != EINTR) return e;
        if (waited >= waitMs) return EWOULDBLOCK;
        SleepMs(50);
    }
}

void UnlockDir(int dirFd) {
    sys::Flock(dirFd, LOCK_UN);
}

}  // namespace nu
