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

#include "platform/disk/beneath.h"
#include "platform/disk/files.h"
#include "platform/disk/medium.h"
#include "platform/disk/save.h"
#include "platform/disk/sys.h"

namespace nu {

namespace {

bool Digits(const std::string& s, size_t from, size_t n) {
    if (from + n > s.size()) return false;
    for (size_t i = from; i < from + n; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

// NAME.YYYY-MM-DDTHHMMSS or NAME.YYYY-MM-DDTHHMMSS-N: where the stamp starts, or npos.
size_t StampAt(const std::string& name) {
    for (size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0; dot = name.rfind('.', dot - 1)) {
        const size_t s = dot + 1;
        if (Digits(name, s, 4) && name.size() > s + 17 - 1 && name[s + 4] == '-' && Digits(name, s + 5, 2) &&
            name[s + 7] == '-' && Digits(name, s + 8, 2) && name[s + 10] == 'T' && Digits(name, s + 11, 6)) {
            const std::string rest = name.substr(s + 17);
            if (rest.empty() || (rest.size() >= 2 && rest[0] == '-' && Digits(rest, 1, rest.size() - 1)))
                return s;
        }
        if (dot == 0) break;
    }
    return std::string::npos;
}

struct Note {
    std::string why, longName;
};

// The log's lines: "name<TAB>why", and for a copy with a short name "name<TAB>why<TAB>long name".
// False where a log is there and cannot be read.
bool ReadNotes(int dirFd, std::map<std::string, Note>& notes) {
    notes.clear();
    std::string log;
    HostFailure f;
    if (!ReadRegularAt(dirFd, KeptLogName, KeptLogLimit, log, f)) {
        errno = f.err;
        return f.err == ENOENT;
    }
    for (size_t at = 0; at < log.size();) {
        size_t end = log.find('\n', at);
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(at, end - at);
        at = end + 1;
        const size_t tab = line.find('\t');
        if (tab == std::string::npos || tab == 0) continue;
        const size_t tab2 = line.find('\t', tab + 1);
        Note& n = notes[line.substr(0, tab)];
        n.why = line.substr(tab + 1, tab2 == std::string::npos ? std::string::npos : tab2 - tab - 1);
        if (tab2 != std::string::npos) n.longName = line.substr(tab2 + 1);
    }
    return true;
}

constexpr const char* Base36 = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// NU + six base-36 digits + "." + up to three: the number, or -1.
long ShortNumber(const std::string& name) {
    if (name.size() < 9 || name.size() > 12 || name.compare(0, 2, "NU") != 0 || name[8] != '.') return -1;
    long n = 0;
    for (size_t i = 2; i < 8; ++i) {
        const char* d = std::strchr(Base36, name[i]);
        if (!d || !*d) return -1;
        n = n * 36 + (d - Base36);
    }
    return n;
}

int OpenFolder(const std::string& folder, std::string& problem, bool& missing) {
    missing = false;
    int fd = sys::Open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) return fd;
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

bool ListKeptCopies(const std::string& folder, std::vector<KeptCopy>& out, std::string& problem) {
    out.clear();
    bool missing = false;
    int fd = OpenFolder(folder, problem, missing);
    if (fd < 0) return missing;
    // A copy a cut broke off is taken away before the folder is listed.
    SettleAt(fd, Files::LockWaitMs);
    std::map<std::string, Note> notes;
    ReadNotes(fd, notes);  // without the log, copies with long names are still listed
    DIR* d = sys::OpenDirStream(fd);
    if (!d) {
        problem = folder + ": " + std::strerror(errno);
        sys::Close(fd);
        return false;
    }
    while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        const auto note = notes.find(name);
        // A short name is a copy only where the log says of what.
        const std::string& longName =
            ShortNumber(name) >= 0 && note != notes.end() ? note->second.longName : name;
        std::string file, stamp;
        if (!SplitCopyName(longName, file, stamp)) continue;
        struct stat st {};
        if (sys::Fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        out.push_back({name, file, stamp, static_cast<long long>(st.st_size),
                       note != notes.end() ? note->second.why : ""});
    }
    ::closedir(d);
    sys::Close(fd);
    // The stamp's "-N" counts copies kept in one second; a later one has a larger N.
    auto order = [](const KeptCopy& c) {
        const std::string base = c.stamp.substr(0, 17);
        const long n = c.stamp.size() > 18 ? std::stol(c.stamp.substr(18)) : 1;
        return std::make_pair(base, n);
    };
    std::sort(out.begin(), out.end(), [&](const KeptCopy& a, const KeptCopy& b) {
        if (order(a) != order(b)) return order(a) > order(b);
        return a.name < b.name;
    });
    return true;
}

bool AppendKeptLine(int dir, const std::string& text) {
    return MediumOf(dir).AppendLine(dir, KeptLogName, text, KeptLogLimit);
}

bool SplitCopyName(const std::string& name, std::string& file, std::string& stamp) {
    const size_t s = StampAt(name);
    if (s == std::string::npos) return false;
    file = name.substr(0, s - 1);
    stamp = name.substr(s);
    return true;
}

bool ShortCopyName(int dirFd, const std::string& longName, std::string& shortName, std::string& noted) {
    std::string file, stamp;
    if (!SplitCopyName(longName, file, stamp)) file = longName;
    std::string ext;
    if (const size_t dot = file.rfind('.'); dot != std::string::npos && dot > 0) ext = file.substr(dot + 1);
    bool plain = !ext.empty() && ext.size() <= 3;
    for (char& c : ext) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') plain = false;
    }
    if (!plain) ext = "BAK";
    long last = -1;
    std::vector<std::string> longNames;
    // A number or name the log has given once is never given again.
    std::map<std::string, Note> notes;
    if (!ReadNotes(dirFd, notes)) return false;
    for (const auto& [name, note] : notes) {
        last = std::max(last, ShortNumber(name));
        longNames.push_back(note.longName.empty() ? name : note.longName);
    }
    DIR* d = sys::OpenDirStream(dirFd);
    if (!d) return false;
    while (dirent* e = ::readdir(d)) {
        last = std::max(last, ShortNumber(e->d_name));
        longNames.push_back(e->d_name);
    }
    ::closedir(d);
    const long next = last + 1;
    if (next >= 36L * 36 * 36 * 36 * 36 * 36) return false;
    shortName = "NU000000." + ext;
    for (long n = next, i = 7; i >= 2; --i, n /= 36) shortName[static_cast<size_t>(i)] = Base36[n % 36];
    noted = longName;
    for (int n = 2; std::find(longNames.begin(), longNames.end(), noted) != longNames.end(); ++n)
        noted = longName + "-" + std::to_string(n);
    return true;
}

void SettleFolder(const std::string& folder) {
    const int fd = sys::Open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    SettleAt(fd, Files::LockWaitMs);
    sys::Close(fd);
}

bool ReadKeptCopy(const std::string& folder, const std::string& name, size_t limit, std::string& bytes,
                  std::string& problem) {
    bool missing = false;
    int fd = OpenFolder(folder, problem, missing);
    if (fd < 0) {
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
    if (::geteuid() == 0 && !kept(sys::Fchown(fd, from.st_uid, from.st_gid))) ok = false;
    if (ok && !kept(sys::Fchmod(fd, from.st_mode & 07777))) ok = false;
    if (!ok) problem = target + ": " + std::strerror(errno);
    sys::Close(fd);
    return ok;
}

}  // namespace nu
