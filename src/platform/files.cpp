/*
 * Carries out DOS file operations on host files and reports host failures as DOS error numbers. An
 * operation maps its path through HostPath, asks Faulted whether an injected fault should stand in
 * for the host, does its work and gives a failing errno to FromErrno. One record file can be open
 * at a time: OpenRecords fills that slot, ReadRecord, WriteRecord, RecordsInFile and Sync work on
 * it, and Close empties it. The remaining operations take a path of their own; ReplaceWhole also
 * reopens the slot if it held the replaced file.
 */
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace nu {

namespace {

bool IsSep(char c) {
    return c == '\\' || c == '/';
}

// Compares byte by byte. The casts matter because toupper is undefined for negative values, which
// a plain char above 127 can be.
bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The entry of dir whose name equals name without regard to case; the name itself when none does.
std::string MatchEntry(const std::string& dir, const std::string& name) {
    // An exact match wins over one that differs in case, and lstat lets a link count even when its
    // target is gone. Otherwise the first match in directory order is taken, which is not sorted.
    struct stat st {};
    if (::lstat((dir + "/" + name).c_str(), &st) == 0) return name;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return name;
    // Stays as typed if nothing matches, so a file created later gets the caller's spelling.
    std::string found = name;
    while (dirent* e = ::readdir(d)) {
        if (EqualNoCase(e->d_name, name)) {
            found = e->d_name;
            break;
        }
    }
    ::closedir(d);
    return found;
}

// Follows links, so a link to a directory counts as one; a path that cannot be examined does not.
bool IsDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Works on the text alone: "a/b" gives "a", "/a" gives "/", and a name without a slash gives ".".
std::string ParentOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool GlobMatch(std::string_view p, std::string_view n) {
    // `star` is the place of the last * passed in the pattern, `mark` the place in the name from
    // which matching resumes after it. Only the last star is ever retried, so no recursion is
    // needed.
    size_t pi = 0, ni = 0, star = std::string_view::npos, mark = 0;
    while (ni < n.size()) {
        if (pi < p.size() && (p[pi] == '?' || std::toupper(static_cast<unsigned char>(p[pi])) ==
                                                  std::toupper(static_cast<unsigned char>(n[ni])))) {
            ++pi;
            ++ni;
        } else if (pi < p.size() && p[pi] == '*') {
            star = pi++;
            mark = ni;
        } else if (star != std::string_view::npos) {
            // On a mismatch the last star takes one more character. "A*C" against "ABBC": the star
            // first takes nothing and C meets B; it takes one B and C meets the second; it takes
            // both, C meets C and the name matches.
            pi = star + 1;
            ni = ++mark;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    // The name is used up; what is left of the pattern, after trailing stars that match nothing,
    // must be empty. So "FRUIT?" does not match "FRUIT".
    return pi == p.size();
}

}  // namespace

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
        // Covers PathFileAccess as well as any number not listed above.
        default:
            return "Path/File access error";
    }
}

bool WildcardMatch(std::string_view pattern, std::string_view name) {
    // Without this, "*.*" would depend on the name having a dot; here it finds every name.
    if (pattern == "*.*" || pattern == "*") return true;
    if (GlobMatch(pattern, name)) return true;
    // DOS sees a name without an extension as ending in a dot: "FRUIT.*" and "*." find FRUIT.
    if (pattern.find('.') != std::string_view::npos && name.find('.') == std::string_view::npos)
        return GlobMatch(pattern, std::string(name) + ".");
    return false;
}

// Refuses what HostPath would read as a drive, a separator or a step between directories, along
// with control characters. Wildcards and bytes above 127 pass.
bool IsPlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name) {
        auto u = static_cast<unsigned char>(c);
        if (u < 32 || c == '\\' || c == '/' || c == ':' || u == 127) return false;
    }
    return true;
}

Files::Files(std::map<char, std::string> drives, std::string cwd)
    : drives_(std::move(drives)), cwd_(std::move(cwd)) {}

// Closes the record file if one is still open, so its handle does not outlive the object.
Files::~Files() {
    Close();
}

