#include "platform/disk/backup_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/disk/beneath.h"
#include "platform/disk/files.h"
#include "platform/disk/kept_copies.h"
#include "platform/disk/medium.h"
#include "platform/disk/mount_type.h"
#include "platform/disk/save.h"
#include "platform/disk/sys.h"

namespace nu {

namespace {

bool MakeFolders(const std::string& folder, std::string& problem) {
    for (size_t at = 1; at <= folder.size(); ++at) {
        if (at < folder.size() && folder[at] != '/') continue;
        const std::string part = folder.substr(0, at);
        if (sys::Mkdirat(AT_FDCWD, part.c_str(), 0700) == 0) {
            // The new folder's name must outlast a power cut as the copies in it do.
            const size_t slash = part.rfind('/');
            const std::string parent =
                slash == std::string::npos ? "." : part.substr(0, std::max<size_t>(slash, 1));
            const int up = sys::Open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            const Medium* medium = up >= 0 ? &MediumOf(up) : nullptr;
            const int made = medium && medium->WantsNewFolderOpen()
                                 ? sys::Open(part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                                 : -2;
            const bool flushed = medium && made != -1 && medium->FlushNewFolder(up, made);
            const int e = errno;
            if (made >= 0) sys::Close(made);
            if (up >= 0) sys::Close(up);
            if (!flushed) {
                problem = "cannot create " + part + ": " + std::strerror(e);
                return false;
            }
        } else if (errno != EEXIST) {
            problem = "cannot create " + part + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

// Why another user could change what the folder holds, or nothing.
std::string ForeignFolder(int dir) {
    struct stat st {};
    if (sys::Fstat(dir, &st) != 0) return std::string("cannot be looked at: ") + std::strerror(errno);
    if (!MediumOf(dir).HasOwners()) return "";
    if (st.st_uid != ::geteuid()) return "belongs to another user (uid " + std::to_string(st.st_uid) + ")";
    if (st.st_mode & (S_IWGRP | S_IWOTH)) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        return std::string("may be written by ") + ((st.st_mode & S_IWOTH) ? "anyone" : "its group") +
               " (mode " + mode + ")";
    }
    return "";
}

// The names of a path with "." and ".." settled as written; false for a relative one.
bool PathNames(const std::string& path, std::vector<std::string>& names) {
    names.clear();
    if (path.empty() || path.front() != '/') return false;
    for (size_t at = 0; at < path.size();) {
        size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        const std::string name = path.substr(at, end - at);
        at = end + 1;
        if (name.empty() || name == ".") continue;
        if (name == "..") {
            if (!names.empty()) names.pop_back();
            continue;
        }
        names.push_back(name);
    }
    return true;
}

// The names below the tree, where the folder lies within it (the tree itself included).
bool WithinTree(const BackupPlace& place, std::vector<std::string>& below) {
    std::vector<std::string> folder, tree;
    if (!PathNames(place.folder, folder) || !PathNames(place.tree, tree) || folder.size() < tree.size())
        return false;
    if (!std::equal(tree.begin(), tree.end(), folder.begin())) return false;
    below.assign(folder.begin() + static_cast<long>(tree.size()), folder.end());
    return true;
}

std::string NotAFolder(const std::string& path, int e) {
    return path + (e == ENOTDIR || e == ELOOP ? " is not a folder (a link or a file stands there)"
                                              : std::string(": ") + std::strerror(e));
}

// The folder reached from the tree name by name, no link followed; made where missing and `make`
// says so. -1 with `problem` said, or with `problem` empty where it is missing and not made.
int WalkFromTree(const BackupPlace& place, const std::vector<std::string>& below, bool make,
                 std::string& problem) {
    problem.clear();
    int dir = sys::Open(place.tree.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        if (errno != ENOENT || make) problem = NotAFolder(place.tree, errno);
        return -1;
    }
    std::string path = place.tree;
    for (const std::string& name : below) {
        path += (path.back() == '/' ? "" : "/") + name;
        int next = sys::Openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT && make) {
            if (sys::Mkdirat(dir, name.c_str(), 0700) != 0 && errno != EEXIST) {
                problem = "cannot create " + path + ": " + std::strerror(errno);
                sys::Close(dir);
                return -1;
            }
            // The new folder's name must outlast a power cut as the copies in it do.
            next = sys::Openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            const bool flushed = next >= 0 && MediumOf(dir).FlushNewFolder(dir, next);
            if (!flushed) {
                problem = next < 0 ? NotAFolder(path, errno)
                                   : "cannot create " + path + ": " + std::strerror(errno);
                if (next >= 0) sys::Close(next);
                sys::Close(dir);
                return -1;
            }
        }
        const int e = errno;
        sys::Close(dir);
        if (next < 0) {
            if (e != ENOENT || make) problem = NotAFolder(path, e);
            return -1;
        }
        dir = next;
    }
    return dir;
}

// Opens the place's folder: -1 with `problem` said, or with it empty where the folder is not there
// and `make` is false.
int OpenPlace(const BackupPlace& place, bool make, std::string& problem) {
    problem.clear();
    if (place.tree.empty()) {
        if (make && !MakeFolders(place.folder, problem)) return -1;
        const int dir = sys::Open(place.folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (dir < 0 && (errno != ENOENT || make)) problem = NotAFolder(place.folder, errno);
        return dir;
    }
    std::vector<std::string> below;
    if (WithinTree(place, below)) return WalkFromTree(place, below, make, problem);
    // Elsewhere only a folder that is already the program's own: a data folder copied from
    // someone else must not lead its copies into ~/.bashrc.d or the like.
    const std::string elsewhere =
        place.folder + " lies outside " + place.tree + ", the folder of the NUTRUTIL.INI that names it, and ";
    const std::string own =
        "; a backup folder elsewhere is named in your own settings file "
        "($XDG_CONFIG_HOME/nutrona-util/NUTRUTIL.INI)";
    const int dir = sys::Open(place.folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) {
        if (errno == ENOENT && make)
            problem =
                elsewhere + "is not there: the program makes a backup folder only beneath that folder" + own;
        else if (errno != ENOENT)
            problem = NotAFolder(place.folder, errno);
        return -1;
    }
    std::string why = ForeignFolder(dir);
    if (why.empty() && KindAt(dir, KeptLogName) != EntryKind::Regular)
        why = "holds no " + std::string(KeptLogName);
    if (!why.empty()) {
        problem = elsewhere + "is no backup folder of this program: it " + why + own;
        sys::Close(dir);
        return -1;
    }
    return dir;
}

std::string FolderOf(const std::string& config) {
    const size_t slash = config.rfind('/');
    return slash == std::string::npos ? std::string(".") : config.substr(0, std::max<size_t>(slash, 1));
}

std::string Beside(const std::string& folder, const char* name) {
    return folder + (folder.ends_with('/') ? "" : "/") + name;
}

}  // namespace

BackupPlace::BackupPlace(std::string f, std::string t) : folder(std::move(f)), tree(std::move(t)) {
    std::vector<std::string> names;
    if (!PathNames(folder, names)) return;
    std::string settled;
    for (const std::string& name : names) settled += "/" + name;
    folder = settled.empty() ? "/" : settled;
}

std::string BackupFolderRefusal(const BackupPlace& place) {
    std::string problem;
    const int dir = OpenPlace(place, false, problem);
    if (dir >= 0) sys::Close(dir);
    return problem;
}

std::string BackupFolderFor(const Settings& settings, const std::string& configFile) {
    if (settings.BackupsOff) return "";
    if (!settings.BackupFolder.empty()) return settings.BackupFolder;
    const std::string beside = FolderOf(configFile);
    return Beside(beside, FatFolder(beside) ? FatBackupFolderName : BackupFolderName);
}

std::vector<std::string> BackupFoldersFor(const Settings& settings, const std::string& configFile) {
    std::vector<std::string> out;
    const std::string folder = BackupFolderFor(settings, configFile);
    if (folder.empty()) return out;
    out.push_back(folder);
    if (!settings.BackupFolder.empty()) return out;
    const std::string beside = FolderOf(configFile);
    for (const char* name : {BackupFolderName, FatBackupFolderName})
        if (const std::string other = Beside(beside, name); other != folder && IsFolder(other))
            out.push_back(other);
    return out;
}

std::vector<std::string> EveryBackupFolderFor(const Settings& settings, const std::string& configFile) {
    std::vector<std::string> out;
    if (!settings.BackupFolder.empty()) out.push_back(settings.BackupFolder);
    for (const char* name : {BackupFolderName, FatBackupFolderName})
        out.push_back(Beside(FolderOf(configFile), name));
    return out;
}

BackupPlace BackupPlaceFor(const Settings& settings, const std::string& configFile) {
    const std::string folder = BackupFolderFor(settings, configFile);
    if (settings.BackupFolderAnywhere) return {folder};
    return {folder, settings.BackupFolderTree.empty() ? FolderOf(configFile) : settings.BackupFolderTree};
}

bool IsFolder(const std::string& hostPath) {
    struct stat st {};
    return sys::Fstatat(AT_FDCWD, hostPath.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

void MakeRoomForCopies(const std::string& folder, int copies) {
    std::string grown = folder;
    int slots = copies + 2;  // the copies, the log made anew, the intent record
    int dir = sys::Open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0 && errno == ENOENT) {
        const size_t slash = folder.find_last_of('/');
        grown = slash == std::string::npos ? "." : folder.substr(0, std::max<size_t>(slash, 1));
        dir = sys::Open(grown.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        slots = dir >= 0 ? MediumOf(dir).SlotsOf(folder.substr(slash + 1)) : 0;
    }
    if (dir < 0) return;
    if (TakeDirLock(dir, Files::LockWaitMs) == 0) {
        MediumOf(dir).MakeRoom(dir, slots);
        UnlockDir(dir);
    }
    sys::Close(dir);
}

namespace {

// The place's folder, made where allowed, checked as one no one else may change, and locked.
int OpenLocked(const BackupPlace& place, bool make, std::string& problem) {
    const std::string& folder = place.folder;
    int dir = OpenPlace(place, make, problem);
    if (dir < 0) {
        if (problem.empty()) problem = folder + " does not exist";
        return -1;
    }
    // Whoever else may change the folder may delete or swap the copies: they would guard nothing.
    // FAT has no owners, and the mode it shows is the mount's.
    if (std::string refusal = ForeignFolder(dir); !refusal.empty()) {
        problem = folder + " " + refusal + "; backups are kept only in a folder no one else may change";
        sys::Close(dir);
        return -1;
    }
    // Another copy keeping its own backups here must not have its scratch file swept away.
    if (const int e = TakeDirLock(dir, Files::LockWaitMs); e != 0) {
        problem = folder + (e == EWOULDBLOCK ? std::string(" is in use by another copy of the program")
                                             : std::string(": ") + std::strerror(e));
        sys::Close(dir);
        return -1;
    }
    return dir;
}

}  // namespace

bool StoreBackups(const BackupPlace& place, const std::vector<BackupItem>& items, const std::string& why,
                  std::vector<std::string>& storedAs, std::string& problem, size_t* failed) {
    storedAs.clear();
    const std::string& folder = place.folder;
    auto fail = [&](size_t i) {
        if (failed) *failed = i;
        return false;
    };
    for (size_t i = 0; i < items.size(); ++i) {
        const std::string& name = items[i].name;
        if (folder.empty() || name.empty() || name.find('/') != std::string::npos || name == "." ||
            name == "..") {
            problem = "no usable backup name";
            return fail(i);
        }
    }
    const int dir = OpenLocked(place, true, problem);
    if (dir < 0) return fail(0);
    SweepScratchAt(dir);
    const Medium& medium = MediumOf(dir);
    bool ok = true;
    size_t at = 0;
    for (; at < items.size(); ++at) {
        // The log's line goes first: a copy the log does not name is never left, and on FAT, where
        // the copy's name is a short one, the line is all that says what it is.
        const std::string& name = items[at].name;
        HostFailure f;
        std::string chosen, noted, made;
        if (!medium.NameKeptCopy(dir, name, chosen, noted)) {
            problem = "cannot write " + folder + "/" + name + ": " + std::strerror(errno ? errno : EINVAL);
            ok = false;
        } else if (!AppendKeptLine(dir, chosen + "\t" + why + (noted.empty() ? "" : "\t" + noted) + "\n")) {
            problem =
                "cannot note " + chosen + " in " + folder + "/" + KeptLogName + ": " + std::strerror(errno);
            ok = false;
        } else if (!CreateNewAt(dir, {chosen}, std::string(items[at].bytes), 0600, made, f)) {
            problem =
                "cannot write " + folder + "/" + (made.empty() ? chosen : made) + ": " + std::strerror(f.err);
            ok = false;
        }
        if (!ok) break;
        storedAs.push_back(made);
    }
    if (!ok) {
        // One option's copies are kept all or none: a copy left of a refused option would be
        // taken for one of a change that never happened.
        for (const std::string& name : storedAs) {
            HostFailure f;
            if (!RemoveAt(dir, name, f))
                problem += "; the copy " + folder + "/" + name + " kept before it stays (" +
                           std::strerror(f.err) + ")";
        }
        storedAs.clear();
    }
    UnlockDir(dir);
    sys::Close(dir);
    return ok || fail(at);
}

bool StoreBackup(const BackupPlace& place, const std::string& name, const std::string& why,
                 std::string_view bytes, std::string& storedAs, std::string& problem) {
    std::vector<std::string> as;
    if (!StoreBackups(place, {{name, bytes}}, why, as, problem)) return false;
    storedAs = as.front();
    return true;
}

bool RemoveKeptCopies(const BackupPlace& place, const std::vector<std::string>& names,
                      std::vector<std::string>& removed, std::string& problem) {
    removed.clear();
    const int dir = OpenLocked(place, false, problem);
    if (dir < 0) return false;
    bool ok = true;
    for (const std::string& name : names) {
        HostFailure f;
        if (!RemoveAt(dir, name, f)) {
            problem = "cannot remove " + place.folder + "/" + name + ": " +
                      (f.detail.empty() ? std::strerror(f.err) : f.detail);
            ok = false;
            break;
        }
        removed.push_back(name);
    }
    // Their lines go too: the room they took in the log is free for the copies to come.
    if (!removed.empty() && !DropGoneKeptLines(dir)) {
        const std::string why =
            std::string(KeptLogName) + " could not be written anew: " + std::strerror(errno);
        problem = ok ? why : problem + "; " + why;
        ok = false;
    }
    UnlockDir(dir);
    sys::Close(dir);
    return ok;
}

}  // namespace nu
