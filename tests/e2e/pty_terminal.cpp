/*
 * Runs a program on a pseudo-terminal and plays the terminal for it. Bytes read from the master
 * side go through libvterm, whose screen model then answers for text, colours and cursor, while
 * keys travel back as the escape sequences a terminal would send. Nothing runs in the background:
 * the screen advances only inside Pump, which the waiting methods and a blocked SendBytes call.
 * Files can be placed in the temporary directory from construction on, but keys, waits and screen
 * reads need Start first. Kitty keyboard sequences are tracked beside the engine and decide how
 * later keys are encoded. RunWithoutTerminal stands apart and runs a program on plain pipes.
 */
#include "pty_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>
#include <vterm.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace nu::e2e {

namespace {

// ANSI colour order (black red green yellow blue magenta cyan white) to the DOS order.
constexpr std::array<int, 8> AnsiToDos = {0, 4, 2, 6, 1, 5, 3, 7};

struct Rgb {
    int r, g, b;
};
// The text-mode palette, DOS colour numbers 0-15.
constexpr std::array<Rgb, 16> DosPalette = {{{0, 0, 0},
                                             {0, 0, 170},
                                             {0, 170, 0},
                                             {0, 170, 170},
                                             {170, 0, 0},
                                             {170, 0, 170},
                                             {170, 85, 0},
                                             {170, 170, 170},
                                             {85, 85, 85},
                                             {85, 85, 255},
                                             {85, 255, 85},
                                             {85, 255, 255},
                                             {255, 85, 85},
                                             {255, 85, 255},
                                             {255, 255, 85},
                                             {255, 255, 255}}};

// Smallest squared distance wins, and on a tie the lower colour number, because the comparison is
// strict. For (95,0,0) black is 9025 away and (170,0,0) only 5625, so the result is 4.
int NearestDos(int r, int g, int b) {
    int best = 0;
    // -1 means nothing has been measured yet, so entry 0 is accepted whatever its distance.
    long bestDist = -1;
    for (int i = 0; i < 16; ++i) {
        long dr = r - DosPalette[i].r, dg = g - DosPalette[i].g, db = b - DosPalette[i].b;
        long d = dr * dr + dg * dg + db * db;
        if (bestDist < 0 || d < bestDist) bestDist = d, best = i;
    }
    return best;
}

// Maps a 256-colour index. 0-15 translate directly: 9 is 9 & 7 = 1, which gives 4, plus 8 for
// bright, so 12. The rest become RGB first and then take the nearest palette entry.
int DosFromIndex(int idx) {
    if (idx < 16) return AnsiToDos[idx & 7] + (idx >= 8 ? 8 : 0);
    if (idx < 232) {
        static constexpr std::array<int, 6> level = {0, 95, 135, 175, 215, 255};
        // The cube counts blue fastest, then green, then red. Index 196 gives v = 180, levels 5,
        // 0, 0 and so (255,0,0), which lies nearer to (170,0,0) than to (255,85,85) and comes out
        // as 4, not 12.
        int v = idx - 16;
        return NearestDos(level[v / 36], level[(v / 6) % 6], level[v % 6]);
    }
    // The grey ramp runs from 8 at index 232 to 238 at index 255. Index 244 is 128, just closer to
    // 170 than to 85, so it reads as 7.
    int grey = 8 + 10 * (idx - 232);
    return NearestDos(grey, grey, grey);
}

// The default flags are tested first because libvterm sets them on top of an ordinary indexed or
// RGB value; without that test a default colour would be matched by its value instead of by the
// caller's fallback.
int DosFromColor(const VTermColor& c, int fallback) {
    if (c.type & (VTERM_COLOR_DEFAULT_FG | VTERM_COLOR_DEFAULT_BG)) return fallback;
    if (VTERM_COLOR_IS_INDEXED(&c)) return DosFromIndex(c.indexed.idx);
    return NearestDos(c.rgb.red, c.rgb.green, c.rgb.blue);
}

// Screen cells hold code points while the tests compare UTF-8 strings. U+2588, for example, takes
// the three-byte branch and becomes E2 96 88.
void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// libvterm takes plain functions, so the object travels as the user pointer that Start registers;
// this and the two callbacks below only cast it back.
void OutputCallback(const char* s, size_t len, void* user) {
    static_cast<PtyTerminal*>(user)->OnOutput(s, len);
}

// libvterm counts rows and columns from 0, the tests from 1; the shift for the cursor happens
// here.
int MoveCursorCallback(VTermPos pos, VTermPos, int visible, void* user) {
    return static_cast<PtyTerminal*>(user)->OnMoveCursor(pos.row + 1, pos.col + 1, visible != 0);
}

// The value is a union, so its boolean member is read only for boolean properties. Others are
// passed on as false, which does no harm because OnProp looks at two boolean properties only.
int PropCallback(VTermProp prop, VTermValue* val, void* user) {
    bool b = vterm_get_prop_type(prop) == VTERM_VALUETYPE_BOOL && val->boolean != 0;
    return static_cast<PtyTerminal*>(user)->OnProp(prop, b);
}

// libvterm keeps the pointer to this table, so it must outlive every engine. The null entries are
// events nobody needs: the screen is read cell by cell on demand, not followed through damage
// reports.
const VTermScreenCallbacks ScreenCallbacks = {
    .damage = nullptr,
    .moverect = nullptr,
    .movecursor = MoveCursorCallback,
    .settermprop = PropCallback,
    .bell = nullptr,
    .resize = nullptr,
    .sb_pushline = nullptr,
    .sb_popline = nullptr,
};

// Returns a descriptor that becomes readable when the process ends, or -1 where the system has
// none to give; WaitExit then falls back to short polls.
int PidfdOpen(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

// Never negative, because poll takes a negative timeout as wait forever. Less than a whole
// millisecond left counts as 0.
int RemainingMs(std::chrono::steady_clock::time_point end) {
    auto left = std::chrono::duration_cast<Millis>(end - std::chrono::steady_clock::now()).count();
    return static_cast<int>(std::max<long long>(0, left));
}

// Turns a waitpid status into separate exit and signal fields, at most one of which is set.
ExitStatus Decode(int raw) {
    ExitStatus s;
    if (WIFEXITED(raw)) s.exited = true, s.code = WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) s.signaled = true, s.signal = WTERMSIG(raw);
    return s;
}

// The pointers lead into the strings of v, so v must stay alive and unchanged until execve has
// used them. The closing null is how execve finds the end of the list.
std::vector<char*> CStrings(std::vector<std::string>& v) {
    std::vector<char*> out;
    for (auto& s : v) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// The environment is built from nothing, so the settings of whoever runs the tests do not reach
// the program. An empty term leaves TERM unset altogether.
std::vector<std::string> ChildEnv(const std::filesystem::path& dir, const std::string& term) {
    std::vector<std::string> env = {"PATH=/usr/bin:/bin", "HOME=" + dir.string(), "LANG=C.UTF-8"};
    if (!term.empty()) env.push_back("TERM=" + term);
    return env;
}

// mkdtemp replaces the X characters in place, which is why the template is a writable string and
// is itself the result.
std::filesystem::path MakeTempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "nu-e2e-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    return tmpl;
}

}  // namespace

