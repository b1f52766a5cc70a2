/*
 * Wraps the host's system calls so that a hook is asked before the call is made. The wrapper
 * describes the call in an Event; a nonzero answer becomes errno and the call's usual failure
 * value, and the host is not asked. With no hook set, the arguments go straight to the host. The
 * hook and the file system type reported by Fstatfs are state of the whole process and stay until
 * they are set again. Close differs from the rest: it runs the real close even when the hook
 * refuses.
 */
#include "platform/disk/sys.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/openat2.h>
#include <sys/file.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <utility>

namespace nu::sys {

namespace {

// A static inside the function is built on first use, so a wrapper called while other globals are
// still being constructed finds a valid, empty hook.
Hook& TheHook() {
    static Hook hook;
    return hook;
}
// Read only by Fstatfs; 0 leaves the host's answer as it is.
long fsTypeOverride = 0;

// False, with errno set, where the hook fails the call.
bool Allowed(Call call, const char* path, int flags, int fd, const char* from = nullptr) {
    const Hook& hook = TheHook();
    if (!hook) return true;
    // The hook's answer is an errno value: with ENOSPC, for instance, the wrapper returns -1 and
    // its caller sees a full disk although the host did nothing.
    const int e = hook(Event{call, path, flags, fd, from});
    if (e == 0) return true;
    errno = e;
    return false;
}

}  // namespace

// The switch has no default, so a compiler that checks enum switches can point out a Call added
// without a name.
const char* CallName(Call call) {
    switch (call) {
        case Call::Open:
            return "open";
        case Call::Openat:
            return "openat";
        case Call::Openat2:
            return "openat2";
        case Call::Pread:
            return "pread";
        case Call::Pwrite:
            return "pwrite";
        case Call::Fsync:
            return "fsync";
        case Call::WriteOut:
            return "sync_file_range";
        case Call::Syncfs:
            return "syncfs";
        case Call::Linkat:
            return "linkat";
        case Call::Renameat:
            return "renameat";
        case Call::Renameat2:
            return "renameat2";
        case Call::Unlinkat:
            return "unlinkat";
        case Call::Mkdirat:
            return "mkdirat";
        case Call::Fchmod:
            return "fchmod";
        case Call::Fchown:
            return "fchown";
        case Call::Flock:
            return "flock";
        case Call::Fstat:
            return "fstat";
        case Call::Fstatat:
            return "fstatat";
        case Call::Fstatfs:
            return "fstatfs";
        case Call::Fstatvfs:
            return "fstatvfs";
        case Call::Faccessat:
            return "faccessat";
        case Call::Opendir:
            return "opendir";
        case Call::Close:
            return "close";
        case Call::Ftruncate:
            return "ftruncate";
        case Call::Flistxattr:
            return "flistxattr";
        case Call::Fgetxattr:
            return "fgetxattr";
        case Call::Fsetxattr:
            return "fsetxattr";
        case Call::Fremovexattr:
            return "fremovexattr";
    }
    // Reached only by a value that is none of the enumerators.
    return "?";
}

void SetHook(Hook hook) {
    TheHook() = std::move(hook);
}

void SetFsType(long magic) {
    fsTypeOverride = magic;
}

int Open(const char* path, int flags, mode_t mode) {
    if (!Allowed(Call::Open, path, flags, -1)) return -1;
    return ::open(path, flags, mode);
}

int Openat(int dirFd, const char* path, int flags, mode_t mode) {
    if (!Allowed(Call::Openat, path, flags, dirFd)) return -1;
    return ::openat(dirFd, path, flags, mode);
}

int OpenatBeneath(int dirFd, const char* path, int flags) {
    if (!Allowed(Call::Openat2, path, flags, dirFd)) return -1;
    // Zeroed first because openat2 rejects unknown bits. The mode stays 0, which the kernel
    // demands unless the flags create a file.
    open_how how{};
    how.flags = static_cast<uint64_t>(flags);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
    long fd;
    // With RESOLVE_BENEATH the kernel answers EAGAIN when a rename or mount elsewhere kept it from
    // proving that the path stayed beneath dirFd, so the call is simply repeated. The hook was
    // asked once, before the loop: an EAGAIN from it goes to the caller and is not retried.
    do {
        fd = ::syscall(SYS_openat2, dirFd, path, &how, sizeof how);
    } while (fd < 0 && errno == EAGAIN);
    return static_cast<int>(fd);
}

ssize_t Pread(int fd, void* buf, size_t count, off_t offset) {
    if (!Allowed(Call::Pread, nullptr, 0, fd)) return -1;
    return ::pread(fd, buf, count, offset);
}

ssize_t Pwrite(int fd, const void* buf, size_t count, off_t offset) {
    if (!Allowed(Call::Pwrite, nullptr, 0, fd)) return -1;
    return ::pwrite(fd, buf, count, offset);
}

int Fsync(int fd) {
    if (!Allowed(Call::Fsync, nullptr, 0, fd)) return -1;
    return ::fsync(fd);
}

int WriteOut(int fd) {
    if (!Allowed(Call::WriteOut, nullptr, 0, fd)) return -1;
    // Offset 0 with length 0 means up to the end of the file. The three flags together wait for
    // pages already being written, start the dirty ones and wait for those too; without the last,
    // the call could return with writes still under way.
    return ::sync_file_range(
        fd, 0, 0, SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
}

int Syncfs(int fd) {
    if (!Allowed(Call::Syncfs, nullptr, 0, fd)) return -1;
    return ::syncfs(fd);
}

// The event's fd is the directory linked from, while the two renames below report the directory
// renamed into. A hook that compares fd must allow for that.
int Linkat(int oldDirFd, const char* oldPath, int newDirFd, const char* newPath, int flags) {
    if (!Allowed(Call::Linkat, newPath, flags, oldDirFd, oldPath)) return -1;
    return ::linkat(oldDirFd, oldPath, newDirFd, newPath, flags);
}

int Renameat(int oldDirFd, const char* oldPath, int newDirFd, const char* newPath) {
    if (!Allowed(Call::Renameat, newPath, 0, newDirFd, oldPath)) return -1;
    return ::renameat(oldDirFd, oldPath, newDirFd, newPath);
}

int RenameatNoReplace(int oldDirFd, const char* oldPath, int newDirFd, const char* newPath) {
    if (!Allowed(Call::Renameat2, newPath, RENAME_NOREPLACE, newDirFd, oldPath)) return -1;
    // The raw system call needs no renameat2 wrapper in the C library; it sets errno in the same
    // way.
    return static_cast<int>(::syscall(SYS_renameat2, oldDirFd, oldPath, newDirFd, newPath, RENAME_NOREPLACE));
}

int Unlinkat(int dirFd, const char* path, int flags) {
    if (!Allowed(Call::Unlinkat, path, flags, dirFd)) return -1;
    return ::unlinkat(dirFd, path, flags);
}

int Mkdirat(int dirFd, const char* path, mode_t mode) {
    if (!Allowed(Call::Mkdirat, path, 0, dirFd)) return -1;
    return ::mkdirat(dirFd, path, mode);
}

int Fchmod(int fd, mode_t mode) {
    // The event has no field for a mode, so the new mode travels as its flags.
    if (!Allowed(Call::Fchmod, nullptr, static_cast<int>(mode), fd)) return -1;
    return ::fchmod(fd, mode);
}

int Fchown(int fd, uid_t uid, gid_t gid) {
    if (!Allowed(Call::Fchown, nullptr, 0, fd)) return -1;
    return ::fchown(fd, uid, gid);
}

int Flock(int fd, int operation) {
    if (!Allowed(Call::Flock, nullptr, operation, fd)) return -1;
    return ::flock(fd, operation);
}

int Fstat(int fd, struct stat* st) {
    if (!Allowed(Call::Fstat, nullptr, 0, fd)) return -1;
    return ::fstat(fd, st);
}

int Fstatat(int dirFd, const char* path, struct stat* st, int flags) {
    if (!Allowed(Call::Fstatat, path, flags, dirFd)) return -1;
    return ::fstatat(dirFd, path, st, flags);
}

int Fstatfs(int fd, struct statfs* st) {
    if (!Allowed(Call::Fstatfs, nullptr, 0, fd)) return -1;
    const int r = ::fstatfs(fd, st);
    // Changed only after the host has answered, so a real failure still shows and the other
    // fields, such as sizes, remain the host's.
    if (r == 0 && fsTypeOverride != 0) st->f_type = fsTypeOverride;
    return r;
}

int Fstatvfs(int fd, struct statvfs* st) {
    if (!Allowed(Call::Fstatvfs, nullptr, 0, fd)) return -1;
    return ::fstatvfs(fd, st);
}

int Faccessat(int dirFd, const char* path, int mode, int flags) {
    // Only the flags reach the hook; the access mode asked for does not.
    if (!Allowed(Call::Faccessat, path, flags, dirFd)) return -1;
    return ::faccessat(dirFd, path, mode, flags);
}

DIR* OpenDirStream(int dirFd) {
    if (!Allowed(Call::Opendir, nullptr, 0, dirFd)) return nullptr;
    // Opening "." gives an open file of its own, so reading the stream does not move dirFd's
    // position and closedir leaves dirFd open. This open is not shown to the hook, which sees the
    // whole function as one Opendir.
    const int fd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    DIR* d = ::fdopendir(fd);
    // fdopendir takes over the handle only when it succeeds. On failure it is closed here, with
    // errno kept, since close may overwrite it.
    if (!d) {
        const int e = errno;
        ::close(fd);
        errno = e;
    }
    return d;
}

int Ftruncate(int fd, off_t length) {
    if (!Allowed(Call::Ftruncate, nullptr, 0, fd)) return -1;
    return ::ftruncate(fd, length);
}

ssize_t Flistxattr(int fd, char* list, size_t size) {
    if (!Allowed(Call::Flistxattr, nullptr, 0, fd)) return -1;
    return ::flistxattr(fd, list, size);
}

ssize_t Fgetxattr(int fd, const char* name, void* value, size_t size) {
    // The attribute's name stands in the event's path, here and in the two calls below, so a hook
    // can fail a single attribute.
    if (!Allowed(Call::Fgetxattr, name, 0, fd)) return -1;
    return ::fgetxattr(fd, name, value, size);
}

int Fsetxattr(int fd, const char* name, const void* value, size_t size, int flags) {
    if (!Allowed(Call::Fsetxattr, name, flags, fd)) return -1;
    return ::fsetxattr(fd, name, value, size, flags);
}

int Fremovexattr(int fd, const char* name) {
    if (!Allowed(Call::Fremovexattr, name, 0, fd)) return -1;
    return ::fremovexattr(fd, name);
}

int Close(int fd) {
    // The refusal is only remembered at first: skipping the real close would leak the handle. Its
    // errno is saved because the close may change it.
    const bool allowed = Allowed(Call::Close, nullptr, 0, fd);
    const int e = errno;
    const int r = ::close(fd);
    if (!allowed) {
        errno = e;
        return -1;
    }
    return r;
}

}  // namespace nu::sys
