"""Drives nutrona-util on a real Linux virtual console: Debian's kernel booted in qemu (TCG) with a small
busybox initramfs, the program on tty1 with TERM=linux, keys pressed through QMP's send-key (they go
through the emulated PS/2 keyboard into the console's keyboard driver, so Num Lock and Caps Lock
change the console's real lock flags), the screen read with its attributes from /dev/vcsa1 and
handed to the host over the second serial port."""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "real-terminal"))
sys.path.insert(0, os.path.join(HERE, "..", "vm"))
from qemu_vm import END, Initramfs, Machine, newest_kernel  # noqa: E402
from common import COLS, ROWS, Screen, Tally, menu_shown, pick_highlight, status_block, wait_until  # noqa: E402
from pictures import ppm_to_png  # noqa: E402

# The console's character set is the PC's; the menu's texts are plain ASCII.
BOX = {0xC4: "-", 0xB3: "|"}


def build_initramfs(work, prog, demo, probe):
    fs = Initramfs(os.path.join(HERE, "setup.sh"))
    fs.add_file("/bin/probe", probe)
    fs.add_program("/prog/nutrona-util", prog)
    fs.add_tree("/demo", demo)
    return fs.write(os.path.join(work, "initramfs.cpio"))


def console_screen(hexline):
    data = bytes.fromhex(hexline)
    rows_n, cols_n = data[0], data[1]
    cells = data[4:]
    rows, attrs = [], []
    for r in range(min(rows_n, ROWS)):
        text, line = [], []
        for c in range(min(cols_n, COLS)):
            ch, at = cells[2 * (r * cols_n + c)], cells[2 * (r * cols_n + c) + 1]
            text.append(chr(ch) if 32 <= ch < 127 else BOX.get(ch, "?" if ch else " "))
            line.append((at & 15, (at >> 4) & 7, bool(at & 0x80)))
        rows.append("".join(text))
        attrs.append(line)
    s = Screen(rows, attrs)
    s.cursor = (data[3] + 1, data[2] + 1)
    return s


class ConsoleMachine(Machine):
    def __init__(self, work, kernel, initrd, log):
        super().__init__(work, kernel, initrd, log, extra=["-vga", "std"])

    def screen(self):
        out, _ = self.sh("probe screen")
        return console_screen(out.split()[-1])

    def leds(self):
        out, _ = self.sh("probe leds")
        return dict(kv.split("=") for kv in out.split())

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait(10)