PtyTerminal::PtyTerminal() : dir_(MakeTempDir()) {}

// The child is killed and waited for before its directory goes, so it can neither linger as a
// zombie nor write there during the removal. A child already reaped is skipped, since its number
// may belong to another process by now.
PtyTerminal::~PtyTerminal() {
    if (pid_ > 0 && !reaped_) {
        kill(pid_, SIGKILL);
        int raw = 0;
        waitpid(pid_, &raw, 0);
    }
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
    if (vt_) vterm_free(vt_);
    // With an error code the removal does not throw for file errors, which would end the test
    // program from inside a destructor.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

// Creates missing parent directories, so relPath may name a file in a subdirectory; an existing
// file is replaced.
void PtyTerminal::WriteFile(const std::string& relPath, const std::string& bytes) const {
    auto p = dir_ / relPath;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// A missing file reads as an empty string, the same as an empty one; Exists tells them apart.
std::string PtyTerminal::ReadFile(const std::string& relPath) const {
    std::ifstream in(dir_ / relPath, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool PtyTerminal::Exists(const std::string& relPath) const {
    return std::filesystem::exists(dir_ / relPath);
}

void PtyTerminal::Start(const StartOptions& options) {
    Start(NU_BINARY, options);
}

// The order matters: pty first, then the engine with its callbacks, then all strings for execve,
// and only then the fork, so the child has no memory to allocate for its arguments before execve.
// A failure in the child shows up as exit code 127, not as an exception here.
void PtyTerminal::Start(const std::string& binary, const StartOptions& options) {
    rows_ = options.rows;
    cols_ = options.cols;
    answerKitty_ = options.answerKitty;
    holdAnswers_ = options.holdAnswers;
    version_ = options.version;
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows_);
    ws.ws_col = static_cast<unsigned short>(cols_);
    // No termios given: the pty starts with the kernel's cooked defaults, as a fresh terminal does.
    if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) throw std::runtime_error("openpty failed");
    // Later children must not inherit either end. The program still gets its terminal, because
    // login_tty duplicates the slave onto descriptors 0 to 2 and duplicates do not carry the flag.
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
    // Non-blocking, so that Pump can read until nothing is left and SendBytes gets EAGAIN instead
    // of hanging when the pty is full.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    // The settings before the program touches them, which TermiosBack compares against. The parent
    // keeps its slave open so it can read them again later, and so that output stays readable
    // after the child has ended.
    tcgetattr(slave_, &before_);

    vt_ = vterm_new(rows_, cols_);
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, OutputCallback, this);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_enable_altscreen(screen_, options.altScreen ? 1 : 0);
    vterm_screen_set_callbacks(screen_, &ScreenCallbacks, this);
    vterm_screen_reset(screen_, 1);

    std::vector<std::string> argv = {binary};
    argv.insert(argv.end(), options.args.begin(), options.args.end());
    std::vector<std::string> env = ChildEnv(dir_, options.term);
    env.insert(env.end(), options.env.begin(), options.env.end());
    auto cargv = CStrings(argv);
    auto cenv = CStrings(env);
    std::string dir = dir_.string();

    started_ = std::chrono::steady_clock::now();
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        close(master_);
        if (login_tty(slave_) != 0 || chdir(dir.c_str()) != 0) _exit(127);
        // An ignored signal stays ignored across execve, so the default is restored in case the
        // test runner ignores SIGPIPE.
        signal(SIGPIPE, SIG_DFL);
        execve(cargv[0], cargv.data(), cenv.data());
        // Reached only if execve failed. _exit skips the exit handlers and stream buffers copied
        // from the parent, which would otherwise run twice.
        _exit(127);
    }
}

