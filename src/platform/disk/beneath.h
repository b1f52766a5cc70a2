#pragma once
// Host files reached below a root directory without following a link anywhere under it, what stands
// under a name, reading a file whole, and the directory's lock.
#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace nu {

// What went wrong, as the host said it (errno) and, where errno alone would mislead, in words that
// follow the file's name ("is a symbolic link").
struct HostFailure {
    int err = 0;
    std::string detail;
};

// A directory opened for reading, closed with the handle.
class DirFd {
  public:
    DirFd() = default;
    explicit DirFd(int fd) : fd_(fd) {}
    ~DirFd();
    DirFd(DirFd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    DirFd& operator=(DirFd&& o) noexcept;
    DirFd(const DirFd&) = delete;
    DirFd& operator=(const DirFd&) = delete;
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

// The walk down from the root: openat2 refuses any link in one call where the kernel has it; the
// walk by components (each opened with O_NOFOLLOW) is what runs where it does not, and what finds
// names that differ from the DOS spelling only in case.
enum class Walk { Auto, ComponentsOnly };

// Opens root/names[0]/.../names[count-1]. The root itself may be a link (the user's own choice);
// below it no link is followed. `hostPath` gets the path as matched, for messages.
DirFd OpenDirBeneath(const std::string& root, const std::vector<std::string>& names, size_t count,
                     std::string& hostPath, HostFailure& failure, Walk walk = Walk::Auto);

// The entry of the directory whose name equals `name` without regard to case; an exact match wins,
// and `name` itself comes back when nothing matches. An exact match fills `seen`, where given, with
// what the look at it saw (never through a link); otherwise seen->st_mode is 0.
std::string MatchEntryAt(int dirFd, const std::string& name, struct stat* seen = nullptr);

// What stands under a name, never looking through a link.
enum class EntryKind { Missing, Regular, Directory, Link, Special };
EntryKind KindAt(int dirFd, const std::string& name, struct stat* st = nullptr, int* err = nullptr);
// The kind a look (st_mode, never through a link) saw.
EntryKind KindOfMode(mode_t mode);
// "a symbolic link", "a FIFO", "a socket", "a device", "a directory".
std::string KindText(mode_t mode);
// What follows a file's name when it is refused for being a link.
inline constexpr const char* LinkRefusal = "is a symbolic link; this program does not follow links";
// A link or a special file where a regular file is wanted: true, with the failure said.
bool RefusedKind(EntryKind kind, mode_t mode, HostFailure& failure);

// Reads a regular file of at most `limit` bytes whole. A link, a special file or a larger file is
// refused before more than `limit` bytes are read. `seen`, what MatchEntryAt just saw under this
// very name, spares the look before the open (one with st_mode 0 does not); the open file is
// checked all the same.
bool ReadRegularAt(int dirFd, const std::string& name, size_t limit, std::string& out, HostFailure& failure,
                   const struct stat* seen = nullptr);

// Looks at what stands under `name` where a regular file is wanted. False, with the failure said,
// for a link, a special file, a directory (reported as dirErrno) or a look that failed; an absent
// name passes only with missingOk.
bool LookForFile(int dirFd, const std::string& name, int dirErrno, bool missingOk, struct stat& st,
                 EntryKind& kind, HostFailure& failure, const struct stat* seen = nullptr);

// Takes the directory's advisory lock, waiting up to waitMs for another copy to let go: 0, or
// EWOULDBLOCK when the other copy kept it, or what else the host said.
int TakeDirLock(int dirFd, int waitMs);
void UnlockDir(int dirFd);

}  // namespace nu
