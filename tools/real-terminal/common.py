"""What the real-terminal checks share: a screen read back as text and DOS colours, waits with
deadlines, a tally of checks that goes on after a failure so one run shows every fault, and what
the checks look for on the program's screens (the menu, the pick list's highlight, the keyboard
status block)."""
import re
import subprocess
import sys
import time

ROWS, COLS = 25, 80
# ANSI colour numbers to the PC's (blue first).
FROM_ANSI = [0, 4, 2, 6, 1, 5, 3, 7]


class Screen:
    def __init__(self, rows, cells):
        self.rows = [r.ljust(COLS)[:COLS] for r in rows] + [" " * COLS] * (ROWS - len(rows))
        # cells[r][c] = (fg, bg, blink), rows and columns from 0
        self.cells = cells + [[(7, 0, False)] * COLS for _ in range(ROWS - len(cells))]

    def row(self, r):
        return self.rows[r - 1]

    def text(self, r, c, n):
        return self.rows[r - 1][c - 1:c - 1 + n]

    def attr(self, r, c):
        return self.cells[r - 1][c - 1]

    def has(self, text):
        return any(text in r for r in self.rows)

    def find(self, text):
        """(row, column) of the first place the text stands, or None."""
        for i, r in enumerate(self.rows):
            c = r.find(text)
            if c >= 0:
                return i + 1, c + 1
        return None

    def menu_highlight(self):
        """The main menu option drawn in red on brown, or 0."""
        lit = [n for n in range(1, 10) if self.attr(n + 7, 2)[:2] == (4, 6)]
        return lit[0] if len(lit) == 1 else 0

    def dump(self):
        lines = []
        for i, r in enumerate(self.rows):
            lines.append("%2d|%s" % (i + 1, r.rstrip()))
        return "\n".join(lines)

    def dump_attrs(self, first, last):
        """Colour runs per row: first column, then foreground and background in hex, b for blink."""
        lines = []
        for r in range(first, last + 1):
            runs, prev = [], None
            for c, cell in enumerate(self.cells[r - 1]):
                if cell != prev:
                    runs.append("%d:%x%x%s" % (c + 1, cell[0], cell[1], "b" if cell[2] else ""))
                    prev = cell
            lines.append("%2d| %s" % (r, " ".join(runs)))
        return "\n".join(lines)


def parse_ansi(text):
    """A screen from lines of text with SGR sequences (kitty's get-text --ansi)."""
    rows, cells = [], []
    fg, bg, blink, bold = 7, 0, False, False
    for line in text.split("\n")[:ROWS]:
        row, attrs = [], []
        pos = 0
        for m in re.finditer(r"\x1b\[([0-9;:]*)m|\x1b\][^\x07\x1b]*(?:\x07|\x1b\\)|(.)", line, re.S):
            if m.group(2) is not None:
                if m.group(2) in "\r\n":
                    continue
                f = fg + 8 if bold and fg < 8 else fg
                row.append(m.group(2))
                attrs.append((f, bg, blink))
                continue
            if m.group(1) is None:
                continue
            params = [p for p in re.split(r"[;]", m.group(1))] or ["0"]
            i = 0
            while i < len(params):
                p = params[i]
                if ":" in p:
                    sub = [int(x) if x else 0 for x in p.split(":")]
                    if sub[0] in (38, 48) and len(sub) >= 3 and sub[1] == 5:
                        v = FROM_ANSI[sub[2] & 7] + (sub[2] & 8)
                        if sub[0] == 38:
                            fg = v
                        else:
                            bg = v
                    i += 1
                    continue
                n = int(p) if p else 0
                if n == 0:
                    fg, bg, blink, bold = 7, 0, False, False
                elif n == 1:
                    bold = True
                elif n == 22:
                    bold = False
                elif n == 5 or n == 6:
                    blink = True
                elif n == 25:
                    blink = False
                elif 30 <= n <= 37:
                    fg = FROM_ANSI[n - 30]
                elif 90 <= n <= 97:
                    fg = FROM_ANSI[n - 90] + 8
                elif n == 39:
                    fg = 7
                elif 40 <= n <= 47:
                    bg = FROM_ANSI[n - 40]
                elif 100 <= n <= 107:
                    bg = FROM_ANSI[n - 100] + 8
                elif n == 49:
                    bg = 0
                elif n in (38, 48) and i + 2 < len(params) and params[i + 1] == "5":
                    v = int(params[i + 2])
                    v = FROM_ANSI[v & 7] + (v & 8)
                    if n == 38:
                        fg = v
                    else:
                        bg = v
                    i += 2
                i += 1
        rows.append("".join(row))
        attrs += [(7, 0, False)] * (COLS - len(attrs))
        cells.append(attrs[:COLS])
    return Screen(rows, cells)


