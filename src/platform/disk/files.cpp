#include "platform/disk/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/disk/medium.h"
#include "platform/disk/save.h"
#include "platform/disk/sys.h"

namespace nu {

namespace {

const char* const InUse = "is in use by another copy of the program; nothing was changed";
const char* const ChangedMeanwhile =
    "was changed by another copy of the program since it was read; nothing was changed";

FileResult FromErrno(int e, const std::string& hostPath, bool lookingForFile, std::string detail = {}) {
    return FileResultOf(e, hostPath, lookingForFile, std::move(detail));
}

FileResult FromFailure(const HostFailure& f, const std::string& hostPath, bool lookingForFile) {
    return FromErrno(f.err, hostPath, lookingForFile, f.detail);
}

// The lock, or why not: another copy keeps it, or the host refused it.
FileResult Lock(int dir, const std::string& hostPath) {
    const int e = TakeDirLock(dir, Files::LockWaitMs);
    if (e == EWOULDBLOCK) return FromErrno(e, hostPath, false, InUse);
    return e ? FromErrno(e, hostPath, false) : FileResult{};
}

}  // namespace

FileResult FileResultOf(int e, const std::string& hostPath, bool lookingForFile, std::string detail) {
    FileResult r;
    r.hostErrno = e;
    r.hostPath = hostPath;
    r.detail = std::move(detail);
    switch (e) {
        case 0:
            r.error = 0;
            break;
        case ENOENT:
            r.error = lookingForFile ? doserr::FileNotFound : doserr::PathNotFound;
            break;
        case ENOTDIR:
            r.error = doserr::PathNotFound;
            break;
        case EMFILE:
        case ENFILE:
            r.error = doserr::TooManyFiles;
            break;
        case ENOSPC:
        case EDQUOT:
            r.error = doserr::DiskFull;
            break;
        case EIO:
            r.error = doserr::DeviceIO;
            break;
        case EACCES:
        case EPERM:
        case EROFS:
            r.error = doserr::PermissionDenied;
            break;
        case ENXIO:
        case ENODEV:
        case ENOMEDIUM:
            r.error = doserr::DiskNotReady;
            break;
        default:
            r.error = doserr::PathFileAccess;
            break;
    }
    // A refusal that names what the file is ends the run whatever errno it came with.
    if (!r.detail.empty() && IsTrappable(r.error)) r.error = doserr::PathFileAccess;
    return r;
}

std::string DosErrorName(int error) {
    switch (error) {
        case doserr::FileNotFound:
            return "File not found";
        case doserr::TooManyFiles:
            return "Too many files";
        case doserr::PathNotFound:
            return "Path not found";
        case doserr::DeviceIO:
            return "Device I/O error";
        case doserr::DiskFull:
            return "Disk full";
        case doserr::PermissionDenied:
            return "Permission denied";
        case doserr::DiskNotReady:
            return "Disk not ready";
        default:
            return "Path/File access error";
    }
}

Files::Files(HostMapping drives, std::string cwd) : drives_(std::move(drives)), cwd_(std::move(cwd)) {}

Files::~Files() {
    Close();
}

std::string Files::HostPath(std::string_view dosPath) const {
    return HostPathOf(SplitDosPath(dosPath, drives_, cwd_));
}

int Files::OpenFolder(const DosPathParts& parts, size_t count, bool mayKeep, DirFd& owned,
                      std::string& hostPath, HostFailure& failure) {
    if (!mayKeep || !keepFolders_) {
        owned = OpenDirBeneath(parts.root, parts.names, count, hostPath, failure);
        return owned.ok() ? owned.get() : -1;
    }
    std::string key = parts.root;
    for (size_t i = 0; i < count && i < parts.names.size(); ++i) key += '/' + parts.names[i];
    auto it = kept_.find(key);
    if (it == kept_.end()) {
        KeptFolder folder;
        folder.dir = OpenDirBeneath(parts.root, parts.names, count, folder.hostPath, failure);
        // A folder that cannot be opened is not kept: the next read asks the disk again.
        if (!folder.dir.ok()) {
            hostPath = folder.hostPath;
            return -1;
        }
        it = kept_.emplace(std::move(key), std::move(folder)).first;
    }
    failure = {};
    hostPath = it->second.hostPath;
    return it->second.dir.get();
}

FileResult Files::Locate(std::string_view dosPath, Place& place, bool mayKeep) {
    if (beforeWork_) beforeWork_();  // every operation on a named file passes here first
    DosPathParts parts = SplitDosPath(dosPath, drives_, cwd_);
    if (parts.names.empty()) return FromErrno(EISDIR, parts.root, false);
    HostFailure f;
    const int dir = OpenFolder(parts, parts.names.size() - 1, mayKeep, place.dir, place.hostPath, f);
    if (dir < 0) return FromFailure(f, place.hostPath, false);
    if (!place.dir.ok()) place.keptDir = dir;
    // A change a power cut broke off here, or another copy is making in place, is finished or
    // undone before anything is read: looked for at every read, kept folder or not.
    SettleAt(dir, LockWaitMs);
    place.name = MatchEntryAt(dir, parts.names.back(), &place.seen);
    place.hostPath += (place.hostPath == "/" ? "" : "/") + place.name;
    return {};
}

FileResult Files::TestOpen(std::string_view dosPath, bool linkAllowed) {
    Place p;
    if (FileResult r = Locate(dosPath, p, true); !r.ok()) return r;
    struct stat st = p.seen;
    int err = 0;
    // The look for the name has just seen what stands under it, where it stands as named.
    EntryKind kind = st.st_mode != 0 ? KindOfMode(st.st_mode) : KindAt(p.Dir(), p.name, &st, &err);
    if (kind == EntryKind::Link && linkAllowed) {
        if (sys::Fstatat(p.Dir(), p.name.c_str(), &st, 0) != 0) return FromErrno(errno, p.hostPath, true);
        return S_ISREG(st.st_mode) ? FileResult{} : FromErrno(ENOENT, p.hostPath, true);
    }
    switch (kind) {
        case EntryKind::Missing:
            return FromErrno(err, p.hostPath, true);
        case EntryKind::Directory:
            // A directory standing where the file should be is not the file.
            return FromErrno(ENOENT, p.hostPath, true);
        case EntryKind::Link:
        case EntryKind::Special: {
            HostFailure f;
            RefusedKind(kind, st.st_mode, f);
            return FromErrno(f.err, p.hostPath, true, f.detail);
        }
        case EntryKind::Regular:
            break;
    }
    int fd = sys::Openat(p.Dir(), p.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return FromErrno(errno, p.hostPath, true);
    sys::Close(fd);
    return {};
}

FileResult Files::OpenRecords(std::string_view dosPath, int recordLength) {
    Close();
    Place p;
    if (FileResult r = Locate(dosPath, p); !r.ok()) return r;
    std::string bytes;
    HostFailure f;
    bool existed = ReadRegularAt(p.dir.get(), p.name, MaxFileBytes, bytes, f);
    if (!existed && f.err == EISDIR) return FromErrno(ENOENT, p.hostPath, true);
    if (!existed && f.err != ENOENT) return FromFailure(f, p.hostPath, true);
    // Writable means the file may be changed and the directory may take the new one.
    bool readOnly = false;
    // A write refused later names why: a read-only file system is not a permission.
    int readOnlyErrno = EACCES;
    for (const char* name : {existed ? p.name.c_str() : nullptr, "."}) {
        if (!name || readOnly || sys::Faccessat(p.dir.get(), name, W_OK, AT_EACCESS) == 0) continue;
        // Only a refusal makes the file one to read; any other answer is the fault it is.
        if (errno != EACCES && errno != EPERM && errno != EROFS) return FromErrno(errno, p.hostPath, true);
        readOnly = true;
        readOnlyErrno = errno == EROFS ? EROFS : EACCES;
    }
    // There is nothing to read and no way to make the file.
    if (!existed && readOnly) return FromErrno(readOnlyErrno, p.hostPath, true);
    // A missing file reads as empty and is made by the first Sync, whole: a kill before that
    // leaves no empty file behind.
    // Scratch files a killed copy left here go now, when no save of another copy is under way.
    if (!readOnly && TakeDirLock(p.dir.get(), 0) == 0) {
        SweepScratchAt(p.dir.get());
        UnlockDir(p.dir.get());
    }
    slot_ = std::move(p);
    image_ = bytes;
    base_ = std::move(bytes);
    existed_ = existed;
    readOnly_ = readOnly;
    readOnlyErrno_ = readOnlyErrno;
    dirty_ = false;
    open_ = true;
    recordLength_ = recordLength;
    openDosPath_ = std::string(dosPath);
    return {};
}

void Files::Close() {
    open_ = readOnly_ = dirty_ = existed_ = false;
    recordLength_ = 0;
    slot_ = Place{};
    goneWithSync_.clear();
    image_.clear();
    base_.clear();
    openDosPath_.clear();
}

long Files::RecordsInFile() const {
    if (!open_ || recordLength_ <= 0) return 0;
    return static_cast<long>(image_.size() / static_cast<size_t>(recordLength_));
}

FileResult Files::ReadRecord(long n, std::string& out, bool* pastEnd) {
    out.assign(static_cast<size_t>(std::max(recordLength_, 0)), '\0');
    if (pastEnd) *pastEnd = false;
    if (!open_ || n < 1) return FromErrno(EBADF, slot_.hostPath, false);
    size_t offset = static_cast<size_t>(n - 1) * static_cast<size_t>(recordLength_);
    size_t have = offset < image_.size() ? std::min(out.size(), image_.size() - offset) : 0;
    if (have) image_.copy(out.data(), have, offset);
    if (have < out.size() && pastEnd) *pastEnd = true;
    return {};
}

FileResult Files::WriteRecord(long n, std::string_view bytes) {
    if (!open_ || n < 1) return FromErrno(EBADF, slot_.hostPath, false);
    if (readOnly_) return FromErrno(readOnlyErrno_, slot_.hostPath, false);
    const size_t len = static_cast<size_t>(recordLength_);
    const size_t offset = static_cast<size_t>(n - 1) * len;
    if (offset + len > MaxFileBytes) return FromErrno(EFBIG, slot_.hostPath, false);
    std::string rec(bytes.substr(0, len));
    rec.resize(len, ' ');
    // A record past the end leaves NULs before it, as a write past the end of a file does.
    if (image_.size() < offset + len) image_.resize(offset + len, '\0');
    image_.replace(offset, len, rec);
    dirty_ = true;
    return {};
}

FileResult Files::Commit(Place& place, std::string bytes, const std::string* base, bool baseExisted,
                         size_t keepFrom, const std::vector<std::string>& gone) {
    const int dir = place.dir.get();
    if (FileResult r = Lock(dir, place.hostPath); !r.ok()) return r;
    auto done = [&](FileResult r) {
        UnlockDir(dir);
        return r;
    };
    SweepScratchAt(dir);
    // Read again under the lock: what another copy saved meanwhile must not be lost.
    std::string now;
    HostFailure f;
    bool exists = ReadRegularAt(dir, place.name, MaxFileBytes, now, f);
    if (!exists && f.err == EISDIR) return done(FromErrno(ENOENT, place.hostPath, true));
    if (!exists && f.err != ENOENT) return done(FromFailure(f, place.hostPath, false));
    if (base && (exists != baseExisted || now != *base))
        return done(FromErrno(ESTALE, place.hostPath, false, ChangedMeanwhile));
    if (keepFrom != std::string::npos && now.size() > keepFrom) bytes += now.substr(keepFrom);
    if (!ReplaceRemovingAt(dir, place.name, bytes, gone, f))
        return done(FromFailure(f, place.hostPath, false));
    return done({});
}

std::vector<std::string> Files::RemoveWithNextSync(const std::vector<std::string>& dosPaths) {
    std::vector<std::string> taken;
    goneWithSync_.clear();
    if (!open_) return taken;
    const std::string folder = slot_.hostPath.substr(0, slot_.hostPath.rfind('/') + 1);
    for (const std::string& dosPath : dosPaths) {
        const std::string host = HostPath(dosPath);
        const size_t slash = host.rfind('/');
        if (slash == std::string::npos || host.compare(0, slash + 1, folder) != 0 ||
            slash + 1 == host.size() || host.substr(slash + 1) == slot_.name)
            continue;
        // A file that is not there is left to Delete, whose dialogue says so.
        if (KindAt(slot_.dir.get(), host.substr(slash + 1)) != EntryKind::Regular) continue;
        goneWithSync_.push_back(host.substr(slash + 1));
        taken.push_back(dosPath);
    }
    return taken;
}

FileResult Files::Sync() {
    const std::vector<std::string> gone = std::move(goneWithSync_);
    goneWithSync_.clear();
    if (!open_ || !dirty_) return {};
    FileResult r = Commit(slot_, image_, &base_, existed_, std::string::npos, gone);
    if (!r.ok()) return r;
    base_ = image_;
    existed_ = true;
    dirty_ = false;
    return {};
}

FileResult Files::Delete(std::string_view dosPath) {
    Place p;
    if (FileResult r = Locate(dosPath, p); !r.ok()) return r;
    if (FileResult r = Lock(p.dir.get(), p.hostPath); !r.ok()) return r;
    HostFailure f;
    const bool removed = RemoveAt(p.dir.get(), p.name, f);
    UnlockDir(p.dir.get());
    if (!removed) return FromFailure(f, p.hostPath, true);
    return {};
}

FileResult Files::SettleFolderOf(std::string_view dosPath) {
    Place p;
    FileResult r = Locate(dosPath, p);
    // And what a cut left of a folder's growing or of a scratch file goes, where no copy works here.
    if (r.ok() && TakeDirLock(p.dir.get(), 0) == 0) {
        SweepScratchAt(p.dir.get());
        UnlockDir(p.dir.get());
    }
    return r;
}

void Files::MakeRoomFor(std::string_view dosPath, int slots) {
    Place p;
    if (!Locate(dosPath, p).ok() || TakeDirLock(p.dir.get(), LockWaitMs) != 0) return;
    MediumOf(p.dir.get()).MakeRoom(p.dir.get(), slots);
    UnlockDir(p.dir.get());
}

FileResult Files::List(std::string_view dosSpec, std::vector<DirEntry>& entries, uint64_t& freeBytes) {
    if (beforeWork_) beforeWork_();
    entries.clear();
    freeBytes = 0;
    std::string spec(dosSpec);
    if (spec.empty() || IsDosSeparator(spec.back()) || (spec.size() == 2 && spec[1] == ':')) spec += "*.*";
    size_t cut = spec.find_last_of("\\/");
    std::string dirPart, pattern;
    if (cut == std::string::npos) {
        bool drive = spec.size() >= 2 && spec[1] == ':';
        dirPart = drive ? spec.substr(0, 2) : "";
        pattern = drive ? spec.substr(2) : spec;
    } else {
        dirPart = spec.substr(0, cut + 1);
        pattern = spec.substr(cut + 1);
    }
    DosPathParts parts = SplitDosPath(dirPart, drives_, cwd_);
    std::string host;
    HostFailure f;
    DirFd owned;
    const int dir = OpenFolder(parts, parts.names.size(), true, owned, host, f);
    if (dir < 0) {
        // A directory that does not exist lists as nothing found, as the disk dialogues expect.
        if (f.err == ENOENT || f.err == ENOTDIR) return FileResult{doserr::FileNotFound, f.err, host, {}};
        return FromFailure(f, host, false);
    }
    DIR* d = sys::OpenDirStream(dir);
    if (!d) return FromErrno(errno, host, false);
    while (dirent* ent = ::readdir(d)) {
        std::string name = ent->d_name;
        if (name == "." || name == "..") continue;
        if (!WildcardMatch(pattern, name)) continue;
        // A directory of any size costs a bounded list; the screen shows far fewer anyway.
        if (entries.size() >= MaxListEntries) break;
        // The entry's own type where the file system gives one (no look per name); a link to a
        // folder is no folder either way.
        const bool folder =
            ent->d_type == DT_UNKNOWN ? KindAt(dir, name) == EntryKind::Directory : ent->d_type == DT_DIR;
        entries.push_back(DirEntry{name, folder});
    }
    ::closedir(d);
    std::sort(entries.begin(), entries.end(),
              [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    struct statvfs vfs {};
    if (sys::Fstatvfs(dir, &vfs) == 0) freeBytes = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    if (entries.empty()) return FileResult{doserr::FileNotFound, ENOENT, host, {}};
    return {};
}

FileResult Files::ReadWhole(std::string_view dosPath, std::string& out) {
    out.clear();
    Place p;
    if (FileResult r = Locate(dosPath, p, true); !r.ok()) return r;
    HostFailure f;
    // The look for the name has just seen what stands under it: read without a second look.
    if (!ReadRegularAt(p.Dir(), p.name, MaxFileBytes, out, f, &p.seen)) {
        if (f.err == EISDIR) return FromErrno(ENOENT, p.hostPath, true);
        return FromFailure(f, p.hostPath, true);
    }
    return {};
}

FileResult Files::ReplaceWhole(std::string_view dosPath, std::string_view bytes, size_t keepFrom,
                               const std::string* expected) {
    Place p;
    if (FileResult r = Locate(dosPath, p); !r.ok()) return r;
    if (FileResult r = Commit(p, std::string(bytes), expected, true, keepFrom); !r.ok()) return r;
    // The slot may hold this very file: it reads the new contents, and says so if it cannot.
    if (open_ && slot_.hostPath == p.hostPath) {
        std::string dos = openDosPath_;
        int len = recordLength_;
        return OpenRecords(dos, len);
    }
    return {};
}

FileResult Files::CreateWhole(std::string_view dosPath, std::string_view bytes) {
    Place p;
    if (FileResult r = Locate(dosPath, p); !r.ok()) return r;
    const int dir = p.dir.get();
    if (FileResult r = Lock(dir, p.hostPath); !r.ok()) return r;
    SweepScratchAt(dir);
    // Matched again under the lock: the same name in another case, made since, is taken too.
    const std::string name = MatchEntryAt(dir, p.name);
    if (KindAt(dir, name) != EntryKind::Missing) {
        UnlockDir(dir);
        return FromErrno(EEXIST, p.hostPath, false);
    }
    mode_t mask = ::umask(0);
    ::umask(mask);
    std::string chosen;
    HostFailure f;
    const bool made = CreateNewAt(dir, {name}, std::string(bytes), 0666 & ~mask, chosen, f);
    UnlockDir(dir);
    if (!made) return FromFailure(f, p.hostPath, false);
    return {};
}

}  // namespace nu