// Also collects the child: the first call that finds it ended stores its status and sets reaped_,
// after which waitpid is not called for that pid again. Before Start the answer is false.
bool PtyTerminal::Running() {
    if (pid_ <= 0 || reaped_) return false;
    int raw = 0;
    if (waitpid(pid_, &raw, WNOHANG) == pid_) {
        reaped_ = true;
        status_ = Decode(raw);
        return false;
    }
    return true;
}

// The scan runs before the engine, so a kitty query followed in the same chunk by a device
// attributes request is answered in that order. Both keep their state between calls, so a sequence
// split over two reads is still recognised.
void PtyTerminal::Feed(const char* bytes, size_t len) {
    received_ += len;
    transcript_.append(bytes, len);
    if (answerKitty_ || !version_.empty()) ScanKitty(bytes, len);
    vterm_input_write(vt_, bytes, len);
}

// The timeout covers only the wait for the first byte; after that everything at hand is read.
// Returns whether anything was fed to the engine, so callers can loop until it says false.
bool PtyTerminal::Pump(Millis timeout) {
    pollfd p{master_, POLLIN, 0};
    int n = poll(&p, 1, static_cast<int>(timeout.count()));
    if (n <= 0 || !(p.revents & POLLIN)) return false;
    bool any = false;
    char buf[8192];
    for (;;) {
        ssize_t got = read(master_, buf, sizeof buf);
        if (got <= 0) break;
        Feed(buf, static_cast<size_t>(got));
        any = true;
    }
    return any;
}