def run_checks(m, t, artefacts):
    def wait(pred, timeout=8):
        return wait_until(m.screen, pred, timeout, 0.05)

    def expect(name, pred, timeout=8):
        ok, s = wait(pred, timeout)
        t.check(name, ok, "", s)
        return ok, s

    def stays(name, pred, settle=0.6):
        time.sleep(settle)
        s = m.screen()
        t.check(name, pred(s), "", s)
        return s

    def leds_are(name, num, caps):
        ok, got = wait_until(m.leds, lambda v: v["num"] == str(int(num)) and v["caps"] == str(int(caps)), 3)
        return t.check(name, ok, "the console's lock flags: %s" % got)

    def redraw():
        # "0" is no option: the menu is drawn again, which reads the lock flags afresh.
        m.keys("0")

    def num_lock_key(on, name):
        """The Num Lock key itself must turn the flag; where it does not, Shift+Num Lock (which the
        console's default keymap makes a bare Num Lock) sets it, so the later checks still see the
        state they are about."""
        m.keys("num_lock")
        if not leds_are(name, on, False):
            m.keys("shift-num_lock")
            if not leds_are("(Shift+Num Lock sets the flag instead)", on, False):
                raise SystemExit("the console's Num Lock cannot be set")

    before, _ = m.sh("probe state")
    leds_are("the console starts with Num Lock and Caps Lock off", False, False)
    m.sh("start")
    ok, s = expect("the main menu comes up on tty1 with option 1 highlighted",
                   lambda s: menu_shown(s) and s.menu_highlight() == 1, 60)
    if not ok:
        return
    ppm = os.path.join(m.work, "menu.ppm")
    m.qmp_cmd("screendump", filename=ppm)
    with open(ppm, "rb") as f, open(os.path.join(artefacts, "main-menu-linux-console.png"), "wb") as g:
        g.write(ppm_to_png(f.read()))
    with open(os.path.join(artefacts, "main-menu-linux-console.txt"), "w") as f:
        f.write(s.dump() + "\n\ncolours (column:foreground background, b = blink)\n" + s.dump_attrs(1, 25) + "\n")
    status_block(t, s, True, False, False, "Num Lock off at the start")

    m.keys("down")
    stays("dedicated pad, Num Lock off at the start: Down is no hot key",
          lambda s: s.menu_highlight() == 1 and menu_shown(s))
    # The Num Lock key itself: the console sends it as a keypad sequence while the program runs.
    num_lock_key(True, "the Num Lock key turns the console's Num Lock on while the program runs")
    redraw()
    ok, s = wait(lambda s: menu_shown(s) and s.has("NUM Lock On") and not s.has("Please put NUM"))
    status_block(t, s, True, True, False, "after the Num Lock key and a redraw")

    m.keys("down")
    expect("dedicated pad, Num Lock on: Down moves the highlight to 2", lambda s: s.menu_highlight() == 2)
    m.keys("up", "up")
    expect("Up twice wraps the highlight to 9", lambda s: s.menu_highlight() == 9)
    m.keys("down")
    expect("Down from 9 wraps to 1", lambda s: s.menu_highlight() == 1)
    m.keys("shift-down")
    stays("Shift+Down is no hot key: the highlight stays on 1", lambda s: s.menu_highlight() == 1 and menu_shown(s))

    m.keys("kp_8")
    ok, s = expect("dedicated pad, Num Lock on: the keypad's 8 types 8 and opens option 8",
                   lambda s: s.has("Select new person to work") and pick_highlight(s) == 1)
    if ok:
        m.keys("down")
        expect("Down in the person list highlights entry 2", lambda s: pick_highlight(s) == 2)
        m.keys("pgdn")
        expect("PgDn arrives in the person list: entry 1 again", lambda s: pick_highlight(s) == 1)
        m.keys("esc")
        expect("Esc leaves the list for the menu", menu_shown)

    m.keys("caps_lock")
    leds_are("the Caps Lock key turns the console's Caps Lock on", True, True)
    redraw()
    ok, s = wait(lambda s: s.has("Please put CAPS Lock off"))
    status_block(t, s, True, True, True, "Caps Lock on")
    m.keys("down")
    stays("with Caps Lock on Down is no hot key", lambda s: s.menu_highlight() == 1 and menu_shown(s))
    m.keys("caps_lock")
    leds_are("the Caps Lock key turns it off again", True, False)
    redraw()
    ok, s = wait(lambda s: menu_shown(s) and not s.has("Please put CAPS"))
    status_block(t, s, True, True, False, "Caps Lock off again")

    num_lock_key(False, "the Num Lock key turns Num Lock off again")
    redraw()
    ok, s = wait(lambda s: s.has("Please put NUM Lock On"))
    status_block(t, s, True, False, False, "Num Lock off, dedicated pad")
    m.keys("down", "kp_2")
    stays("dedicated pad, Num Lock off: Down and the keypad's Down are no hot keys",
          lambda s: s.menu_highlight() == 1 and menu_shown(s))

    m.keys("f2")
    ok, s = wait(lambda s: s.has("Use arrows on Numeric Pad"))
    status_block(t, s, False, False, False, "F2: numeric pad, Num Lock off")
    m.keys("kp_2")
    expect("numeric pad, Num Lock off: the keypad's Down moves the highlight to 2",
           lambda s: s.menu_highlight() == 2)
    m.keys("kp_8", "kp_8")
    expect("numeric pad: the keypad's Up twice goes to 9", lambda s: s.menu_highlight() == 9)
    m.keys("kp_2")
    expect("numeric pad: the keypad's Down wraps to 1", lambda s: s.menu_highlight() == 1)
    m.keys("kp_2", "down")
    stays("numeric pad: the dedicated Down is no hot key (the highlight does not reach 3)",
          lambda s: s.menu_highlight() in (1, 2) and menu_shown(s))
    m.keys("shift-kp_2")
    stays("numeric pad: Shift with the keypad's Down is no hot key (the highlight does not reach 3)",
          lambda s: s.menu_highlight() in (1, 2) and menu_shown(s))

    num_lock_key(True, "numeric pad: the Num Lock key turns Num Lock on")
    redraw()
    ok, s = wait(lambda s: s.has("Please Put Num Lock Off"))
    status_block(t, s, False, True, False, "numeric pad, Num Lock on")
    m.keys("kp_8")
    ok, s = expect("numeric pad, Num Lock on: the keypad's 8 types 8 and opens option 8",
                   lambda s: s.has("Select new person to work"))
    m.keys("esc")
    expect("Esc leaves the list for the menu", menu_shown)
    m.keys("f2")
    ok, s = wait(lambda s: s.has("Use dedicated arrow pad"))
    status_block(t, s, True, True, False, "F2 again: dedicated pad")

    m.keys("ctrl-c")
    ok, out = wait_until(lambda: m.sh("cat /tmp/exit 2>/dev/null")[0], lambda v: v != "", 5)
    t.check("Ctrl-C ends the program with status 0", out == "0", "exit status: %r" % out)
    after, _ = m.sh("probe state")
    t.check("the console's keyboard mode and tty1's settings are as before the program", after == before,
            "before: %s\nafter:  %s" % (before, after))
    # The keypad is back in numeric mode: the keypad's 8 and 2 give the digits with Num Lock on and
    # the arrows' sequences with it off; the application keypad would send ESC O x and ESC O r.
    def typed(*keys):
        m.ch.sendall(b"probe read 2500\n")
        time.sleep(0.8)
        m.keys(*keys)
        out = m.read_until(END, 10).decode().strip()
        m.read_until(b"\n", 5)
        return out

    num = m.leds()["num"] == "1"
    out = typed("kp_8", "kp_2")
    want = "bytes=3832" if num else "bytes=1b5b411b5b42"
    t.check("after the exit the keypad is in numeric mode again (Num Lock %s)" % ("on" if num else "off"),
            out == want, "tty1 read %s, wanted %s" % (out, want))
    m.keys("num_lock")
    leds_are("after the exit the Num Lock key toggles Num Lock again", not num, False)
    out = typed("kp_8")
    want = "bytes=1b5b41" if num else "bytes=38"
    t.check("after the exit, Num Lock %s: the keypad's 8 follows it" % ("off" if num else "on"), out == want,
            "tty1 read %s, wanted %s" % (out, want))


