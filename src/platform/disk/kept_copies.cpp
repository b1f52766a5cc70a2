/*
 * Reads the backup folder and keeps its log in step with the copies in it. Listing gathers
 * directory entries and log text here and leaves the matching and sorting to KeptCopiesOf.
 * Appending tries the plain way first and rewrites the log only when it is full. ShortCopyName
 * picks its numbers from both the log and the folder, so the log must keep the highest number
 * given. Work goes through an open folder descriptor, which stays the same folder even if its path
 * is renamed.
 */
#include "platform/disk/kept_copies.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>

#include "platform/disk/beneath.h"
#include "platform/disk/files.h"
#include "platform/disk/medium.h"
#include "platform/disk/save.h"
#include "platform/disk/sys.h"
#include "text.h"

namespace nu {

namespace {

// Where a log is there and cannot be read: false. Without one, or with one that cannot be read,
// copies with long names are still listed.
bool ReadNotes(int dirFd, KeptLogText& log) {
    // A missing log is success with no notes; any other failure leaves its reason in errno.
    log = {};
    std::string text;
    HostFailure f;
    if (!ReadRegularAt(dirFd, KeptLogName, KeptLogLimit, text, f)) {
        errno = f.err;
        return f.err == ENOENT;
    }
    log = ParseKeptLog(text);
    return true;
}

constexpr const char* Base36 = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Returns -1 in two ways: with `missing` set and no `problem` for a folder that is not there, or
// with `problem` filled for anything else. Callers decide whether a missing folder is an error.
int OpenFolder(const std::string& folder, std::string& problem, bool& missing) {
    missing = false;
    int fd = sys::Open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) return fd;
    // errno is saved at once, since building the text could change it.
    const int e = errno;
    if (e == ENOENT) {
        missing = true;
        return -1;
    }
    problem = folder + (e == ENOTDIR || e == ELOOP ? " is not a folder (a link or a file stands there)"
                                                   : std::string(": ") + std::strerror(e));
    return -1;
}

}  // namespace

bool ListKeptCopies(const std::string& folder, std::vector<KeptCopy>& out, std::string& problem,
                    std::vector<std::string>* passedOver) {
    out.clear();
    bool missing = false;
    int fd = OpenFolder(folder, problem, missing);
    // A missing folder is a good answer with an empty list; other failures return false.
    if (fd < 0) return missing;
    // A copy a cut broke off is taken away before the folder is listed.
    SettleAt(fd, Files::LockWaitMs);
    std::string log;
    HostFailure f;
    // Without the log, copies with long names are still listed.
    if (!ReadRegularAt(fd, KeptLogName, KeptLogLimit, log, f)) log.clear();
    DIR* d = sys::OpenDirStream(fd);
    if (!d) {
        problem = folder + ": " + std::strerror(errno);
        sys::Close(fd);
        return false;
    }
    std::vector<FolderEntry> entries;
    while (dirent* e = ::readdir(d)) {
        FolderEntry entry{e->d_name};
        struct stat st {};
        // Links are not followed, so a link stays non-regular. Such entries are still passed on,
        // because KeptCopiesOf can report a misleading name even when it is no regular file.
        if (sys::Fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
            entry.regular = true;
            entry.size = static_cast<long long>(st.st_size);
        }
        entries.push_back(std::move(entry));
    }
    ::closedir(d);
    // The descriptor serves Fstatat all through the loop, so it is closed only after the stream.
    sys::Close(fd);
    out = KeptCopiesOf(entries, log, passedOver);
    return true;
}

namespace {

// The log written anew with only the lines of the copies still in the folder, and `line` behind
// them; EFBIG where they and the line do not fit.
bool CompactAndAppend(int dir, const std::string& line) {
    std::string log;
    HostFailure f;
    if (!ReadRegularAt(dir, KeptLogName, KeptLogLimit, log, f)) {
        errno = f.err;
        return false;
    }
    // Names of every kind count as present here, not only regular files.
    std::set<std::string> present;
    DIR* d = sys::OpenDirStream(dir);
    if (!d) return false;
    while (dirent* e = ::readdir(d)) present.insert(e->d_name);
    ::closedir(d);
    std::string kept = CompactKeptLog(log, present);
    // The kept text is either empty or ends in a newline, so a newline leading `line` would only
    // make an empty line and is dropped.
    const std::string tail = !line.empty() && line.front() == '\n' ? line.substr(1) : line;
    if (kept.size() + tail.size() > KeptLogLimit) {
        errno = EFBIG;
        return false;
    }
    // With nothing to add and nothing lost, the log is not rewritten.
    if (tail.empty() && kept == log) return true;
    if (!ReplaceAt(dir, KeptLogName, kept + tail, f)) {
        errno = f.err;
        return false;
    }
    return true;
}

}  // namespace

bool AppendKeptLine(int dir, const std::string& text) {
    // Only a full log leads to compaction; any other failure is returned with its errno untouched.
    if (MediumOf(dir).AppendLine(dir, KeptLogName, text, KeptLogLimit)) return true;
    // Years of copies fill the log: the lines of those removed since make room.
    return errno == EFBIG && CompactAndAppend(dir, text);
}

