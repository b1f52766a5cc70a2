#include "platform/terminal/term_keyboard.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/clock.h"
#include "platform/terminal/terminal.h"
#include "program_exit.h"

namespace nu {

TermKeyboard::TermKeyboard(Terminal& terminal, const TextScreen& screen)
    : term_(terminal),
      screen_(screen),
      ownConsoleIo_(std::make_unique<LinuxConsoleIo>(terminal.InputFd())),
      console_(*ownConsoleIo_) {
    term_.BeforeLeave([this] { SettleOwedAnswers(); });
}

TermKeyboard::TermKeyboard(Terminal& terminal, const TextScreen& screen, ConsoleIo& console)
    : term_(terminal), screen_(screen), console_(console) {
    term_.BeforeLeave([this] { SettleOwedAnswers(); });
}

TermKeyboard::~TermKeyboard() {
    term_.BeforeLeave(nullptr);
}

void TermKeyboard::Start(const TerminalEnv& env) {
    if (console_.Detect()) {
        // The Linux console: its application keypad tells the numeric pad from the arrow pad, and
        // its ioctls give the locks and the shift keys.
        onConsole_ = true;
        decoder_.SetSource(KeySource::Console);
        term_.UseKeypadApplicationMode(true);
        return;
    }
    // Ask for the kitty protocol's flags, the terminal's name and version (XTVERSION) and its
    // secondary device attributes, then for the primary ones, which every terminal answers, and
    // answers last: an answer to those without one to the first means no kitty protocol.
    env_ = env;
    term_.Write("\x1b[?u\x1b[>q\x1b[>c\x1b[c");
    probing_ = true;
    probeSentMs_ = MonotonicMs();
    probeDeadlineMs_ = probeSentMs_ + ProbeTimeoutMs;
}

bool TermKeyboard::TakeReply(const Decoded& d) {
    if (!probing_) return false;
    if (roundTripMs_ < 0 && d.kind != Decoded::Key && d.kind != Decoded::NumLockKey)
        roundTripMs_ = MonotonicMs() - probeSentMs_;
    switch (d.kind) {
        case Decoded::KittyFlags:
            kittyAnswered_ = true;
            break;
        case Decoded::TerminalVersion:
            answers_.version = d.text;
            break;
        case Decoded::SecondaryAttributes:
            answers_.secondaryType = d.flags;
            break;
        case Decoded::DeviceAttributes:
            EndProbe();
            break;
        default:
            return false;
    }
    return true;
}

void TermKeyboard::EndProbe() {
    probing_ = false;
    if (!kittyAnswered_) return;
    decoder_.SetSource(KeySource::Kitty);
    term_.UseKittyFlags(KittyFlags);
    trustsLockBits_ = SendsLockBits(env_, answers_);
    if (trustsLockBits_) decoder_.TrustLockBits();
}

bool TermKeyboard::AwaitProbe(int timeoutMs) {
    const long deadline = MonotonicMs() + timeoutMs;
    while (probing_) {
        std::string bytes;
        for (Decoded d = NextItem(bytes); d.kind != Decoded::None; d = NextItem(bytes)) {
            if (d.kind == Decoded::Key)
                early_.push_back({d.key, bytes});
            else if (!TakeReply(d))
                LogOther(bytes, "a reply of the terminal");
        }
        if (!probing_) break;
        long left = deadline - MonotonicMs();
        if (left <= 0 || !ReadInput(static_cast<int>(left))) break;
    }
    return !probing_;
}

void TermKeyboard::SettleOwedAnswers() {
    if (!probing_) return;
    const long now = MonotonicMs();
    const long deadline = roundTripMs_ >= 0 ? now + std::min<long>(roundTripMs_, OwedAnswersCapMs)
                                            : probeSentMs_ + OwedAnswersCapMs;
    for (;;) {
        std::string bytes;
        for (Decoded d = NextItem(bytes); d.kind != Decoded::None && probing_; d = NextItem(bytes)) {
            if (d.kind == Decoded::Key)
                early_.push_back({d.key, bytes});
            else
                TakeReply(d);
        }
        const long left = deadline - MonotonicMs();
        if (!probing_ || left <= 0) return;
        // Only the terminal's input: a signal now is served after the hand-back, by its default.
        pollfd fd{term_.InputFd(), POLLIN, 0};
        const int n = ::poll(&fd, 1, static_cast<int>(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        char byte;
        if (::read(term_.InputFd(), &byte, 1) != 1) return;
        decoder_.Feed(std::string_view(&byte, 1));
        fed_.push_back(byte);
    }
}

int TermKeyboard::RestWaitMs() const {
    // The start of an answer to the start-up questions is no key: it may wait for the rest as long
    // as answers are expected, where a lone Esc must not.
    if (probing_) {
        const long left = probeDeadlineMs_ - MonotonicMs();
        const bool reply = fed_.rfind("\x1b[?", 0) == 0 || fed_.rfind("\x1b[>", 0) == 0 ||
                           fed_.rfind("\x1bP>", 0) == 0 || fed_ == "\x1b[" || fed_ == "\x1bP";
        if (reply && left > escWaitMs_) return static_cast<int>(left);
    }
    return escWaitMs_;
}

bool TermKeyboard::ReadInput(int timeoutMs) {
    pollfd fds[2] = {{term_.InputFd(), POLLIN, 0}, {term_.SignalFd(), POLLIN, 0}};
    nfds_t count = term_.SignalFd() >= 0 ? 2 : 1;
    int n = ::poll(fds, count, timeoutMs);
    if (n < 0) {
        if (errno == EINTR) return true;
        throw ProgramExit{1, std::string("cannot wait for the keyboard: ") + std::strerror(errno)};
    }
    if (n == 0) return false;
    if (count == 2 && (fds[1].revents & POLLIN)) term_.ServiceSignals();
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        char buf[256];
        ssize_t got = ::read(term_.InputFd(), buf, sizeof buf);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) return true;
        if (got <= 0) throw ProgramExit{1, "the terminal went away"};
        if (onConsole_) console_.Refresh(decoder_);
        decoder_.Feed(std::string_view(buf, static_cast<size_t>(got)));
        fed_.append(buf, static_cast<size_t>(got));
    }
    return true;
}

Decoded TermKeyboard::NextItem(std::string& bytes) {
    Decoded d = decoder_.Next();
    const size_t used = fed_.size() - decoder_.PendingBytes();
    bytes.assign(fed_, 0, used);
    fed_.erase(0, used);
    return d;
}

void TermKeyboard::LogOther(const std::string& bytes, const char* what) {
    if (log_ != nullptr && !Private()) log_->Other(bytes, what);
}

KeyEvent TermKeyboard::Next() {
    for (;;) {
        term_.Flush(screen_);
        KeyEvent key;
        std::string bytes;
        bool have = false;
        if (!early_.empty()) {
            key = early_.front().key;
            bytes = std::move(early_.front().bytes);
            early_.pop_front();
            have = true;
        } else if (Decoded d = NextItem(bytes); d.kind == Decoded::Key) {
            key = d.key;
            have = true;
        } else if (d.kind == Decoded::NumLockKey) {
            LogOther(bytes, "the console's Num Lock key");
            console_.ToggleNumLock();
            console_.Refresh(decoder_);  // for the keys read with it
            continue;
        } else if (d.kind != Decoded::None) {
            if (!TakeReply(d)) LogOther(bytes, "a reply of the terminal");
            continue;
        }
        if (!have && !bytes.empty()) LogOther(bytes, "no key");  // a sequence not known here
        if (have) {
            if (log_ != nullptr && !Private()) log_->Key(bytes, key);
            // While the notice about the terminal's size is up, only Ctrl-C means anything.
            if (term_.TooSmall() && key.ascii != 3) continue;
            return key;
        }
        // Under the kitty protocol too: a bare ESC comes from a key typed before the terminal took
        // the flags, and must not wait for a sequence that never follows.
        if (!ReadInput(decoder_.Pending() ? RestWaitMs() : -1)) decoder_.Expire();
    }
}

LockState TermKeyboard::Locks() {
    if (onConsole_) return console_.Locks();
    if (decoder_.Source() == KeySource::Kitty) return decoder_.ReportedLocks();
    return LockState{};
}

}  // namespace nu