def main():
    # A timeout from outside still takes the display, the terminals and the machine down with us.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("%s: stopped by SIGTERM (timed out?)" % sys.argv[0]))
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--artefacts", required=True)
    a = ap.parse_args()
    build = os.path.abspath(a.build)
    os.makedirs(a.artefacts, exist_ok=True)
    work = tempfile.mkdtemp(prefix="nutrona-console-")
    t = Tally("linux console")
    probe = os.path.join(work, "probe")
    subprocess.run(["g++", "-static", "-Os", "-o", probe, os.path.join(HERE, "probe.cpp")], check=True, timeout=120)
    demo = os.path.join(work, "demo")
    subprocess.run([os.path.join(build, "nutrona-demo-data"), demo], check=True, timeout=30,
                   stdout=subprocess.DEVNULL)
    initrd = build_initramfs(work, os.path.join(build, "nutrona-util"), demo, probe)
    log = open(os.path.join(work, "qemu.log"), "w")
    started = time.monotonic()
    m = ConsoleMachine(work, newest_kernel(), initrd, log)
    try:
        m.read_until(b"READY", 90)
        print("  console machine booted in %.0f s" % (time.monotonic() - started), flush=True)
        run_checks(m, t, a.artefacts)
    finally:
        m.close()
    good = t.summary()
    if good:
        shutil.rmtree(work, ignore_errors=True)
    else:
        print("files of the failed run kept in " + work)
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main())