bool PtyTerminal::WaitFor(const std::function<bool()>& done, Millis deadline) {
    auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        // All pending output is taken in before the condition is tested, so it sees the newest
        // screen rather than a half-read one.
        while (Pump(0ms)) {
        }
        if (done()) return true;
        // A program that has ended will not change the screen any more.
        if (!Running()) return false;
        int left = RemainingMs(end);
        if (left == 0) return false;
        // The child's end does not wake this poll, because the parent holds the slave open. The
        // 100 ms cap makes the loop come back to Running often enough to notice it.
        Pump(Millis(std::min(left, 100)));
    }
}

bool PtyTerminal::WaitForText(int row, int col, const std::string& text, Millis deadline) {
    int len = 0;  // cells, counted as UTF-8 code points
    // Continuation bytes have the form 10xxxxxx and are not counted, so a two-byte letter is one
    // cell. The comparison then covers exactly that many cells, spaces included.
    for (unsigned char c : text) len += (c & 0xC0) != 0x80;
    return WaitFor([&] { return Text(row, col, len) == text; }, deadline);
}

bool PtyTerminal::WaitForRowContaining(int row, const std::string& text, Millis deadline) {
    return WaitFor([&] { return Row(row).find(text) != std::string::npos; }, deadline);
}

// Each burst of output starts the quiet period afresh; the wait ends at the first silence of that
// length or at the deadline, and does not tell which.
void PtyTerminal::WaitQuiet(Millis quiet, Millis deadline) {
    auto end = std::chrono::steady_clock::now() + deadline;
    while (RemainingMs(end) > 0 && Pump(std::min(quiet, Millis(RemainingMs(end))))) {
    }
}

// Fills in status only when it returns true; on a timeout the caller's value stays untouched and
// the child goes on running.
bool PtyTerminal::WaitExit(ExitStatus& status, Millis deadline) {
    auto end = std::chrono::steady_clock::now() + deadline;
    int pidfd = reaped_ ? -1 : PidfdOpen(pid_);
    bool done = false;
    while (!done) {
        if (!Running()) {
            done = true;
            break;
        }
        int left = RemainingMs(end);
        if (left == 0) break;
        // Wake on output (so the pty never fills) and on the child's end; without a pidfd, look often.
        pollfd p[2] = {{master_, POLLIN, 0}, {pidfd, POLLIN, 0}};
        int n = poll(p, pidfd >= 0 ? 2 : 1, pidfd >= 0 ? left : std::min(left, 10));
        if (n > 0 && (p[0].revents & POLLIN)) Pump(0ms);
    }
    if (pidfd >= 0) close(pidfd);
    if (done) {
        // The child is gone, but its last bytes still sit in the pty, and draining them lets the
        // screen and transcript show its final output.
        Pump(0ms);  // what the program wrote on its way out
        while (Pump(0ms)) {
        }
        status = status_;
    }
    return done;
}

// libvterm reports encoded keys and its own replies through the same callback. capturingSent_ is
// set only while a key is being encoded, so those bytes are recorded in lastSent_ and sent at
// once, while replies can be held back by Answer.
void PtyTerminal::OnOutput(const char* bytes, size_t len) {
    if (capturingSent_) {
        lastSent_.append(bytes, len);
        SendBytes(std::string(bytes, len));
    } else {
        Answer(std::string(bytes, len));  // the engine answering the device attributes
    }
}

void PtyTerminal::Answer(const std::string& bytes) {
    if (holdAnswers_)
        heldAnswers_ += bytes;
    else
        SendBytes(bytes);
}

// Sends the held replies in the order they arose; with the flag cleared first, later ones go
// straight out.
void PtyTerminal::ReleaseAnswers() {
    holdAnswers_ = false;
    SendBytes(heldAnswers_);
    heldAnswers_.clear();
}

void PtyTerminal::SendBytes(const std::string& bytes) {
    size_t off = 0;
    auto end = std::chrono::steady_clock::now() + 5000ms;
    // One limit of five seconds for the whole text, looked at only when a write cannot proceed.
    while (off < bytes.size()) {
        ssize_t n = write(master_, bytes.data() + off, bytes.size() - off);
        if (n > 0) {
            off += static_cast<size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            if (RemainingMs(end) == 0) throw std::runtime_error("the program does not read its input");
            // Reading here breaks a deadlock: a program stuck writing to a full pty would never
            // get round to its input.
            Pump(1ms);  // the program may be blocked writing to us
        } else {
            throw std::runtime_error("write to the pty failed");
        }
    }
}

