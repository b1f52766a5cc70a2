#include "platform/terminal/terminal.h"

#include <fcntl.h>
#include <linux/kd.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>

#include "fixture.h"
#include "platform/cp437.h"
#include "platform/terminal/key_log.h"
#include "platform/terminal/real_process.h"
#include "platform/terminal/term_keyboard.h"

// Last: it defines names (P_ALL and others) that clash with <sys/wait.h>.
#include <linux/keyboard.h>

namespace nu {
namespace {

// Plays renderer output onto a grid the way a terminal would, and remembers which cells were
// written. Anything it does not know, and any raw control byte, is a fault.
class TerminalModel {
  public:
    struct Shown {
        uint8_t ch = ' ';
        std::string sgr;
    };

    TerminalModel() {
        for (int b = 0; b < 256; ++b) fromGlyph_[Cp437ToUnicode(static_cast<uint8_t>(b))] = b;
    }

    void Play(const std::string& out) {
        written.clear();
        erased.clear();
        size_t i = 0;
        while (i < out.size()) {
            auto c = static_cast<unsigned char>(out[i]);
            if (c == 0x1B) {
                ASSERT_LT(i + 1, out.size());
                ASSERT_EQ(out[i + 1], '[') << "unknown escape at " << i;
                size_t j = i + 2;
                while (j < out.size() && !(out[j] >= 0x40 && out[j] <= 0x7E)) ++j;
                ASSERT_LT(j, out.size());
                std::string params = out.substr(i + 2, j - i - 2);
                Control(params, out[j]);
                i = j + 1;
                continue;
            }
            if (c == '\r' || c == '\n') {
                ASSERT_TRUE(row >= 1) << "a line feed from an unknown row";
                if (c == '\r') col = 1;
                if (c == '\n') ++row;
                ASSERT_LE(row, 25) << "a line feed would scroll";
                ++i;
                continue;
            }
            ASSERT_GE(c, 0x20) << "raw control byte " << int(c) << " at " << i;
            size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            char32_t cp = len == 1 ? c : c & (0x7F >> len);
            for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(out[i + k]) & 0x3F);
            i += len;
            ASSERT_TRUE(fromGlyph_.count(cp)) << "not a glyph of the character set: " << int(cp);
            ASSERT_TRUE(row >= 1 && row <= 25 && col >= 1 && col <= 80) << row << "," << col;
            cells[row - 1][col - 1] = {static_cast<uint8_t>(fromGlyph_[cp]), sgr};
            written.insert({row, col});
            ++col;
        }
    }

    void ExpectShows(const TextScreen& screen) const {
        for (int r = 1; r <= 25; ++r)
            for (int c = 1; c <= 80; ++c) {
                const Cell& want = screen.At(r, c);
                const Shown& got = cells[r - 1][c - 1];
                // Blank and NUL look alike on purpose.
                uint8_t wantCh = want.ch == 0 ? ' ' : want.ch;
                ASSERT_EQ(int(got.ch), int(wantCh)) << "cell " << r << "," << c;
                ASSERT_EQ(got.sgr, SgrFor(want)) << "cell " << r << "," << c;
            }
    }

    std::set<std::pair<int, int>> written;
    std::set<std::pair<int, int>> erased;  // by EL or ECH, in the colours current then
    Shown cells[25][80];
    int row = 0, col = 0;
    bool cursorVisible = true;
    std::string sgr = "\x1b[0m";

  private:
    void Control(const std::string& params, char fin) {
        if (fin == 'H') {
            row = col = 1;
            if (!params.empty()) std::sscanf(params.c_str(), "%d;%d", &row, &col);
        } else if (fin == 'm') {
            Sgr(params);
        } else if (fin == 'J' && params == "2") {
            for (auto& r : cells)
                for (auto& c : r) c = {' ', sgr};
        } else if (fin == 'K' && params.empty()) {
            Erase(80 - col + 1);
        } else if (fin == 'X') {
            Erase(params.empty() ? 1 : std::stoi(params));
        } else if (fin == 'C') {
            ASSERT_TRUE(col >= 1 && col <= 80) << "a move right from an unknown column";
            col = std::min(80, col + (params.empty() ? 1 : std::stoi(params)));
        } else if (fin == 'h' && params == "?25") {
            cursorVisible = true;
        } else if (fin == 'l' && params == "?25") {
            cursorVisible = false;
        } else {
            ADD_FAILURE() << "unexpected sequence " << params << fin;
        }
    }
    // Colours change by parameter; the shown colours are written in the renderer's full form to
    // compare with SgrFor. As on the Linux console, a bright foreground (90-97) also sets the bold
    // intensity, which only 0 or 22 take back: a later 30-37 shows bright while it lasts.
    void Sgr(const std::string& params) {
        std::string p = params.empty() ? "0" : params;
        size_t at = 0;
        while (at <= p.size()) {
            size_t end = p.find(';', at);
            if (end == std::string::npos) end = p.size();
            int n = std::stoi(p.substr(at, end - at));
            if (n == 0) {
                fgCode = bgCode = -1;
                blink = bold = false;
            } else if (n == 22) {
                bold = false;
            } else if ((n >= 30 && n <= 37) || (n >= 90 && n <= 97)) {
                fgCode = n;
                if (n >= 90) bold = true;
            } else if (n >= 40 && n <= 47) {
                bgCode = n;
            } else if (n == 5) {
                blink = true;
            } else {
                ADD_FAILURE() << "unexpected SGR " << n;
            }
            at = end + 1;
        }
        const int shownFg = bold && fgCode >= 30 && fgCode <= 37 ? fgCode + 60 : fgCode;
        sgr = fgCode < 0 && bgCode < 0 && !blink ? "\x1b[0m"
                                                 : "\x1b[0;" + std::to_string(shownFg) + ";" +
                                                       std::to_string(bgCode) + (blink ? ";5" : "") + "m";
    }
    int fgCode = -1, bgCode = -1;
    bool blink = false, bold = false;