def parse_dump(text):
    """A screen from nutrona-vterm-dump's output: 25 rows of text, then 25 rows of colour codes."""
    lines = text.split("\n")
    rows = lines[:ROWS]
    cells = []
    for line in lines[ROWS:2 * ROWS]:
        cells.append([(int(line[i], 16), int(line[i + 1], 16), line[i + 2] == "b")
                      for i in range(0, min(len(line), 3 * COLS), 3)])
    return Screen(rows, cells)


class Tally:
    def __init__(self, terminal):
        self.terminal = terminal
        self.passed = 0
        self.failed = []
        self.notes = []
        self.started = time.monotonic()
        self.ended = None

    def stop(self):
        self.ended = time.monotonic()

    def check(self, name, ok, detail="", screen=None):
        if ok:
            self.passed += 1
            print("  ok   %s: %s" % (self.terminal, name), flush=True)
            return True
        self.failed.append(name)
        print("  FAIL %s: %s" % (self.terminal, name), flush=True)
        if detail:
            print("       " + detail.replace("\n", "\n       "), flush=True)
        if screen is not None:
            print("       the screen showed:\n" + screen.dump(), flush=True)
            print("       colours of rows 7-23 (foreground, background, b = blink):\n"
                  + screen.dump_attrs(7, 23), flush=True)
        return False

    def note(self, text):
        self.notes.append(text)
        print("  seen %s: %s" % (self.terminal, text), flush=True)

    def summary(self):
        took = (self.ended or time.monotonic()) - self.started
        print("%s: %d checks passed, %d failed, %.0f s" % (self.terminal, self.passed, len(self.failed), took),
              flush=True)
        for f in self.failed:
            print("  failed: " + f, flush=True)
        return not self.failed


def run(args, timeout=20, **kw):
    return subprocess.run(args, timeout=timeout, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          **kw).stdout.decode("utf-8", "replace")


def wait_until(get, pred, timeout=5.0, step=0.1):
    """Polls get() until pred holds for its value; returns (True, value) or (False, last value)."""
    end = time.monotonic() + timeout
    value = None
    while True:
        try:
            value = get()
        except (subprocess.SubprocessError, OSError, ValueError) as e:
            value = None
            if time.monotonic() > end:
                print("  (reading the screen failed: %s)" % e, file=sys.stderr)
        if value is not None and pred(value):
            return True, value
        if time.monotonic() > end:
            return False, value
        time.sleep(step)


def menu_shown(s):
    return s.has("UTILITIES SECTION") and s.has("GREEN indicates a HOT KEY")


def pick_highlight(s):
    """The pick list entry (1-15) drawn highlighted, cyan on red, or 0."""
    lit = [r - 7 for r in range(8, 23) if s.attr(r, 3)[:2] == (3, 4) and s.text(r, 3, 1).strip()]
    return lit[0] if len(lit) == 1 else 0


def status_block(t, s, dedicated, num_on, caps_on, why, blink_shown=True):
    """The keyboard status block as the menu must show it for this pad and these locks: a lock in
    the wrong state blinks, the reminder with its "Please put "; one in the right state stands
    steady, both in light cyan. Where the terminal keeps no blink (blink_shown false) only the
    colour is looked at."""
    pad = "Use dedicated arrow pad" if dedicated else "Use arrows on Numeric Pad"
    t.check(why + ": row 20 says %r" % pad, s.text(20, 1, len(pad)) == pad, "row 20: %r" % s.row(20), s)
    if dedicated:
        num = "NUM Lock On" if num_on else "Please put NUM Lock On"
    else:
        num = "Please Put Num Lock Off" if num_on else "Num Lock Off"
    caps = "Please put CAPS Lock off" if caps_on else "CAPS Lock off"
    for row, text in ((21, num), (20, caps)):
        warn = text.startswith("Please")
        cells = [s.attr(row, 27 + i) for i in range(len(text))]
        if blink_shown:
            colours = all(c == (11, 0, warn) for c in cells)
            how = "blinking" if warn else "steady"
        else:
            colours = all(c[:2] == (11, 0) for c in cells)
            how = "in light cyan"
        t.check(why + ": row %d shows %r %s" % (row, text, how),
                s.text(row, 27, len(text) + 1) == text + " " and colours,
                "row %d: %r, colours %s" % (row, s.row(row), cells[:12]), s)
