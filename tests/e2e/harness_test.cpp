// The terminal used by the end-to-end tests, proven against small shell programs: if it misread a
// colour or sent a wrong key, every test built on it would be wrong too.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "pty_terminal.h"

namespace nu::e2e {
namespace {

// The script travels as one argument after `-c`, so only the child shell parses its quoting. In
// C++ source `\\033` is therefore what that shell's printf receives as `\033` and turns into ESC.
StartOptions Shell(const std::string& script) {
    return StartOptions{.args = {"-c", script}};
}

// The hex bytes `od -An -tx1` printed, joined without blanks.
std::string ShownHex(const PtyTerminal& t) {
    std::string hex;
    // Takes hex digits from the whole screen, so a script may print other words only if they hold
    // none of 0-9 and a-f; "go" and "stop" qualify. The cast matters because isxdigit is undefined
    // for a negative char.
    for (int r = 1; r <= 25; ++r)
        for (char c : t.Row(r))
            if (std::isxdigit(static_cast<unsigned char>(c))) hex += c;
    return hex;
}

std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    // Iterating as unsigned char keeps both indices within 0 to 15 for bytes above 0x7f; 0x1b
    // gives "1b".
    for (unsigned char c : bytes) out += {digits[c >> 4], digits[c & 15]};
    return out;
}

TEST(PtyTerminal, MapsTerminalColoursBackToDosColours) {
    struct Case {
        const char* sgr;
        int fg, bg;
        bool blink;
    };
    const std::vector<Case> cases = {
        {"0", 7, 0, false},              // defaults: light grey on black
        {"31;44", 4, 1, false},          // ANSI red is DOS 4, ANSI blue is DOS 1
        {"33;46", 6, 3, false},          // yellow is brown (6), cyan is 3
        {"1;32", 10, 0, false},          // bold dark green shows as bright green
        {"96", 11, 0, false},            // bright cyan
        {"5;96", 11, 0, true},           // blinking light cyan, colour 27 to the program
        {"38;5;5;48;5;7", 5, 7, false},  // 256-colour indices 0-15
        {"38;5;13", 13, 0, false},
        {"38;2;170;85;0", 6, 0, false},  // true colour, nearest palette entry
        {"7;34;40", 0, 1, false},        // reverse video swaps
    };
    // Case i prints one X on row i + 1, with a reset before and after so no attribute leaks into
    // the next row. The marker on row 20 leaves room for 19 cases.
    std::string script = "printf '\\033[2J";
    for (size_t i = 0; i < cases.size(); ++i)
        script += "\\033[" + std::to_string(i + 1) + ";1H\\033[0;" + std::string(cases[i].sgr) + "mX\\033[0m";
    script += "\\033[20;1Hdone'; sleep 30";
    PtyTerminal t;
    t.Start("/bin/sh", Shell(script));
    // "done" is printed last, so once it shows, the terminal has already taken in each coloured X
    // before it.
    ASSERT_TRUE(t.WaitForText(20, 1, "done")) << t.Dump();
    for (size_t i = 0; i < cases.size(); ++i) {
        int row = static_cast<int>(i) + 1;
        SCOPED_TRACE(cases[i].sgr);
        EXPECT_EQ(t.Text(row, 1, 1), "X");
        EXPECT_EQ(t.Fg(row, 1), cases[i].fg);
        EXPECT_EQ(t.Bg(row, 1), cases[i].bg);
        EXPECT_EQ(t.Blink(row, 1), cases[i].blink);
    }
}

TEST(PtyTerminal, TracksCursorAltScreenAndUtf8Glyphs) {
    PtyTerminal t;
    t.Start("/bin/sh",
            Shell("printf '\\033[?1049h\\033[?25l\\033[5;10H\\342\\226\\210\\342\\224\\200Z'; sleep 30"));
    // The octal bytes are the UTF-8 of U+2588 and U+2500. Z can only land in column 12 if each
    // glyph took one cell from column 10; the cursor then rests in column 13.
    ASSERT_TRUE(t.WaitForText(5, 12, "Z")) << t.Dump();
    EXPECT_EQ(t.Text(5, 10, 3), "\u2588\u2500Z");
    EXPECT_EQ(t.CursorRow(), 5);
    EXPECT_EQ(t.CursorCol(), 13);
    EXPECT_FALSE(t.CursorVisible());
    EXPECT_TRUE(t.AltScreen());
}

TEST(PtyTerminal, SendsKeysAsAnXtermDoes) {
    struct Case {
        Key key;
        const char* bytes;
    };
    const std::vector<Case> cases = {
        {Key::Up, "\x1b[A"},    {Key::Down, "\x1b[B"},  {Key::Right, "\x1b[C"}, {Key::Left, "\x1b[D"},
        {Key::PgUp, "\x1b[5~"}, {Key::PgDn, "\x1b[6~"}, {Key::F2, "\x1bOQ"},    {Key::F7, "\x1b[18~"},
        {Key::F10, "\x1b[21~"}, {Key::Enter, "\r"},
    };
    std::string expected;
    for (const auto& c : cases) expected += c.bytes;
    expected += "7a\x03";
    PtyTerminal t;
    // Raw mode stops the tty from echoing, turning CR into LF, or making a SIGINT of byte 3.
    // Output processing is switched back on so lines start in column 1, and "go" comes only after
    // both stty calls, so no key is sent too early. `head` waits for exactly the expected 37
    // bytes: a key sent too short would leave "stop" unprinted. `-v` keeps od from folding equal
    // lines into `*`.
    t.Start("/bin/sh", Shell("stty raw -echo; stty opost onlcr; echo go; head -c " +
                             std::to_string(expected.size()) + " | od -An -tx1 -v; echo stop; sleep 30"));
    ASSERT_TRUE(t.WaitForRowContaining(1, "go")) << t.Dump();
    for (const auto& c : cases) {
        t.Send(c.key);
        EXPECT_EQ(t.LastSent(), c.bytes);
    }
    t.Type("7a");
    t.Ctrl('c');
    EXPECT_EQ(t.LastSent(), "\x03");
    ASSERT_TRUE(t.WaitFor([&] {
        for (int r = 1; r <= 25; ++r)
            if (t.Row(r) == "stop") return true;
        return false;
    })) << t.Dump();
    EXPECT_EQ(ShownHex(t), Hex(expected));
}

TEST(PtyTerminal, ReportsExitStatusAndWhetherTermiosCameBack) {
    struct Case {
        const char* name;
        std::string script;
        int code;
        bool termiosBack;
    };
    const std::vector<Case> cases = {
        {"leaves raw mode behind", "stty raw -echo; exit 3", 3, false},
        {"restores what it saved", "s=$(stty -g); stty raw -echo; stty \"$s\"; exit 0", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PtyTerminal t;
        t.Start("/bin/sh", Shell(c.script));
        ExitStatus st;
        ASSERT_TRUE(t.WaitExit(st));
        EXPECT_TRUE(st.exited);
        EXPECT_EQ(st.code, c.code);
        EXPECT_EQ(t.TermiosBack(), c.termiosBack);
    }
}

TEST(PtyTerminal, DeliversSignalsAndGivesUpAtTheDeadline) {
    PtyTerminal t;
    // `exec` puts sleep in the shell's place, so SIGTERM reaches sleep itself and the status
    // reports that signal.
    t.Start("/bin/sh", Shell("echo up; exec sleep 30"));
    ASSERT_TRUE(t.WaitForRowContaining(1, "up"));
    EXPECT_FALSE(t.WaitForText(2, 1, "never", 100ms));
    ExitStatus st;
    // A wait that times out must leave the child waitable, since the same call has to collect its
    // status after the signal.
    EXPECT_FALSE(t.WaitExit(st, 50ms));
    t.Signal(SIGTERM);
    ASSERT_TRUE(t.WaitExit(st));
    EXPECT_TRUE(st.signaled);
    EXPECT_EQ(st.signal, SIGTERM);
}

TEST(PtyTerminal, AnswersTheKittyQueryAndEncodesKeysByItsFlags) {
    PtyTerminal t;
    // `head -c 5` reads the reply ESC [ ? 0 u, and `head -c 8` the arrow ESC [ 1 ; 1 2 9 A. Flag 1
    // is pushed before the second read and popped after it. Output processing stays off here, so
    // line feeds don't return to column 1 and the rows are searched rather than compared.
    t.Start("/bin/sh", StartOptions{.args = {"-c",
                                             "stty raw -echo; printf '\\033[?u'; head -c 5 | od -An -c; "
                                             "printf '\\033[>1u'; echo pushed; head -c 8 | od -An -tx1; "
                                             "printf '\\033[<u'; echo popped; sleep 30"},
                                    .answerKitty = true});
    // The arrow must wait for the push: sent earlier it would go out in its three-byte legacy form
    // and leave the second `head` waiting.
    ASSERT_TRUE(t.WaitFor([&] { return t.KittyDepth() == 1; })) << t.Dump();
    EXPECT_EQ(t.KittyQueries(), 1);
    EXPECT_EQ(t.KittyFlags(), 1);
    ASSERT_TRUE(t.WaitForRowContaining(1, "033   [   ?   0   u")) << t.Dump();
    // Disambiguate mode: an arrow carries the Num Lock modifier (1 + 128).
    t.Send(Key::Up);
    EXPECT_EQ(t.LastSent(), "\x1b[1;129A");
    ASSERT_TRUE(t.WaitFor([&] { return t.KittyDepth() == 0; })) << t.Dump();
    ASSERT_TRUE(t.WaitForRowContaining(3, "1b 5b 31 3b 31 32 39 41")) << t.Dump();
    t.Send(Key::Up);  // flags popped: legacy again
    EXPECT_EQ(t.LastSent(), "\x1b[A");
}

TEST(PtyTerminal, RunsWithoutATerminal) {
    PtyTerminal dir;  // for its fresh directory
    // The script covers each part of the result: a stdin that is no terminal, the working
    // directory, stderr kept apart from stdout, and a nonzero exit code.
    PlainRun run = RunWithoutTerminal(
        "/bin/sh", {"-c", "test -t 0 || echo notty; pwd; echo oops >&2; exit 2"}, dir.Dir());
    EXPECT_TRUE(run.status.exited);
    EXPECT_EQ(run.status.code, 2);
    EXPECT_EQ(run.out, "notty\n" + dir.Dir().string() + "\n");
    EXPECT_EQ(run.err, "oops\n");
}

}  // namespace
}  // namespace nu::e2e
