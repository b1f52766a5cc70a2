/*
 * Carries out single steps of a file write, nearly all relative to a directory handle the caller
 * holds open. Steps report either 0 or an errno, or false with the errno left in a HostFailure or
 * in errno itself, so a caller can choose another way by the number. NewFile takes the handle and
 * any scratch name from OpenNew to CloseNew, and LogLine does the same for a log from
 * OpenLogForLine to CloseLog.
 */
#include "platform/disk/write_steps.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/disk/save.h"
#include "platform/disk/sys.h"

namespace nu::steps {

namespace {
// O_NONBLOCK keeps the open from waiting for a writer when a FIFO stands under the name.
constexpr int ReadFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
}

bool Fail(HostFailure& failure, int e) {
    failure = {e, ""};
    return false;
}

bool FlushUnneeded(int e) {
    return e == EINVAL || e == EROFS || e == ENOSYS || e == EOPNOTSUPP;
}

bool FlushDir(int dirFd, HostFailure& failure) {
    return sys::Fsync(dirFd) == 0 || FlushUnneeded(errno) || Fail(failure, errno);
}

std::string ScratchName(unsigned n) {
    return std::string(ScratchPrefix) + std::to_string(::getpid()) + "-" + std::to_string(n);
}

// Pwrite takes its offset from `done`, so the handle's own position neither matters nor moves. If
// 6 of 10 bytes go in, the next round writes 4 at offset 6.
int PutAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put =
            sys::Pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (put < 0 && errno == EINTR) continue;
        // A write that takes nothing sets no errno and would loop forever, so it counts as a full
        // disk.
        if (put <= 0) return put < 0 ? errno : ENOSPC;
        done += static_cast<size_t>(put);
    }
    return 0;
}

