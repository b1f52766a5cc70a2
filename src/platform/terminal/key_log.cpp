#include "platform/terminal/key_log.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace nu {

namespace {

long NowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

std::string Hex(std::string_view bytes) {
    std::string out;
    char b[4];
    for (char c : bytes) {
        std::snprintf(b, sizeof b, "%02x", static_cast<unsigned char>(c));
        if (!out.empty()) out += ' ';
        out += b;
    }
    return out;
}

}  // namespace

KeyLog::~KeyLog() {
    if (fd_ >= 0) ::close(fd_);
}

bool KeyLog::Open(const std::string& path, std::string& error) {
    // Not through a link: the log would land wherever the link points.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    if (fd_ < 0) {
        error = "cannot open the key log " + path + ": " + std::strerror(errno);
        return false;
    }
    startMs_ = NowMs();
    Write("key log: milliseconds since start, bytes in, key out");
    return true;
}

std::string KeyLog::Line(std::string_view bytes, const KeyEvent& k) {
    char buf[96];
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
    std::string out = std::to_string(NowMs() - startMs_) + " " + line + "\n";
    // A log that cannot be written must not end the run: what does not go is lost.
    (void)!::write(fd_, out.data(), out.size());
}

}  // namespace nu