// libvterm drops CSI sequences with the '<' and '=' leaders, so the kitty keyboard sequences are
// picked out of the byte stream before it reaches the engine.
void PtyTerminal::ScanKitty(const char* bytes, size_t len) {
    for (size_t i = 0; i < len; ++i) {
        char c = bytes[i];
        // An escape restarts the collection even in the middle of a sequence, so a broken one
        // cannot swallow the next.
        if (c == '\x1b') {
            csi_ = "\x1b";
            continue;
        }
        if (csi_.empty()) continue;
        csi_ += c;
        if (csi_.size() == 2 && c != '[') {
            // A byte from 0x40 to 0x7e ends a CSI sequence. For ESC [ > 1 u the leader is '>' and
            // the parameters are "1"; ESC [ ? u has four bytes and empty parameters. The
            // three-byte ESC [ u has no leader and is left alone.
            csi_.clear();
        } else if (csi_.size() > 2 && c >= 0x40 && c <= 0x7e) {
            if (answerKitty_ && c == 'u' && csi_.size() >= 4 && std::strchr("<=>?", csi_[2]))
                KittySequence(csi_[2], csi_.substr(3, csi_.size() - 4));
            // XTVERSION, which libvterm does not answer.
            if (!version_.empty() && c == 'q' && csi_[2] == '>') Answer("\x1bP>|" + version_ + "\x1b\\");
            csi_.clear();
        } else if (csi_.size() > 40) {
            // Gives up on a sequence that never ends, so ordinary text is not collected without
            // limit.
            csi_.clear();
        }
    }
}

// Keeps the stack of keyboard flags the program pushes, pops and edits. An empty parameter is
// stored as -1, which makes arg return the default, as it does for a missing one.
void PtyTerminal::KittySequence(char leader, const std::string& params) {
    std::vector<int> args;
    std::stringstream ss(params);
    for (std::string part; std::getline(ss, part, ';');)
        args.push_back(part.empty() ? -1 : std::atoi(part.c_str()));
    auto arg = [&](size_t i, int def) { return i < args.size() && args[i] >= 0 ? args[i] : def; };
    switch (leader) {
        case '?':
            ++kittyQueries_;
            Answer("\x1b[?" + std::to_string(KittyFlags()) + "u");
            break;
        case '>':
            kittyStack_.push_back(arg(0, 0));
            break;
        case '<':
            // Pops one entry unless told otherwise; asking for more than there are just empties
            // the stack.
            for (int n = arg(0, 1); n > 0 && !kittyStack_.empty(); --n) kittyStack_.pop_back();
            break;
        case '=': {
            int flags = arg(0, 0), mode = arg(1, 1);
            // Editing needs an entry to work on, so an empty stack first gets one with no flags.
            if (kittyStack_.empty()) kittyStack_.push_back(0);
            int& top = kittyStack_.back();
            // Mode 1 replaces, 2 adds bits, anything else removes them. With 5 on top, flags 2
            // give 2 in mode 1 and 7 in mode 2; flags 1 in mode 3 give 4.
            top = mode == 1 ? flags : mode == 2 ? (top | flags) : (top & ~flags);
            break;
        }
    }
}

int PtyTerminal::OnProp(int prop, bool value) {
    if (prop == VTERM_PROP_CURSORVISIBLE) cursorVisible_ = value;
    if (prop == VTERM_PROP_ALTSCREEN) altScreen_ = value;
    return 1;
}

int PtyTerminal::OnMoveCursor(int row, int col, bool visible) {
    cursorRow_ = row;
    cursorCol_ = col;
    cursorVisible_ = visible;
    return 1;
}

// Rows and columns count from 1. The text stops at the right edge, so it may cover fewer cells
// than len. Cells never written read as spaces, and only the first code point of a cell is taken,
// without combining marks.
std::string PtyTerminal::Text(int row, int col, int len) const {
    std::string out;
    for (int c = col; c < col + len && c <= cols_; ++c) {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{row - 1, c - 1}, &cell);
        if (cell.width == 0) continue;  // right half of a wide glyph
        AppendUtf8(out, cell.chars[0] ? cell.chars[0] : ' ');
    }
    return out;
}

