/*
 * Reduces a terminal's compiled terminfo entry to three erase flags. ReadTerminfo builds a list of
 * directories in order of precedence and has ReadEntry load the first file that yields bytes;
 * ParseTerminfo then decodes that buffer. The first file that can be read settles the answer: if
 * it turns out malformed, the flags stay false and later directories are not tried.
 */
#include "platform/terminal/terminfo.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace nu {

namespace {

// Positions in terminfo's fixed order of capabilities (term.h).
constexpr int BoolBce = 28;
constexpr int StringEl = 6;
constexpr int StringEch = 37;
// The largest entry ncurses writes.
constexpr size_t MaxEntry = 32768;

// Reads a little-endian 16-bit value with its sign, so FF FF gives -1 (absent) and FE FF gives -2
// (cancelled). It checks no bounds: the caller must know that at + 1 lies inside the buffer.
int Short(std::string_view b, size_t at) {
    auto lo = static_cast<unsigned char>(b[at]), hi = static_cast<unsigned char>(b[at + 1]);
    return static_cast<int16_t>(lo | (hi << 8));
}

}  // namespace

EraseCaps ParseTerminfo(std::string_view b) {
    EraseCaps caps;
    if (b.size() < 12) return caps;
    int magic = Short(b, 0);
    size_t numberSize = magic == 0432 ? 2 : magic == 01036 ? 4 : 0;
    if (numberSize == 0) return caps;
    int names = Short(b, 2), bools = Short(b, 4), numbers = Short(b, 6), strings = Short(b, 8),
        table = Short(b, 10);
    // A negative count would turn into a huge size_t in the sums below.
    if (names < 0 || bools < 0 || numbers < 0 || strings < 0 || table < 0) return caps;
    size_t boolsAt = 12 + static_cast<size_t>(names);
    size_t numbersAt = boolsAt + static_cast<size_t>(bools);
    // With 15 name bytes and 38 booleans, 12 + 15 + 38 = 65, so the numbers start at 66.
    numbersAt += numbersAt % 2;  // numbers start on an even byte
    size_t offsetsAt = numbersAt + static_cast<size_t>(numbers) * numberSize;
    size_t tableAt = offsetsAt + static_cast<size_t>(strings) * 2;
    // The table is the last section measured, so this one check also bounds the booleans and
    // string offsets read below.
    if (tableAt + static_cast<size_t>(table) > b.size()) return caps;
    std::string_view text = b.substr(tableAt, static_cast<size_t>(table));
    // A string capability, or empty when absent, cancelled or not within the table.
    auto stringCap = [&](int index) -> std::string_view {
        if (index >= strings) return {};
        int off = Short(b, offsetsAt + static_cast<size_t>(index) * 2);
        if (off < 0 || static_cast<size_t>(off) >= text.size()) return {};
        std::string_view s = text.substr(static_cast<size_t>(off));
        size_t end = s.find('\0');
        return end == std::string_view::npos ? std::string_view{} : s.substr(0, end);
    };
    // The count comes first because an entry may store fewer than 29 booleans; a cancelled one
    // holds a value other than 1.
    caps.bce = BoolBce < bools && b[boolsAt + BoolBce] == 1;
    // Only the ANSI forms the renderer writes count; a terminal with others gets blanks.
    caps.el = stringCap(StringEl) == "\x1b[K";
    caps.ech = stringCap(StringEch) == "\x1b[%p1%dX";
    return caps;
}

namespace {

bool ReadEntry(const std::string& path, std::string& out) {
    // O_NONBLOCK keeps a FIFO at this path from hanging the start. A directory opens but fails to
    // read, so it counts as no entry.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    char buf[MaxEntry];
    size_t have = 0;
    for (;;) {
        ssize_t n = ::read(fd, buf + have, sizeof buf - have);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        have += static_cast<size_t>(n);
        // A longer file is cut here; ParseTerminfo rejects it if its string table runs past the
        // cut.
        if (have == sizeof buf) break;
    }
    ::close(fd);
    out.assign(buf, have);
    return have > 0;
}

}  // namespace

EraseCaps ReadTerminfo(const std::string& term) {
    // A name is one file name; anything else (a path, a hidden name) is not looked up.
    if (term.empty() || term[0] == '.' || term.find('/') != std::string::npos) return {};
    std::vector<std::string> dirs;
    if (const char* t = std::getenv("TERMINFO"); t && *t) dirs.emplace_back(t);
    if (const char* h = std::getenv("HOME"); h && *h) dirs.push_back(std::string(h) + "/.terminfo");
    const char* system[] = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};
    if (const char* list = std::getenv("TERMINFO_DIRS"); list && *list) {
        std::string_view rest = list;
        for (;;) {
            size_t colon = rest.find(':');
            std::string_view one = rest.substr(0, colon);
            // An empty item stands for the system directories: "/a::/b" searches /a, those three,
            // then /b. A trailing colon adds them too.
            if (one.empty())
                for (const char* s : system) dirs.emplace_back(s);
            else
                dirs.emplace_back(one);
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    for (const char* s : system) dirs.emplace_back(s);
    static const char hex[] = "0123456789abcdef";
    // Unsigned, so both hex digits index within the table: 'x' is 0x78, and xterm is tried as
    // x/xterm, then 78/xterm.
    auto first = static_cast<unsigned char>(term[0]);
    std::string entry;
    for (const std::string& dir : dirs) {
        // The letter directories, or the hexadecimal ones of case-insensitive file systems.
        if (ReadEntry(dir + "/" + term.substr(0, 1) + "/" + term, entry) ||
            ReadEntry(dir + "/" + hex[first >> 4] + hex[first & 15] + "/" + term, entry))
            return ParseTerminfo(entry);
    }
    return {};
}

}  // namespace nu