std::string Files::HostPath(std::string_view dosPath) const {
    std::string root = cwd_;
    std::string_view rest = dosPath;
    if (rest.size() >= 2 && rest[1] == ':' && std::isalpha(static_cast<unsigned char>(rest[0]))) {
        auto it = drives_.find(static_cast<char>(std::toupper(static_cast<unsigned char>(rest[0]))));
        if (it != drives_.end()) root = it->second;
        rest.remove_prefix(2);
    }
    // An unmapped drive, or a path without one, is the current directory; "\" is its root too.
    std::vector<std::string> parts;
    size_t i = 0;
    // The bound includes rest.size() so that the last part, which no separator ends, is taken too;
    // i then moves beyond the size and the loop stops. Empty parts from doubled or leading
    // separators are dropped.
    while (i <= rest.size()) {
        size_t j = i;
        while (j < rest.size() && !IsSep(rest[j])) ++j;
        std::string part(rest.substr(i, j - i));
        if (part == "..") {
            // At the root a ".." has nothing to remove and is ignored, as "\.." is in DOS.
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string path = root;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    for (const auto& part : parts) {
        // Matched against the path built so far, so each directory must be resolved before the
        // name inside it can be looked up.
        std::string matched = MatchEntry(path, part);
        path += (path == "/" ? "" : "/") + matched;
    }
    return path;
}

// Returns true, with hostErrno set, when the operation must fail. The first fault listed for the
// operation decides alone; later ones wait until it is used up.
bool Files::Faulted(FileOp op, int& hostErrno) {
    if (beforeWork_) beforeWork_();  // every operation passes here first
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (it->op != op) continue;
        // With skip 2 and times 1, two operations run as usual, the third fails and the fault is
        // gone.
        if (it->skip > 0) {
            --it->skip;
            return false;
        }
        hostErrno = it->hostErrno;
        // A negative count is never lowered, so such a fault lasts. The iterator is invalid after
        // the erase, which is harmless only because the function returns at once.
        if (it->times > 0 && --it->times == 0) faults_.erase(it);
        return true;
    }
    return false;
}

void Files::InjectFault(FileOp op, int hostErrno, int skip, int times) {
    // A count of 0 must not be stored: Faulted drops a fault only on counting down to 0, so it
    // would fail forever.
    if (times == 0) return;
    faults_.push_back(Fault{op, hostErrno, skip, times});
}

// Keeps the host's errno and path beside the DOS number, so a caller can report either.
FileResult Files::FromErrno(int e, const std::string& hostPath, bool lookingForFile) const {
    FileResult r;
    r.hostErrno = e;
    r.hostPath = hostPath;
    switch (e) {
        case 0:
            r.error = 0;
            break;
        case ENOENT:
            // ENOENT does not say which part of the path is missing. If the parent directory
            // exists it is the file, otherwise the path; when no file was sought it is always the
            // path.
            r.error = (lookingForFile && IsDirectory(ParentOf(hostPath))) ? doserr::FileNotFound
                                                                          : doserr::PathNotFound;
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
            // Also takes the EBADF given for an empty slot or a record number below 1.
            r.error = doserr::PathFileAccess;
            break;
    }
    return r;
}

FileResult Files::TestOpen(std::string_view dosPath) {
    std::string host = HostPath(dosPath);
    int e = 0;
    if (Faulted(FileOp::TestOpen, e)) return FromErrno(e, host, true);
    // A directory standing where the file should be is not the file.
    if (IsDirectory(host)) return FromErrno(ENOENT, host, true);
    // Non-blocking, so that a FIFO standing where the file should be cannot hang the check.
    int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return FromErrno(errno, host, true);
    ::close(fd);
    return {};
}

FileResult Files::OpenRecords(std::string_view dosPath, int recordLength) {
    // The slot is emptied before anything can fail, so after a failed open no earlier file is left
    // in it.
    Close();
    std::string host = HostPath(dosPath);
    int e = 0;
    // As for the check and the deletion: a directory of that name is not the file, and no file
    // can be made there.
    if (IsDirectory(host)) return FromErrno(ENOENT, host, true);
    // An injected fault stands for the host refusing the read-write open, so a refused write
    // access still falls back to reading, as it does for a real read-only file.
    int fd = -1, err = 0;
    if (Faulted(FileOp::Open, e)) {
        err = e;
    } else {
        // O_CREAT makes a missing file, with permissions cut by the umask.
        fd = ::open(host.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) err = errno;
    }
    bool readOnly = false;
    if (fd < 0 && (err == EACCES || err == EROFS || err == EPERM)) {
        // No O_CREAT here, as this is only for a file that exists but refuses writing. err keeps
        // the first refusal, so if this open fails too, that reason is the one reported.
        fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
        readOnly = true;
    }
    if (fd < 0) return FromErrno(err, host, true);
    fd_ = fd;
    readOnly_ = readOnly;
    recordLength_ = recordLength;
    openDosPath_ = std::string(dosPath);
    openHostPath_ = host;
    return {};
}

// Harmless when nothing is open. Resetting fd_ to -1 keeps a second call from closing a number the
// system may have given to another file since.
void Files::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    readOnly_ = false;
    recordLength_ = 0;
    openDosPath_.clear();
    openHostPath_.clear();
}