// Trailing spaces are cut so that expected strings need not be padded to the screen width; leading
// ones stay and count in comparisons.
std::string PtyTerminal::Row(int row) const {
    std::string s = Text(row, 1, cols_);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Under reverse video the visible foreground is the cell's background, and the fallback changes
// with it: a reversed cell in default colours reads as 0 here and 7 in Bg.
int PtyTerminal::Fg(int row, int col) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell);
    const VTermColor& c = cell.attrs.reverse ? cell.bg : cell.fg;
    int dos = DosFromColor(c, cell.attrs.reverse ? 0 : 7);
    // Terminals that show bright as bold: bold on a dark colour is its bright form.
    if (cell.attrs.bold && dos < 8) dos += 8;
    return dos;
}

int PtyTerminal::Bg(int row, int col) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell);
    const VTermColor& c = cell.attrs.reverse ? cell.fg : cell.bg;
    return DosFromColor(c, cell.attrs.reverse ? 7 : 0);
}

bool PtyTerminal::Blink(int row, int col) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell);
    return cell.attrs.blink != 0;
}

std::string PtyTerminal::Dump() const {
    std::ostringstream out;
    out << "screen (cursor " << cursorRow_ << "," << cursorCol_ << (cursorVisible_ ? " visible" : " hidden")
        << "):\n";
    for (int r = 1; r <= rows_; ++r) out << (r < 10 ? " " : "") << r << "|" << Row(r) << "\n";
    return out.str();
}

namespace {
// A plain cast, so the values of Mod must stay the same bits as libvterm's modifiers. KittyMods
// relies on the same numbers.
VTermModifier ToVterm(Mod m) {
    return static_cast<VTermModifier>(static_cast<unsigned>(m));
}

// A key added to Key needs a case here and in KittyEncode; without one it becomes VTERM_KEY_NONE
// here and an empty string there.
VTermKey ToVterm(Key k) {
    switch (k) {
        case Key::Up:
            return VTERM_KEY_UP;
        case Key::Down:
            return VTERM_KEY_DOWN;
        case Key::Left:
            return VTERM_KEY_LEFT;
        case Key::Right:
            return VTERM_KEY_RIGHT;
        case Key::PgUp:
            return VTERM_KEY_PAGEUP;
        case Key::PgDn:
            return VTERM_KEY_PAGEDOWN;
        case Key::Home:
            return VTERM_KEY_HOME;
        case Key::End:
            return VTERM_KEY_END;
        case Key::F1:
            return static_cast<VTermKey>(VTERM_KEY_FUNCTION_0 + 1);
        case Key::F2:
            return static_cast<VTermKey>(VTERM_KEY_FUNCTION_0 + 2);
        case Key::F7:
            return static_cast<VTermKey>(VTERM_KEY_FUNCTION_0 + 7);
        case Key::F10:
            return static_cast<VTermKey>(VTERM_KEY_FUNCTION_0 + 10);
        case Key::Enter:
            return VTERM_KEY_ENTER;
        case Key::Esc:
            return VTERM_KEY_ESCAPE;
        case Key::Backspace:
            return VTERM_KEY_BACKSPACE;
        case Key::Tab:
            return VTERM_KEY_TAB;
    }
    return VTERM_KEY_NONE;
}

// The kitty modifier field: 1 + shift 1, alt 2, ctrl 4, caps lock 64, num lock 128.
int KittyMods(Mod m, bool withLocks, bool numLock, bool capsLock) {
    // Ctrl with num lock on gives 1 + 4 + 128 = 133, or 5 when the locks are left out.
    int locks = withLocks ? (capsLock ? 64 : 0) + (numLock ? 128 : 0) : 0;
    return 1 + static_cast<int>(static_cast<unsigned>(m)) + locks;
}
}  // namespace