    // A terminal with bce fills erased cells with the current colours; the cursor stays.
    void Erase(int n) {
        ASSERT_TRUE(row >= 1 && row <= 25 && col >= 1 && col <= 80) << "erase at " << row << "," << col;
        for (int c = col; c < col + n && c <= 80; ++c) {
            cells[row - 1][c - 1] = {' ', sgr};
            erased.insert({row, c});
        }
    }
    std::map<char32_t, int> fromGlyph_;
};

void DrawMenu(TextScreen& s, int highlighted) {
    const char* lines[] = {"   1 - Change data", "    2  Remove a person", "    3  Remove a food category"};
    for (int i = 0; i < 3; ++i) {
        s.Locate(8 + i, 1);
        if (i == highlighted)
            s.Color(4, 6);
        else
            s.Color(7, 0);
        s.Print(lines[i]);
    }
    s.Color(7, 0);
}

TEST(Renderer, HighlightMoveSendsOnlyTheChangedCells) {
    TextScreen screen;
    screen.Locate(1, 30);
    screen.Color(14, 1);
    screen.Print("NUTRONA VERSION 2.3A");
    DrawMenu(screen, 0);
    Renderer renderer;
    TerminalModel term;
    term.Play(renderer.Frame(screen));
    term.ExpectShows(screen);

    TextScreen before = screen;
    DrawMenu(screen, 1);
    std::set<std::pair<int, int>> changed;
    for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c)
            if (!(before.At(r, c) == screen.At(r, c))) changed.insert({r, c});
    ASSERT_FALSE(changed.empty());
    std::string move = renderer.Frame(screen);
    term.Play(move);
    EXPECT_EQ(term.written, changed);
    term.ExpectShows(screen);
    EXPECT_EQ(move.find("\x1b[2J"), std::string::npos);
    EXPECT_LT(move.size(), 300u);

    EXPECT_EQ(renderer.Frame(screen), "");  // nothing changed, nothing sent
}

// A screen of the kinds of blanks the program's screens hold: a coloured bar across a whole row,
// text with a coloured tail, a coloured run in mid-row, a blinking run, NUL cells.
void DrawBlankRuns(TextScreen& s, int barBg) {
    s.Locate(1, 1);
    s.Color(14, barBg);
    s.Print(std::string(80, ' '));
    s.Locate(1, 30);
    s.Print("NUTRONA VERSION 2.3A");
    s.Locate(5, 1);
    s.Color(15, 3);
    s.Print("Option" + std::string(74, ' '));
    s.Locate(7, 1);
    s.Color(7, 0);
    s.Print("left");
    s.Color(0, 4);
    s.Print(std::string(30, ' '));
    s.Color(7, 0);
    s.Print("right");
    s.Locate(9, 10);
    s.Color(27, 1);  // blinking
    s.Print(std::string(20, ' '));
    s.Locate(11, 1);
    s.Color(7, 5);
    s.Print(std::string(40, '\0'));
    s.Color(7, 0);
}

TEST(Renderer, ErasedRunsOfBlanksShowTheirBackgroundColour) {
    struct Case {
        EraseCaps caps;
        bool el, ech;  // whether the renderer may use each
    };
    const Case cases[] = {
        {{true, true, true}, true, true},     {{true, true, false}, true, false},
        {{true, false, true}, false, true},   {{false, true, true}, false, false},
        {{true, false, false}, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "bce " << k.caps.bce << " el " << k.caps.el << " ech " << k.caps.ech);
        Renderer plain, renderer;
        renderer.UseErase(k.caps);
        TerminalModel term;
        TextScreen screen;
        DrawBlankRuns(screen, 1);
        std::string first = renderer.Frame(screen);
        term.Play(first);
        term.ExpectShows(screen);
        EXPECT_EQ(first.find("\x1b[K") != std::string::npos, k.el);
        EXPECT_EQ(first.find("X") != std::string::npos, k.ech);
        if (k.caps.bce) {
            EXPECT_LT(first.size(), plain.Frame(screen).size());
        }
        for (const auto& [r, c] : term.erased) EXPECT_FALSE(screen.At(r, c).blink) << r << "," << c;

        // The bar turns green: only its blanks and its text change, again by erasing where it can.
        DrawBlankRuns(screen, 2);
        term.Play(renderer.Frame(screen));
        term.ExpectShows(screen);
        for (const auto& cell : term.erased) EXPECT_EQ(cell.first, 1);
        EXPECT_EQ(term.erased.empty(), !(k.el || k.ech));
        EXPECT_EQ(renderer.Frame(screen), "");
    }
}

TEST(Renderer, EveryFrameOfARandomSeriesShowsTheScreenOnEveryKindOfTerminal) {
    // Prints of text and blanks in random places, colours and blink, with the cursor shown or not:
    // whatever shortcut the renderer takes (erases, partial colour changes, CR LF, moves right,
    // cells written again) the terminal must end up showing the screen.
    const EraseCaps kinds[] = {
        {false, false, false}, {true, true, true}, {true, false, true}, {false, true, true}};
    for (const EraseCaps& caps : kinds) {
        std::mt19937 random(11);
        Renderer renderer;
        renderer.UseErase(caps);
        TerminalModel term;
        TextScreen screen;
        for (int frame = 0; frame < 300 && !HasFailure(); ++frame) {
            for (int n = std::uniform_int_distribution<int>(1, 6)(random); n > 0; --n) {
                screen.Locate(std::uniform_int_distribution<int>(1, 25)(random),
                              std::uniform_int_distribution<int>(1, 80)(random));
                screen.Color(std::uniform_int_distribution<int>(0, 31)(random),
                             std::uniform_int_distribution<int>(0, 7)(random) % (n % 2 ? 8 : 2));
                int len = std::uniform_int_distribution<int>(1, 40)(random);
                int kind = std::uniform_int_distribution<int>(0, 2)(random);
                std::string text(static_cast<size_t>(len), kind == 0 ? ' ' : kind == 1 ? '\0' : 'x');
                if (kind == 2) text[static_cast<size_t>(len / 2)] = '\xb3';
                screen.Print(text.substr(0, static_cast<size_t>(std::min(len, 81 - screen.Col()))));
            }
            if (frame % 97 == 0) renderer.Invalidate();
            term.Play(renderer.Frame(screen));
            term.ExpectShows(screen);
            EXPECT_EQ(term.row, screen.Row());
            EXPECT_EQ(term.col, std::min(screen.Col(), 80));
        }
        EXPECT_FALSE(HasFailure()) << "bce " << caps.bce << " el " << caps.el << " ech " << caps.ech;
    }
}

