// The order of writes on a medium that may land one flush's sectors in any order and has no links
// (FAT and its kin, and whatever a FUSE daemon does): no name is ever moved. A change is announced
// by an intent record first; the old file's name is taken off the disk; the new file is made under
// its own name at once, its entry empty, then its bytes and the table, then the entry that points
// into them; the record goes last. A cut on the way leaves a short or empty file, which the next
// start undoes from the record.
#include <dirent.h>
#include <fcntl.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/disk/kept_copies.h"
#include "platform/disk/media.h"
#include "platform/disk/save.h"
#include "platform/disk/sys.h"
#include "platform/disk/write_steps.h"

namespace nu {

namespace {

using steps::Fail;
using steps::NewFile;

constexpr int ReadFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

// Whether `more` bytes after `size` reach past the clusters a file of that size has.
bool NeedsCluster(int dirFd, off_t size, size_t more) {
    struct statfs fs {};
    if (sys::Fstatfs(dirFd, &fs) != 0 || fs.f_bsize <= 0) return true;
    const auto cluster = static_cast<unsigned long long>(fs.f_bsize);
    const auto had = static_cast<unsigned long long>(size), now = had + more;
    return had > 0 && (had + cluster - 1) / cluster != (now + cluster - 1) / cluster;
}

}  // namespace

// A flush of the whole file system first: there a renamed or new file's entry is written in one
// piece with its start and size, where the directory's own flush would write the entry empty and
// the rest later. Then the directory's entries.
bool UnorderedMedium::Flush(int dirFd, HostFailure& failure) const {
    if (sys::Syncfs(dirFd) != 0 && !steps::FlushUnneeded(errno)) return Fail(failure, errno);
    return steps::FlushDir(dirFd, failure);
}

// 1. the entry, empty; 2. the bytes; 3. the table (the directory's flush, while the entry still
// points nowhere); 4. the file's own flush, which writes its entry; 5. the whole disk.
bool UnorderedMedium::MakeNamed(int dirFd, const std::string& name, mode_t mode, const std::string& bytes,
                                HostFailure& failure) const {
    NewFile nf;
    int e = steps::OpenNew(dirFd, mode, false, name, true, nf);
    if (!e) e = steps::PutAll(nf.fd, bytes);
    if (!e && sys::Fsync(dirFd) != 0 && !steps::FlushUnneeded(errno)) e = errno;
    if (!e && sys::Fsync(nf.fd) != 0) e = errno;
    if (e) {
        // The name goes before the clusters: a cut between the two must never leave a name on
        // clusters the table calls free.
        if (!nf.scratch.empty() && sys::Unlinkat(dirFd, nf.scratch.c_str(), 0) == 0) {
            HostFailure ignored;
            Flush(dirFd, ignored);
        }
        if (nf.fd >= 0) sys::Close(nf.fd);
        return Fail(failure, e);
    }
    if (!steps::CloseNew(nf, failure)) return false;
    return Flush(dirFd, failure);
}

// A file's clusters must be freed only in a flush after the one that took its name away, or a cut
// between the two leaves a name on free clusters: the old file is held open until then. Not on
// FUSE: its library hides a file removed while open under a new name (.fuse_hidden...), one more
// rename and a removal at the close, which a FAT daemon writes as it likes; there the daemon frees
// the clusters when it takes the name away.
bool UnorderedMedium::Remove(int dirFd, const std::string& name, bool goneIsDone,
                             HostFailure& failure) const {
    const int held = fuse_ ? -2 : sys::Openat(dirFd, name.c_str(), ReadFlags);
    if (held == -1 && !goneIsDone) return Fail(failure, errno);
    auto let = [&](bool ok) {
        if (held >= 0) sys::Close(held);
        return ok;
    };
    // 1. the name; 2. its flush.
    if (sys::Unlinkat(dirFd, name.c_str(), 0) != 0 && !(goneIsDone && errno == ENOENT))
        return let(Fail(failure, errno));
    if (!Flush(dirFd, failure)) return let(false);
    if (held < 0) return true;
    // 3. the clusters, let go; 4. their flush.
    sys::Close(held);
    return Flush(dirFd, failure);
}

// The record first; the old name off the disk; the new file under it; the record last.
bool UnorderedMedium::Replace(int dirFd, const std::string& name, const struct stat& was, mode_t mode,
                              const std::string& bytes, const std::vector<std::string>& gone,
                              HostFailure& failure) const {
    const bool existed = S_ISREG(was.st_mode);
    if (existed && was.st_nlink > 1) return ReplaceInPlace(dirFd, name, was, bytes, gone, failure);
    // The record's slot and the new file's (the old one's is free only once it has gone).
    MakeRoom(dirFd, SlotsOf(IntentName) + SlotsOf(name));
    Intent in{name, existed, false, {}, bytes.size(), Digest(bytes), gone};
    if (existed && !ReadRegularAt(dirFd, name, MaxKeptBytes, in.oldBytes, failure)) return false;
    if (!WriteIntent(dirFd, in, failure)) {
        RecoverWith(*this, dirFd);
        return false;
    }
    bool done = !existed || Remove(dirFd, name, false, failure);
    if (done) done = MakeNamed(dirFd, name, mode, bytes, failure);
    return Conclude(dirFd, done, failure, gone);
}

// A new file under the first free name, made there at once under a record that undoes a part of
// it a cut leaves. The caller's lock keeps the name free.
bool UnorderedMedium::Create(int dirFd, const std::vector<std::string>& names, const std::string& bytes,
                             mode_t mode, std::string& chosen, HostFailure& failure) const {
    RecoverWith(*this, dirFd);
    for (const std::string& name : names) {
        if (KindAt(dirFd, name) != EntryKind::Missing) continue;
        chosen = name;
        break;
    }
    if (chosen.empty()) return Fail(failure, EEXIST);
    MakeRoom(dirFd, SlotsOf(IntentName) + SlotsOf(chosen));
    if (!WriteIntent(dirFd, Intent{chosen, false, false, {}, bytes.size(), Digest(bytes), {}}, failure)) {
        RecoverWith(*this, dirFd);
        chosen.clear();
        return false;
    }
    if (!Conclude(dirFd, MakeNamed(dirFd, chosen, mode, bytes, failure), failure)) {
        chosen.clear();
        return false;
    }
    return true;
}

// A line that takes the log into a new cluster would link it onto a chain its entry already
// points at, and the link and the new cluster's end mark may land apart: there the log is written
// anew (Replace) instead of grown where it is. Otherwise: 1. the line; 2. its bytes written out and
// the table flushed (the directory's flush); 3. the log's own flush, which writes the entry with
// its grown size.
bool UnorderedMedium::AppendLine(int dirFd, const char* file, const std::string& text, size_t limit) const {
    steps::LogLine log;
    if (!steps::OpenLogForLine(dirFd, file, text, limit, log)) return false;
    if (NeedsCluster(dirFd, log.size, log.line.size())) {
        if (!steps::CloseLog(dirFd, file, log, 0)) return false;
        std::string whole;
        HostFailure f;
        bool ok = ReadRegularAt(dirFd, file, limit, whole, f);
        if (ok) ok = ReplaceAt(dirFd, file, whole + log.line, f);
        errno = ok ? 0 : f.err;
        return ok;
    }
    int e = 0;
    if (sys::Pwrite(log.fd, log.line.data(), log.line.size(), log.size) !=
        static_cast<ssize_t>(log.line.size())) {
        e = errno ? errno : ENOSPC;
        sys::Ftruncate(log.fd, log.size);  // no part of a line is left to run into the next
    }
    if (!e && !((sys::WriteOut(log.fd) == 0 || errno == EINVAL || errno == ENOSYS) &&
                (sys::Fsync(dirFd) == 0 || errno == EINVAL || errno == ENOSYS)))
        e = errno;
    if (!e && sys::Fsync(log.fd) != 0) e = errno;
    return steps::CloseLog(dirFd, file, log, e);
}

// A name the kernel's FAT keeps in one slot: 8.3, each part in one case, no character that asks for
// a long name; any other takes a slot for every 13 characters besides.
int UnorderedMedium::SlotsOf(const std::string& name) const {
    if (!fatSlots_) return 1;
    const size_t dot = name == "." || name == ".." ? std::string::npos : name.find('.');
    const std::string base = name.substr(0, dot), ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    auto oneCase = [](const std::string& part) {
        bool upper = false, lower = false;
        for (char c : part) {
            upper = upper || (c >= 'A' && c <= 'Z');
            lower = lower || (c >= 'a' && c <= 'z');
            if (!std::isalnum(static_cast<unsigned char>(c)) && !std::strchr("!#$%&'()-@^_`{}~", c))
                return false;
        }
        return !(upper && lower);
    };
    if (name == "." || name == ".." ||
        (!base.empty() && base.size() <= 8 && ext.size() <= 3 && ext.find('.') == std::string::npos &&
         !(dot != std::string::npos && ext.empty()) && oneCase(base) && oneCase(ext)))
        return 1;
    return 1 + static_cast<int>((name.size() + 12) / 13);
}

// FAT grows a folder by a cluster in two writes of its table, the link onto the folder's chain and
// the new cluster's end mark, in sectors the kernel picks and lands apart: a cut between them
// breaks the folder's chain. So a folder a change will need to grow is grown before the change
// begins, by empty placeholder files of one slot each (a cut leaves no part of a name) taken away
// again; the slots they leave are free for the change's own names.
void UnorderedMedium::MakeRoom(int dirFd, int slots) const {
    if (!fatSlots_) return;
    struct stat st {};
    if (sys::Fstat(dirFd, &st) != 0 || st.st_size <= 0) return;
    long used = 0;
    DIR* d = sys::OpenDirStream(dirFd);
    if (!d) return;
    while (dirent* e = ::readdir(d)) used += SlotsOf(e->d_name);
    ::closedir(d);
    if (st.st_size / 32 - used >= slots) return;
    const off_t had = st.st_size;
    std::vector<std::string> made;
    for (unsigned n = 0; made.size() < 64 && n < 256; ++n) {
        const std::string name = RoomPlaceholder(n);
        const int fd =
            sys::Openat(dirFd, name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) break;  // a root of fixed size, say: nothing to grow
        sys::Close(fd);
        made.push_back(name);
        if (sys::Fstat(dirFd, &st) != 0 || st.st_size != had) break;
    }
    HostFailure ignored;
    Flush(dirFd, ignored);
    for (const std::string& name : made) sys::Unlinkat(dirFd, name.c_str(), 0);
    if (!made.empty()) Flush(dirFd, ignored);
}

// One directory slot, which no cut can split: a short name, with the long one in the log.
bool UnorderedMedium::NameKeptCopy(int dirFd, const std::string& longName, std::string& name,
                                   std::string& noted) const {
    if (ShortCopyName(dirFd, longName, name, noted)) return true;
    if (!errno) errno = EINVAL;
    return false;
}

// The parent's flush writes the new entry before the table. The new folder's own flush, made
// first, writes only the table: its entry and contents wait with the parent.
bool UnorderedMedium::FlushNewFolder(int up, int made) const {
    if (made >= 0 && sys::Fsync(made) != 0 && errno != EINVAL && errno != ENOSYS) return false;
    return sys::Fsync(up) == 0 || errno == EINVAL || errno == EROFS;
}

bool UnorderedMedium::PutBackOld(int dirFd, const Intent& in, bool exists, const struct stat& st,
                                 HostFailure& failure) const {
    return (!exists || Remove(dirFd, in.name, false, failure)) &&
           (!in.oldExisted ||
            MakeNamed(dirFd, in.name, st.st_mode ? (st.st_mode & 07777) : 0600, in.oldBytes, failure));
}

// Made under its own name, never over one: a record still there is one the last recovery could
// not settle.
bool UnorderedMedium::WriteIntent(int dirFd, const Intent& in, HostFailure& failure) const {
    return MakeNamed(dirFd, IntentName, 0600, EncodeIntent(in), failure);
}

}  // namespace nu
