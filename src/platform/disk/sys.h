#pragma once
// Every system call of the disk layer goes through this table, so a test can fail any one of them
// (or stand for a file system that refuses some) and see what a save does then.
#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <functional>

struct statfs;
struct statvfs;

namespace nu::sys {

enum class Call {
    Open,
    Openat,
    Openat2,
    Pread,
    Pwrite,
    Fsync,
    WriteOut,
    Syncfs,
    Linkat,
    Renameat,
    Renameat2,
    Unlinkat,
    Mkdirat,
    Fchmod,
    Fchown,
    Flock,
    Fstat,
    Fstatat,
    Fstatfs,
    Fstatvfs,
    Faccessat,
    Opendir,
    Close,
    Ftruncate,
    Flistxattr,
    Fgetxattr,
    Fsetxattr,
    Fremovexattr,
};
const char* CallName(Call call);

// What a call is about to do: the path it names (if any) and its flags (open flags, link and
// rename flags, lock operation), for a hook that fails only some of them.
struct Event {
    Call call;
    const char* path;
    int flags;
    int fd;            // the handle the call acts on or beside, -1 for none
    const char* from;  // what a link or rename starts from (path is where it ends)
};
// Returns 0 to let the call run, or the errno it fails with instead. One hook at a time; an empty
// one restores the host's calls.
using Hook = std::function<int(const Event&)>;
void SetHook(Hook hook);
// The file system type fstatfs reports, for a test that stands for another medium; 0 is the host's.
void SetFsType(long magic);

int Open(const char* path, int flags, mode_t mode = 0);
int Openat(int dirFd, const char* path, int flags, mode_t mode = 0);
// openat2 beneath dirFd with no link followed anywhere; ENOSYS where the kernel has none.
int OpenatBeneath(int dirFd, const char* path, int flags);
ssize_t Pread(int fd, void* buf, size_t count, off_t offset);
ssize_t Pwrite(int fd, const void* buf, size_t count, off_t offset);
int Fsync(int fd);
// Writes a file's dirty pages to the disk and waits, without its metadata and without a flush of
// the disk's cache (sync_file_range).
int WriteOut(int fd);
int Syncfs(int fd);
int Linkat(int oldDirFd, const char* oldPath, int newDirFd, const char* newPath, int flags);
int Renameat(int oldDirFd, const char* oldPath, int newDirFd, const char* newPath);
// renameat2 with RENAME_NOREPLACE; EINVAL or ENOSYS where the file system or kernel has none.
int RenameatNoReplace(int oldDirFd, const char* oldPath, int newDirFd, const char* newPath);
int Unlinkat(int dirFd, const char* path, int flags);
int Mkdirat(int dirFd, const char* path, mode_t mode);
int Fchmod(int fd, mode_t mode);
int Fchown(int fd, uid_t uid, gid_t gid);
int Flock(int fd, int operation);
int Fstat(int fd, struct stat* st);
int Fstatat(int dirFd, const char* path, struct stat* st, int flags);
int Fstatfs(int fd, struct statfs* st);
int Fstatvfs(int fd, struct statvfs* st);
int Faccessat(int dirFd, const char* path, int mode, int flags);
// fdopendir of a new handle on dirFd itself; the stream is the caller's to closedir.
DIR* OpenDirStream(int dirFd);
int Ftruncate(int fd, off_t length);
ssize_t Flistxattr(int fd, char* list, size_t size);
ssize_t Fgetxattr(int fd, const char* name, void* value, size_t size);
int Fsetxattr(int fd, const char* name, const void* value, size_t size, int flags);
int Fremovexattr(int fd, const char* name);
// The handle is closed even when the close reports a failure, as the kernel does.
int Close(int fd);

}  // namespace nu::sys
