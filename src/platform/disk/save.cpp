#include "platform/disk/save.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "platform/disk/sys.h"

namespace nu {

namespace {

constexpr long MsdosMagic = 0x4d44;  // vfat and msdos alike
constexpr long FuseMagic = 0x65735546;
constexpr int ReadFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

bool Fail(HostFailure& failure, int e) {
    failure = {e, ""};
    return false;
}

// What a file system cannot do is no failure of the flush.
bool FlushUnneeded(int e) {
    return e == EINVAL || e == EROFS || e == ENOSYS || e == EOPNOTSUPP;
}

// On FAT a flush of the whole file system writes a renamed file's new entry in one piece with its
// start and size, where the directory's own flush would write the entry empty and the rest later.
bool FlushDisk(int fd, bool unordered, HostFailure& failure) {
    return !unordered || sys::Syncfs(fd) == 0 || FlushUnneeded(errno) || Fail(failure, errno);
}

// The directory's entries, and on an unordered medium the whole file system first: there the
// directory entry of a renamed file is written with the file, not with the directory.
bool Flush(int dirFd, bool unordered, HostFailure& failure) {
    if (!FlushDisk(dirFd, unordered, failure)) return false;
    if (sys::Fsync(dirFd) != 0 && !FlushUnneeded(errno)) return Fail(failure, errno);
    return true;
}

std::string ScratchName(unsigned n) {
    return std::string(ScratchPrefix) + std::to_string(::getpid()) + "-" + std::to_string(n);
}

// A new file being written: nameless (fd only) or under a scratch name.
struct NewFile {
    int fd = -1;
    std::string scratch;
};

// The name goes before the clusters: on FAT a cut between the two must never leave a name on
// clusters the table calls free.
void Discard(int dirFd, NewFile& nf, bool unordered = false) {
    if (!nf.scratch.empty()) {
        HostFailure ignored;
        if (sys::Unlinkat(dirFd, nf.scratch.c_str(), 0) == 0 && unordered) Flush(dirFd, unordered, ignored);
    }
    if (nf.fd >= 0) sys::Close(nf.fd);
    nf = {};
}

// Writes bytes into a new file and flushes it. Nameless where allowed and the file system can make
// one, so a kill while writing leaves nothing; otherwise under a scratch name the next sweep takes.
// `fixed`, where given, is the name the file is made under at once (never one taken), as it is on a
// medium where names are not moved.
bool WriteNewFile(int dirFd, mode_t mode, const std::string& bytes, bool unordered, bool nameless,
                  NewFile& nf, HostFailure& failure, const std::string& fixed = {}) {
    nf = {};
    if (nameless && fixed.empty()) nf.fd = sys::Openat(dirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    for (unsigned n = 0; nf.fd < 0; ++n) {
        const std::string name = fixed.empty() ? ScratchName(n) : fixed;
        nf.fd = sys::Openat(dirFd, name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, mode);
        if (nf.fd >= 0)
            nf.scratch = name;
        else if (errno != EEXIST || n > 100 || !fixed.empty())
            return Fail(failure, errno);
    }
    // FAT keeps no modes: its refusal to take one is no failure.
    if (sys::Fchmod(nf.fd, mode) != 0 && errno != ENOSYS && errno != EOPNOTSUPP &&
        !(unordered && errno == EPERM)) {
        const int e = errno;
        Discard(dirFd, nf, unordered);
        return Fail(failure, e);
    }
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put =
            sys::Pwrite(nf.fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            const int e = put < 0 ? errno : ENOSPC;
            Discard(dirFd, nf, unordered);
            return Fail(failure, e);
        }
        done += static_cast<size_t>(put);
    }
    // On FAT the file's own flush writes its entry before the table; the directory's flush, made
    // first, puts the table on the disk while the entry still points nowhere.
    if (unordered && sys::Fsync(dirFd) != 0 && !FlushUnneeded(errno)) {
        const int e = errno;
        Discard(dirFd, nf, unordered);
        return Fail(failure, e);
    }
    if (sys::Fsync(nf.fd) != 0) {
        const int e = errno;
        Discard(dirFd, nf, unordered);
        return Fail(failure, e);
    }
    return true;
}

// Gives a nameless file a name, never replacing one: through /proc/self/fd, or, where /proc is not
// mounted, through the handle itself. 0, EEXIST, or why the file cannot be named this way.
int NameNameless(int fd, int dirFd, const std::string& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (sys::Linkat(AT_FDCWD, self.c_str(), dirFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    int e = errno;
    if (e == ENOENT) {
        if (sys::Linkat(fd, "", dirFd, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
        e = errno;
    }
    return e;
}

// Moves a scratch file to a name not yet taken: a link where the file system has links, a rename
// that refuses to replace where it has that, and otherwise a look and a rename under the lock.
int PlaceNoReplace(int dirFd, const std::string& from, const std::string& to) {
    if (sys::Linkat(dirFd, from.c_str(), dirFd, to.c_str(), 0) == 0) {
        sys::Unlinkat(dirFd, from.c_str(), 0);  // the next sweep takes it if this fails
        return 0;
    }
    if (errno == EEXIST) return EEXIST;
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS && errno != EMLINK) return errno;
    if (sys::RenameatNoReplace(dirFd, from.c_str(), dirFd, to.c_str()) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    struct stat st {};
    if (sys::Fstatat(dirFd, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    if (errno != ENOENT) return errno;
    return sys::Renameat(dirFd, from.c_str(), dirFd, to.c_str()) == 0 ? 0 : errno;
}

// The new file, whole and flushed, under a scratch name of its own, ready to be renamed.
bool WriteScratch(int dirFd, mode_t mode, const std::string& bytes, bool unordered, NewFile& nf,
                  HostFailure& failure) {
    if (!WriteNewFile(dirFd, mode, bytes, unordered, true, nf, failure)) return false;
    for (unsigned n = 0; nf.scratch.empty(); ++n) {
        const int e = NameNameless(nf.fd, dirFd, ScratchName(n));
        if (e == 0)
            nf.scratch = ScratchName(n);
        else if (e != EEXIST || n > 100) {
            // It cannot be named: written again under a name from the start.
            Discard(dirFd, nf);
            return WriteNewFile(dirFd, mode, bytes, unordered, false, nf, failure);
        }
    }
    return true;
}

bool CloseNew(NewFile& nf, HostFailure& failure) {
    const int fd = nf.fd;
    nf.fd = -1;
    // A network file system may report a failed write only now.
    return sys::Close(fd) == 0 || Fail(failure, errno);
}

// On an unordered medium a file's clusters must be freed only in a flush after the one that took
// its name away, or a cut between the two leaves a name on free clusters. Holding the old file open
// keeps them until then.
// Not on FUSE: its library hides a file removed while open under a new name (.fuse_hidden...), one
// more rename and a removal at the close, which a FAT daemon writes as it likes; there the
// daemon frees the clusters when it takes the name away.
bool FuseMedium(int dirFd) {
    struct statfs fs {};
    return sys::Fstatfs(dirFd, &fs) == 0 && fs.f_type == FuseMagic;
}

int HoldOld(int dirFd, const std::string& name, bool unordered, bool existed) {
    if (!unordered || !existed || FuseMedium(dirFd)) return -2;
    return sys::Openat(dirFd, name.c_str(), ReadFlags);
}

bool LetGo(int dirFd, int held, bool unordered, HostFailure& failure) {
    if (held < 0) return true;
    sys::Close(held);
    return Flush(dirFd, unordered, failure);
}

// Takes a name off the disk with the old file's clusters held (see HoldOld) until that is flushed.
bool UnlinkHolding(int dirFd, const char* name, int held, bool unordered, bool goneIsDone,
                   HostFailure& failure) {
    if (sys::Unlinkat(dirFd, name, 0) != 0 && !(goneIsDone && errno == ENOENT)) {
        const int e = errno;
        if (held >= 0) sys::Close(held);
        return Fail(failure, e);
    }
    if (!Flush(dirFd, unordered, failure)) {
        if (held >= 0) sys::Close(held);
        return false;
    }
    return LetGo(dirFd, held, unordered, failure);
}

// Renames a flushed scratch file over name, with the old file's clusters kept until the new name
// is on the disk.
bool SwapIn(int dirFd, const std::string& name, bool existed, bool unordered, NewFile& nf,
            HostFailure& failure) {
    if (!CloseNew(nf, failure)) {
        Discard(dirFd, nf);
        return false;
    }
    const int held = HoldOld(dirFd, name, unordered, existed);
    if (held == -1) {
        const int e = errno;
        Discard(dirFd, nf);
        return Fail(failure, e);
    }
    if (sys::Renameat(dirFd, nf.scratch.c_str(), dirFd, name.c_str()) != 0) {
        const int e = errno;
        if (held >= 0) sys::Close(held);
        Discard(dirFd, nf);
        return Fail(failure, e);
    }
    nf.scratch.clear();
    if (!Flush(dirFd, unordered, failure)) {
        if (held >= 0) sys::Close(held);
        return false;
    }
    return LetGo(dirFd, held, unordered, failure);
}

uint64_t Fnv(const std::string& bytes) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
    return h;
}

std::string Hex(uint64_t v) {
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016" PRIx64, v);
    return buf;
}

// The intent record: what the change is, the old file's bytes to undo it, and the new file's size
// and digest to see that it was done. Its last line seals the rest, so a torn record is no record.
struct Intent {
    std::string name;
    bool oldExisted = false;
    bool inPlace = false;  // the file is rewritten where it is, not swapped for a new one
    std::string oldBytes;
    size_t newSize = 0;
    uint64_t newHash = 0;
};

constexpr size_t SealLength = 21;  // "end " + 16 hex digits + "\n"

std::string EncodeIntent(const Intent& in) {
    std::string text = "NUTRONA INTENT 1\nname " + in.name + "\nhow " + (in.inPlace ? "in-place" : "swap") +
                       "\nold " + (in.oldExisted ? "1 " : "0 ") + std::to_string(in.oldBytes.size()) + " " +
                       Hex(Fnv(in.oldBytes)) + "\nnew " + std::to_string(in.newSize) + " " + Hex(in.newHash) +
                       "\ndata\n" + in.oldBytes + "\n";
    return text + "end " + Hex(Fnv(text)) + "\n";
}

bool PlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos && name.find('\n') == std::string::npos;
}

bool DecodeIntent(const std::string& text, Intent& out) {
    if (text.size() < SealLength) return false;
    const std::string body = text.substr(0, text.size() - SealLength);
    if (text.compare(body.size(), SealLength, "end " + Hex(Fnv(body)) + "\n") != 0) return false;
    size_t at = 0;
    auto line = [&](std::string& l) {
        const size_t nl = body.find('\n', at);
        if (nl == std::string::npos) return false;
        l = body.substr(at, nl - at);
        at = nl + 1;
        return true;
    };
    std::string l, oldHash;
    unsigned long long oldSize = 0, newSize = 0;
    char hashText[17] = {};
    int oldFlag = 0;
    if (!line(l) || l != "NUTRONA INTENT 1") return false;
    if (!line(l) || l.rfind("name ", 0) != 0) return false;
    out.name = l.substr(5);
    if (!line(l) || (l != "how swap" && l != "how in-place")) return false;
    out.inPlace = l == "how in-place";
    if (!line(l) || std::sscanf(l.c_str(), "old %d %llu %16s", &oldFlag, &oldSize, hashText) != 3)
        return false;
    oldHash = hashText;
    if (!line(l) || std::sscanf(l.c_str(), "new %llu %16s", &newSize, hashText) != 2) return false;
    out.newHash = std::strtoull(hashText, nullptr, 16);
    out.newSize = static_cast<size_t>(newSize);
    if (!line(l) || l != "data") return false;
    if (oldSize > MaxKeptBytes || at + oldSize + 1 != body.size()) return false;
    out.oldBytes = body.substr(at, static_cast<size_t>(oldSize));
    out.oldExisted = oldFlag == 1;
    return PlainName(out.name) && Hex(Fnv(out.oldBytes)) == oldHash;
}

// The record is removed as any file is on this medium.
bool DropIntent(int dirFd, HostFailure& failure) {
    const bool unordered = UnorderedMedium(dirFd);
    const int held = HoldOld(dirFd, IntentName, unordered, true);
    return UnlinkHolding(dirFd, IntentName, held, unordered, true, failure);
}

// Where a rename cannot be ordered (FAT writes the new entry and drops the old one in sectors a cut
// may split, leaving two names on one file's clusters), a file is made under its own name at once:
// its entry empty, then its bytes and the table, then the entry that points into them. A cut on the
// way leaves a short or empty file, which the intent record made first undoes.
bool MakeNamed(int dirFd, const std::string& name, mode_t mode, const std::string& bytes,
               HostFailure& failure) {
    NewFile nf;
    if (!WriteNewFile(dirFd, mode, bytes, true, false, nf, failure, name)) return false;
    nf.scratch.clear();
    if (!CloseNew(nf, failure)) return false;
    return Flush(dirFd, true, failure);
}

bool ArmIntent(int dirFd, const Intent& in, bool unordered, HostFailure& failure) {
    // A record still there is one the last recovery could not settle: it is never written over.
    if (unordered) return MakeNamed(dirFd, IntentName, 0600, EncodeIntent(in), failure);
    NewFile nf;
    if (!WriteScratch(dirFd, 0600, EncodeIntent(in), unordered, nf, failure)) return false;
    return SwapIn(dirFd, IntentName, false, unordered, nf, failure);
}

bool SameAs(bool exists, const std::string& bytes, bool wantExists, size_t size, uint64_t hash) {
    if (exists != wantExists) return false;
    return !exists || (bytes.size() == size && Fnv(bytes) == hash);
}

// Writes bytes over the file where it stands, as the same file with the same names, owner and
// attributes, and flushes it.
bool RewriteInPlace(int dirFd, const std::string& name, const struct stat& was, const std::string& bytes,
                    HostFailure& failure) {
    const int fd = sys::Openat(dirFd, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return Fail(failure, errno == ELOOP ? ELOOP : errno);
    struct stat st {};
    auto fail = [&](int e) {
        sys::Close(fd);
        return Fail(failure, e);
    };
    if (sys::Fstat(fd, &st) != 0) return fail(errno);
    // Another file put under the name since the look is not the one to rewrite.
    if (st.st_dev != was.st_dev || st.st_ino != was.st_ino || !S_ISREG(st.st_mode)) return fail(ESTALE);
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put =
            sys::Pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return fail(put < 0 ? errno : ENOSPC);
        done += static_cast<size_t>(put);
    }
    if (sys::Ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) return fail(errno);
    if (sys::Fsync(fd) != 0) return fail(errno);
    return sys::Close(fd) == 0 || Fail(failure, errno);
}

// Gives the new file what the old one was beyond its bytes: group (and owner, where this run may),
// mode, ACLs and extended attributes. False where any of it cannot be carried over.
bool CarryOver(int dirFd, const std::string& name, const struct stat& was, int to) {
    const bool root = ::geteuid() == 0;
    if (was.st_uid != ::geteuid() || was.st_gid != ::getegid()) {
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
        std::string value(65536, '\0');
        const ssize_t len = sys::Fgetxattr(from, n.c_str(), value.data(), value.size());
        ok = len >= 0 && sys::Fsetxattr(to, n.c_str(), value.data(), static_cast<size_t>(len), 0) == 0;
    }
    sys::Close(from);
    return ok;
}

// Whole or undone either way once a change under the record ends; a record left behind is settled
// at the next open of the folder.
bool Conclude(int dirFd, bool done) {
    HostFailure ignored;
    if (done)
        DropIntent(dirFd, ignored);
    else
        RecoverAt(dirFd);
    return done;
}

// Rewrites the file in place with the old bytes kept in the intent record until it is whole.
bool ReplaceInPlace(int dirFd, const std::string& name, const struct stat& was, const std::string& bytes,
                    bool unordered, HostFailure& failure) {
    Intent in{name, true, true, {}, bytes.size(), Fnv(bytes)};
    if (!ReadRegularAt(dirFd, name, MaxKeptBytes, in.oldBytes, failure)) return false;
    if (!ArmIntent(dirFd, in, unordered, failure)) {
        HostFailure ignored;
        DropIntent(dirFd, ignored);
        return false;
    }
    return Conclude(dirFd, RewriteInPlace(dirFd, name, was, bytes, failure));
}

// Where a rename cannot be ordered: the old file's name taken off the disk, then the new file made
// under it, with the old bytes in the intent record until the new file is whole.
bool ReplaceByName(int dirFd, const std::string& name, bool existed, mode_t mode, const std::string& bytes,
                   HostFailure& failure) {
    Intent in{name, existed, false, {}, bytes.size(), Fnv(bytes)};
    if (existed && !ReadRegularAt(dirFd, name, MaxKeptBytes, in.oldBytes, failure)) return false;
    if (!ArmIntent(dirFd, in, true, failure)) {
        RecoverAt(dirFd);
        return false;
    }
    bool done = true;
    if (existed) {
        const int held = HoldOld(dirFd, name, true, true);
        done = held != -1 ? UnlinkHolding(dirFd, name.c_str(), held, true, false, failure)
                          : Fail(failure, errno);
    }
    if (done) done = MakeNamed(dirFd, name, mode, bytes, failure);
    return Conclude(dirFd, done);
}

// A new file under the first free name, made there at once, with an intent record that undoes a
// part of it a cut leaves. The caller's lock keeps the name free.
bool CreateByName(int dirFd, const std::vector<std::string>& names, const std::string& bytes, mode_t mode,
                  std::string& chosen, HostFailure& failure) {
    RecoverAt(dirFd);
    for (const std::string& name : names) {
        if (KindAt(dirFd, name) != EntryKind::Missing) continue;
        chosen = name;
        break;
    }
    if (chosen.empty()) return Fail(failure, EEXIST);
    if (!ArmIntent(dirFd, Intent{chosen, false, false, {}, bytes.size(), Fnv(bytes)}, true, failure)) {
        RecoverAt(dirFd);
        chosen.clear();
        return false;
    }
    if (!Conclude(dirFd, MakeNamed(dirFd, chosen, mode, bytes, failure))) {
        chosen.clear();
        return false;
    }
    return true;
}

}  // namespace

bool UnorderedMedium(int dirFd) {
    struct statfs fs {};
    if (sys::Fstatfs(dirFd, &fs) != 0) return true;
    return fs.f_type == MsdosMagic || fs.f_type == FuseMagic;
}

bool ReplaceAt(int dirFd, const std::string& name, const std::string& bytes, HostFailure& failure) {
    failure = {};
    struct stat st {};
    EntryKind kind;
    if (!LookForFile(dirFd, name, EISDIR, true, st, kind, failure)) return false;
    const bool existed = kind == EntryKind::Regular;
    mode_t mode = existed ? (st.st_mode & 07777) : 0666;
    if (!existed) {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode &= ~mask;
    }
    const bool unordered = UnorderedMedium(dirFd);
    // A record a broken-off change left is settled before a new one is made.
    RecoverAt(dirFd);
    // FAT has no owners, links or attributes to keep; elsewhere a file with another name, or one a
    // new file could not be given back to its owner, is rewritten where it is.
    const bool root = ::geteuid() == 0;
    if (existed && (st.st_nlink > 1 || (!unordered && !root && st.st_uid != ::geteuid())))
        return ReplaceInPlace(dirFd, name, st, bytes, unordered, failure);
    if (unordered) return ReplaceByName(dirFd, name, existed, mode, bytes, failure);
    NewFile nf;
    bool done = WriteScratch(dirFd, mode, bytes, unordered, nf, failure);
    if (done && existed && !CarryOver(dirFd, name, st, nf.fd)) {
        Discard(dirFd, nf);
        return ReplaceInPlace(dirFd, name, st, bytes, unordered, failure);
    }
    return done && SwapIn(dirFd, name, existed, unordered, nf, failure);
}

bool CreateNewAt(int dirFd, const std::vector<std::string>& names, const std::string& bytes, mode_t mode,
                 std::string& chosen, HostFailure& failure) {
    failure = {};
    chosen.clear();
    const bool unordered = UnorderedMedium(dirFd);
    if (unordered) return CreateByName(dirFd, names, bytes, mode, chosen, failure);
    NewFile nf;
    if (!WriteNewFile(dirFd, mode, bytes, unordered, true, nf, failure)) return false;
    for (const std::string& name : names) {
        int e;
        if (nf.scratch.empty()) {
            e = NameNameless(nf.fd, dirFd, name);
            if (e != 0 && e != EEXIST) {
                // Named again from the start where a nameless file cannot get its name.
                Discard(dirFd, nf);
                if (!WriteNewFile(dirFd, mode, bytes, unordered, false, nf, failure)) return false;
                e = PlaceNoReplace(dirFd, nf.scratch, name);
            }
        } else {
            e = PlaceNoReplace(dirFd, nf.scratch, name);
        }
        if (e == 0) {
            chosen = name;
            nf.scratch.clear();
            break;
        }
        if (e != EEXIST) {
            Discard(dirFd, nf);
            return Fail(failure, e);
        }
    }
    if (chosen.empty()) {
        Discard(dirFd, nf);
        return Fail(failure, EEXIST);
    }
    if (!CloseNew(nf, failure)) return false;
    return Flush(dirFd, unordered, failure);
}

bool RemoveAt(int dirFd, const std::string& name, HostFailure& failure) {
    failure = {};
    struct stat st {};
    EntryKind kind;
    // A directory of that name is not the file.
    if (!LookForFile(dirFd, name, ENOENT, false, st, kind, failure)) return false;
    const bool unordered = UnorderedMedium(dirFd);
    const int held = HoldOld(dirFd, name, unordered, true);
    if (held == -1) return Fail(failure, errno);
    return UnlinkHolding(dirFd, name.c_str(), held, unordered, false, failure);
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
        if (IsScratchName(e->d_name, &pid) && stale.size() < 64 && !RunningCopy(pid))
            stale.push_back(e->d_name);
    }
    ::closedir(d);
    const bool unordered = stale.empty() ? false : UnorderedMedium(dirFd);
    for (const auto& n : stale) {
        struct stat st {};
        if (KindAt(dirFd, n, &st) != EntryKind::Regular || st.st_nlink != 1) continue;
        if (unordered && st.st_size != 0) continue;
        sys::Unlinkat(dirFd, n.c_str(), 0);
    }
}

void SettleAt(int dirFd, int waitMs) {
    if (KindAt(dirFd, IntentName) == EntryKind::Missing || TakeDirLock(dirFd, waitMs) != 0) return;
    RecoverAt(dirFd);
    UnlockDir(dirFd);
}

void RecoverAt(int dirFd) {
    if (KindAt(dirFd, IntentName) == EntryKind::Missing) return;
    std::string text;
    HostFailure f;
    Intent in;
    if (!ReadRegularAt(dirFd, IntentName, MaxKeptBytes + 4096, text, f)) return;
    // A torn record was never sealed, so the change it was to announce never began.
    if (!DecodeIntent(text, in)) {
        DropIntent(dirFd, f);
        return;
    }
    std::string now;
    const bool exists = ReadRegularAt(dirFd, in.name, MaxKeptBytes, now, f);
    if (!exists && f.err != ENOENT) return;  // something else stands there now: left as it is
    const bool isNew = SameAs(exists, now, true, in.newSize, in.newHash);
    const bool isOld = SameAs(exists, now, in.oldExisted, in.oldBytes.size(), Fnv(in.oldBytes));
    if (!isNew && !isOld) {
        const bool unordered = UnorderedMedium(dirFd);
        struct stat st {};
        const bool there = exists && sys::Fstatat(dirFd, in.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        bool undone;
        if (in.oldExisted && in.inPlace && there) {
            undone = RewriteInPlace(dirFd, in.name, st, in.oldBytes, f);
        } else if (unordered) {
            undone = (!exists || RemoveAt(dirFd, in.name, f)) &&
                     (!in.oldExisted ||
                      MakeNamed(dirFd, in.name, there ? (st.st_mode & 07777) : 0600, in.oldBytes, f));
        } else if (in.oldExisted) {
            NewFile nf;
            undone =
                WriteScratch(dirFd, there ? (st.st_mode & 07777) : 0600, in.oldBytes, unordered, nf, f) &&
                SwapIn(dirFd, in.name, there, unordered, nf, f);
        } else {
            undone = RemoveAt(dirFd, in.name, f);
        }
        if (!undone) return;  // the record stays for the next try
    }
    DropIntent(dirFd, f);
}

}  // namespace nu