std::string PtyTerminal::KittyEncode(Key key, Mod mod) const {
    int flags = KittyFlags();
    bool all = flags & 8;
    // Lock modifiers are reported for the functional keys; for text keys only when every key is
    // reported as an escape code.
    int mods = KittyMods(mod, true, numLock_, capsLock_);
    // A bare key omits the number: Up is ESC [ A, but with Ctrl it is ESC [ 1 ; 5 A, as the
    // modifier has to be the second parameter.
    auto letter = [&](char final, int number = 1) {
        std::string s = "\x1b[";
        if (mods != 1 || number != 1) s += std::to_string(number);
        if (mods != 1) s += ";" + std::to_string(mods);
        return s + final;
    };
    auto tilde = [&](int number) {
        std::string s = "\x1b[" + std::to_string(number);
        if (mods != 1) s += ";" + std::to_string(mods);
        return s + "~";
    };
    auto csiU = [&](int code) {
        std::string s = "\x1b[" + std::to_string(code);
        if (mods != 1) s += ";" + std::to_string(mods);
        return s + "u";
    };
    switch (key) {
        case Key::Up:
            return letter('A');
        case Key::Down:
            return letter('B');
        case Key::Right:
            return letter('C');
        case Key::Left:
            return letter('D');
        case Key::Home:
            return letter('H');
        case Key::End:
            return letter('F');
        case Key::PgUp:
            return tilde(5);
        case Key::PgDn:
            return tilde(6);
        case Key::F1:
            return letter('P');
        case Key::F2:
            return letter('Q');
        case Key::F7:
            return tilde(18);
        case Key::F10:
            return tilde(21);
        case Key::Esc:
            return csiU(27);
        case Key::Enter:
            // Unless flag 8 is set, Enter, Tab and Backspace go as their old single bytes, and a
            // modifier passed with them is lost.
            return all ? csiU(13) : "\r";
        case Key::Tab:
            return all ? csiU(9) : "\t";
        case Key::Backspace:
            return all ? csiU(127) : "\x7f";
    }
    return "";
}

// With kitty flags active the sequence is built here; otherwise libvterm encodes the key,
// following modes the program has set, such as application cursor keys. Either way lastSent_ ends
// up holding exactly the bytes of this key.
void PtyTerminal::Send(Key key, Mod mod) {
    lastSent_.clear();
    if (KittyFlags() != 0) {
        lastSent_ = KittyEncode(key, mod);
        SendBytes(lastSent_);
        return;
    }
    capturingSent_ = true;
    vterm_keyboard_key(vt_, ToVterm(key), ToVterm(mod));
    capturingSent_ = false;
}

// Each byte is one key press, so the text has to be ASCII. Only flag 8 changes how text is sent;
// under lower flags it goes through libvterm as usual.
void PtyTerminal::Type(const std::string& text) {
    std::string all;
    for (unsigned char c : text) {
        lastSent_.clear();
        if (KittyFlags() & 8) {
            // Every key as an escape code: the unshifted key with Shift for capitals, locks included.
            bool upper = c >= 'A' && c <= 'Z';
            // A capital is its small letter plus Shift: with no locks on, 'A' becomes ESC [ 97 ; 2
            // u.
            int code = upper ? c + ('a' - 'A') : c;
            lastSent_ = "\x1b[" + std::to_string(code) + ";" +
                        std::to_string(KittyMods(upper ? Mod::Shift : Mod::None, true, numLock_, capsLock_)) +
                        "u";
            SendBytes(lastSent_);
        } else {
            capturingSent_ = true;
            vterm_keyboard_unichar(vt_, c, VTERM_MOD_NONE);
            capturingSent_ = false;
        }
        // lastSent_ starts afresh for each key, so the bytes are gathered here and put back as a
        // whole after the loop.
        all += lastSent_;
    }
    lastSent_ = all;
}

// Unlike Type, any kitty flag switches this to the escape form. Ctrl('c') is ESC [ 99 ; 5 u then,
// and the byte 3 otherwise.
void PtyTerminal::Ctrl(char letter) {
    lastSent_.clear();
    if (KittyFlags() != 0) {
        lastSent_ = "\x1b[" + std::to_string(static_cast<int>(letter)) + ";" +
                    std::to_string(KittyMods(Mod::Ctrl, (KittyFlags() & 8) != 0, numLock_, capsLock_)) + "u";
        SendBytes(lastSent_);
        return;
    }
    capturingSent_ = true;
    vterm_keyboard_unichar(vt_, static_cast<unsigned char>(letter), VTERM_MOD_CTRL);
    capturingSent_ = false;
}

void PtyTerminal::SendRaw(const std::string& bytes) {
    lastSent_ = bytes;
    SendBytes(bytes);
}

