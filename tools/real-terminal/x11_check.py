"""Drives nutrona-util in a real xterm, kitty, GNU screen in urxvt, Xfce Terminal and foot (in weston,
on its X11 back end) on a virtual X display (Xvfb), with key presses made by xdotool through the X
server's test extension, so the terminals see them as from a keyboard, with the server's real Caps
Lock and Num Lock. kitty's screen is read back over its remote control; xterm's from its log of the
program's output, Xfce Terminal's and foot's from a script(1) log, played back on libvterm.

Keypad keys are always named by their pad meaning (KP_Down, not KP_2): the X server turns the key
into a digit or a pad key by its own Num Lock state, as a keyboard would."""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from common import Screen, Tally, menu_shown, parse_ansi, parse_dump, pick_highlight, run, status_block, wait_until  # noqa: E402
from pictures import xwd_to_png  # noqa: E402

# A shell around the program that shows how it left the terminal: the main screen is back (the
# marker printed before it started), the tty settings are unchanged, keys typed afterwards arrive
# as plain bytes, and a long line wraps again.
WRAPPER = r'''
printf 'BEFORE-MARK\n'
before=$(stty -g)
cd "$DEMO" && "$PROG"
echo "EXITED $?" > "$OUT/exit"
after=$(stty -g)
echo "EXITED $(cat "$OUT/exit")"
if [ "$before" = "$after" ]; then echo "STTY SAME"; else echo "STTY CHANGED"; fi | tee "$OUT/stty"
stty raw -echo
echo ready > "$OUT/reading"
timeout --foreground 30 dd bs=1 count=3 of="$OUT/after" 2>/dev/null
stty "$before"
printf '%0100d\n' 0
echo "WRAPPER DONE"
sleep 600
'''


class Display:
    def __init__(self, work):
        self.work = work
        r, w = os.pipe()
        self.proc = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1024x768x24", "-nolisten",
                                      "tcp", "-noreset"], pass_fds=(w,), stdout=subprocess.DEVNULL,
                                     stderr=open(os.path.join(work, "xvfb.log"), "w"))
        os.close(w)
        with os.fdopen(r) as f:
            number = f.readline().strip()
        if not number:
            raise SystemExit("Xvfb did not start")
        self.env = dict(os.environ, DISPLAY=":" + number)
        self.env.pop("WAYLAND_DISPLAY", None)

    def close(self):
        self.proc.terminate()
        try:
            self.proc.wait(5)
        except subprocess.TimeoutExpired:
            self.proc.kill()

    def xdo(self, *args):
        return run(["xdotool"] + list(args), env=self.env)

    def keys(self, *names):
        self.xdo("key", "--delay", "60", *names)
        time.sleep(0.15)

    def locks(self):
        out = run(["xset", "q"], env=self.env)
        caps = "Caps Lock:   on" in out
        num = "Num Lock:    on" in out
        return caps, num

    def set_locks(self, caps, num):
        c, n = self.locks()
        if c != caps:
            self.xdo("key", "Caps_Lock")
        if n != num:
            self.xdo("key", "Num_Lock")
        ok, got = wait_until(self.locks, lambda v: v == (caps, num), 3)
        if not ok:
            raise SystemExit("the X server's locks stay at %s, wanted %s" % (got, (caps, num)))

    def window(self, title):
        out = run(["xdotool", "search", "--sync", "--name", title], env=self.env, timeout=30)
        return out.split()[0]

    def focus(self, wid):
        self.xdo("windowfocus", "--sync", wid)

    def screenshot(self, wid, path):
        dump = subprocess.run(["xwd", "-id", wid, "-silent"], env=self.env, timeout=20, check=True,
                              stdout=subprocess.PIPE).stdout
        with open(path, "wb") as f:
            f.write(xwd_to_png(dump))
        return dump


