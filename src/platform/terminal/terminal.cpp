#include "platform/terminal/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "platform/cp437.h"
#include "platform/terminal/size_notice.h"
#include "program_exit.h"

namespace nu {

// ---------------------------------------------------------------------------------------------
// Renderer

namespace {

constexpr int AnsiOf[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // DOS colour number -> ANSI colour number

bool SameAttr(const Cell& a, const Cell& b) {
    return a.fg == b.fg && a.bg == b.bg && a.blink == b.blink;
}

bool Blank(const Cell& c) {
    return c.ch == ' ' || c.ch == 0;  // NUL shows as a blank
}

// Cells that look alike on the terminal: a blank is a blank whatever byte made it.
bool LookAlike(const Cell& a, const Cell& b) {
    return a == b || (Blank(a) && Blank(b) && SameAttr(a, b));
}

// Blanks an erase can make: the erase takes the current colours but not blink, so a blinking blank
// is written (it shows as blink-bright on some consoles).
bool ErasesTo(const Cell& c, const Cell& first) {
    return Blank(c) && !c.blink && c.fg == first.fg && c.bg == first.bg;
}

std::string Csi(int n, char fin) {
    return "\x1b[" + (n == 1 ? std::string() : std::to_string(n)) + fin;
}

}  // namespace

std::string SgrFor(const Cell& cell) {
    int fg = cell.fg & 15;
    int fgCode = fg < 8 ? 30 + AnsiOf[fg] : 90 + AnsiOf[fg - 8];
    std::string s = "\x1b[0;" + std::to_string(fgCode) + ";" + std::to_string(40 + AnsiOf[cell.bg & 7]);
    if (cell.blink) s += ";5";
    return s + "m";
}

void Renderer::Invalidate() {
    valid_ = false;
    row_ = col_ = 0;
    attrKnown_ = false;
    cursorShown_ = -1;
}

std::string Renderer::MoveTo(const TextScreen& screen, int row, int col) const {
    std::string best = "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
    auto consider = [&](std::string way) {
        if (way.size() < best.size()) best = std::move(way);
    };
    // Writing the cells between again leaves them as they are, and is often the shortest move.
    auto rewrite = [&](std::string s, int from) {
        for (int k = from; k < col; ++k) {
            const Cell& cell = screen.At(row, k);
            if (!attrKnown_ || !SameAttr(cell, attr_) || unpainted_[(row - 1) * TextScreen::Cols + (k - 1)] ||
                !(shown_[(row - 1) * TextScreen::Cols + (k - 1)] == cell))
                return;
            s += Cp437Glyph(cell.ch);
            if (s.size() >= best.size()) return;
        }
        consider(s);
    };
    auto right = [&](const std::string& prefix, int from) {
        consider(col > from ? prefix + Csi(col - from, 'C') : prefix);
        rewrite(prefix, from);
    };
    if (row_ == row && col_ > 0 && col > col_) right("", col_);
    if (row_ > 0 && row >= row_ && (row > row_ || col_ == 0 || col < col_)) {
        // Carriage return and line feeds: autowrap is off, and the screen does not scroll since the
        // feeds go no further than the row wanted.
        right("\r" + std::string(static_cast<size_t>(row - row_), '\n'), 1);
    }
    return best;
}

std::string Renderer::SgrTo(const Cell& cell) const {
    // Blink can only be taken back by a reset.
    if (!attrKnown_ || (attr_.blink && !cell.blink)) return SgrFor(cell);
    std::string p;
    auto add = [&](int n) {
        if (!p.empty()) p += ';';
        p += std::to_string(n);
    };
    int fg = cell.fg & 15;
    if (attr_.fg != cell.fg) {
        // The Linux console takes 90-97 as bold too, and keeps it until 22: without it a dark
        // colour after a bright one would still show bright.
        if (fg < 8 && (attr_.fg & 15) >= 8) add(22);
        add(fg < 8 ? 30 + AnsiOf[fg] : 90 + AnsiOf[fg - 8]);
    }
    if (attr_.bg != cell.bg) add(40 + AnsiOf[cell.bg & 7]);
    if (cell.blink && !attr_.blink) add(5);
    return "\x1b[" + p + "m";
}

bool Renderer::EraseRun(const TextScreen& screen, int r, int c, int& next, std::string& out) {
    const Cell& first = screen.At(r, c);
    if (!(erase_.bce && (erase_.el || erase_.ech)) || !ErasesTo(first, first)) return false;
    int end = c;
    int changed = 0, gaps = 0;
    bool inChange = false;
    for (; end <= TextScreen::Cols && ErasesTo(screen.At(r, end), first); ++end) {
        bool differs = !LookAlike(shown_[(r - 1) * TextScreen::Cols + (end - 1)], screen.At(r, end));
        if (differs) {
            ++changed;
            if (!inChange && end > c) ++gaps;
        }
        inChange = differs;
    }
    // Blanks cost a byte each and a move over every stretch left as it is; an erase leaves the
    // cursor where it was, so one in mid-row costs a move on to what follows.
    size_t asBlanks = static_cast<size_t>(changed) + static_cast<size_t>(gaps) * 5;
    std::string seq;
    if (end > TextScreen::Cols && erase_.el)
        seq = "\x1b[K";
    else if (erase_.ech)
        seq = Csi(end - c, 'X');
    else
        return false;
    size_t asErase = seq.size() + (end > TextScreen::Cols ? 0 : 5);
    if (asErase >= asBlanks) return false;
    if (row_ != r || col_ != c) out += MoveTo(screen, r, c);
    if (!attrKnown_ || !SameAttr(attr_, first)) {
        out += SgrTo(first);
        attr_ = first;
        attrKnown_ = true;
    }
    out += seq;
    for (int k = c; k < end; ++k) shown_[(r - 1) * TextScreen::Cols + (k - 1)] = screen.At(r, k);
    row_ = r;
    col_ = c;
    next = end;
    return true;
}

void Renderer::ClearAll(std::string& out) {
    Cell blank{};
    shown_.fill(blank);
    if (erase_.bce) {
        // Cleared in the colours of a blank of the default console, those cells need nothing more.
        out += SgrFor(blank) + "\x1b[H\x1b[2J";
        attr_ = blank;
        attrKnown_ = true;
        unpainted_.reset();
    } else {
        // Cleared in the terminal's own colours, which may not be the console's: every cell is
        // painted once, a blank at the latest by the next settled frame.
        out += "\x1b[0m\x1b[H\x1b[2J";
        attrKnown_ = false;
        unpainted_.set();
    }
    row_ = col_ = 1;
}

void Renderer::PaintRow(const TextScreen& screen, int r, bool settled, std::string& out) {
    for (int c = 1; c <= TextScreen::Cols;) {
        const Cell& cell = screen.At(r, c);
        const int index = (r - 1) * TextScreen::Cols + (c - 1);
        if (!unpainted_[index] && LookAlike(shown_[index], cell)) {
            ++c;
            continue;
        }
        if (unpainted_[index] && !settled && Blank(cell)) {
            // Left for the settled frame, unless it is a short gap in text where the cursor stands:
            // a blank costs less than a move over it, and the text reads whole.
            int end = c;
            while (end <= TextScreen::Cols && unpainted_[index + (end - c)] && Blank(screen.At(r, end)))
                ++end;
            if (end > TextScreen::Cols || end - c >= 4 || row_ != r || col_ != c) {
                c = end;
                continue;
            }
        }
        if (EraseRun(screen, r, c, c, out)) continue;
        PaintCell(screen, r, c, out);
        ++c;
    }
}

void Renderer::PaintCell(const TextScreen& screen, int r, int c, std::string& out) {
    const Cell& cell = screen.At(r, c);
    const int index = (r - 1) * TextScreen::Cols + (c - 1);
    if (row_ != r || col_ != c) out += MoveTo(screen, r, c);
    if (!attrKnown_ || !SameAttr(attr_, cell)) {
        out += SgrTo(cell);
        attr_ = cell;
        attrKnown_ = true;
    }
    out += Cp437Glyph(cell.ch);
    shown_[index] = cell;
    unpainted_.reset(static_cast<size_t>(index));
    row_ = r;
    // Autowrap is off, so the cursor stays on the last column after writing there; treat that
    // position as unknown rather than rely on how each terminal handles it.
    col_ = c < TextScreen::Cols ? c + 1 : 0;
}

void Renderer::PlaceCursor(const TextScreen& screen, std::string& out) {
    int wantRow = screen.Row();
    int wantCol = std::min(screen.Col(), TextScreen::Cols);
    if (row_ != wantRow || col_ != wantCol) {
        out += MoveTo(screen, wantRow, wantCol);
        row_ = wantRow;
        col_ = wantCol;
    }
    if (cursorShown_ != 1) {
        out += "\x1b[?25h";
        cursorShown_ = 1;
    }
}

std::string Renderer::Frame(const TextScreen& screen, bool settled) {
    std::string out;
    bool full = !valid_;
    if (full) ClearAll(out);
    if (full || screen.Generation() != generation_ || (settled && unpainted_.any())) {
        for (int r = 1; r <= TextScreen::Rows; ++r) PaintRow(screen, r, settled, out);
        generation_ = screen.Generation();
        valid_ = true;
    }
    PlaceCursor(screen, out);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Signals: the handlers only write the signal number to a pipe that the key wait polls.

namespace {

int g_signalPipe[2] = {-1, -1};

void OnSignal(int sig) {
    int saved = errno;
    unsigned char b = static_cast<unsigned char>(sig);
    ssize_t ignored = ::write(g_signalPipe[1], &b, 1);
    (void)ignored;
    errno = saved;
}

constexpr int EndingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

void Catch(int sig) {
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(sig, &sa, nullptr);
}

void Default(int sig) {
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}

void RemoveHandlers() {
    for (int sig : EndingSignals) Default(sig);
    Default(SIGWINCH);
    Default(SIGCONT);
    Default(SIGTSTP);
}

void InstallHandlers() {
    if (g_signalPipe[0] < 0) {
        if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
            throw std::runtime_error(std::string("cannot create a pipe: ") + std::strerror(errno));
    }
    for (int sig : EndingSignals) Catch(sig);
    Catch(SIGWINCH);
    Catch(SIGCONT);
    Catch(SIGTSTP);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Terminal

Terminal::Terminal(int inFd, int outFd) : in_(inFd), out_(outFd) {}

Terminal::~Terminal() {
    Leave();
}

int Terminal::SignalFd() const {
    return g_signalPipe[0];
}

void Terminal::UseKittyFlags(int flags) {
    kittyFlags_ = flags;
    if (active_ && flags != 0 && !kittyPushed_) {
        Write("\x1b[>" + std::to_string(flags) + "u");
        kittyPushed_ = true;
    }
}

void Terminal::UseKeypadApplicationMode(bool on) {
    keypadApp_ = on;
    if (active_) Write(on ? "\x1b=" : "\x1b>");
}

void Terminal::ApplyRawMode() {
    termios raw = saved_;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (::tcsetattr(in_, TCSADRAIN, &raw) != 0)
        throw std::runtime_error(std::string("cannot put the terminal in raw mode: ") + std::strerror(errno));
}

std::string Terminal::EnterSequence() const {
    std::string s = "\x1b[?1049h\x1b[?7l\x1b[?25l\x1b[0m\x1b[H\x1b[2J";
    if (keypadApp_) s += "\x1b=";
    return s;
}

void Terminal::Enter() {
    if (!savedValid_) {
        if (::tcgetattr(in_, &saved_) != 0)
            throw std::runtime_error(std::string("cannot read the terminal settings: ") +
                                     std::strerror(errno));
        savedValid_ = true;
    }
    if (!handlersInstalled_) {
        InstallHandlers();
        handlersInstalled_ = true;
    }
    ApplyRawMode();
    active_ = true;
    std::string s = EnterSequence();
    if (kittyFlags_ != 0) s += "\x1b[>" + std::to_string(kittyFlags_) + "u";
    kittyPushed_ = kittyFlags_ != 0;
    WriteAll(s);
    ReadSize();
    Invalidate();
}

void Terminal::Leave() noexcept {
    if (!active_) return;
    if (beforeLeave_) {
        try {
            beforeLeave_();
        } catch (...) {
            // The terminal is given back all the same; what it still sends is the shell's.
        }
    }
    std::string s = "\x1b[0m";
    if (kittyPushed_) s += "\x1b[<u";
    if (keypadApp_) s += "\x1b>";
    // Cleared first on every terminal: the console has no alternate screen, and a multiplexer may
    // ignore the switch back, which would leave the last screen under the shell's prompt.
    s += "\x1b[H\x1b[2J\x1b[?7h\x1b[?25h\x1b[?1049l";
    WriteAll(s);
    kittyPushed_ = false;
    if (savedValid_) ::tcsetattr(in_, TCSADRAIN, &saved_);
    active_ = false;
    // Without the terminal there is nothing to unwind for: a signal may end the program at once.
    if (handlersInstalled_) {
        RemoveHandlers();
        handlersInstalled_ = false;
    }
}

bool Terminal::WriteAll(std::string_view bytes) noexcept {
    while (!bytes.empty()) {
        ssize_t n = ::write(out_, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{out_, POLLOUT, 0};
            ::poll(&p, 1, 1000);
        } else {
            return false;
        }
    }
    return true;
}

void Terminal::Write(std::string_view bytes) {
    if (!WriteAll(bytes)) {
        active_ = false;  // nothing left to restore on a terminal that is gone
        throw ProgramExit{1, "the terminal went away"};
    }
}

void Terminal::ReadSize() {
    winsize ws{};
    if (::ioctl(out_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
        cols_ = ws.ws_col;
        rows_ = ws.ws_row;
    } else {
        cols_ = TextScreen::Cols;
        rows_ = TextScreen::Rows;
    }
    tooSmall_ = cols_ < TextScreen::Cols || rows_ < TextScreen::Rows;
}

void Terminal::Flush(const TextScreen& screen, bool settled) {
    if (lost_) {
        lost_ = false;
        throw ProgramExit{1, "the terminal went away"};
    }
    if (!active_) return;
    if (tooSmall_) {
        if (!noticeShown_) {
            std::string s = "\x1b[0m\x1b[H\x1b[2J\x1b[?25l";
            const std::vector<std::string> lines = SizeNotice(cols_, rows_);
            for (size_t i = 0; i < lines.size(); ++i) s += (i > 0 ? "\r\n" : "") + lines[i];
            Write(s);
            noticeShown_ = true;
            renderer_.Invalidate();
        }
        return;
    }
    std::string bytes = renderer_.Frame(screen, settled);
    if (!bytes.empty()) Write(bytes);
}

void Terminal::Show(const TextScreen& screen) noexcept {
    try {
        Flush(screen, false);
    } catch (const ProgramExit&) {
        lost_ = true;
    } catch (...) {
        // Out of memory for the bytes: the next key wait tries again.
        renderer_.Invalidate();
    }
}

void Terminal::ServiceSignals() {
    unsigned char buf[64];
    ssize_t n;
    bool resized = false, continued = false;
    int ending = 0;
    bool stop = false;
    while ((n = ::read(g_signalPipe[0], buf, sizeof buf)) > 0) {
        for (ssize_t i = 0; i < n; ++i) {
            int sig = buf[i];
            if (sig == SIGWINCH)
                resized = true;
            else if (sig == SIGCONT)
                continued = true;
            else if (sig == SIGTSTP)
                stop = true;
            else if (ending == 0)
                ending = sig;
        }
    }
    if (ending != 0) throw ProgramExit{128 + ending, ""};
    if (stop && active_) {
        Leave();
        ::raise(SIGTSTP);  // stops here until the shell continues us
        Enter();
        return;
    }
    if (continued && active_) {
        // Whoever had the terminal while we were stopped may have changed its modes.
        ApplyRawMode();
        resized = true;
    }
    if (resized) {
        ReadSize();
        Invalidate();
    }
}

}  // namespace nu
