// The order of writes on a file system that lands a flush before the rename after it: every new
// file is written whole and flushed under no name (or a scratch name), then named, then the folder
// flushed. A cut leaves the old file or the new one, and at worst a scratch file the next sweep
// takes.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/disk/media.h"
#include "platform/disk/save.h"
#include "platform/disk/sys.h"
#include "platform/disk/write_steps.h"

namespace nu {

namespace {

using steps::Fail;
using steps::NewFile;

void Discard(int dirFd, NewFile& nf) {
    if (!nf.scratch.empty()) sys::Unlinkat(dirFd, nf.scratch.c_str(), 0);
    if (nf.fd >= 0) sys::Close(nf.fd);
    nf = {};
}

// 1. the file made (nameless where it can be), 2. its bytes, 3. its flush.
bool WriteFlushed(int dirFd, mode_t mode, const std::string& bytes, bool nameless, NewFile& nf,
                  HostFailure& failure) {
    int e = steps::OpenNew(dirFd, mode, nameless, {}, false, nf);
    if (!e) e = steps::PutAll(nf.fd, bytes);
    if (!e && sys::Fsync(nf.fd) != 0) e = errno;
    if (!e) return true;
    Discard(dirFd, nf);
    return Fail(failure, e);
}

// The new file, whole and flushed, under a scratch name of its own, ready to be renamed.
bool WriteScratch(int dirFd, mode_t mode, const std::string& bytes, NewFile& nf, HostFailure& failure) {
    if (!WriteFlushed(dirFd, mode, bytes, true, nf, failure)) return false;
    for (unsigned n = 0; nf.scratch.empty(); ++n) {
        const int e = steps::NameNameless(nf.fd, dirFd, steps::ScratchName(n));
        if (e == 0) {
            nf.scratch = steps::ScratchName(n);
        } else if (e != EEXIST || n > 100) {
            // It cannot be named: written again under a name from the start.
            Discard(dirFd, nf);
            return WriteFlushed(dirFd, mode, bytes, false, nf, failure);
        }
    }
    return true;
}

// 4. the scratch file renamed over the name, 5. the folder flushed.
bool SwapIn(int dirFd, const std::string& name, NewFile& nf, HostFailure& failure) {
    if (!steps::CloseNew(nf, failure)) {
        Discard(dirFd, nf);
        return false;
    }
    if (sys::Renameat(dirFd, nf.scratch.c_str(), dirFd, name.c_str()) != 0) {
        const int e = errno;
        Discard(dirFd, nf);
        return Fail(failure, e);
    }
    nf.scratch.clear();
    return steps::FlushDir(dirFd, failure);
}

}  // namespace

bool OrderedMedium::Replace(int dirFd, const std::string& name, const struct stat& was, mode_t mode,
                            const std::string& bytes, const std::vector<std::string>& gone,
                            HostFailure& failure) const {
    const bool existed = S_ISREG(was.st_mode);
    // A file with another name, or one a new file could not be given back to its owner, is
    // rewritten where it is.
    const bool root = ::geteuid() == 0;
    if (existed && (was.st_nlink > 1 || (!root && was.st_uid != ::geteuid())))
        return ReplaceInPlace(dirFd, name, was, bytes, gone, failure);
    // Files to go with the change ride on an intent record: a cut after the swap leaves the new
    // file beside files it no longer names, and the next start removes them.
    Intent in{name, existed, false, {}, bytes.size(), Digest(bytes), gone};
    if (!gone.empty()) {
        if (existed && !ReadRegularAt(dirFd, name, MaxKeptBytes, in.oldBytes, failure)) return false;
        if (!WriteIntent(dirFd, in, failure)) {
            RecoverWith(*this, dirFd);
            return false;
        }
    }
    NewFile nf;
    bool done = WriteScratch(dirFd, mode, bytes, nf, failure);
    if (done && existed && !steps::CarryOver(dirFd, name, was, nf.fd)) {
        Discard(dirFd, nf);
        if (gone.empty()) return ReplaceInPlace(dirFd, name, was, bytes, gone, failure);
        // Under the record already there, which keeps the old bytes.
        return Conclude(dirFd, steps::RewriteInPlace(dirFd, name, was, bytes, failure), failure, gone);
    }
    done = done && SwapIn(dirFd, name, nf, failure);
    return gone.empty() ? done : Conclude(dirFd, done, failure, gone);
}

bool OrderedMedium::Create(int dirFd, const std::vector<std::string>& names, const std::string& bytes,
                           mode_t mode, std::string& chosen, HostFailure& failure) const {
    NewFile nf;
    if (!WriteFlushed(dirFd, mode, bytes, true, nf, failure)) return false;
    for (const std::string& name : names) {
        int e;
        if (nf.scratch.empty()) {
            e = steps::NameNameless(nf.fd, dirFd, name);
            if (e != 0 && e != EEXIST) {
                // Named again from the start where a nameless file cannot get its name.
                Discard(dirFd, nf);
                if (!WriteFlushed(dirFd, mode, bytes, false, nf, failure)) return false;
                e = steps::PlaceNoReplace(dirFd, nf.scratch, name);
            }
        } else {
            e = steps::PlaceNoReplace(dirFd, nf.scratch, name);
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
    if (!steps::CloseNew(nf, failure)) return false;
    return steps::FlushDir(dirFd, failure);
}

bool OrderedMedium::Remove(int dirFd, const std::string& name, bool goneIsDone, HostFailure& failure) const {
    if (sys::Unlinkat(dirFd, name.c_str(), 0) != 0 && !(goneIsDone && errno == ENOENT))
        return Fail(failure, errno);
    return steps::FlushDir(dirFd, failure);
}

bool OrderedMedium::AppendLine(int dirFd, const char* file, const std::string& text, size_t limit) const {
    steps::LogLine log;
    if (!steps::OpenLogForLine(dirFd, file, text, limit, log)) return false;
    int e = 0;
    if (sys::Pwrite(log.fd, log.line.data(), log.line.size(), log.size) !=
        static_cast<ssize_t>(log.line.size())) {
        e = errno ? errno : ENOSPC;
        sys::Ftruncate(log.fd, log.size);  // no part of a line is left to run into the next
    }
    if (!e && sys::Fsync(log.fd) != 0) e = errno;
    return steps::CloseLog(dirFd, file, log, e);
}

bool OrderedMedium::NameKeptCopy(int dirFd, const std::string& longName, std::string& name,
                                 std::string& noted) const {
    noted.clear();
    for (int n = 1; n <= 99; ++n) {
        const std::string candidate = n == 1 ? longName : longName + "-" + std::to_string(n);
        if (KindAt(dirFd, candidate) != EntryKind::Missing) continue;
        name = candidate;
        return true;
    }
    errno = EEXIST;
    return false;
}

bool OrderedMedium::FlushNewFolder(int up, int) const {
    return sys::Fsync(up) == 0 || errno == EINVAL || errno == EROFS;
}

bool OrderedMedium::PutBackOld(int dirFd, const Intent& in, bool, const struct stat& st,
                               HostFailure& failure) const {
    if (!in.oldExisted) return Remove(dirFd, in.name, false, failure);
    NewFile nf;
    return WriteScratch(dirFd, st.st_mode ? (st.st_mode & 07777) : 0600, in.oldBytes, nf, failure) &&
           SwapIn(dirFd, in.name, nf, failure);
}

bool OrderedMedium::WriteIntent(int dirFd, const Intent& in, HostFailure& failure) const {
    NewFile nf;
    return WriteScratch(dirFd, 0600, EncodeIntent(in), nf, failure) && SwapIn(dirFd, IntentName, nf, failure);
}

}  // namespace nu
