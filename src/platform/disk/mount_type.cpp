/*
 * Tells what file system lies under a folder by asking two sources in turn. The statfs magic
 * number settles the kernel's own FAT drivers, but it is one and the same for every FUSE daemon,
 * so for those the folder's device number is looked up in the mountinfo text and the type named
 * there decides. The folder checks built on this answer false when a folder cannot be opened or
 * queried, and FuseFatNote runs one of them over the folders the settings name to build its
 * warning.
 */
#include "platform/disk/mount_type.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/disk/backup_store.h"
#include "platform/disk/sys.h"

namespace nu {

namespace {

constexpr long MsdosMagic = 0x4d44;  // vfat and msdos alike
constexpr long FuseMagic = 0x65735546;
constexpr size_t MountInfoLimit = 1 << 20;

// Handed out by reference, so SetMountInfoPath changes what later MountTypeOf calls open.
std::string& MountInfoPath() {
    static std::string path = "/proc/self/mountinfo";
    return path;
}

bool IsFuseFat(const std::string& type) {
    return type == "fuse.fusefat" || type == "fuseblk.fusefat";
}

bool OnFuse(int dirFd) {
    struct statfs fs {};
    return sys::Fstatfs(dirFd, &fs) == 0 && fs.f_type == FuseMagic;
}

int OpenFolder(const std::string& hostPath) {
    return sys::Open(hostPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace

std::string MountTypeIn(std::string_view mountinfo, unsigned major, unsigned minor) {
    // Two 32-bit numbers, the colon and the final zero take at most 22 bytes.
    char device[32];
    std::snprintf(device, sizeof device, "%u:%u", major, minor);
    std::string found;
    size_t at = 0;
    while (at < mountinfo.size()) {
        size_t end = mountinfo.find('\n', at);
        if (end == std::string_view::npos) end = mountinfo.size();
        const std::string_view line = mountinfo.substr(at, end - at);
        // Moved on before the checks below, since each of their `continue`s would otherwise read
        // the same line for ever.
        at = end + 1;
        // ID PARENT MAJOR:MINOR ROOT POINT OPTIONS [TAGS...] - TYPE SOURCE OPTIONS
        size_t w = line.find(' ');
        if (w == std::string_view::npos) continue;
        w = line.find(' ', w + 1);
        if (w == std::string_view::npos) continue;
        const size_t devEnd = line.find(' ', w + 1);
        if (devEnd == std::string_view::npos || line.substr(w + 1, devEnd - w - 1) != device) continue;
        // The number of tags varies, so the separator is searched for, not counted to. For 8:17,
        // "36 25 8:17 / /mnt/a rw shared:1 - vfat /dev/sdb1 rw" gives "vfat".
        const size_t dash = line.find(" - ", devEnd);
        if (dash == std::string_view::npos) continue;
        const size_t typeEnd = line.find(' ', dash + 3);
        found = std::string(
            line.substr(dash + 3, typeEnd == std::string_view::npos ? typeEnd : typeEnd - dash - 3));
    }
    return found;
}

std::string MountTypeOf(int dirFd) {
    struct stat st {};
    if (sys::Fstat(dirFd, &st) != 0) return "";
    const int fd = sys::Open(MountInfoPath().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "";
    std::string text;
    char buf[8192];
    for (;;) {
        const ssize_t n = sys::Pread(fd, buf, sizeof buf, static_cast<off_t>(text.size()));
        // A read error ends the loop as the end of the file does, and what was read so far is
        // still searched. A block that would pass the limit is dropped whole.
        if (n <= 0 || text.size() + static_cast<size_t>(n) > MountInfoLimit) break;
        text.append(buf, static_cast<size_t>(n));
    }
    sys::Close(fd);
    return MountTypeIn(text, major(st.st_dev), minor(st.st_dev));
}

bool FatFolder(int dirFd) {
    struct statfs fs {};
    if (sys::Fstatfs(dirFd, &fs) != 0) return false;
    if (fs.f_type == MsdosMagic) return true;
    // The mount table is read only for FUSE; other types are settled by the magic number alone.
    return fs.f_type == FuseMagic && IsFuseFat(MountTypeOf(dirFd));
}

bool FatFolder(const std::string& hostPath) {
    const int dir = OpenFolder(hostPath);
    if (dir < 0) return false;
    const bool fat = FatFolder(dir);
    sys::Close(dir);
    return fat;
}

bool FuseFatFolder(const std::string& hostPath) {
    const int dir = OpenFolder(hostPath);
    if (dir < 0) return false;
    const bool fuseFat = OnFuse(dir) && IsFuseFat(MountTypeOf(dir));
    sys::Close(dir);
    return fuseFat;
}

std::string FuseFatNote(const Settings& settings, const std::string& configFile) {
    // At least one character is kept, so a file directly under the root gives "/" and not an empty
    // path.
    std::vector<std::string> folders = {configFile.substr(0, std::max<size_t>(configFile.rfind('/'), 1))};
    for (const auto& drive : settings.hostDirs.drives) folders.push_back(drive.second);
    for (const auto& folder : settings.hostDirs.folders) folders.push_back(folder.host);
    // A backup folder not made yet is made on the disk of the folder above it.
    std::string backups = BackupFolderFor(settings, configFile);
    // With /mnt/a/b not made and /mnt/a there, /mnt/a is checked.
    while (!backups.empty() && !IsFolder(backups) && backups.rfind('/') != std::string::npos)
        backups = backups.substr(0, std::max<size_t>(backups.rfind('/'), 1));
    if (!backups.empty()) folders.push_back(backups);
    for (const std::string& folder : folders) {
        // The first match ends the search, so the note names one folder, the configuration's
        // before the others.
        if (!FuseFatFolder(folder)) continue;
        return folder +
               " is a FAT disk mounted through FUSE (fusefat), which gives every file it writes a name DOS "
               "cannot find it by: the suite's DOS programs will not find the files changed here. Mount the "
               "disk with the kernel's vfat instead (mount -t vfat), or copy the files off it and back with "
               "mtools (mcopy).";
    }
    return "";
}

void SetMountInfoPath(const std::string& path) {
    MountInfoPath() = path.empty() ? "/proc/self/mountinfo" : path;
}

}  // namespace nu
