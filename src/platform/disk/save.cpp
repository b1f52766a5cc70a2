#include "platform/disk/save.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/disk/media.h"
#include "platform/disk/sys.h"

namespace nu {

bool ReplaceAt(int dirFd, const std::string& name, const std::string& bytes, HostFailure& failure) {
    return ReplaceRemovingAt(dirFd, name, bytes, {}, failure);
}

bool ReplaceRemovingAt(int dirFd, const std::string& name, const std::string& bytes,
                       const std::vector<std::string>& gone, HostFailure& failure) {
    failure = {};
    struct stat st {};
    EntryKind kind;
    if (!LookForFile(dirFd, name, EISDIR, true, st, kind, failure)) return false;
    const bool existed = kind == EntryKind::Regular;
    if (!existed) st = {};
    mode_t mode = existed ? (st.st_mode & 07777) : 0666;
    if (!existed) {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode &= ~mask;
    }
    const Medium& medium = MediumOf(dirFd);
    // A record a broken-off change left is settled before a new one is made.
    RecoverWith(medium, dirFd);
    return medium.Replace(dirFd, name, st, mode, bytes, gone, failure);
}

bool CreateNewAt(int dirFd, const std::vector<std::string>& names, const std::string& bytes, mode_t mode,
                 std::string& chosen, HostFailure& failure) {
    failure = {};
    chosen.clear();
    return MediumOf(dirFd).Create(dirFd, names, bytes, mode, chosen, failure);
}

bool RemoveAt(int dirFd, const std::string& name, HostFailure& failure) {
    failure = {};
    struct stat st {};
    EntryKind kind;
    // A directory of that name is not the file.
    if (!LookForFile(dirFd, name, ENOENT, false, st, kind, failure)) return false;
    return MediumOf(dirFd).Remove(dirFd, name, false, failure);
}

std::string RoomPlaceholder(unsigned n) {
    const char* digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    return std::string("NUROOM") + digits[(n / 36) % 36] + digits[n % 36] + ".$$$";
}

bool IsRoomPlaceholder(const std::string& name) {
    auto digit = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); };
    return name.size() == 12 && name.compare(0, 6, "NUROOM") == 0 && digit(name[6]) && digit(name[7]) &&
           name.compare(8, 4, ".$$$") == 0;
}

bool IsScratchName(const std::string& name, long* pid) {
    const std::string prefix = ScratchPrefix;
    if (name.rfind(prefix, 0) != 0) return false;
    const size_t dash = name.find('-', prefix.size());
    auto digits = [&](size_t from, size_t to) {
        if (from >= to || to - from > 18) return false;
        for (size_t i = from; i < to; ++i)
            if (name[i] < '0' || name[i] > '9') return false;
        return true;
    };
    if (dash == std::string::npos || !digits(prefix.size(), dash) || !digits(dash + 1, name.size()))
        return false;
    if (pid) *pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
    return true;
}

namespace {

// Whether the process is a running copy of this program; where that cannot be told, it is taken
// to be one, so nothing of a save under way is ever swept away.
bool RunningCopy(long pid) {
    if (pid == ::getpid()) return false;  // ours, and no save of ours is under way: the lock says so
    if (pid <= 0 || pid > 0x3fffffff) return false;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return false;
    struct stat self {
    }, other{};
    if (::stat("/proc/self/exe", &self) != 0) return true;
    if (::stat(("/proc/" + std::to_string(pid) + "/exe").c_str(), &other) != 0) return errno != ENOENT;
    return self.st_dev == other.st_dev && self.st_ino == other.st_ino;
}

}  // namespace

void SweepScratchAt(int dirFd) {
    DIR* d = sys::OpenDirStream(dirFd);
    if (!d) return;
    std::vector<std::string> stale;
    while (dirent* e = ::readdir(d)) {
        long pid = 0;
        const bool placeholder = IsRoomPlaceholder(e->d_name);
        if ((placeholder || (IsScratchName(e->d_name, &pid) && !RunningCopy(pid))) && stale.size() < 64)
            stale.push_back(e->d_name);
    }
    ::closedir(d);
    // On FAT only empty ones: a power cut may leave a scratch file on clusters the FAT counts as
    // free, and freeing them again would make the kernel turn the disk read-only.
    const bool modeless = stale.empty() ? false : !MediumOf(dirFd).HasOwners();
    for (const auto& n : stale) {
        struct stat st {};
        if (KindAt(dirFd, n, &st) != EntryKind::Regular || st.st_nlink != 1) continue;
        if ((modeless || IsRoomPlaceholder(n)) && st.st_size != 0) continue;
        sys::Unlinkat(dirFd, n.c_str(), 0);
    }
}

void SettleAt(int dirFd, int waitMs) {
    if (KindAt(dirFd, IntentName) == EntryKind::Missing || TakeDirLock(dirFd, waitMs) != 0) return;
    RecoverAt(dirFd);
    UnlockDir(dirFd);
}

void RecoverAt(int dirFd) {
    RecoverWith(MediumOf(dirFd), dirFd);
}

}  // namespace nu
