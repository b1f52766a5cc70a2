/*
 * Appends one line of text, stamped with the milliseconds since opening, for each key or other
 * item it is handed. Open tests the path by name and folder, then the opened descriptor itself,
 * and sets fd_ only once every test has passed. Until then Write returns at once, so Key and Other
 * may be called with no log open. Both build their text from Hex, Key by way of Line, and end in
 * Write.
 */
#include "platform/terminal/key_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"
#include "text.h"

namespace nu {

namespace {

std::string Hex(std::string_view bytes) {
    std::string out;
    char b[4];
    for (char c : bytes) {
        // Without the cast a byte such as 0xE9 would be sign-extended where char is signed, and
        // print as "fff".
        std::snprintf(b, sizeof b, "%02x", static_cast<unsigned char>(c));
        if (!out.empty()) out += ' ';
        out += b;
    }
    return out;
}

// The names the suite gives its data files, in any case.
bool IsDataFileName(const std::string& text) {
    const std::string name = AsciiUpper(text);
    auto endsWith = [&](const char* tail) {
        size_t n = std::strlen(tail);
        return name.size() >= n && name.compare(name.size() - n, n, tail) == 0;
    };
    return name == "NUTRUTIL.INI" || endsWith(".CNF") || endsWith(".PRS") || endsWith(".DAT");
}

// Empty on failure, with errno left for the caller to report.
std::string RealPath(const std::string& path) {
    char buf[PATH_MAX];
    return ::realpath(path.c_str(), buf) != nullptr ? std::string(buf) : std::string();
}

bool Beneath(const std::string& dir, const std::string& folder) {
    if (folder.empty()) return false;
    // The root ends in its own slash, so the test below would miss "/tmp" under "/".
    if (folder == "/") return true;
    // The slash after the prefix keeps "/data2" from counting as beneath "/data".
    return dir == folder || (dir.size() > folder.size() && dir.compare(0, folder.size(), folder) == 0 &&
                             dir[folder.size()] == '/');
}

}  // namespace

KeyLog::~KeyLog() {
    if (fd_ >= 0) ::close(fd_);
}

bool KeyLog::Open(const std::string& path, std::string& error, const std::vector<std::string>& dataFolders) {
    auto refuse = [&](const std::string& why) {
        error = "cannot open the key log " + path + ": " + why;
        return false;
    };
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // "log" gives ".", "/log" gives "/" and "/a/log" gives "/a".
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (name.empty() || name == "." || name == "..") return refuse("no file name");
    if (IsDataFileName(name)) return refuse("that is a name of the suite's data files");
    // Only the folder is resolved, since the file itself need not exist yet.
    const std::string realDir = RealPath(dir);
    if (realDir.empty()) return refuse(std::strerror(errno));
    for (const std::string& folder : dataFolders)
        if (Beneath(realDir, RealPath(folder))) return refuse("it would lie in the data folder " + folder);
    // Not through a link: the log would land wherever the link points. Without blocking: a FIFO
    // with no reader would hold the start for ever.
    int fd = ::open(path.c_str(),
                    O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK, 0600);
    if (fd < 0) return refuse(std::strerror(errno));
    // The first test to fail sets the reason and ends the chain. The mode given to open counts
    // only for a new file, so an existing one needs fchmod.
    struct stat st {};
    std::string why;
    if (::fstat(fd, &st) != 0)
        why = std::strerror(errno);
    else if (!S_ISREG(st.st_mode))
        why = "not a regular file";
    else if (st.st_nlink > 1)
        why = "the file has other names (a hard link), which may be data";
    else if ((st.st_mode & 07777) != 0600 && ::fchmod(fd, 0600) != 0)
        why = std::string("cannot make it readable by its owner alone: ") + std::strerror(errno);
    else if (int fl = ::fcntl(fd, F_GETFL); fl < 0 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0)
        why = std::strerror(errno);
    if (!why.empty()) {
        ::close(fd);
        return refuse(why);
    }
    // Both members must be set before Write, which needs the descriptor and the start time.
    fd_ = fd;
    startMs_ = MonotonicMs();
    Write("key log: milliseconds since start, bytes in, key out");
    return true;
}

std::string KeyLog::Line(std::string_view bytes, const KeyEvent& k) {
    char buf[96];
    // The longest text, with every word present, is 56 characters and fits the buffer.
    std::snprintf(buf, sizeof buf, "ascii=%d scan=0x%02X%s%s%s%s num=%d caps=%d", k.ascii, k.scan,
                  k.extended ? " extended" : "", k.shift ? " shift" : "", k.ctrl ? " ctrl" : "",
                  k.alt ? " alt" : "", k.numLock, k.capsLock);
    return Hex(bytes) + " -> " + buf;
}

void KeyLog::Key(std::string_view bytes, const KeyEvent& key) {
    Write(Line(bytes, key));
}

void KeyLog::Other(std::string_view bytes, std::string_view what) {
    Write(Hex(bytes) + " -> " + std::string(what));
}

void KeyLog::Write(const std::string& line) {
    if (fd_ < 0) return;
    std::string out = std::to_string(MonotonicMs() - startMs_) + " " + line + "\n";
    // A log that cannot be written must not end the run: what does not go is lost.
    (void)!::write(fd_, out.data(), out.size());
}

}  // namespace nu
