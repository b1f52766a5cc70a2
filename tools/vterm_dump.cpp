// Plays a terminal's log of the program's output back on libvterm and prints the screen it leaves:
// 25 rows of text, then one line per row of DOS colour codes, three characters a cell (foreground,
// background, 'b' for blink or '.'). The real-terminal check uses it where the terminal (xterm) has
// no way to hand its screen back.
#include <vterm.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

void AppendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The program sends the ANSI colours; the PC numbers them blue first.
int Dos(const VTermColor& c, int fallback) {
    static const int FromAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c)) return fallback;
    if (!VTERM_COLOR_IS_INDEXED(&c) || c.indexed.idx > 15) return fallback;
    return FromAnsi[c.indexed.idx & 7] + (c.indexed.idx & 8);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s LOGFILE\n", argv[0]);
        return 2;
    }
    FILE* f = std::fopen(argv[1], "rb");
    if (!f) {
        std::perror(argv[1]);
        return 1;
    }
    const int rows = 25, cols = 80;
    VTerm* vt = vterm_new(rows, cols);
    vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_enable_altscreen(screen, 1);
    vterm_screen_reset(screen, 1);
    std::vector<char> buf(65536);
    for (size_t n; (n = std::fread(buf.data(), 1, buf.size(), f)) > 0;) vterm_input_write(vt, buf.data(), n);
    std::fclose(f);

    std::string text, attrs;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            VTermScreenCell cell{};
            vterm_screen_get_cell(screen, VTermPos{r, c}, &cell);
            if (cell.width == 0) continue;
            AppendUtf8(text, cell.chars[0] ? cell.chars[0] : ' ');
            int fg = Dos(cell.fg, 7), bg = Dos(cell.bg, 0);
            if (cell.attrs.bold && fg < 8) fg += 8;
            if (cell.attrs.reverse) std::swap(fg, bg);
            attrs += "0123456789abcdef"[fg & 15];
            attrs += "0123456789abcdef"[bg & 15];
            attrs += cell.attrs.blink ? 'b' : '.';
        }
        text += '\n';
        attrs += '\n';
    }
    std::fputs(text.c_str(), stdout);
    std::fputs(attrs.c_str(), stdout);
    vterm_free(vt);
    return 0;
}