// The mode is set again after the open because the umask may have trimmed it. If that step fails,
// nf still holds the open handle and any scratch name, which the caller must clean up.
int OpenNew(int dirFd, mode_t mode, bool nameless, const std::string& fixed, bool modeless, NewFile& nf) {
    nf = {};
    if (nameless && fixed.empty()) nf.fd = sys::Openat(dirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    for (unsigned n = 0; nf.fd < 0; ++n) {
        const std::string name = fixed.empty() ? ScratchName(n) : fixed;
        nf.fd = sys::Openat(dirFd, name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, mode);
        // A taken scratch name leads to the next number, up to n = 101; a taken `fixed` name fails
        // at once.
        if (nf.fd >= 0)
            nf.scratch = name;
        else if (errno != EEXIST || n > 100 || !fixed.empty())
            return errno;
    }
    // FAT keeps no modes: its refusal to take one is no failure.
    if (sys::Fchmod(nf.fd, mode) != 0 && errno != ENOSYS && errno != EOPNOTSUPP &&
        !(modeless && errno == EPERM))
        return errno;
    return 0;
}

bool CloseNew(NewFile& nf, HostFailure& failure) {
    const int fd = nf.fd;
    // Cleared before the close: Linux frees the descriptor even when close reports an error, and a
    // second close could hit another file.
    nf.fd = -1;
    return sys::Close(fd) == 0 || Fail(failure, errno);
}

int NameNameless(int fd, int dirFd, const std::string& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    // AT_SYMLINK_FOLLOW makes the link go to the open file behind the /proc entry, not to the
    // entry itself.
    if (sys::Linkat(AT_FDCWD, self.c_str(), dirFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    int e = errno;
    if (e == ENOENT) {
        if (sys::Linkat(fd, "", dirFd, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
        e = errno;
    }
    return e;
}

int PlaceNoReplace(int dirFd, const std::string& from, const std::string& to) {
    if (sys::Linkat(dirFd, from.c_str(), dirFd, to.c_str(), 0) == 0) {
        sys::Unlinkat(dirFd, from.c_str(), 0);  // the next sweep takes it if this fails
        return 0;
    }
    if (errno == EEXIST) return EEXIST;
    // These errors say that a link cannot be made here, so a rename may still work; others are
    // final.
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS && errno != EMLINK) return errno;
    if (sys::RenameatNoReplace(dirFd, from.c_str(), dirFd, to.c_str()) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // The look and the rename are separate calls, so only the folder's lock keeps another writer
    // from taking the name in between.
    struct stat st {};
    if (sys::Fstatat(dirFd, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    if (errno != ENOENT) return errno;
    return sys::Renameat(dirFd, from.c_str(), dirFd, to.c_str()) == 0 ? 0 : errno;
}

bool RewriteInPlace(int dirFd, const std::string& name, const struct stat& was, const std::string& bytes,
                    HostFailure& failure) {
    // Opened without O_TRUNC, so the old bytes stay until the check below has shown it is the same
    // file.
    const int fd = sys::Openat(dirFd, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return Fail(failure, errno);
    struct stat st {};
    auto fail = [&](int e) {
        sys::Close(fd);
        return Fail(failure, e);
    };
    if (sys::Fstat(fd, &st) != 0) return fail(errno);
    // Another file put under the name since the look is not the one to rewrite.
    if (st.st_dev != was.st_dev || st.st_ino != was.st_ino || !S_ISREG(st.st_mode)) return fail(ESTALE);
    if (const int e = PutAll(fd, bytes)) return fail(e);
    // Cuts off the old tail: 4 bytes written over 10 leave bytes 4 to 9 of the old file until
    // here.
    if (sys::Ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) return fail(errno);
    if (sys::Fsync(fd) != 0) return fail(errno);
    return sys::Close(fd) == 0 || Fail(failure, errno);
}

bool CarryOver(int dirFd, const std::string& name, const struct stat& was, int to) {
    const bool root = ::geteuid() == 0;
    if (was.st_uid != ::geteuid() || was.st_gid != ::getegid()) {
        // An owner of -1 leaves the owner unchanged, since only root may give a file away.
        if (sys::Fchown(to, root ? was.st_uid : static_cast<uid_t>(-1), was.st_gid) != 0) return false;
        // The mode once more: a change of owner clears the set-id bits.
        if (sys::Fchmod(to, was.st_mode & 07777) != 0) return false;
    }
    const int from = sys::Openat(dirFd, name.c_str(), ReadFlags);
    if (from < 0) return false;
    auto names = [](int fd, std::vector<std::string>& out) {
        out.clear();
        std::string list(4096, '\0');
        ssize_t n = sys::Flistxattr(fd, list.data(), list.size());
        if (n < 0 && (errno == ENOTSUP || errno == ENOSYS)) return true;  // a file system without any
        if (n < 0) return false;
        // The list holds names ended by NUL: with "user.a" first, the next one starts at 7.
        for (size_t at = 0; at < static_cast<size_t>(n);) {
            const std::string one(list.c_str() + at);
            if (!one.empty()) out.push_back(one);
            at += one.size() + 1;
        }
        return true;
    };
    std::vector<std::string> had, got;
    bool ok = names(from, had) && names(to, got);
    // What the new file took from the folder (a default ACL) but the old one did not have goes.
    for (const std::string& n : got)
        if (ok && std::find(had.begin(), had.end(), n) == had.end())
            ok = sys::Fremovexattr(to, n.c_str()) == 0;
    for (const std::string& n : had) {
        if (!ok) break;
        // 65536 bytes is the largest attribute value Linux allows.
        std::string value(65536, '\0');
        const ssize_t len = sys::Fgetxattr(from, n.c_str(), value.data(), value.size());
        ok = len >= 0 && sys::Fsetxattr(to, n.c_str(), value.data(), static_cast<size_t>(len), 0) == 0;
    }
    sys::Close(from);
    return ok;
}

bool OpenLogForLine(int dirFd, const char* name, const std::string& text, size_t limit, LogLine& log) {
    log = {};
    log.fd = sys::Openat(dirFd, name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (log.fd < 0 && errno == ENOENT) {
        // O_EXCL makes `made` certain: a log another process creates between the two opens fails
        // this one and is never removed as ours.
        log.fd =
            sys::Openat(dirFd, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        log.made = log.fd >= 0;
    }
    if (log.fd < 0) return false;
    int e = 0;
    struct stat st {};
    log.line = text;
    if (sys::Fstat(log.fd, &st) != 0) {
        e = errno;
    } else if (!S_ISREG(st.st_mode)) {
        e = EINVAL;
    } else {
        // A line an earlier run left unfinished is ended, so this one stays a line of its own.
        char last = '\n';
        if (st.st_size > 0 && sys::Pread(log.fd, &last, 1, st.st_size - 1) != 1) e = errno ? errno : EIO;
        if (last != '\n') log.line = "\n" + log.line;
        // The added newline counts too: 100 bytes, an unfinished last line and 20 bytes of text
        // make 121.
        if (!e && static_cast<unsigned long long>(st.st_size) + log.line.size() > limit) e = EFBIG;
    }
    // The handle's position is still 0, so the line has to be written at this offset.
    log.size = st.st_size;
    if (!e) return true;
    CloseLog(dirFd, name, log, e);
    return false;
}

bool CloseLog(int dirFd, const char* name, LogLine& log, int e) {
    // A full log is acted on by the caller (written anew without the lines of copies that are gone):
    // a close that failed must not pass for one.
    if (log.fd >= 0 && sys::Close(log.fd) != 0 && (!e || e == EFBIG)) e = errno;
    log.fd = -1;
    if (e && log.made) sys::Unlinkat(dirFd, name, 0);
    // Set last, because the close and the unlink may change errno.
    errno = e;
    return e == 0;
}

}  // namespace nu::steps