// Without bce the terminal clears in its own colours, so every cell must be painted; a frame sent
// before work (a status text) must not paint blanks that the next frame paints over again.
TEST(Renderer, WithoutBceEachCellIsPaintedOnceAcrossAFrameBeforeWorkAndTheNext) {
    Renderer renderer;
    renderer.UseErase({false, false, false});
    TerminalModel term;
    TextScreen screen;
    screen.Locate(24, 1);
    screen.Print("Checking Configuration File");
    std::map<std::pair<int, int>, int> paints;
    term.Play(renderer.Frame(screen, false));  // as Show sends it before the disk work
    for (const auto& cell : term.written) ++paints[cell];
    EXPECT_LT(term.written.size(), 40u) << "blanks painted before their time";
    screen.Cls();
    for (int r = 1; r <= 20; ++r) {
        screen.Locate(r, 10);
        screen.Color(r % 16, r % 8);
        screen.Print("   1 - Change data \xc9\xcd\xbb");
    }
    term.Play(renderer.Frame(screen));  // the menu, waiting for a key
    for (const auto& cell : term.written) ++paints[cell];
    term.ExpectShows(screen);
    EXPECT_EQ(paints.size(), 2000u) << "a cell left in the terminal's own colours";
    // Only the status text's cells changed between the frames.
    for (const auto& [cell, n] : paints)
        EXPECT_EQ(n, cell.first == 24 && cell.second <= 27 ? 2 : 1)
            << "cell " << cell.first << "," << cell.second;
    // A settled frame after an unsettled one with nothing new still paints what is left.
    Renderer again;
    again.UseErase({false, false, false});
    TerminalModel fresh;
    fresh.Play(again.Frame(screen, false));
    fresh.Play(again.Frame(screen));
    fresh.ExpectShows(screen);
}

TEST(Renderer, AFewChangedBlanksGoOutAsBlanksNotAsAnErase) {
    Renderer renderer;
    renderer.UseErase({true, true, true});
    TerminalModel term;
    TextScreen screen;
    DrawBlankRuns(screen, 1);
    term.Play(renderer.Frame(screen));
    screen.Locate(7, 1);
    screen.Color(7, 0);
    screen.Print("    ");  // "left" goes: four blanks in a row of blanks and text
    std::string out = renderer.Frame(screen);
    term.Play(out);
    term.ExpectShows(screen);
    EXPECT_TRUE(term.erased.empty()) << out;
    EXPECT_LE(out.size(), 20u) << out;  // a move, the colours, four blanks
}

TEST(Renderer, ControlBytesFromDataComeOutAsGlyphs) {
    TextScreen screen;
    std::string data;
    for (int b = 0; b < 32; ++b) data.push_back(static_cast<char>(b));
    data += "\x7f\xb3\xdb\xe1\xff";
    screen.Print(data);
    screen.Locate(2, 1);
    screen.Print("\x1b[2J\x1b]0;title\x07");
    Renderer renderer;
    TerminalModel term;
    term.Play(renderer.Frame(screen));
    term.ExpectShows(screen);

    const std::pair<uint8_t, const char*> glyphs[] = {
        {0, " "},         {7, "\u2022"},    {13, "\u266A"},   {27, "\u2190"},   {127, "\u2302"},
        {0xB3, "\u2502"}, {0xDB, "\u2588"}, {0xE1, "\u00DF"}, {0x82, "\u00E9"}, {'A', "A"},
    };
    for (const auto& [byte, glyph] : glyphs) EXPECT_EQ(Cp437Glyph(byte), glyph) << int(byte);
    EXPECT_EQ(UnicodeToCp437(U'\u00E9'), 0x82);
    EXPECT_EQ(UnicodeToCp437(U'\u20AC'), -1);
}

TEST(Renderer, ColoursInDosOrderWithBrightAndBlink) {
    const std::pair<Cell, const char*> cases[] = {
        {{' ', 1, 0, false}, "\x1b[0;34;40m"},  {{' ', 4, 6, false}, "\x1b[0;31;43m"},
        {{' ', 6, 1, false}, "\x1b[0;33;44m"},  {{' ', 3, 5, false}, "\x1b[0;36;45m"},
        {{' ', 8, 0, false}, "\x1b[0;90;40m"},  {{' ', 14, 2, false}, "\x1b[0;93;42m"},
        {{' ', 15, 7, false}, "\x1b[0;97;47m"}, {{' ', 11, 0, true}, "\x1b[0;96;40;5m"},
    };
    for (const auto& [cell, sgr] : cases)
        EXPECT_EQ(SgrFor(cell), sgr) << int(cell.fg) << " on " << int(cell.bg);
}

TEST(Renderer, CursorFollowsTheScreenAndStaysShown) {
    TextScreen screen;
    Renderer renderer;
    TerminalModel term;
    term.Play(renderer.Frame(screen));
    EXPECT_TRUE(term.cursorVisible);
    EXPECT_EQ(std::make_pair(term.row, term.col), std::make_pair(1, 1));

    screen.Locate(5, 10);
    EXPECT_EQ(renderer.Frame(screen), "\x1b[5;10H");
    screen.Locate(3, 1);
    screen.Print(std::string(80, 'x'));  // the column is now 81: the cursor stays on the last one
    term.Play(renderer.Frame(screen));
    EXPECT_EQ(std::make_pair(term.row, term.col), std::make_pair(3, 80));
    EXPECT_TRUE(term.cursorVisible);

    renderer.Invalidate();
    std::string full = renderer.Frame(screen);
    EXPECT_EQ(full.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u);
    term.Play(full);
    EXPECT_EQ(term.written.size(), 2000u);
    term.ExpectShows(screen);
}

