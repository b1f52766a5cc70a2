// Draws the main menu on the demo data with the program's own screen model and writes it as an
// SVG picture, so the README's picture is always the screen the program really draws.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "builders.h"
#include "shell/shell.h"
#include "state.h"

namespace {

// Stands in for the keyboard by throwing on the first request for a key. The menu code is then
// left at the moment it would wait, with the screen already drawn.
struct NoKeys : nu::Keyboard {
    struct Done {};
    nu::KeyEvent Next() override { throw Done{}; }
    nu::LockState Locks() override { return {}; }
};

// A fixed day, the same as the saved date in main's configuration, keeps the date from varying
// between runs.
struct PictureClock : nu::Clock {
    nu::Date Today() override { return {12, 20, 2026}; }
};

struct NoProcess : nu::Process {
    int Exec(const std::string&) override { return 1; }
};

const char* const Palette[16] = {"#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa",
                                 "#aa5500", "#aaaaaa", "#555555", "#5555ff", "#55ff55", "#55ffff",
                                 "#ff5555", "#ff55ff", "#ffff55", "#ffffff"};

// Gives one visible character for each cell, so a run's text keeps its column count. Bytes outside
// 32 to 126 become a question mark.
std::string Escaped(unsigned char c) {
    switch (c) {
        case '&':
            return "&amp;";
        case '<':
            return "&lt;";
        case '>':
            return "&gt;";
        default:
            return (c >= 32 && c < 127) ? std::string(1, static_cast<char>(c)) : std::string("?");
    }
}

// Turns each row into runs of cells that share both colours. For example, a run in columns 11 to
// 20 of row 3 gets its rectangle at x 90, y 36, 90 wide, and its text baseline at y 50.
std::string Svg(const nu::TextScreen& scr) {
    const int w = 9, h = 18;
    std::ostringstream out;
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << w * 80 << "\" height=\"" << h * 25
        << "\" font-family=\"DejaVu Sans Mono, monospace\" font-size=\"15\">\n";
    out << "<rect width=\"100%\" height=\"100%\" fill=\"#000000\"/>\n";
    for (int r = 1; r <= 25; ++r) {
        // No step here: c moves to the end of the run, which holds at least its own cell, so the
        // loop always advances.
        for (int c = 1; c <= 80;) {
            const nu::Cell& cell = scr.At(r, c);
            int end = c;
            while (end <= 80 && scr.At(r, end).bg == cell.bg && scr.At(r, end).fg == cell.fg) ++end;
            std::string text;
            for (int k = c; k < end; ++k) text += Escaped(scr.At(r, k).ch);
            // Colour 0 needs no rectangle, as the whole picture is already painted black.
            if (cell.bg != 0)
                out << "<rect x=\"" << (c - 1) * w << "\" y=\"" << (r - 1) * h << "\" width=\""
                    << (end - c) * w << "\" height=\"" << h << "\" fill=\"" << Palette[cell.bg] << "\"/>\n";
            // A run of spaces shows only its background. For other runs, textLength holds the text
            // to the cell grid whatever the font's own width.
            if (text.find_first_not_of(' ') != std::string::npos)
                out << "<text x=\"" << (c - 1) * w << "\" y=\"" << r * h - 4 << "\" fill=\""
                    << Palette[cell.fg] << "\" xml:space=\"preserve\" textLength=\"" << (end - c) * w << "\">"
                    << text << "</text>\n";
            c = end;
        }
    }
    out << "</svg>\n";
    return out.str();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: nutrona-menu-picture OUTPUT.svg\n");
        return 2;
    }
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("nutrona-picture-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    nu::build::Config cnf;
    cnf.savedDate = "12-20-2026";
    // The temporary stream closes at the end of this statement, so the configuration is on disk
    // before StartUp runs.
    std::ofstream(dir / "NU2-FIG.CNF", std::ios::binary) << nu::build::ConfigFile(cnf);

    nu::TextScreen screen;
    NoKeys keyboard;
    PictureClock clock;
    NoProcess process;
    nu::Settings settings;
    nu::Files files(settings.hostDirs, dir.string());
    nu::ProgramState s(screen, keyboard, files, clock, process, settings);
    // The keyboard's exception is the expected way out of the menu, and the screen outlives it.
    try {
        nu::StartUp(s);
        nu::MainMenu(s);
    } catch (const NoKeys::Done&) {
    }
    files.Close();
    fs::remove_all(dir);
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << Svg(screen);
    return out ? 0 : 1;
}