void PtyTerminal::Signal(int sig) const {
    if (pid_ > 0 && !reaped_) kill(pid_, sig);
}

void PtyTerminal::Hangup() {
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
    // -1 keeps the destructor from closing the descriptors twice, and poll ignores negative ones,
    // so WaitExit can still be used to see how the program took the hangup.
    master_ = slave_ = -1;
}

// The engine is resized before the kernel is told, since TIOCSWINSZ signals the program and its
// redraw must land on a screen of the new size.
void PtyTerminal::Resize(int rows, int cols) {
    rows_ = rows;
    cols_ = cols;
    vterm_set_size(vt_, rows, cols);
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    ioctl(master_, TIOCSWINSZ, &ws);
}

// Reads through the parent's own slave descriptor, so it works after the program has ended but not
// after Hangup.
termios PtyTerminal::TermiosNow() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t;
}

// Compares the mode flags and control characters one by one, leaving out the line speeds and any
// padding in the structure.
bool PtyTerminal::TermiosBack() const {
    termios now = TermiosNow();
    return now.c_iflag == before_.c_iflag && now.c_oflag == before_.c_oflag &&
           now.c_cflag == before_.c_cflag && now.c_lflag == before_.c_lflag &&
           std::memcmp(now.c_cc, before_.c_cc, sizeof now.c_cc) == 0;
}

// Collects both output streams until the program closes them or the deadline passes. Its input is
// /dev/null, so reads end at once, and an addressSpace of 0 means no memory limit.
PlainRun RunWithoutTerminal(const std::string& binary, const std::vector<std::string>& args,
                            const std::filesystem::path& dir, Millis deadline, size_t addressSpace) {
    int out[2], err[2];
    // The originals close at execve and the dup2 copies stay, so the program holds the pipes only
    // as descriptors 1 and 2.
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    std::vector<std::string> argv = {binary};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env = ChildEnv(dir, "xterm-256color");
    auto cargv = CStrings(argv);
    auto cenv = CStrings(env);
    std::string cwd = dir.string();
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        setsid();  // no controlling terminal either
        if (addressSpace) {
            const rlimit limit{addressSpace, addressSpace};
            // 126 sets a limit that could not be applied apart from the 127 of a failed start.
            if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
        }
        int devnull = open("/dev/null", O_RDONLY);
        if (devnull < 0 || dup2(devnull, 0) < 0 || dup2(out[1], 1) < 0 || dup2(err[1], 2) < 0 ||
            chdir(cwd.c_str()) != 0)
            _exit(127);
        execve(cargv[0], cargv.data(), cenv.data());
        _exit(127);
    }
    // The parent must give up its write ends, or the reads below would never see end of file.
    close(out[1]);
    close(err[1]);
    PlainRun run;
    auto end = std::chrono::steady_clock::now() + deadline;
    pollfd p[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    while (open > 0 && RemainingMs(end) > 0) {
        // Both pipes are watched together; reading one to its end first could leave the program
        // stuck on the other once that was full.
        if (poll(p, 2, RemainingMs(end)) <= 0) break;
        for (int i = 0; i < 2; ++i) {
            // A closed pipe with nothing left may report only POLLHUP, and the read then returns 0
            // and retires it.
            if (p[i].fd < 0 || !(p[i].revents & (POLLIN | POLLHUP))) continue;
            char buf[4096];
            ssize_t n = read(p[i].fd, buf, sizeof buf);
            if (n > 0) {
                (i == 0 ? run.out : run.err).append(buf, static_cast<size_t>(n));
            } else {
                close(p[i].fd);
                // poll skips a negative descriptor, and the cleanup after the loop knows by it
                // that this one is closed.
                p[i].fd = -1;
                --open;
            }
        }
    }
    for (auto& x : p)
        if (x.fd >= 0) close(x.fd);
    int raw = 0;
    if (open > 0) kill(pid, SIGKILL);  // it overran the deadline
    waitpid(pid, &raw, 0);
    run.status = Decode(raw);
    // The program may have exited by itself just before the kill, so the flag is cleared to keep
    // an overrun from passing as a normal exit.
    if (open > 0) run.status.exited = false;
    return run;
}

}  // namespace nu::e2e