// ---------------------------------------------------------------------------------------------
// The real terminal and keyboard on a pseudo-terminal.

class Pty {
  public:
    Pty() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        EXPECT_GE(master, 0);
        ::grantpt(master);
        ::unlockpt(master);
        slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
        EXPECT_GE(slave, 0);
        Resize(80, 25);
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    }
    ~Pty() {
        ::close(slave);
        ::close(master);
    }
    void Resize(int cols, int rows) const {
        winsize ws{};
        ws.ws_col = static_cast<unsigned short>(cols);
        ws.ws_row = static_cast<unsigned short>(rows);
        ::ioctl(master, TIOCSWINSZ, &ws);
    }
    void Type(const std::string& bytes) const {
        EXPECT_EQ(::write(master, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    // Everything the program has written so far.
    std::string Output() const {
        std::string out;
        char buf[4096];
        ssize_t n;
        while ((n = ::read(master, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
        return out;
    }
    int master = -1, slave = -1;
};

bool SameModes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

TEST(RealTerminal, TakesTheTerminalAndGivesItBackAsItWas) {
    Pty pty;
    termios before{};
    ASSERT_EQ(::tcgetattr(pty.slave, &before), 0);
    {
        Terminal term(pty.slave, pty.slave);
        term.Enter();
        termios raw{};
        ::tcgetattr(pty.slave, &raw);
        EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG), 0u);
        std::string out = pty.Output();
        EXPECT_NE(out.find("\x1b[?1049h"), std::string::npos);
        term.Leave();
        EXPECT_NE(pty.Output().find("\x1b[?1049l"), std::string::npos);
        termios after{};
        ::tcgetattr(pty.slave, &after);
        EXPECT_TRUE(SameModes(before, after));
        term.Enter();
    }  // the destructor gives it back too
    termios after{};
    ::tcgetattr(pty.slave, &after);
    EXPECT_TRUE(SameModes(before, after));
}

TEST(RealTerminal, KeysArriveAfterTheScreenWasSent) {
    Pty pty;
    Terminal term(pty.slave, pty.slave);
    TextScreen screen;
    TermKeyboard keyboard(term, screen);
    term.Enter();
    pty.Output();
    screen.Print("HELLO");
    pty.Type(
        "\x1b[B"
        "a");
    KeyEvent down = keyboard.Next();
    EXPECT_EQ(down.scan, scan::Down);
    EXPECT_TRUE(down.extended);
    EXPECT_NE(pty.Output().find("HELLO"), std::string::npos);
    EXPECT_EQ(keyboard.Next().ascii, 'a');
    pty.Type("\x1b");  // a lone Esc: the short wait for more ends it
    EXPECT_EQ(keyboard.Next().ascii, 27);
    term.Leave();
}

TEST(RealTerminal, TheEscapeWaitIsAsLongAsTheSettingSays) {
    // The rest of an arrow's sequence comes 200 ms after its Esc, as over a slow line.
    struct Case {
        int waitMs;
        std::vector<int> scans;  // what the keyboard gives
    };
    const std::vector<Case> cases = {
        {TermKeyboard::EscTimeoutMs, {scan::Esc, 0x1A, 0x1E}},  // Esc, then [ and A as typed
        {1000, {scan::Up}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.waitMs);
        Pty pty;
        Terminal term(pty.slave, pty.slave);
        TextScreen screen;
        TermKeyboard keyboard(term, screen);
        keyboard.SetEscapeWait(c.waitMs);
        term.Enter();
        pty.Type("\x1b");
        std::thread rest([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            pty.Type("[A");
        });
        std::vector<int> got;
        for (size_t i = 0; i < c.scans.size(); ++i) got.push_back(keyboard.Next().scan);
        rest.join();
        EXPECT_EQ(got, c.scans);
        term.Leave();
    }
}

std::vector<std::string> LogLines(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        // Each line starts with the milliseconds since the start.
        size_t blank = line.find(' ');
        EXPECT_NE(blank, std::string::npos) << line;
        EXPECT_EQ(line.find_first_not_of("0123456789"), blank) << line;
        lines.push_back(line.substr(blank + 1));
    }
    return lines;
}

TEST(RealTerminal, TheKeyLogHasEveryKeyWithItsBytesButNoneTypedWhilePrivate) {
    test::TempDir dir;
    const auto path = dir.path() / "keys.log";
    Pty pty;
    Terminal term(pty.slave, pty.slave);
    TextScreen screen;
    KeyLog log;
    std::string error;
    ASSERT_TRUE(log.Open(path.string(), error)) << error;
    {
        TermKeyboard keyboard(term, screen);
        keyboard.SetLog(&log);
        term.Enter();
        pty.Type("k\x1b[?62;22c");  // a key typed ahead of the probe's answer
        keyboard.Start();
        keyboard.SetPrivate(true);  // a password prompt came up before the key was taken
        EXPECT_EQ(keyboard.Next().ascii, 'k');
        keyboard.SetPrivate(false);
        pty.Type("a");
        EXPECT_EQ(keyboard.Next().ascii, 'a');
        pty.Type("\x1b[200~");  // a sequence of no key, as a bug report wants to see it
        std::thread later([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            pty.Type("x");
        });
        EXPECT_EQ(keyboard.Next().ascii, 'x');
        later.join();
        keyboard.SetPrivate(true);
        pty.Type("pw\xe2\x82\xac");  // the euro sign gives no key: nothing of it may come later
        EXPECT_EQ(keyboard.Next().ascii, 'p');
        EXPECT_EQ(keyboard.Next().ascii, 'w');
        pty.Type("\r");
        EXPECT_EQ(keyboard.Next().ascii, 13);
        keyboard.SetPrivate(false);
        pty.Type("\x1b[B");
        EXPECT_EQ(keyboard.Next().scan, scan::Down);
        term.Leave();
    }
    EXPECT_EQ(LogLines(path), (std::vector<std::string>{
                                  "key log: milliseconds since start, bytes in, key out",
                                  "61 -> ascii=97 scan=0x1E num=1 caps=0",
                                  "1b 5b 32 30 30 7e -> no key",
                                  "78 -> ascii=120 scan=0x2D num=1 caps=0",
                                  "1b 5b 42 -> ascii=0 scan=0x50 extended num=1 caps=0",
                              }));

    // Never through a link, and a log that cannot be opened says why.
    std::filesystem::create_symlink(dir.path() / "elsewhere", dir.path() / "link.log");
    KeyLog linked;
    EXPECT_FALSE(linked.Open((dir.path() / "link.log").string(), error));
    EXPECT_NE(error.find("link.log"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "elsewhere"));
}

// The key log goes only where nothing of value can be hurt: each refused case leaves what stood
// there as it was, and a FIFO with no reader cannot hold up the start.
TEST(KeyLogOpen, TakesOnlyARegularFileOfItsOwnOutsideTheData) {
    test::TempDir dir;
    const auto data = dir.path() / "people";
    std::filesystem::create_directory(data);
    const std::vector<std::string> folders = {data.string()};
    auto write = [](const std::filesystem::path& p, const std::string& text) { std::ofstream(p) << text; };
    auto read = [](const std::filesystem::path& p) {
        std::ifstream in(p);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    struct Case {
        const char* what;
        std::filesystem::path path;
        std::function<void()> setUp;
        const char* reason;  // in the message
    };
    const auto fifo = dir.path() / "keys.fifo";
    write(dir.path() / "DIETPRS.PRS", "the personnel");
    write(data / "ANNS.PRS", "ann's days");
    const std::vector<Case> cases = {
        {"a FIFO nobody reads", fifo, [&] { ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0); }, "keys.fifo"},
        {"a data file by its name", dir.path() / "DIETPRS.PRS", [] {}, "data files"},
        {"a data file's name in lower case", dir.path() / "new.dat", [] {}, "data files"},
        {"a file in a data folder", data / "keys.log", [] {}, "data folder"},
        {"a data folder reached through ..", dir.path() / "people" / ".." / "people" / "keys.log", [] {},
         "data folder"},
        {"another name of a data file", dir.path() / "hard.log",
         [&] { std::filesystem::create_hard_link(data / "ANNS.PRS", dir.path() / "hard.log"); }, "hard link"},
        {"a directory", dir.path(), [] {}, "directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.setUp();
        KeyLog log;
        std::string error;
        auto opened =
            std::async(std::launch::async, [&] { return log.Open(c.path.string(), error, folders); });
        if (opened.wait_for(std::chrono::seconds(3)) != std::future_status::ready) {
            ADD_FAILURE() << "the open waits";
            int unblock = ::open(c.path.c_str(), O_RDONLY | O_NONBLOCK);
            opened.wait();
            ::close(unblock);
            continue;
        }
        EXPECT_FALSE(opened.get());
        EXPECT_FALSE(log.IsOpen());
        EXPECT_NE(error.find("cannot open the key log"), std::string::npos) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    EXPECT_EQ(read(dir.path() / "DIETPRS.PRS"), "the personnel");
    EXPECT_EQ(read(data / "ANNS.PRS"), "ann's days");
    EXPECT_FALSE(std::filesystem::exists(data / "keys.log"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "new.dat"));

    // A FIFO that someone reads is still no log.
    int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    KeyLog piped;
    std::string error;
    EXPECT_FALSE(piped.Open(fifo.string(), error, folders));
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
    char byte;
    EXPECT_LE(::read(reader, &byte, 1), 0);  // nothing went down it
    ::close(reader);

    // An old log readable by all is appended to and made owner-only again.
    const auto old = dir.path() / "keys.log";
    write(old, "an earlier run\n");
    std::filesystem::permissions(old, std::filesystem::perms(0644));
    {
        KeyLog log;
        ASSERT_TRUE(log.Open(old.string(), error, folders)) << error;
    }
    EXPECT_EQ(std::filesystem::status(old).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(read(old).rfind("an earlier run\n", 0), 0u);
    EXPECT_NE(read(old).find("key log: "), std::string::npos);
}

TEST(RealTerminal, ProbeChoosesTheKittyProtocolOnlyWhenTheTerminalAnswers) {
    {
        Pty pty;
        Terminal term(pty.slave, pty.slave);
        TextScreen screen;
        TermKeyboard keyboard(term, screen);
        term.Enter();
        pty.Type("q\x1b[?0u\x1b[?62;22c");  // a key typed ahead, then both answers
        keyboard.Start();
        EXPECT_TRUE(keyboard.AwaitProbe(2000));
        EXPECT_EQ(keyboard.Source(), KeySource::Kitty);
        std::string out = pty.Output();
        // The kitty flags, XTVERSION and the secondary attributes are asked before the primary
        // attributes, whose answer ends the wait.
        EXPECT_NE(out.find("\x1b[?u\x1b[>q\x1b[>c\x1b[c"), std::string::npos);
        EXPECT_NE(out.find("\x1b[>29u"), std::string::npos);
        EXPECT_EQ(keyboard.Next().ascii, 'q');
        pty.Type("\x1b[57407;129u");
        KeyEvent eight = keyboard.Next();
        EXPECT_EQ(eight.ascii, '8');
        EXPECT_FALSE(eight.extended);
        term.Leave();
        EXPECT_NE(pty.Output().find("\x1b[<u"), std::string::npos);
    }
    {
        Pty pty;
        Terminal term(pty.slave, pty.slave);
        TextScreen screen;
        TermKeyboard keyboard(term, screen);
        term.Enter();
        pty.Type("\x1b[?62;22c");
        keyboard.Start();
        EXPECT_TRUE(keyboard.AwaitProbe(2000));
        EXPECT_EQ(keyboard.Source(), KeySource::Legacy);
        term.Leave();
        // No kitty flags pushed (CSI > flags u), nor popped.
        std::string out = pty.Output();
        EXPECT_FALSE(std::regex_search(out, std::regex("\x1b\\[>[0-9]*u"))) << out.substr(1);
        EXPECT_EQ(out.find("\x1b[<u"), std::string::npos);
        LockState locks = keyboard.Locks();
        EXPECT_TRUE(locks.numLock && locks.enhanced && !locks.capsLock);
    }
}

// The first frame does not wait for the terminal's answers: they are taken whenever they come,
// here after the start has long gone on, and still bring the kitty protocol and the lock bits.
TEST(RealTerminal, TheProbeDoesNotHoldTheStartAndLateAnswersStillCount) {
    Pty pty;
    Terminal term(pty.slave, pty.slave);
    TextScreen screen;
    screen.Print("MENU");
    TermKeyboard keyboard(term, screen);
    term.Enter();
    keyboard.Start({"xterm-256color", false, false});
    EXPECT_EQ(keyboard.Source(), KeySource::Legacy);  // nothing answered yet
    std::thread late([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(700));  // past any wait for answers
        pty.Type("\x1b[?0u\x1bP>|kitty(0.26.5)\x1b\\\x1b[>1;4000;29c\x1b[?62;c\x1b[B");
    });
    KeyEvent down = keyboard.Next();  // the screen goes out before the wait
    late.join();
    std::string out = pty.Output();
    EXPECT_NE(out.find("MENU"), std::string::npos);
    EXPECT_EQ(down.scan, scan::Down);
    EXPECT_EQ(keyboard.Source(), KeySource::Kitty);
    EXPECT_TRUE(keyboard.TrustsLockBits());
    EXPECT_FALSE(down.numLock);  // a trusted kitty's key without lock bits: Num Lock off
    term.Leave();
    out += pty.Output();
    EXPECT_NE(out.find("\x1b[>29u"), std::string::npos);
    EXPECT_NE(out.find("\x1b[<u"), std::string::npos);
}

TEST(RealTerminal, KittyWithNumLockOffFromTheStartWhereTheTerminalIsKnownToSendTheLockBits) {
    struct Case {
        const char* what;
        std::string answers;
        TerminalEnv env;
        bool trusted;
    };
    const TerminalEnv plain{"xterm-256color", false, false};
    const std::vector<Case> cases = {
        {"kitty names itself", "\x1b[?0u\x1bP>|kitty(0.26.5)\x1b\\\x1b[>1;4000;29c\x1b[?62;c", plain, true},
        {"an old kitty known by its environment",
         "\x1b[?0u\x1b[>1;4000;29c\x1b[?62;c",
         {"xterm-kitty", true, false},
         true},
        {"a terminal of the protocol that gives no name", "\x1b[?0u\x1b[>0;100;0c\x1b[?62;c", plain, false},
        {"WezTerm", "\x1b[?0u\x1bP>|WezTerm 20240203\x1b\\\x1b[>1;277;0c\x1b[?62;c", plain, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Pty pty;
        Terminal term(pty.slave, pty.slave);
        TextScreen screen;
        TermKeyboard keyboard(term, screen);
        term.Enter();
        pty.Type(c.answers);
        keyboard.Start(c.env);
        EXPECT_TRUE(keyboard.AwaitProbe(2000));
        ASSERT_EQ(keyboard.Source(), KeySource::Kitty);
        EXPECT_EQ(keyboard.TrustsLockBits(), c.trusted);
        pty.Type("\x1b[B");  // Down, with no lock bit
        KeyEvent down = keyboard.Next();
        EXPECT_EQ(down.scan, scan::Down);
        EXPECT_EQ(down.numLock, !c.trusted);
        EXPECT_EQ(keyboard.Locks().numLock, !c.trusted);
        term.Leave();
    }
}

// A bare ESC is the Esc key once the usual wait has passed, whatever the keyboard mode: a kitty
// terminal sends one for an Esc typed before it took the flags pushed at its (late) answer, and
// the key after it must come alone. What the keyboard gives, and how long the first key took.
TEST(RealTerminal, ABareEscWaitsNoLongerThanUsualInEveryKeyboardMode) {
    const std::string kitty = "\x1b[?0u\x1b[>1;4000;29c\x1b[?62;c";
    struct Case {
        const char* what;
        bool probe;               // the start-up questions go out
        std::string before;       // what the terminal sends first
        std::string esc;          // then, 100 ms on
        std::string answersLate;  // then, 800 ms from the start (a slow link)
        std::string next;         // and 2 s from the start, the next key as the terminal then sends it
    };
    const std::vector<Case> cases = {
        {"legacy keys, no questions", false, "", "\x1b", "", "a"},
        {"legacy keys, no kitty answer", true, "\x1b[?62;22c", "\x1b", "", "a"},
        {"Esc typed while the kitty answer is on its way", true, "", "\x1b", kitty, "\x1b[97u"},
        {"Esc typed before the terminal took the kitty flags", true, kitty, "\x1b", "", "\x1b[97u"},
        {"Esc typed in the same moment as the late answer", true, "", "", "\x1b" + kitty, "\x1b[97u"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Pty pty;
        Terminal term(pty.slave, pty.slave);
        TextScreen screen;
        TermKeyboard keyboard(term, screen);
        term.Enter();
        const auto start = std::chrono::steady_clock::now();
        pty.Type(c.before);
        if (c.probe) keyboard.Start({"xterm-256color", false, false});
        // The terminal's side, on its own clock; the last key also ends a wait that has no limit.
        std::thread terminalSide([&] {
            std::this_thread::sleep_until(start + std::chrono::milliseconds(100));
            if (!c.esc.empty()) pty.Type(c.esc);
            std::this_thread::sleep_until(start + std::chrono::milliseconds(800));
            if (!c.answersLate.empty()) pty.Type(c.answersLate);
            std::this_thread::sleep_until(start + std::chrono::milliseconds(2000));
            pty.Type(c.next);
        });
        KeyEvent first = keyboard.Next();
        const auto firstAt = std::chrono::steady_clock::now();
        KeyEvent second = keyboard.Next();
        terminalSide.join();
        EXPECT_EQ(first.scan, scan::Esc);
        EXPECT_EQ(first.ascii, 27);
        // The Esc comes when its wait is over (or with the answer it came with), long before the
        // next key: not held until that key releases it.
        EXPECT_LT(firstAt - start, std::chrono::milliseconds(1500));
        EXPECT_EQ(second.ascii, 'a');
        term.Leave();
    }
}

// Answers to the start-up questions that are still on their way when the program quits are taken
// before the terminal is handed back, so none reaches the shell to be printed at its prompt; what
// is typed for the shell after them stays for it. A terminal that never answers holds the way out
// no longer than the cap.
TEST(RealTerminal, AnswersStillOwedAtTheEndAreTakenBeforeTheTerminalIsHandedBack) {
    struct Case {
        const char* what;
        int answerAfterMs;    // from the questions; -1: never
        std::string answers;  // with anything typed after them
        std::string forShell;
    };
    const std::vector<Case> cases = {
        {"kitty answers over a slow link", 400,
         "\x1b[?0u\x1bP>|kitty(0.26.5)\x1b\\\x1b[>1;4000;29c\x1b[?62;c", ""},
        {"a terminal without the protocol", 300, "\x1b[>41;390;0c\x1b[?64;1;2c", ""},
        {"type-ahead for the shell behind the answers", 300, "\x1b[?62;22cls", "ls"},
        {"no answer at all", -1, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Pty pty;
        Terminal term(pty.slave, pty.slave);
        TextScreen screen;
        TermKeyboard keyboard(term, screen);
        term.Enter();
        keyboard.Start({"xterm-256color", false, false});
        const auto asked = std::chrono::steady_clock::now();
        std::thread terminalSide([&] {
            if (c.answerAfterMs < 0) return;
            std::this_thread::sleep_until(asked + std::chrono::milliseconds(c.answerAfterMs));
            pty.Type(c.answers);
        });
        term.Leave();  // the user quit at once
        const auto left = std::chrono::steady_clock::now();
        terminalSide.join();
        EXPECT_LT(left - asked, std::chrono::milliseconds(TermKeyboard::OwedAnswersCapMs + 1000));
        // What the shell reads next, a byte at a time as a line editor does.
        termios modes{};
        ::tcgetattr(pty.slave, &modes);
        ::cfmakeraw(&modes);
        ::tcsetattr(pty.slave, TCSANOW, &modes);
        ::fcntl(pty.slave, F_SETFL, ::fcntl(pty.slave, F_GETFL) | O_NONBLOCK);
        std::string shell;
        char buf[256];
        ssize_t n;
        while ((n = ::read(pty.slave, buf, sizeof buf)) > 0) shell.append(buf, static_cast<size_t>(n));
        EXPECT_EQ(shell, c.forShell);
    }
}

// The Linux console's ioctls as the kernel answers them: the lock flags with the reset defaults
// four bits up, the shift state one bit per KG_ number.
class FakeConsole : public ConsoleIo {
  public:
    unsigned char flags = K_NUMLOCK | (K_NUMLOCK << 4);
    unsigned char held = 0;
    int type = KB_101;
    std::vector<unsigned char> sets;  // every KDSKBLED

    bool KeyboardType(int& t) override {
        t = type;
        return true;
    }
    bool LockFlags(unsigned char& f) override {
        f = flags;
        return true;
    }
    bool SetLockFlags(unsigned char f) override {
        flags = f;
        sets.push_back(f);
        return true;
    }
    bool ShiftState(unsigned char& s) override {
        s = held;
        return true;
    }
};

TEST(ConsoleKeySource, TheNumLockKeyTogglesTheConsolesFlagAndIsLeftAsTheUserSetIt) {
    Pty pty;
    FakeConsole console;
    Terminal term(pty.slave, pty.slave);
    TextScreen screen;
    {
        TermKeyboard keyboard(term, screen, console);
        term.Enter();
        keyboard.Start();
        ASSERT_EQ(keyboard.Source(), KeySource::Console);
        EXPECT_NE(pty.Output().find("\x1b="), std::string::npos);  // the keypad in application mode
        EXPECT_TRUE(keyboard.Locks().numLock);

        pty.Type("\x1bOx");  // keypad 8 with Num Lock on
        EXPECT_EQ(keyboard.Next().ascii, '8');
        // The Num Lock key is no key press: the flag changes, and the keypad 8 read with it is Up.
        pty.Type("\x1bOP\x1bOx");
        KeyEvent up = keyboard.Next();
        EXPECT_EQ(up.ascii, 0);
        EXPECT_EQ(up.scan, scan::Up);
        EXPECT_FALSE(up.extended);
        EXPECT_FALSE(up.numLock);
        EXPECT_EQ(console.sets, std::vector<unsigned char>{K_NUMLOCK << 4});  // the reset default kept
        EXPECT_FALSE(keyboard.Locks().numLock);
        // Caps Lock and Scroll Lock are not touched.
        console.flags |= K_CAPSLOCK | K_SCROLLLOCK;
        pty.Type("\x1bOP\x1bOr");
        EXPECT_EQ(keyboard.Next().ascii, '2');
        EXPECT_EQ(console.flags, K_NUMLOCK | K_CAPSLOCK | K_SCROLLLOCK | (K_NUMLOCK << 4));
        pty.Type("\x1bOP");   // off again, and so it stays
        pty.Type("\x1b[[A");  // the console's own F1 is still F1
        KeyEvent f1 = keyboard.Next();
        EXPECT_EQ(f1.scan, scan::F1);
        EXPECT_FALSE(f1.numLock);
        // Shift held (KG_SHIFT) comes from the shift state, not the bytes.
        console.held = 1 << KG_SHIFT;
        pty.Type("\x1b[B");
        EXPECT_TRUE(keyboard.Next().shift);
        term.Leave();
    }
    EXPECT_NE(pty.Output().find("\x1b>"), std::string::npos);  // the keypad back in numeric mode
    EXPECT_EQ(console.sets.size(), 3u);                        // nothing put back on the way out
    EXPECT_EQ(console.flags & K_NUMLOCK, 0);
}

TEST(ConsoleKeySource, ANonEnhancedConsoleKeyboardIsReported) {
    Pty pty;
    FakeConsole console;
    console.type = KB_84;
    console.flags = K_CAPSLOCK;
    Terminal term(pty.slave, pty.slave);
    TextScreen screen;
    TermKeyboard keyboard(term, screen, console);
    term.Enter();
    keyboard.Start();
    LockState locks = keyboard.Locks();
    EXPECT_FALSE(locks.enhanced);
    EXPECT_FALSE(locks.numLock);
    EXPECT_TRUE(locks.capsLock);
    term.Leave();
}

TEST(RealTerminal, SignalsEndTheWaitAndASmallTerminalGetsANotice) {
    Pty pty;
    Terminal term(pty.slave, pty.slave);
    TextScreen screen;
    screen.Print("MENU");
    TermKeyboard keyboard(term, screen);
    term.Enter();

    pty.Resize(60, 20);
    ::raise(SIGWINCH);
    pty.Type("x\x03");  // while too small only Ctrl-C counts
    EXPECT_EQ(keyboard.Next().ascii, 3);
    std::string notice = pty.Output();
    EXPECT_NE(notice.find("60x20"), std::string::npos);

    pty.Resize(100, 30);
    ::raise(SIGWINCH);
    pty.Type("y");
    EXPECT_EQ(keyboard.Next().ascii, 'y');
    std::string repaint = pty.Output();
    EXPECT_NE(repaint.find("\x1b[2J"), std::string::npos);
    EXPECT_NE(repaint.find("MENU"), std::string::npos);

    term.Leave();
}

TEST(RealTerminal, ShowSendsTheScreenAndALostTerminalWaitsForTheNextKeyWait) {
    Pty pty;
    Terminal term(pty.slave, pty.slave);
    TextScreen screen;
    term.Enter();
    pty.Output();
    screen.Print("SAVING CHANGES");
    term.Show(screen);
    EXPECT_NE(pty.Output().find("SAVING CHANGES"), std::string::npos);
    term.Show(screen);
    EXPECT_EQ(pty.Output(), "");  // nothing changed, nothing sent

    // The terminal goes away in mid-work: Show must not throw, the next key wait's Flush ends.
    int dead = ::open("/dev/null", O_RDONLY);
    Terminal gone(pty.slave, dead);
    gone.Enter();
    screen.Print(" AGAIN");
    EXPECT_NO_THROW(gone.Show(screen));
    ProgramExit e = test::ExpectExit([&] { gone.Flush(screen); });
    EXPECT_EQ(e.status, 1);
    gone.Leave();
    ::close(dead);
    term.Leave();
}

TEST(RealTerminal, EndingSignalsUnwindWithTheirStatusAndGiveTheTerminalBack) {
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
        Pty pty;
        termios before{};
        ::tcgetattr(pty.slave, &before);
        Terminal term(pty.slave, pty.slave);
        TextScreen screen;
        TermKeyboard keyboard(term, screen);
        term.Enter();
        ::raise(sig);
        ProgramExit e = test::ExpectExit([&] { keyboard.Next(); });
        EXPECT_EQ(e.status, 128 + sig);
        term.Leave();
        termios after{};
        ::tcgetattr(pty.slave, &after);
        EXPECT_TRUE(SameModes(before, after)) << sig;
        struct sigaction now {};
        ::sigaction(sig, nullptr, &now);
        EXPECT_EQ(now.sa_handler, SIG_DFL) << sig;
    }
}

TEST(RealTerminal, FailedExecTakesTheTerminalBackAndRepaints) {
    Pty pty;
    Terminal term(pty.slave, pty.slave);
    TextScreen screen;
    screen.Print("MENU");
    TermKeyboard keyboard(term, screen);
    RealProcess process(term);
    term.Enter();
    pty.Type("z");
    keyboard.Next();
    pty.Output();
    EXPECT_EQ(process.Exec((test::TempDir().path() / "NUTR.EXE").string()), ENOENT);
    EXPECT_TRUE(term.Active());
    termios raw{};
    ::tcgetattr(pty.slave, &raw);
    EXPECT_EQ(raw.c_lflag & ICANON, 0u);
    pty.Type("z");
    keyboard.Next();
    std::string out = pty.Output();
    size_t left = out.find("\x1b[?1049l"), back = out.find("\x1b[?1049h");
    ASSERT_NE(left, std::string::npos);
    ASSERT_NE(back, std::string::npos);
    EXPECT_LT(left, back);
    EXPECT_NE(out.find("MENU", back), std::string::npos);
    term.Leave();
}

TEST(RealTerminal, LostTerminalEndsTheRun) {
    Pty pty;
    Terminal term(pty.slave, pty.slave);
    TextScreen screen;
    TermKeyboard keyboard(term, screen);
    term.Enter();
    pty.Output();
    ::close(pty.master);  // the terminal window was closed
    pty.master = ::open("/dev/null", O_RDONLY);
    ProgramExit e = test::ExpectExit([&] { keyboard.Next(); });
    EXPECT_NE(e.status, 0);
    term.Leave();
}

}  // namespace
}  // namespace nu
