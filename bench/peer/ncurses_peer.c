/* The ncurses peer of the benchmarks: draws two screens read from a file (as the program showed
 * them: its main menu with the highlight on option 1 and on option 2, a person list before and after
 * PgDn, a form) with ncurses, the second after any key, and ends on Ctrl-C. It does what a small ncurses program does and no more, so
 * bytes, start time and memory compare like with like.
 * usage: nutrona-ncurses-peer SCREENS-FILE */
#define _XOPEN_SOURCE_EXTENDED 1
#include <curses.h>
#include <fcntl.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
#include <wchar.h>

enum { Rows = 25, Cols = 80 };

struct Cell {
    unsigned char fg, bg, blink;
    wchar_t ch;
};

static struct Cell screens[2][Rows][Cols];

/* DOS colour number -> curses colour number (DOS counts blue as 1, curses red). */
static const short CursesOf[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                  COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

static int ReadScreens(const char* path) {
    static unsigned char buf[2 * Rows * Cols * 8];
    int fd = open(path, O_RDONLY);
    if (fd < 0) return 0;
    ssize_t have = 0, n;
    while ((n = read(fd, buf + have, sizeof buf - (size_t)have)) > 0) have += n;
    close(fd);
    ssize_t at = 0;
    for (int s = 0; s < 2; ++s)
        for (int r = 0; r < Rows; ++r)
            for (int c = 0; c < Cols; ++c) {
                if (at + 4 > have) return 0;
                struct Cell* cell = &screens[s][r][c];
                cell->fg = buf[at];
                cell->bg = buf[at + 1];
                cell->blink = buf[at + 2];
                int len = buf[at + 3];
                at += 4;
                if (len < 1 || at + len > have) return 0;
                mbstate_t st = {0};
                if (mbrtowc(&cell->ch, (const char*)buf + at, (size_t)len, &st) != (size_t)len) return 0;
                at += len;
            }
    return 1;
}

static void Draw(int s) {
    int bright = COLORS >= 16;
    for (int r = 0; r < Rows; ++r)
        for (int c = 0; c < Cols; ++c) {
            const struct Cell* cell = &screens[s][r][c];
            int fg = cell->fg & 15, bg = cell->bg & 7;
            short pair = (short)(1 + (bright ? fg : fg & 7) * 8 + bg);
            attr_t attr = (cell->blink ? A_BLINK : 0) | (!bright && fg > 7 ? A_BOLD : 0);
            wchar_t text[2] = {cell->ch, 0};
            cchar_t cc;
            setcchar(&cc, text, attr, pair, NULL);
            mvadd_wch(r, c, &cc);
        }
    refresh();
}

int main(int argc, char** argv) {
    setlocale(LC_ALL, "");
    if (argc != 2 || !ReadScreens(argv[1])) {
        fprintf(stderr, "usage: nutrona-ncurses-peer SCREENS-FILE\n");
        return 2;
    }
    initscr();
    raw();
    noecho();
    keypad(stdscr, TRUE);
    curs_set(0);
    start_color();
    int bright = COLORS >= 16;
    for (int fg = 0; fg < (bright ? 16 : 8); ++fg)
        for (int bg = 0; bg < 8; ++bg)
            init_pair((short)(1 + fg * 8 + bg), (short)(fg < 8 ? CursesOf[fg] : CursesOf[fg - 8] + 8),
                      CursesOf[bg]);
    Draw(0);
    for (;;) {
        int key = getch();
        if (key == 3 || key == ERR) break;
        Draw(1);
    }
    endwin();
    return 0;
}