long Files::RecordsInFile() const {
    struct stat st {};
    if (fd_ < 0 || recordLength_ <= 0 || ::fstat(fd_, &st) != 0) return 0;
    // Counts whole records only: 300 bytes at length 128 give 2, though ReadRecord can still fetch
    // the 44 bytes of the third.
    return static_cast<long>(st.st_size / recordLength_);
}

FileResult Files::ReadRecord(long n, std::string& out, bool* pastEnd) {
    // Filled with zero bytes to the full record length beforehand, so whatever the file does not
    // supply reads as zeros, even when the read fails.
    out.assign(static_cast<size_t>(std::max(recordLength_, 0)), '\0');
    if (pastEnd) *pastEnd = false;
    if (fd_ < 0 || n < 1) return FromErrno(EBADF, openHostPath_, false);
    int e = 0;
    if (Faulted(FileOp::Read, e)) return FromErrno(e, openHostPath_, false);
    // Records count from 1: at length 128, record 3 begins at byte 256. The cast comes before the
    // multiplication so that the product is made in off_t.
    off_t offset = static_cast<off_t>(n - 1) * recordLength_;
    size_t done = 0;
    // pread may return fewer bytes than asked, so the loop goes on until the record is full or the
    // file ends.
    while (done < out.size()) {
        ssize_t got = ::pread(fd_, out.data() + done, out.size() - done, offset + static_cast<off_t>(done));
        if (got < 0) {
            if (errno == EINTR) continue;
            return FromErrno(errno, openHostPath_, false);
        }
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    // Ending early is not an error: a missing or partial record gives success with pastEnd set.
    if (done < out.size() && pastEnd) *pastEnd = true;
    return {};
}

FileResult Files::WriteRecord(long n, std::string_view bytes) {
    if (fd_ < 0 || n < 1) return FromErrno(EBADF, openHostPath_, false);
    int e = 0;
    if (Faulted(FileOp::Write, e)) return FromErrno(e, openHostPath_, false);
    // Without this the host would answer EBADF for a handle open only for reading, which maps to a
    // path/file access error instead of permission denied.
    if (readOnly_) return FromErrno(EACCES, openHostPath_, false);
    // A record on disk has a fixed length: longer bytes are cut and shorter ones padded with
    // spaces, not with the zeros ReadRecord uses.
    std::string rec(bytes.substr(0, static_cast<size_t>(recordLength_)));
    rec.resize(static_cast<size_t>(recordLength_), ' ');
    off_t offset = static_cast<off_t>(n - 1) * recordLength_;
    size_t done = 0;
    while (done < rec.size()) {
        ssize_t put = ::pwrite(fd_, rec.data() + done, rec.size() - done, offset + static_cast<off_t>(done));
        if (put < 0) {
            if (errno == EINTR) continue;
            return FromErrno(errno, openHostPath_, false);
        }
        // No progress without an error would loop forever, so it is reported as a full disk.
        if (put == 0) return FromErrno(ENOSPC, openHostPath_, false);
        done += static_cast<size_t>(put);
    }
    return {};
}

FileResult Files::Sync() {
    if (fd_ < 0) return {};
    int e = 0;
    if (Faulted(FileOp::Sync, e)) return FromErrno(e, openHostPath_, false);
    // EINVAL means that what is open does not support flushing, so it does not count as a failure.
    // With no file open there is nothing to flush and the call succeeds.
    if (::fsync(fd_) != 0 && errno != EINVAL) return FromErrno(errno, openHostPath_, false);
    return {};
}

FileResult Files::Delete(std::string_view dosPath) {
    std::string host = HostPath(dosPath);
    int e = 0;
    if (Faulted(FileOp::Delete, e)) return FromErrno(e, host, true);
    // A directory of that name is not the file: nothing is deleted and the file is not found.
    if (IsDirectory(host)) return FromErrno(ENOENT, host, true);
    // unlink removes the name itself, so a link to a file goes and its target stays.
    if (::unlink(host.c_str()) != 0) return FromErrno(errno, host, true);
    return {};
}

FileResult Files::List(std::string_view dosSpec, std::vector<DirEntry>& entries, uint64_t& freeBytes) {
    entries.clear();
    freeBytes = 0;
    std::string spec(dosSpec);
    // A spec naming only a place lists everything there: "" becomes "*.*" and "A:" becomes
    // "A:*.*".
    if (spec.empty() || IsSep(spec.back()) || (spec.size() == 2 && spec[1] == ':')) spec += "*.*";
    size_t cut = spec.find_last_of("\\/");
    std::string dirPart, pattern;
    if (cut == std::string::npos) {
        // Without a separator, a drive still has to be split off: "A:*.BAS" gives directory "A:"
        // and pattern "*.BAS".
        bool drive = spec.size() >= 2 && spec[1] == ':';
        dirPart = drive ? spec.substr(0, 2) : "";
        pattern = drive ? spec.substr(2) : spec;
    } else {
        dirPart = spec.substr(0, cut + 1);
        pattern = spec.substr(cut + 1);
    }
    std::string host = HostPath(dirPart);
    int e = 0;
    DIR* d = nullptr;
    if (!Faulted(FileOp::List, e)) {
        d = ::opendir(host.c_str());
        if (!d) e = errno;
    }
    if (!d) {
        // A directory that does not exist lists as nothing found, as the disk dialogues expect.
        if (e == ENOENT || e == ENOTDIR) return FileResult{doserr::FileNotFound, e, host};
        return FromErrno(e, host, false);
    }
    while (dirent* ent = ::readdir(d)) {
        std::string name = ent->d_name;
        if (name == "." || name == "..") continue;
        if (!WildcardMatch(pattern, name)) continue;
        entries.push_back(DirEntry{name, IsDirectory(host + "/" + name)});
    }
    ::closedir(d);
    // readdir gives no useful order. This one goes by bytes, so capitals come before small
    // letters.
    std::sort(entries.begin(), entries.end(),
              [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    struct statvfs vfs {};
    // f_bavail counts the blocks an unprivileged user may still take, in units of f_frsize. It is
    // filled in before the empty check, so a listing without matches still reports free space.
    if (::statvfs(host.c_str(), &vfs) == 0) freeBytes = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    if (entries.empty()) return FileResult{doserr::FileNotFound, ENOENT, host};
    return {};
}

FileResult Files::ReadWhole(std::string_view dosPath, std::string& out) {
    out.clear();
    std::string host = HostPath(dosPath);
    int e = 0;
    if (Faulted(FileOp::Read, e)) return FromErrno(e, host, true);
    // Non-blocking for the same reason as in TestOpen. A directory can be opened this way, but its
    // first read fails with EISDIR and becomes a path/file access error.
    int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return FromErrno(errno, host, true);
    char buf[8192];
    for (;;) {
        ssize_t got = ::read(fd, buf, sizeof buf);
        if (got < 0) {
            if (errno == EINTR) continue;
            // Saved because close may change errno. After a failure out can still hold what was
            // read before it.
            int saved = errno;
            ::close(fd);
            return FromErrno(saved, host, true);
        }
        if (got == 0) break;
        out.append(buf, static_cast<size_t>(got));
    }
    ::close(fd);
    return {};
}

FileResult Files::ReplaceWhole(std::string_view dosPath, std::string_view bytes) {
    std::string host = HostPath(dosPath);
    // The slot may hold this very file; it is reopened on the new contents afterwards.
    bool reopen = fd_ >= 0 && openHostPath_ == host;
    // Copies are needed because Close clears both members before the file is opened again.
    std::string reopenDos = openDosPath_;
    int reopenLen = recordLength_;
    // A link the user made to the file stays a link: its target gets the new contents.
    struct stat link {};
    if (::lstat(host.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        // realpath allocates its result, which must be freed here. From now on host is the target,
        // so the scratch file is made beside that and not beside the link.
        if (char* target = ::realpath(host.c_str(), nullptr)) {
            host = target;
            std::free(target);
        }
    }
    int e = 0;
    if (Faulted(FileOp::Replace, e)) return FromErrno(e, host, true);

    mode_t mode = 0666;
    struct stat st {};
    bool existed = ::stat(host.c_str(), &st) == 0;
    if (!existed) {
        // The umask can be read only by setting it, so it is put back at once. It is needed
        // because fchmod ignores it: a mask of 022 makes a new file 0644.
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    } else {
        mode = st.st_mode & 07777;
    }
    // The scratch file must be in the target's own directory, since rename cannot cross file
    // systems.
    std::string dir = ParentOf(host);
    // The new contents are written to a file without a name first, so a crash while writing leaves
    // nothing behind; it gets a scratch name only for the moment of the rename. Where the file system
    // cannot do that, a named scratch file is written instead.
    bool anonymous = true;
    int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    std::string tmp;
    if (fd < 0) {
        anonymous = false;
        std::string tmpl = dir + "/.nutrona-XXXXXX";
        std::vector<char> name(tmpl.begin(), tmpl.end());
        name.push_back('\0');
        fd = ::mkstemp(name.data());
        if (fd < 0) return FromErrno(errno, host, true);
        tmp = name.data();
    }
    // Takes the error as an argument so that it is read before close and unlink can change errno.
    // An empty tmp means the file has no name yet and vanishes with its handle.
    auto fail = [&](int err) {
        if (fd >= 0) ::close(fd);
        if (!tmp.empty()) ::unlink(tmp.c_str());
        return FromErrno(err, host, false);
    };
    // mkstemp creates its file as 0600 and the umask cuts the mode given to open, so the mode is
    // set explicitly in both cases.
    if (::fchmod(fd, mode) != 0) return fail(errno);
    // Only a privileged run can give the file back to its owner; otherwise it is ours already.
    if (existed && ::geteuid() == 0) (void)!::fchown(fd, st.st_uid, st.st_gid);
    size_t done = 0;
    while (done < bytes.size()) {
        if (Faulted(FileOp::Write, e)) return fail(e);
        ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        done += static_cast<size_t>(put);
    }
    if (Faulted(FileOp::Sync, e)) return fail(e);
    // Must come before the rename: otherwise a power cut could leave the name on contents that
    // never reached the disk.
    if (::fsync(fd) != 0) return fail(errno);
    if (anonymous) {
        std::string self = "/proc/self/fd/" + std::to_string(fd);
        for (unsigned n = 0; tmp.empty(); ++n) {
            std::string candidate = dir + "/.nutrona-" + std::to_string(::getpid()) + "-" + std::to_string(n);
            // linkat cannot replace an existing name, so the file first gets a free scratch name
            // and the rename then swaps it in. A taken name leads to the next number; the loop
            // gives up when number 101 is taken too.
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                tmp = candidate;
            } else if (errno != EEXIST || n > 100) {
                return fail(errno);
            }
        }
    }
    if (::close(fd) != 0) {
        // The handle is gone even when close reports a failure, so fail must not close that number
        // again.
        fd = -1;
        return fail(errno);
    }
    fd = -1;
    // The rename replaces the old file in one step, so a reader opening the name finds either the
    // old contents or the new.
    if (::rename(tmp.c_str(), host.c_str()) != 0) return fail(errno);
    // Flushing the directory puts the changed name itself on the disk; the earlier fsync covered
    // only the file.
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    // The slot's handle still refers to the replaced file, which lives on without a name, so reads
    // through it would go on showing the old contents.
    if (reopen) {
        Close();
        OpenRecords(reopenDos, reopenLen);
    }
    return {};
}

}  // namespace nu