class Session:
    """One terminal window running the wrapper around the program."""

    def __init__(self, display, name, work, prog, demo_src, argv, env, wid=None):
        self.display, self.name, self.out = display, name, os.path.join(work, name)
        os.makedirs(self.out)
        self.demo = os.path.join(self.out, "demo")
        shutil.copytree(demo_src, self.demo)
        env = dict(display.env, DEMO=self.demo, PROG=prog, OUT=self.out, **env)
        self.proc = subprocess.Popen(argv + ["sh", "-c", WRAPPER], env=env, stdout=subprocess.DEVNULL,
                                     stderr=open(os.path.join(self.out, "terminal.log"), "w"),
                                     start_new_session=True)
        # A Wayland terminal has no X window of its own: its keys and pictures are the compositor's.
        self.wid = wid or display.window("nutrona-" + name)
        display.focus(self.wid)

    def config(self):
        with open(os.path.join(self.demo, "NU2-FIG.CNF"), "rb") as f:
            return f.read()

    def exit_status(self):
        try:
            with open(os.path.join(self.out, "exit")) as f:
                return f.read().strip()
        except FileNotFoundError:
            return None

    def close(self):
        try:
            os.killpg(self.proc.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            self.proc.wait(5)
        except subprocess.TimeoutExpired:
            os.killpg(self.proc.pid, signal.SIGKILL)




class Terminal:
    """What the checks need of a terminal: its screen now."""

    def __init__(self, display, session):
        self.display, self.session = display, session

    def wait(self, pred, timeout=5):
        return wait_until(self.screen, pred, timeout)

    def expect(self, t, name, pred, timeout=5):
        ok, s = self.wait(pred, timeout)
        t.check(name, ok, "", s)
        return ok, s


class Kitty(Terminal):
    def __init__(self, display, session, sock):
        super().__init__(display, session)
        self.sock = sock

    def screen(self):
        text = run(["kitty", "@", "--to", "unix:" + self.sock, "get-text", "--ansi"], timeout=10)
        return parse_ansi(text)

    def plain_text(self):
        return run(["kitty", "@", "--to", "unix:" + self.sock, "get-text"], timeout=10)


class XTerm(Terminal):
    def __init__(self, display, session, dump_tool, log):
        super().__init__(display, session)
        self.dump_tool, self.log = dump_tool, log

    def screen(self):
        return parse_dump(run([self.dump_tool, self.log], timeout=10))


def blinks(d, session):
    """Whether the window changes between screenshots taken over two seconds; nothing else on the
    screen moves (the cursor does not blink), so a change is blinking text."""
    shots = []
    for i in range(7):
        shots.append(d.screenshot(session.wid, os.path.join(session.out, "blink-%d.png" % i)))
        time.sleep(0.3)
    return len(set(shots)) > 1



def common_menu_checks(t, term, d, artefacts, dedicated_default=True):
    """The arrows, the pick list's hot keys and a choice by digit; the same in both terminals."""
    ok, s = term.expect(t, "the main menu comes up with option 1 highlighted",
                        lambda s: menu_shown(s) and s.menu_highlight() == 1, 15)
    if not ok:
        return False
    time.sleep(0.3)
    d.screenshot(term.session.wid, os.path.join(artefacts, "main-menu-%s.png" % term.session.name))

    d.keys("Down")
    term.expect(t, "Down moves the highlight to option 2", lambda s: s.menu_highlight() == 2)
    d.keys("Up", "Up")
    term.expect(t, "Up twice wraps the highlight round to option 9", lambda s: s.menu_highlight() == 9)
    d.keys("Down")
    term.expect(t, "Down from option 9 wraps to option 1", lambda s: s.menu_highlight() == 1)
    return True


def pick_list_keys(t, term, d, enter_with, navigation=True):
    """Option 8's pick list: Down moves, PgDn, PgUp, F7 and F10 each bring the highlight back to
    entry 1 (four people fit on one page), Esc leaves without a change. Without navigation (the
    numeric pad chosen and Num Lock on) no arrow is a hot key, so only the way in and out is tried."""
    before = term.session.config()
    d.keys(*enter_with)
    ok, s = term.expect(t, "%s opens option 8's person list" % "+".join(enter_with),
                        lambda s: s.has("Select new person to work") and pick_highlight(s) == 1)
    if not ok:
        return
    for key in ("Next", "Prior", "F7", "F10") if navigation else ():
        d.keys("Down")
        ok, s = term.wait(lambda s: pick_highlight(s) == 2)
        if not t.check("Down in the person list highlights entry 2 (before %s)" % key, ok, "", s):
            continue
        d.keys(key)
        term.expect(t, "%s arrives in the person list: the highlight goes back to entry 1" % key,
                    lambda s: pick_highlight(s) == 1 and s.has("Select new person to work"))
    d.keys("Escape")
    term.expect(t, "Esc leaves the person list for the menu", menu_shown)
    t.check("leaving the person list with Esc changed no file", term.session.config() == before)


def exit_checks(t, term, d, read_main_text):
    d.keys("ctrl+c")
    ok, status = wait_until(term.session.exit_status, lambda v: v is not None, 5)
    t.check("Ctrl-C at the menu ends the program with status 0", ok and status == "EXITED 0",
            "exit status file: %r" % status)
    ok, _ = wait_until(lambda: os.path.exists(os.path.join(term.session.out, "reading")), bool, 5)
    d.keys("a", "Escape", "Return")
    ok, got = wait_until(lambda: open(os.path.join(term.session.out, "after"), "rb").read()
                         if os.path.exists(os.path.join(term.session.out, "after")) else None,
                         lambda v: len(v) >= 3, 5)
    t.check("keys typed after the exit arrive as plain bytes (a, Esc, Return as 'a' ESC CR)",
            got == b"a\x1b\r", "the shell read %r" % (got,))
    if read_main_text is None:
        return
    ok, text = wait_until(read_main_text, lambda v: "WRAPPER DONE" in v, 5)
    shown = "the terminal showed:\n" + (text or "")
    t.check("the terminal is back on its main screen, with what was there before the program",
            ok and "BEFORE-MARK" in text and "UTILITIES SECTION" not in text, shown)
    t.check("the tty settings are as before the program", ok and "STTY SAME" in text, shown)
    # kitty hands a wrapped line back whole: 100 digits on one line only if it wrapped.
    t.check("lines wrap again at the right margin after the exit", ok and "0" * 100 in text, shown)


def start_kitty(d, work, prog, demo, name):
    sock = os.path.join(work, name + ".sock")
    argv = ["kitty", "--config", "NONE", "-o", "allow_remote_control=yes", "--listen-on", "unix:" + sock,
            "-o", "initial_window_width=80c", "-o", "initial_window_height=25c", "-o",
            "remember_window_size=no", "-o", "font_size=10", "-o", "enable_audio_bell=no",
            "-o", "cursor_blink_interval=0", "--title", "nutrona-" + name]
    session = Session(d, name, work, prog, demo, argv, {"LIBGL_ALWAYS_SOFTWARE": "1"})
    return session, Kitty(d, session, sock)


def check_kitty_num_off_start(t, d, work, prog, demo):
    """Num Lock off before the program starts: the first arrow already counts as a pad key with Num
    Lock off, so it is no hot key, and the menu drawn again asks for Num Lock."""
    d.set_locks(caps=False, num=False)
    session, term = start_kitty(d, work, prog, demo, "kitty-num-off")
    try:
        ok, s = term.expect(t, "Num Lock off from the start: the menu comes up",
                            lambda s: menu_shown(s) and s.menu_highlight() == 1, 15)
        if not ok:
            return
        d.keys("Down")
        ok, s = term.wait(lambda s: s.has("Please put NUM Lock On"))
        t.check("Num Lock off from the start: the dedicated Down is no hot key", s.menu_highlight() == 1,
                "", s)
        status_block(t, s, True, False, False, "Num Lock off from the start, after Down", blink_shown=False)
        d.keys("F2")
        ok, s = term.wait(lambda s: s.has("Use arrows on Numeric Pad"))
        status_block(t, s, False, False, False, "Num Lock off from the start, F2", blink_shown=False)
        d.keys("KP_Down")
        term.expect(t, "Num Lock off from the start, numeric pad: the keypad's Down moves the highlight",
                    lambda s: s.menu_highlight() == 2)
        d.keys("ctrl+c")
        ok, status = wait_until(session.exit_status, lambda v: v is not None, 5)
        t.check("Num Lock off from the start: Ctrl-C ends the program", status == "EXITED 0",
                "exit status file: %r" % status)
    finally:
        session.close()


def check_kitty(d, work, prog, demo, artefacts):
    t = Tally("kitty")
    check_kitty_num_off_start(t, d, work, prog, demo)
    d.set_locks(caps=False, num=True)
    session, term = start_kitty(d, work, prog, demo, "kitty")
    try:
        if not common_menu_checks(t, term, d, artefacts):
            return t
        s = term.screen()
        status_block(t, s, True, True, False, "Num Lock on at the start", blink_shown=False)

        # Keypad with Num Lock on types digits: the pad's 8 chooses option 8 at once.
        pick_list_keys(t, term, d, ["KP_Up"])

        # Num Lock off: the menu, drawn again, asks for it; the dedicated arrows are ordinary keys and
        # so is the keypad's Down (a pad key, not a hot key while the dedicated pad is chosen).
        d.set_locks(caps=False, num=False)
        d.keys("0")
        ok, s = term.wait(lambda s: menu_shown(s) and s.has("Please put NUM Lock On"))
        status_block(t, s, True, False, False, "Num Lock off, dedicated pad", blink_shown=False)
        d.keys("Down")
        time.sleep(0.3)
        d.keys("KP_Down")
        time.sleep(0.3)
        s = term.screen()
        t.check("with Num Lock off the dedicated Down and the keypad's Down leave the highlight on option 1",
                s.menu_highlight() == 1, "", s)

        # F2: the numeric pad; with Num Lock off its arrows are the hot keys.
        d.keys("F2")
        ok, s = term.wait(lambda s: s.has("Use arrows on Numeric Pad"))
        status_block(t, s, False, False, False, "after F2, Num Lock off", blink_shown=False)
        d.keys("KP_Down")
        term.expect(t, "numeric pad, Num Lock off: the keypad's Down moves the highlight to 2",
                    lambda s: s.menu_highlight() == 2)
        d.keys("KP_Down", "KP_Up", "KP_Up")
        term.expect(t, "numeric pad: the keypad's Down then Up twice leaves the highlight on 1",
                    lambda s: s.menu_highlight() == 1)
        d.keys("KP_Down", "Down")
        time.sleep(0.3)
        s = term.screen()
        t.check("numeric pad: the dedicated Down is no hot key (the highlight does not go on to 3)",
                menu_shown(s) and s.menu_highlight() in (1, 2), "", s)

        # Num Lock on with the numeric pad: the menu warns, and the keypad types digits again.
        d.set_locks(caps=False, num=True)
        d.keys("0")
        ok, s = term.wait(lambda s: menu_shown(s) and s.has("Please Put Num Lock Off"))
        status_block(t, s, False, True, False, "numeric pad, Num Lock on", blink_shown=False)
        pick_list_keys(t, term, d, ["KP_Up"], navigation=False)

        d.keys("F2")
        ok, s = term.wait(lambda s: s.has("Use dedicated arrow pad"))
        status_block(t, s, True, True, False, "F2 again", blink_shown=False)

        # Caps Lock: a warning once the menu is drawn again, and the arrows are ordinary keys.
        d.set_locks(caps=True, num=True)
        d.keys("0")
        ok, s = term.wait(lambda s: s.has("Please put CAPS Lock off"))
        status_block(t, s, True, True, True, "Caps Lock on", blink_shown=False)
        version = run(["kitty", "--version"]).split()[1]
        steady = not blinks(d, session)
        if version.startswith("0.26."):
            t.check("kitty %s shows the blinking warning steady (it keeps no blink attribute)" % version, steady)
            t.check("kitty %s hands the warning back without SGR 5 either" % version,
                    not any(c[2] for row in s.cells for c in row), "", s)
        else:
            t.note("kitty %s shows blinking text %s" % (version, "steady" if steady else "blinking"))
        d.keys("Down")
        time.sleep(0.3)
        s = term.screen()
        t.check("with Caps Lock on Down is no hot key", s.menu_highlight() == 1, "", s)
        d.set_locks(caps=False, num=True)
        d.keys("0")
        ok, s = term.wait(lambda s: menu_shown(s) and not s.has("Please put CAPS"))
        status_block(t, s, True, True, False, "Caps Lock off again", blink_shown=False)
        d.keys("Down")
        term.expect(t, "with Caps Lock off again Down moves the highlight", lambda s: s.menu_highlight() == 2)

        exit_checks(t, term, d, term.plain_text)
    finally:
        session.close()
        t.stop()
    return t


def check_xterm(d, work, prog, demo, artefacts, dump_tool):
    t = Tally("xterm")
    d.set_locks(caps=False, num=True)
    log = os.path.join(work, "xterm.log")
    argv = ["xterm", "-geometry", "80x25", "-fa", "Monospace", "-fs", "10", "-title", "nutrona-xterm",
            "-xrm", "XTerm*allowTitleOps: false", "-xrm", "XTerm*cursorBlink: false", "-l", "-lf", log, "-e"]
    session = Session(d, "xterm", work, prog, demo, argv, {"TERM": "xterm"})
    term = XTerm(d, session, dump_tool, log)
    try:
        if not common_menu_checks(t, term, d, artefacts):
            return t
        s = term.screen()
        # xterm tells nothing of the locks: Num Lock counts as on, Caps Lock as off.
        status_block(t, s, True, True, False, "at the start")

        pick_list_keys(t, term, d, ["KP_Up"])

        # Num Lock off: xterm sends the keypad's arrows as the arrow keys' own sequences, so they move
        # the highlight like the dedicated pad.
        d.set_locks(caps=False, num=False)
        d.keys("KP_Down")
        term.expect(t, "Num Lock off: the keypad's Down moves the highlight like the arrow key",
                    lambda s: s.menu_highlight() == 2)
        d.keys("KP_Up")
        term.expect(t, "Num Lock off: the keypad's Up moves it back", lambda s: s.menu_highlight() == 1)

        d.keys("F2")
        ok, s = term.wait(lambda s: s.has("Use arrows on Numeric Pad"))
        status_block(t, s, False, True, False, "after F2 (Num Lock taken as on)")
        t.check("xterm shows the blinking warning blinking (screenshots over two seconds differ)", blinks(d, session))
        # xterm sends the same bytes for both pads, so its arrows act for whichever pad the menu names.
        d.keys("Down")
        term.expect(t, "numeric pad chosen: the arrows, which xterm cannot tell from the keypad, still move",
                    lambda s: s.menu_highlight() == 2)
        d.keys("Up")
        term.expect(t, "numeric pad chosen: Up moves the highlight back", lambda s: s.menu_highlight() == 1)
        d.keys("F2")
        ok, s = term.wait(lambda s: s.has("Use dedicated arrow pad"))
        status_block(t, s, True, True, False, "F2 again")

        # A choice made with the arrows and Enter, seen in the file it writes: option 8, entry 4.
        d.set_locks(caps=False, num=True)
        d.keys(*(["Down"] * 7))
        term.expect(t, "Down seven times highlights option 8", lambda s: s.menu_highlight() == 8)
        d.keys("Return")
        term.expect(t, "Enter opens the highlighted option 8", lambda s: s.has("Select new person to work"))
        d.keys("Down", "Down", "Down")
        term.expect(t, "Down three times in the list highlights entry 4", lambda s: pick_highlight(s) == 4)
        d.keys("Return")
        term.expect(t, "Enter takes entry 4 and the menu comes back", menu_shown)
        cnf = session.config()
        t.check("the configuration file names entry 4 (JOHN DOE) as the default person",
                cnf[:25].startswith(b"DOE "), "its first 25 bytes: %r" % cnf[:25])

        exit_checks(t, term, d, None)
        ok, raw = wait_until(lambda: open(log, "rb").read(), lambda b: b.rstrip(b"\0").endswith(b"WRAPPER DONE\r\n")
                             or b"WRAPPER DONE" in b, 5)
        tail = raw.split(b"EXITED")[0][-200:] if raw else b""
        t.check("at the exit the program switches autowrap, the cursor and the main screen back on",
                all(seq in tail for seq in (b"\x1b[?7h", b"\x1b[?25h", b"\x1b[?1049l")),
                "the last bytes before the shell's EXITED line: %r" % tail)
        t.check("the tty settings are as before the program", b"STTY SAME" in (raw or b""),
                "the shell printed: %r" % (raw or b"")[-300:])
    finally:
        session.close()
        t.stop()
    return t


class ScreenInUrxvt(Terminal):
    """GNU screen inside rxvt-unicode: the screen read back as screen holds it (hardcopy: text only)."""

    def __init__(self, display, session, name):
        super().__init__(display, session)
        self.name = name
        self.copy = os.path.join(session.out, "hardcopy")

    def screen(self):
        if os.path.exists(self.copy):
            os.remove(self.copy)
        run(["screen", "-S", self.name, "-X", "hardcopy", self.copy], timeout=10)
        ok, _ = wait_until(lambda: os.path.exists(self.copy) and os.path.getsize(self.copy) > 0, bool, 3, 0.05)
        with open(self.copy, encoding="utf-8", errors="replace") as f:
            return Screen(f.read().split("\n")[:25], [])


SCREENRC = """startup_message off
hardstatus off
termcapinfo rxvt* hs@
"""


def check_urxvt_screen(d, work, prog, demo, artefacts):
    """GNU screen puts urxvt's keypad in application mode: with Num Lock off its arrows send SS3 r, x,
    u, y, which must move, not choose options 2, 8, 5 and 9; and screen, which ignores the switch
    back from the alternate screen, must be left clean."""
    t = Tally("urxvt+screen")
    d.set_locks(caps=False, num=False)
    rc = os.path.join(work, "screenrc")
    with open(rc, "w") as f:
        f.write(SCREENRC)
    name = "nutrona-%d" % os.getpid()
    argv = ["urxvt", "-geometry", "80x26", "-title", "nutrona-urxvt", "-e", "screen", "-c", rc, "-S", name]
    session = Session(d, "urxvt", work, prog, demo, argv, {})
    term = ScreenInUrxvt(d, session, name)
    try:
        ok, s = term.expect(t, "the main menu comes up inside screen", menu_shown, 15)
        if not ok:
            return t
        time.sleep(0.3)
        d.screenshot(session.wid, os.path.join(artefacts, "main-menu-urxvt-screen.png"))
        # Any option would clear the menu; option 9 would end the program.
        for key, digit in (("KP_Down", 2), ("KP_Up", 8), ("KP_Begin", 5), ("KP_Prior", 9)):
            d.keys(key)
            time.sleep(0.5)
            s = term.screen()
            t.check("Num Lock off: the keypad's %s is no digit %d (the menu stays)" % (key, digit),
                    menu_shown(s) and session.exit_status() is None, "", s)
        d.set_locks(caps=False, num=True)
        d.keys("KP_2")
        term.expect(t, "Num Lock on: the keypad's 2 chooses option 2", lambda s: s.has("Select new person"))
        d.keys("Escape")
        term.expect(t, "Esc leaves the person list for the menu", menu_shown)
        d.keys("ctrl+c")
        ok, status = wait_until(session.exit_status, lambda v: v is not None, 5)
        t.check("Ctrl-C at the menu ends the program with status 0", ok and status == "EXITED 0",
                "exit status file: %r" % status)
        ok, s = term.wait(lambda s: s.has("EXITED"), 5)
        t.check("screen ignores the switch back, and the program left it clean: no menu under the shell",
                ok and not s.has("UTILITIES SECTION") and not s.has("GREEN indicates"), "", s)
    finally:
        session.close()
        subprocess.run(["screen", "-S", name, "-X", "quit"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        t.stop()
    return t


def check_xfce(d, work, prog, demo, artefacts, dump_tool):
    """A VTE terminal (Xfce Terminal): its screen read back from a log of the program's output, kept
    by script(1) between the terminal and the program and played back on libvterm."""
    t = Tally("xfce4-terminal")
    d.set_locks(caps=False, num=True)
    log = os.path.join(work, "xfce.log")
    logged = os.path.join(work, "xfce-prog")
    with open(logged, "w") as f:
        f.write('#!/bin/sh\nexec script -q -f -e -c "%s" "%s"\n' % (prog, log))
    os.chmod(logged, 0o755)
    argv = ["xfce4-terminal", "--disable-server", "--geometry", "80x25", "--title", "nutrona-xfce",
            "--dynamic-title-mode=none", "--hide-menubar", "--hide-toolbar", "--hide-scrollbar", "-x"]
    session = Session(d, "xfce", work, logged, demo, argv, {"TERM": "xterm-256color"})
    term = XTerm(d, session, dump_tool, log)
    try:
        if not common_menu_checks(t, term, d, artefacts):
            return t
        s = term.screen()
        status_block(t, s, True, True, False, "at the start")
        d.keys("F2")
        ok, s = term.wait(lambda s: s.has("Use arrows on Numeric Pad"))
        status_block(t, s, False, True, False, "after F2 (Num Lock taken as on)")
        d.keys("Down")
        term.expect(t, "numeric pad chosen: the arrows, which VTE cannot tell from the keypad, still move",
                    lambda s: s.menu_highlight() == 2)
        d.keys("Up", "F2")
        term.expect(t, "F2 again: the dedicated pad", lambda s: s.has("Use dedicated arrow pad"))
        d.keys("ctrl+c")
        ok, status = wait_until(session.exit_status, lambda v: v is not None, 5)
        t.check("Ctrl-C at the menu ends the program with status 0", ok and status == "EXITED 0",
                "exit status file: %r" % status)
    finally:
        session.close()
        t.stop()
    return t


class Weston:
    """weston on its X11 back end: one window on the X display, so xdotool's keys and the X server's
    real lock keys reach the Wayland clients inside it. Its runtime directory is a private one."""

    def __init__(self, display, work):
        self.runtime = tempfile.mkdtemp(prefix="nutrona-xdg-", dir=work)
        os.chmod(self.runtime, 0o700)
        self.socket = "nutrona-wl"
        # Kiosk shell: the one client fills the output, which is 80x25 cells of foot's font.
        env = dict(display.env, XDG_RUNTIME_DIR=self.runtime, LIBGL_ALWAYS_SOFTWARE="1")
        self.proc = subprocess.Popen(["weston", "--backend=x11-backend.so", "--use-pixman", "--shell=kiosk-shell.so",
                                      "--width=640", "--height=425", "--idle-time=0", "--socket=" + self.socket],
                                     env=env, stdout=subprocess.DEVNULL,
                                     stderr=open(os.path.join(work, "weston.log"), "w"), start_new_session=True)
        ok, _ = wait_until(lambda: os.path.exists(os.path.join(self.runtime, self.socket)), bool, 15)
        if not ok:
            raise SystemExit("weston did not start; see " + os.path.join(work, "weston.log"))
        out = run(["xdotool", "search", "--sync", "--class", "weston"], env=display.env, timeout=30)
        self.wid = out.split()[0]
        self.env = {"XDG_RUNTIME_DIR": self.runtime, "WAYLAND_DISPLAY": self.socket}

    def close(self):
        try:
            os.killpg(self.proc.pid, signal.SIGTERM)
            self.proc.wait(5)
        except ProcessLookupError:
            pass
        except subprocess.TimeoutExpired:
            os.killpg(self.proc.pid, signal.SIGKILL)


FOOT_INI = """[main]
font=DejaVu Sans Mono:size=10
pad=0x0
[cursor]
blink=no
[bell]
urgent=no
notify=no
"""


def logged_program(work, name, prog):
    """The program run under script(1), which keeps a log of its output for libvterm to play back."""
    log = os.path.join(work, name + ".log")
    logged = os.path.join(work, name + "-prog")
    with open(logged, "w") as f:
        f.write('#!/bin/sh\nexec script -q -f -e -c "%s" "%s"\n' % (prog, log))
    os.chmod(logged, 0o755)
    return logged, log


def start_foot(d, weston, work, prog, demo, name, dump_tool):
    ini = os.path.join(work, "foot.ini")
    with open(ini, "w") as f:
        f.write(FOOT_INI)
    logged, log = logged_program(work, name, prog)
    argv = ["foot", "--config", ini, "--window-size-chars=80x25", "--title", "nutrona-" + name]
    env = dict(weston.env, TERM="foot")
    session = Session(d, name, work, logged, demo, argv, env, wid=weston.wid)
    return session, XTerm(d, session, dump_tool, log), log


def check_foot_num_off_start(t, d, weston, work, prog, demo, dump_tool):
    """As in kitty: Num Lock off before the start, and the first arrow is already a pad key."""
    d.set_locks(caps=False, num=False)
    session, term, _ = start_foot(d, weston, work, prog, demo, "foot-num-off", dump_tool)
    try:
        ok, s = term.expect(t, "Num Lock off from the start: the menu comes up",
                            lambda s: menu_shown(s) and s.menu_highlight() == 1, 15)
        if not ok:
            return
        d.keys("Down")
        ok, s = term.wait(lambda s: s.has("Please put NUM Lock On"))
        t.check("Num Lock off from the start: the dedicated Down is no hot key", s.menu_highlight() == 1, "", s)
        status_block(t, s, True, False, False, "Num Lock off from the start, after Down")
        d.keys("ctrl+c")
        ok, status = wait_until(session.exit_status, lambda v: v is not None, 5)
        t.check("Num Lock off from the start: Ctrl-C ends the program", status == "EXITED 0",
                "exit status file: %r" % status)
    finally:
        session.close()


def check_foot(d, work, prog, demo, artefacts, dump_tool):
    """foot, a Wayland terminal, in weston: it speaks the kitty protocol and sends the lock bits. Its
    screen is read back from a script(1) log of the program's output, played back on libvterm."""
    t = Tally("foot")
    weston = Weston(d, work)
    try:
        check_foot_num_off_start(t, d, weston, work, prog, demo, dump_tool)
        d.set_locks(caps=False, num=True)
        session, term, log = start_foot(d, weston, work, prog, demo, "foot", dump_tool)
        try:
            check_foot_session(t, d, session, term, log, artefacts)
        finally:
            session.close()
    finally:
        weston.close()
        t.stop()
    return t


def check_foot_session(t, d, session, term, log, artefacts):
    if not common_menu_checks(t, term, d, artefacts):
        return
    status_block(t, term.screen(), True, True, False, "Num Lock on at the start")
    # The keypad's 8 with Num Lock on is the digit: option 8 at once.
    pick_list_keys(t, term, d, ["KP_Up"])

    # Num Lock off: the dedicated arrows and the keypad's are no hot keys while the dedicated pad is chosen.
    d.set_locks(caps=False, num=False)
    d.keys("0")
    ok, s = term.wait(lambda s: menu_shown(s) and s.has("Please put NUM Lock On"))
    status_block(t, s, True, False, False, "Num Lock off, dedicated pad")
    d.keys("Down")
    time.sleep(0.3)
    d.keys("KP_Down")
    time.sleep(0.3)
    s = term.screen()
    t.check("with Num Lock off the dedicated Down and the keypad's Down leave the highlight on option 1",
            s.menu_highlight() == 1, "", s)

    # F2: the numeric pad; with Num Lock off its arrows are the hot keys, the dedicated ones are not.
    d.keys("F2")
    ok, s = term.wait(lambda s: s.has("Use arrows on Numeric Pad"))
    status_block(t, s, False, False, False, "after F2, Num Lock off")
    d.keys("KP_Down")
    term.expect(t, "numeric pad, Num Lock off: the keypad's Down moves the highlight to 2",
                lambda s: s.menu_highlight() == 2)
    d.keys("KP_Up")
    term.expect(t, "numeric pad: the keypad's Up moves it back to 1", lambda s: s.menu_highlight() == 1)
    d.keys("Down")
    time.sleep(0.3)
    s = term.screen()
    t.check("numeric pad: the dedicated Down is no hot key", menu_shown(s) and s.menu_highlight() == 1, "", s)

    # Num Lock on with the numeric pad: the menu warns, blinking, and the keypad types digits.
    d.set_locks(caps=False, num=True)
    d.keys("0")
    ok, s = term.wait(lambda s: menu_shown(s) and s.has("Please Put Num Lock Off"))
    status_block(t, s, False, True, False, "numeric pad, Num Lock on")
    t.check("foot shows the blinking warning blinking (screenshots over two seconds differ)",
            blinks(d, session))
    pick_list_keys(t, term, d, ["KP_Up"], navigation=False)
    d.keys("F2")
    ok, s = term.wait(lambda s: s.has("Use dedicated arrow pad"))
    status_block(t, s, True, True, False, "F2 again")

    # Caps Lock: a warning once the menu is drawn again, and Down is an ordinary key.
    d.set_locks(caps=True, num=True)
    d.keys("0")
    ok, s = term.wait(lambda s: s.has("Please put CAPS Lock off"))
    status_block(t, s, True, True, True, "Caps Lock on")
    d.keys("Down")
    time.sleep(0.3)
    s = term.screen()
    t.check("with Caps Lock on Down is no hot key", s.menu_highlight() == 1, "", s)
    d.set_locks(caps=False, num=True)
    d.keys("0")
    ok, s = term.wait(lambda s: menu_shown(s) and not s.has("Please put CAPS"))
    status_block(t, s, True, True, False, "Caps Lock off again")
    d.keys("Down")
    term.expect(t, "with Caps Lock off again Down moves the highlight", lambda s: s.menu_highlight() == 2)

    # The way out: the keys typed afterwards come as plain bytes only if the flags were popped.
    exit_checks(t, term, d, None)
    with open(log, "rb") as f:
        tail = f.read()[-300:]
    t.check("at the exit the program pops its keyboard flags and switches the main screen back on",
            b"\x1b[<u" in tail and b"\x1b[?1049l" in tail, "the log's last bytes: %r" % tail)
    ok, stty = wait_until(lambda: open(os.path.join(session.out, "stty")).read(), lambda v: v.strip() != "", 5)
    t.check("the tty settings are as before the program", ok and stty.strip() == "STTY SAME",
            "the shell said %r" % stty)


def main():
    # A timeout from outside still takes the display, the terminals and the machine down with us.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("%s: stopped by SIGTERM (timed out?)" % sys.argv[0]))
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--artefacts", required=True)
    ap.add_argument("--only", choices=["xterm", "kitty", "urxvt", "xfce", "foot"])
    a = ap.parse_args()
    a.build = os.path.abspath(a.build)
    prog = os.path.join(a.build, "nutrona-util")
    dump_tool = os.path.join(a.build, "nutrona-vterm-dump")
    os.makedirs(a.artefacts, exist_ok=True)
    work = tempfile.mkdtemp(prefix="nutrona-x11-")
    demo = os.path.join(work, "demo-src")
    run([os.path.join(a.build, "nutrona-demo-data"), demo])
    d = Display(work)
    results = []
    try:
        if a.only in (None, "xterm"):
            results.append(check_xterm(d, work, prog, demo, a.artefacts, dump_tool))
        if a.only in (None, "kitty"):
            results.append(check_kitty(d, work, prog, demo, a.artefacts))
        if a.only in (None, "urxvt"):
            results.append(check_urxvt_screen(d, work, prog, demo, a.artefacts))
        if a.only in (None, "xfce"):
            results.append(check_xfce(d, work, prog, demo, a.artefacts, dump_tool))
        if a.only in (None, "foot"):
            results.append(check_foot(d, work, prog, demo, a.artefacts, dump_tool))
    finally:
        d.close()
    good = all([r.summary() for r in results])
    if good:
        shutil.rmtree(work, ignore_errors=True)
    else:
        print("files of the failed run kept in " + work)
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main())
