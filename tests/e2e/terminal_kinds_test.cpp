// The same screens on terminals the renderer treats differently: xterm and the Linux console get
// erase sequences in the current colours, screen (tmux) does not. What they show must not differ.
#include <gtest/gtest.h>

#include <string>

#include "program.h"

namespace nu::e2e {
namespace {

std::string Cells(const PtyTerminal& t) {
    std::string out;
    for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c) {
            std::string glyph = t.Text(r, c, 1);
            out += (glyph.empty() ? " " : glyph) + "/" + std::to_string(t.Fg(r, c)) + "/" +
                   std::to_string(t.Bg(r, c)) + (t.Blink(r, c) ? "b" : "") + "|";
        }
    return out;
}

TEST(TerminalKinds, MenuAndEachHighlightMoveShowTheSameCellsOnXtermScreenAndTheConsole) {
    std::vector<std::string> reference;
    for (const char* term : {"screen", "xterm-256color", "linux"}) {
        SCOPED_TRACE(term);
        PtyTerminal t;
        StartOptions options;
        options.term = term;
        ASSERT_TRUE(StartAtMenu(t, options));
        std::vector<std::string> shots = {Cells(t)};
        for (int option = 2; option <= 9; ++option) {
            t.Send(Key::Down);
            ASSERT_TRUE(t.WaitFor([&] { return HighlightedOption(t) == option; })) << t.Dump();
            t.WaitQuiet();
            shots.push_back(Cells(t));
        }
        t.Ctrl('c');
        ExitStatus st;
        ASSERT_TRUE(t.WaitExit(st));
        if (reference.empty()) {
            reference = shots;
            continue;
        }
        for (size_t i = 0; i < shots.size(); ++i)
            EXPECT_EQ(shots[i], reference[i]) << "after " << i << " moves";
    }
}

}  // namespace
}  // namespace nu::e2e
