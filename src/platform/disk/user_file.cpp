/*
 * Reads a file the user names, and writes a file or makes a folder where the user asks, turning
 * each failure into a short text in `problem`. Reading takes no lock and stops at the caller's
 * limit. Writing splits the path, locks the folder and looks at what stands under the name;
 * ReplaceAt gets the bytes only if nothing is there or `mayReplace` accepts the old content. The
 * look and the replacement share one folder handle and one hold of the lock.
 */
#include "platform/disk/user_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/disk/beneath.h"
#include "platform/disk/save.h"

namespace nu {

// The path "-" reads standard input, which may be a pipe or terminal and is left open. On failure
// `out` is empty, never a part of the text.
bool ReadUserFile(const std::string& path, size_t limit, std::string& out, std::string& problem) {
    out.clear();
    const bool standardInput = path == "-";
    // Non-blocking open: a FIFO with no writer must not hang the command before it can refuse it.
    int fd =
        standardInput ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        problem = std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (!standardInput && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        problem = "not a regular file";
        ::close(fd);
        return false;
    }
    // Standard input keeps its flags, since other processes may share its open file description.
    if (!standardInput) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // A file's own size, so that the text is held once, not in a buffer grown by doubling.
    if (!standardInput && st.st_size > 0) out.reserve(std::min(static_cast<size_t>(st.st_size), limit) + 1);
    char buf[65536];
    bool ok = true;
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            problem = std::strerror(errno);
            ok = false;
            break;
        }
        if (n == 0) break;
        // Counted on the bytes read, as st_size says nothing for a pipe and a file may grow
        // meanwhile. Exactly `limit` bytes still pass; the message rounds down, so a limit of 2500
        // reads as 2 KiB.
        if (out.size() + static_cast<size_t>(n) > limit) {
            problem = "larger than " + std::to_string(limit / 1024) + " KiB";
            ok = false;
            break;
        }
        out.append(buf, static_cast<size_t>(n));
    }
    if (!standardInput) ::close(fd);
    if (!ok) out.clear();
    return ok;
}

namespace {

// The largest old page read to tell whether it is one to replace.
constexpr size_t OldPageLimit = 64 << 20;

// "a/b.html" gives "a" and "b.html", "b.html" gives "." and "b.html", "/b.html" gives "/" and
// "b.html"; "a/" leaves the name empty, which WriteUserFile refuses.
void SplitPath(const std::string& path, std::string& folder, std::string& name) {
    const size_t slash = path.rfind('/');
    folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ProblemOf(const HostFailure& f) {
    return !f.detail.empty() ? f.detail : std::strerror(f.err);
}

}  // namespace

bool WriteUserFile(const std::string& path, const std::string& bytes,
                   const std::function<bool(const std::string&)>& mayReplace, std::string& problem) {
    std::string folder, name;
    SplitPath(path, folder, name);
    if (name.empty() || name == "." || name == "..") {
        problem = "names a folder, not a file";
        return false;
    }
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        problem = std::strerror(errno);
        return false;
    }
    bool ok = false;
    const int locked = TakeDirLock(dir, 5000);
    if (locked != 0) {
        problem = locked == EWOULDBLOCK ? "another program keeps its folder locked" : std::strerror(locked);
    } else {
        struct stat st {};
        int err = 0;
        const EntryKind kind = KindAt(dir, name, &st, &err);
        HostFailure f;
        std::string old;
        // The order matters: the write itself is the last condition, reached only once every
        // refusal before it has been passed. A missing name goes straight to it, without asking
        // `mayReplace`.
        if (kind == EntryKind::Link) {
            problem = "a link stands there; it was left as it is";
        } else if (kind == EntryKind::Directory) {
            problem = "is a folder";
        } else if (kind == EntryKind::Special) {
            problem = "a special file stands there; it was left as it is";
        } else if (kind == EntryKind::Missing && err != 0 && err != ENOENT) {
            // Missing with another errno means the look itself failed, so the name can't be taken
            // as free.
            problem = std::strerror(err);
        } else if (kind == EntryKind::Regular && !ReadRegularAt(dir, name, OldPageLimit, old, f, &st)) {
            problem = ProblemOf(f);
        } else if (kind == EntryKind::Regular && !mayReplace(old)) {
            problem = "a file that is not one of this command's pages is there; it was left as it is";
        } else if (!ReplaceAt(dir, name, bytes, f)) {
            problem = ProblemOf(f);
        } else {
            ok = true;
        }
        UnlockDir(dir);
    }
    ::close(dir);
    return ok;
}

// A folder already there counts as success, but a link to one does not, as lstat doesn't follow
// it. Only the last part of the path is made; a missing parent fails with ENOENT.
bool MakeUserFolder(const std::string& path, std::string& problem) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        problem = S_ISLNK(st.st_mode) ? "a link stands there" : "a file stands there";
        return false;
    }
    // errno is still lstat's here: mkdir runs only after ENOENT, and the text below describes
    // whichever call failed.
    if (errno != ENOENT || ::mkdir(path.c_str(), 0777) != 0) {
        problem = std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace nu