bool DropGoneKeptLines(int dirFd) {
    // Without a log there is nothing to drop, and the read in CompactAndAppend would fail with
    // ENOENT.
    if (KindAt(dirFd, KeptLogName) == EntryKind::Missing) return true;
    return CompactAndAppend(dirFd, "");
}

bool ShortCopyName(int dirFd, const std::string& longName, std::string& shortName, std::string& noted) {
    std::string file, stamp;
    // A name without a valid stamp is taken whole as the file name.
    if (!SplitCopyName(longName, file, stamp)) file = longName;
    std::string ext;
    // A dot in first place starts no extension, so ".profile" has none and ends up as BAK.
    if (const size_t dot = file.rfind('.'); dot != std::string::npos && dot > 0) ext = file.substr(dot + 1);
    bool plain = !ext.empty() && ext.size() <= 3;
    ext = AsciiUpper(ext);
    for (char c : ext) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') plain = false;
    }
    // "a.txt" gives TXT; "a.html" is too long and "a" has nothing, so both give BAK.
    if (!plain) ext = "BAK";
    long last = -1;
    std::vector<std::string> longNames;
    // A number or name the log has given once is never given again.
    KeptLogText log;
    // With a log that cannot be read, the numbers already given are unknown, so no name is handed
    // out.
    if (!ReadNotes(dirFd, log)) return false;
    for (const auto& [name, note] : log.notes) {
        // ShortCopyNumber gives -1 for names of another shape, which leaves `last` alone; with
        // none at all the first number is 0.
        last = std::max(last, ShortCopyNumber(name));
        longNames.push_back(note.longName.empty() ? name : note.longName);
    }
    DIR* d = sys::OpenDirStream(dirFd);
    if (!d) return false;
    while (dirent* e = ::readdir(d)) {
        last = std::max(last, ShortCopyNumber(e->d_name));
        longNames.push_back(e->d_name);
    }
    ::closedir(d);
    const long next = last + 1;
    // Six base-36 digits end at 36^6 - 1.
    if (next >= 36L * 36 * 36 * 36 * 36 * 36) return false;
    shortName = "NU000000." + ext;
    // Digits are filled from the right, places 7 down to 2: 37 leaves 1 in place 7, then 37 / 36 =
    // 1 in place 6, giving "NU000011".
    for (long n = next, i = 7; i >= 2; --i, n /= 36) shortName[static_cast<size_t>(i)] = Base36[n % 36];
    noted = longName;
    // The suffix is put on the original long name each time: if it and its "-2" are taken, "-3" is
    // next.
    for (int n = 2; std::find(longNames.begin(), longNames.end(), noted) != longNames.end(); ++n)
        noted = longName + "-" + std::to_string(n);
    return true;
}

void SettleFolder(const std::string& folder) {
    const int fd = sys::Open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    SettleAt(fd, Files::LockWaitMs);
    // The sweep runs only under the folder's lock, asked for with no wait; if it is not had at
    // once, scratch files stay for another time.
    if (TakeDirLock(fd, 0) == 0) {
        SweepScratchAt(fd);
        UnlockDir(fd);
    }
    sys::Close(fd);
}

bool ReadKeptCopy(const std::string& folder, const std::string& name, size_t limit, std::string& bytes,
                  std::string& problem) {
    bool missing = false;
    int fd = OpenFolder(folder, problem, missing);
    if (fd < 0) {
        // Unlike in ListKeptCopies, a missing folder is a failure here, since a certain copy was
        // asked for.
        if (missing) problem = folder + " does not exist";
        return false;
    }
    HostFailure f;
    const bool ok = ReadRegularAt(fd, name, limit, bytes, f);
    sys::Close(fd);
    if (!ok) problem = folder + "/" + name + ": " + (f.detail.empty() ? std::strerror(f.err) : f.detail);
    return ok;
}

}  // namespace nu

namespace nu {

bool TakeOwnerAndModeOf(const std::string& model, const std::string& target, std::string& problem) {
    struct stat from {};
    if (sys::Fstatat(AT_FDCWD, model.c_str(), &from, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(from.st_mode)) {
        problem = model + ": " + std::strerror(errno ? errno : EINVAL);
        return false;
    }
    // O_NONBLOCK keeps the open from hanging on a pipe under that name. Reading rights are enough
    // to change owner and mode through the descriptor.
    int fd = sys::Open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        problem = target + ": " + std::strerror(errno);
        return false;
    }
    // FAT keeps no owners or modes (the mount gives every file the same): its refusal is no failure.
    auto kept = [&](int r) {
        return r == 0 || errno == ENOSYS || errno == EOPNOTSUPP ||
               (errno == EPERM && !MediumOf(fd).HasOwners());
    };
    bool ok = true;
    // The owner goes first because changing it can clear the set-user-ID and set-group-ID bits,
    // which the mode set afterwards puts back.
    if (::geteuid() == 0 && !kept(sys::Fchown(fd, from.st_uid, from.st_gid))) ok = false;
    if (ok && !kept(sys::Fchmod(fd, from.st_mode & 07777))) ok = false;
    if (!ok) problem = target + ": " + std::strerror(errno);
    sys::Close(fd);
    return ok;
}

}  // namespace nu
