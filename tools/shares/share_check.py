#!/usr/bin/env python3
"""Two desks on one file server: the program's own binary run at two desks (two mounts of one export,
two users of one group) of an NFS v3, an NFS v4.2 and an SMB share, all served inside a small virtual
machine on its own loopback, case by case; each case says PASS or FAIL per file system with what it
saw. With --bench, the time and the round trips of the program's slow steps over a link of 10 ms."""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(TOP, "tools", "vm"))
from qemu_vm import Initramfs, Machine, newest_kernel  # noqa: E402

FILE_SYSTEMS = ("nfs3", "nfs4.2", "smb")


def build_initramfs(work):
    fs = Initramfs(os.path.join(HERE, "setup.sh"))
    # The kernel asks for the modules it lacks (a cipher, a lock manager) through /sbin/modprobe of the
    # first root: send it to the Debian root's.
    fs.add_data("/sbin/modprobe", b"#!/bin/sh\nexec chroot /r /sbin/modprobe \"$@\"\n", 0o755)
    fs.add_modules(newest_kernel(), ["virtio_pci", "9pnet_virtio", "9p", "overlay"])
    return fs.write(os.path.join(work, "initramfs.cpio"))


MENU = "What would you like to do?"
DAY = 5  # the day both desks change (the demo data has records there)
HOLD_US = 25_000_000  # how long a desk is held in the middle of a save while the other acts


class ShareMachine(Machine):
    def __init__(self, work, log, netns=False):
        disk = os.path.join(work, "export.img")
        with open(disk, "wb") as f:
            f.truncate(256 << 20)
        initrd = build_initramfs(work)
        super().__init__(work, newest_kernel(), initrd, log, memory=1536, extra=[
            "-smp", "2", "-nic", "none",  # no way out of the machine: its servers and desks talk inside it
            "-virtfs", "local,path=/,mount_tag=host,security_model=none,readonly=on,multidevs=remap,id=host",
            "-drive", "file=%s,format=raw,if=virtio,cache=unsafe" % disk])
        self.read_until(b"READY\n", 300)
        out, st = self.sh("bash %s/serve.sh %s" % (HERE, "netns" if netns else ""), timeout=600)
        if st != 0 or "SERVED" not in out:
            raise SystemExit("the file servers did not start:\n" + out)
        self.sh(". %s/desk.sh" % HERE)
        self.jobs = 0

    def sh(self, command, timeout=20):
        if os.environ.get("SHARE_CHECK_TRACE"):
            print("  $ %s" % command[:300], flush=True)
        return super().sh(command, timeout)

    def start(self, cmd):
        """cmd left running in the machine; finish() gives its output and status."""
        self.jobs += 1
        n = "/tmp/job%d" % self.jobs
        self.sh("{ ( %s ) </dev/null >%s.out 2>&1; echo $? >%s.rc; } &" % (cmd, n, n))
        return n

    def finish(self, job, timeout=300):
        end = time.monotonic() + timeout
        while True:
            out, st = self.sh("cat %s.rc 2>/dev/null" % job)
            if out.strip():
                return self.sh("cat %s.out" % job)[0], int(out)
            if time.monotonic() > end:
                return self.sh("cat %s.out" % job)[0] + "\n(still running after %d s)" % timeout, -1
            time.sleep(0.5)


class Case:
    """One case on one file system: the data set fresh on the server in a folder of its own, seen by
    desk A (alice) and desk B (bob) through their own mounts."""

    def __init__(self, m, fs, name, a, own_backups=True):
        self.m, self.fs, self.a = m, fs, a
        d = "%s-%s" % (name, fs.replace(".", ""))
        self.S = "/srv/data/" + d
        self.A = "/desk/a/%s/%s" % (fs, d)
        self.B = "/desk/b/%s/%s" % (fs, d)
        self.sync = "/tmp/sync-" + d
        m.sh("prep %s %s && rm -rf %s && mkdir -m 777 %s" % (self.S, a.demo, self.sync, self.sync))
        # Each desk keeps its copies at home, named in the user's own settings file: the shared backup
        # folder is a case of its own.
        for desk, uid in (("A", 2001), ("B", 2002)):
            conf = "/tmp/home-%s/.config/nutrona-util" % desk
            if own_backups:
                m.sh("mkdir -p %s && echo 'BackupFolder = ~/nutrona-backups' >%s/NUTRUTIL.INI && "
                     "chown -R %d:2000 /tmp/home-%s" % (conf, conf, uid, desk))
            else:
                m.sh("rm -f %s/NUTRUTIL.INI" % conf)
        self.prog = os.path.join(a.build, "nutrona-util")
        self.seen = []

    def note(self, text):
        self.seen.append(text)

    def sh(self, cmd, timeout=120):
        return self.m.sh(cmd, timeout)

    def desk(self, who, *words, wrap=""):
        """The command line that runs words at a desk (wrap: held/killed and its arguments)."""
        where = self.A if who == "A" else self.B
        return "%s desk %s %s %s" % (wrap, who, where, " ".join(quote(w) for w in words))

    def run(self, who, *words, wrap=""):
        return self.sh(self.desk(who, *words, wrap=wrap), timeout=300)

    def drive(self, who, *steps, wrap=""):
        return self.desk(who, "STEP_MS=90000", self.a.drive, ".", self.prog, *steps, wrap=wrap)

    def form_held_by_a(self):
        """Desk A opens ANN SMITH's day in option 1.2's form, types into it and holds it open until
        b-done appears, then saves with F10; returns A's job once the form is open."""
        a = self.m.start(self.drive("A", "wait:" + MENU, "type:1", "wait:Select new person to work", "type:3",
                                    "key:enter", "wait:What do you want to do?", "type:2",
                                    "wait:What date do you want to change data items on?", "key:enter",
                                    "wait:Reserved for program", "type:5", "touch:%s/a-form" % self.sync,
                                    "await:%s/b-done" % self.sync, "key:f10", "settle:3000", "show", "key:ctrl-c",
                                    "exit"))
        self.sh("await %s/a-form 120" % self.sync, 180)
        return a

    def importing(self, who, field, value, wrap="", person="ANNS"):
        f = "%s/%s-%s.csv" % (self.sync, who, field)
        # The row names its person's data file, as export days writes it.
        self.sh("printf 'date,data_file,%s\\n2027-01-%02d,%s,%s\\n' >%s" % (field, DAY, person, value, f))
        return self.desk(who, self.prog, "import", "days", person, f, wrap=wrap)

    def day(self, person="ANNS"):
        """The day's fields as the server holds them (read on the server itself, as root)."""
        out, st = self.sh("(cd %s && %s export days %s --zeros | awk -F, 'NR == 1 || $2 == %d')" % (
            self.S, self.prog, person, DAY))
        lines = out.splitlines()
        if st != 0 or not lines:
            return None
        head = lines[0].split(",")
        for line in lines[1:]:
            row = dict(zip(head, line.split(",")))
            if row.get("day") == str(DAY):
                return row
        return None

    def bytes_of(self, rel):
        out, st = self.sh("od -An -v -tx1 %s/%s | tr -d ' \\n'" % (self.S, rel))
        return out if st == 0 else None

    def await_file(self, glob, seconds=60):
        return self.sh("await '%s/%s' %d" % (self.S, glob, seconds), timeout=seconds + 60)[1] == 0

    def check(self):
        out, st = self.sh("(cd %s && %s check)" % (self.S, self.prog))
        return st, out.splitlines()[-1] if out else ""


def quote(w):
    return "'" + w.replace("'", "'\\''") + "'" if any(c in w for c in " \t'\"$;&|<>()*?[]\\") else w


def brief(out, n=2):
    lines = [l.strip() for l in out.splitlines() if l.strip() and not l.startswith("|")]
    return " / ".join(lines[-n:])[:220]


def screen_line(out, *needles):
    for line in out.splitlines():
        if line.startswith("|") and any(k in line for k in needles):
            return line[1:].strip()
    return ""


def last_screen(out, n=3):
    rows = [l[1:].strip() for l in out.splitlines() if l.startswith("|") and l[1:].strip()]
    return " / ".join(rows[-n:])[:240]


def lost(before, mid, final, who):
    """The fields a desk changed (before -> mid) that the final file no longer holds."""
    if before is None or mid is None or final is None:
        return ["(a day could not be read)"]
    return ["%s %s->%s now %s" % (who, k, mid[k], final.get(k)) for k in mid
            if mid[k] != before.get(k) and final.get(k) != mid[k]]


# The cases. Each returns whether it held and says what it saw through c.note.

def case_lock(c):
    """Both desks save the same person: A is held in the middle of its save (its lock taken, the new file
    not yet in place) while B saves the same day; B must wait and refuse, or its change must stay."""
    before = c.day()
    a = c.m.start(c.importing("A", "calories_used", "1111", wrap="held renameat %d 1" % HOLD_US))
    if not c.await_file("PEOPLE/.nutrona-*"):
        out, st = c.m.finish(a)
        c.note("A never reached the middle of its save: " + brief(out))
        return False
    t = time.monotonic()
    out_b, st_b = c.sh(c.importing("B", "calories_eaten", "2222"), 300)
    took = time.monotonic() - t
    mid = c.day()
    out_a, st_a = c.m.finish(a)
    final = c.day()
    c.note("B while A held the lock: status %d in %.1f s (%s)" % (st_b, took, brief(out_b, 1)))
    c.note("A: status %d (%s)" % (st_a, brief(out_a, 1)))
    gone = lost(before, mid, final, "B") if st_b == 0 else []
    if st_b == 0:
        c.note("B's save went through while A held the lock" + ("; lost: " + ", ".join(gone) if gone else ""))
    waited = "in use by another copy" in out_b
    return st_b != 0 and waited and st_a == 0 and final is not None and final.get("calories_used") == "1111"


def case_screens(c):
    """Both desks save the same person through the screens: A has the day in its form (option 1.2),
    B's import of that day finishes, then A presses F10: A must refuse, or keep B's change."""
    before = c.day()
    a = c.form_held_by_a()
    out_b, st_b = c.sh(c.importing("B", "calories_eaten", "2222"), 300)
    mid = c.day()
    c.sh("touch %s/b-done" % c.sync)
    out_a, st_a = c.m.finish(a)
    final = c.day()
    said = screen_line(out_a, "Change another date?", "changed", "refuse", "not saved", "since", "Path", "error")
    c.note("B: status %d (%s); A after F10: %s" % (st_b, brief(out_b, 1), said or brief(out_a, 3)))
    gone = lost(before, mid, final, "B") if st_b == 0 else []
    if gone:
        c.note("lost: " + ", ".join(gone))
    return st_b == 0 and not gone


def case_settings(c):
    """Option 4 against option 8: A has the settings form open, B chooses another initial person
    (option 8), then A saves its settings (F10): A must refuse, or keep B's choice."""
    cnf = "NU2-FIG.CNF"
    before = c.bytes_of(cnf)
    a = c.m.start(c.drive("A", "wait:" + MENU, "type:4", "wait:F10 = complete", "touch:%s/a-form" % c.sync,
                          "await:%s/b-done" % c.sync, "key:f10", "settle:3000", "show", "key:ctrl-c", "exit"))
    c.sh("await %s/a-form 120" % c.sync, 180)
    out_b, st_b = c.sh(c.drive("B", "wait:" + MENU, "type:8", "wait:Select new person to work", "type:2",
                               "key:enter", "wait:" + MENU, "key:ctrl-c", "exit"), 300)
    mid = c.bytes_of(cnf)
    c.sh("touch %s/b-done" % c.sync)
    out_a, st_a = c.m.finish(a)
    final = c.bytes_of(cnf)
    if not (before and mid and final):
        c.note("the configuration could not be read")
        return False
    changed = [i for i in range(0, len(mid), 2) if mid[i:i + 2] != before[i:i + 2]]
    kept = all(final[i:i + 2] == mid[i:i + 2] for i in changed)
    said = screen_line(out_a, "changed", "since", "refuse", "saved", "error", "Path")
    c.note("B's option 8: %s, %d bytes changed; A's F10: %s" % ("done" if "exit=" in out_b else brief(out_b),
                                                                len(changed) // 1, said or "back at the menu"))
    if not changed:
        c.note("B's option 8 changed nothing")
        return False
    if not kept:
        c.note("B's choice of person is gone from the configuration")
    return kept


def case_removals(c):
    """Two removals at once: A is held in the middle of removing DEMO (option 2) while B removes the
    same entry; afterwards only DEMO is gone, ANN SMITH and JOHN DOE keep their entries and files, and
    both desks end at the menu."""
    steps = ["wait:" + MENU, "type:2", "wait:Select new person to work", "type:2", "key:enter",
             "wait:Are you sure you want me to remove", "type:y", "wait:" + MENU, "show", "key:ctrl-c", "exit"]
    a = c.m.start(c.drive("A", *steps, wrap="held renameat %d 1" % HOLD_US))
    if not c.await_file("PEOPLE/.nutrona-*"):
        c.note("A never reached the middle of its removal: " + brief(c.m.finish(a)[0]))
        return False
    out_b, st_b = c.sh(c.drive("B", *steps), 300)
    out_a, st_a = c.m.finish(a)
    people, _ = c.sh("(cd %s && %s export people)" % (c.S, c.prog))
    files, _ = c.sh("ls %s/PEOPLE" % c.S)
    names = [l.split(",")[3] for l in people.splitlines()[1:] if l.count(",") >= 3]
    lostdesk = [w for w, o in (("A", out_a), ("B", out_b)) if "can't find" in o or "which I can't" in o]
    ok = sorted(names) == ["ANNS", "JDOE"] and all(f in files.split() for f in ("ANNS.PRS", "JDOE.PRS"))
    ok = ok and "DEMO.PRS" not in files.split() and not lostdesk
    c.note("entries left: %s; files: %s" % (",".join(names), " ".join(sorted(files.split()))))
    for w, o in (("A", out_a), ("B", out_b)):
        c.note("%s %s" % (w, "is back at the menu" if "exit=0" in o else "ends at: " + last_screen(o)))
    return ok


def case_remove_edit(c):
    """A removal while the other desk edits: A has ANN SMITH's day in its form, B removes ANN SMITH
    (option 2 on entry 3), A presses F10: A's save must be refused and leave no ANNS.PRS behind."""
    a = c.form_held_by_a()
    out_b, st_b = c.sh(c.drive("B", "wait:" + MENU, "type:2", "wait:Select new person to work", "type:3",
                               "key:enter", "wait:Are you sure you want me to remove", "type:y", "wait:" + MENU,
                               "key:ctrl-c", "exit"), 300)
    c.sh("touch %s/b-done" % c.sync)
    out_a, st_a = c.m.finish(a)
    files, _ = c.sh("ls -a %s/PEOPLE" % c.S)
    said = screen_line(out_a, "Change another date?", "Stale", "can't find", "error", "not", "removed")
    c.note("B's removal: %s; A after F10: %s; PEOPLE holds %s" % (
        "done" if "exit=" in out_b else brief(out_b), said or brief(out_a, 2), " ".join(sorted(files.split()))))
    back = "ANNS.PRS" in files.split()
    if back:
        c.note("A's save made ANNS.PRS again after the removal")
    return "exit=" in out_b and not back and "Change another date?" not in said


def case_scratch(c):
    """A live scratch file of one desk is not swept by the other: A is held in the middle of saving
    ANN SMITH (its new file under a scratch name), B saves JOHN DOE in the same folder; A's scratch file
    must still be there and A's save must land."""
    a = c.m.start(c.importing("A", "calories_used", "1111", wrap="held renameat %d 1" % HOLD_US))
    if not c.await_file("PEOPLE/.nutrona-*"):
        c.note("A never reached the middle of its save: " + brief(c.m.finish(a)[0]))
        return False
    scratch, _ = c.sh("(cd %s/PEOPLE && ls -a | grep '^.nutrona-')" % c.S)
    out_b, st_b = c.sh(c.importing("B", "calories_used", "2222", person="JDOE"), 300)
    still, _ = c.sh("(cd %s/PEOPLE && ls -a | grep '^.nutrona-')" % c.S)
    out_a, st_a = c.m.finish(a)
    final = c.day()
    swept = [s for s in scratch.split() if s not in still.split()]
    c.note("A's scratch %s; after B's save: %s; A: status %d (%s)" % (
        " ".join(scratch.split()), "swept" if swept else "still there", st_a, brief(out_a, 1)))
    return not swept and st_a == 0 and final is not None and final.get("calories_used") == "1111"


def case_intent(c):
    """A live intent record of one desk is not settled by the other: ANN SMITH's file is bob's, so
    alice's save rewrites it in place under NUTRONA.INT; A is held as it drops the record (its only
    removal: the copies are kept at the desk) while B starts the program in the same data, runs check
    and saves JOHN DOE in the same folder; the record must still be there and A's save must land."""
    c.sh("chown 2002 %s/PEOPLE/ANNS.PRS" % c.S)
    a = c.m.start(c.importing("A", "calories_used", "1111", wrap="held unlinkat %d 1" % HOLD_US))
    if not c.await_file("PEOPLE/NUTRONA.INT"):
        c.note("A wrote no intent record (or never reached it): " + brief(c.m.finish(a)[0]))
        return False
    out_b, st_b = c.sh(c.drive("B", "wait:" + MENU, "key:ctrl-c", "exit"), 300)
    out_c, st_c = c.run("B", c.prog, "check")
    seen = c.sh("test -e %s/PEOPLE/NUTRONA.INT" % c.S)[1] == 0
    out_j, st_j = c.sh(c.importing("B", "calories_used", "2222", person="JDOE"), 300)
    there = c.sh("test -e %s/PEOPLE/NUTRONA.INT" % c.S)[1] == 0
    c.note("B's start and check left the record %s; B's save of JOHN DOE: status %d" % (
        "there" if seen else "gone", st_j))
    out_a, st_a = c.m.finish(a)
    final = c.day()
    c.note("after B's save: the record %s; A: status %d (%s); day: calories_used %s" % (
        "still there" if there else "gone", st_a, brief(out_a, 1), final and final.get("calories_used")))
    return there and st_a == 0 and final is not None and final.get("calories_used") == "1111"


def case_moved(c):
    """The moved folder: A has ANN SMITH's day in its form, B moves PEOPLE away and copies it back (as a
    keeper restoring a copy would); A's F10 must land in the PEOPLE that is there now, or be refused."""
    a = c.form_held_by_a()
    out_b, st_b = c.run("B", "sh", "-c", "mv PEOPLE PEOPLE.OLD && cp -r PEOPLE.OLD PEOPLE")
    c.sh("touch %s/b-done" % c.sync)
    out_a, st_a = c.m.finish(a)
    live = c.day()
    said = screen_line(out_a, "Change another date?", "moved", "not", "error", "can't")
    saved = "Change another date?" in said
    c.note("B's move and copy: status %d; A after F10: %s; the live day's reserved item: %s" % (
        st_b, said or brief(out_a, 2), live and live.get("reserved_for_program_change_will_not_take_affect")))
    landed = live is not None and live.get("reserved_for_program_change_will_not_take_affect") not in ("0", None)
    if saved and not landed:
        c.note("A was told its change was saved, and the live folder does not have it")
    return st_b == 0 and (landed or not saved)


def case_kill(c):
    """A kill in the middle of a save, the other desk going on: A is killed as it swaps in its new file,
    B then saves the same day; B's save must land, nothing of A's may be left, check finds nothing."""
    out_a, st_a = c.sh(c.importing("A", "calories_used", "1111", wrap="killed renameat 1"), 300)
    left, _ = c.sh("(cd %s/PEOPLE && ls -a | grep '^.nutrona-')" % c.S)
    out_b, st_b = c.sh(c.importing("B", "calories_eaten", "2222"), 300)
    after, _ = c.sh("(cd %s/PEOPLE && ls -a | grep '^.nutrona-\\|NUTRONA.INT')" % c.S)
    final = c.day()
    st_c, last = c.check()
    c.note("A killed (status %d), left %s; B: status %d (%s); left after B: %s; check: %s" % (
        st_a, " ".join(left.split()) or "nothing", st_b, brief(out_b, 1), " ".join(after.split()) or "nothing",
        last))
    return st_b == 0 and final is not None and final.get("calories_eaten") == "2222" and not after.split() \
        and st_c == 0


def case_attributes(c):
    """What the server keeps about a file (owner, group, mode, ACL, extended attribute) after a save by
    the other member of the group (B, bob) and then by its owner (A, alice)."""
    f = "%s/PEOPLE/ANNS.PRS" % c.S
    before, _ = c.sh("attrs " + f)
    ok = True
    for who, field, value in (("B", "calories_eaten", "2222"), ("A", "calories_used", "1111")):
        out, st = c.sh(c.importing(who, field, value), 300)
        now, _ = c.sh("attrs " + f)
        same = now == before
        ok = ok and same and st == 0
        c.note("after %s's save (status %d): %s" % (who, st, "as it was" if same else
                                                  "was [%s], now [%s]" % (oneline(before), oneline(now))))
    return ok


def oneline(t):
    return " | ".join(l.strip() for l in t.splitlines() if l.strip())


def case_backups(c):
    """Backups and restore from the other desk: A's save keeps a copy in the backup folder; B's save
    of the same file must work in that folder too, B lists the copies, and B's restore of A's copy puts
    back the bytes from before A's save; no copy is open to others on the server."""
    orig = c.bytes_of("PEOPLE/ANNS.PRS")
    out_a, st_a = c.sh(c.importing("A", "calories_used", "1111"), 300)
    out_b, st_b = c.sh(c.importing("B", "calories_eaten", "2222"), 300)
    listed, st_l = c.run("B", c.prog, "backups")
    modes, _ = c.sh("(cd %s && stat -c '%%a %%U:%%G %%n' NUTRONA-BACKUP NUTRONA-BACKUP/*)" % c.S)
    open_ = [l for l in modes.splitlines() if l.split()[0][-1] != "0"]
    copies = [l for l in listed.splitlines() if "ANNS.PRS" in l]
    stamp = None
    words = copies[-1].split() if copies else []
    for w in words:
        if w.startswith("ANNS.PRS."):
            stamp = w[len("ANNS.PRS."):]
    out_r, st_r = c.run("B", c.prog, "restore", "ANNS.PRS", *(["--at", stamp] if stamp else []))
    back = c.bytes_of("PEOPLE/ANNS.PRS")
    c.note("A's save %d; B's save %d (%s); B lists %d copies; B's restore of the oldest: %d (%s), %s" % (
        st_a, st_b, brief(out_b, 1), len(copies), st_r, brief(out_r, 1),
        "the bytes from before A's save" if back == orig else "not the old bytes"))
    if open_:
        c.note("open to others on the server: " + "; ".join(open_))
    return st_a == 0 and st_b == 0 and len(copies) >= 2 and st_r == 0 and back == orig and not open_


CASES = [("lock", case_lock), ("screens", case_screens), ("settings", case_settings),
         ("removals", case_removals), ("remove-edit", case_remove_edit), ("scratch", case_scratch),
         ("intent", case_intent), ("moved", case_moved), ("kill", case_kill),
         ("attributes", case_attributes), ("backups", case_backups)]


COUNTERS = {"nfs3": ("/proc/net/rpc/nfs", "rpc"), "nfs4.2": ("/proc/net/rpc/nfs", "rpc"),
            "smb": ("/proc/fs/cifs/Stats", "SMBs:")}


def bench(m, a, systems):
    """Each slow step of the screens at desk A, over a loopback with 5 ms added each way: the time up to
    the last byte of the answer and the requests the file system's client sent meanwhile."""
    m.sh("tc qdisc add dev lo root netem delay 5ms")
    ping, _ = m.sh("busybox ping -c 3 -q 127.0.0.1 | tail -1")
    print("loopback round trip with netem: %s" % ping.strip(), flush=True)
    results = []
    try:
        for fs in systems:
            # Over SMB the folder's mode is the mount's (0775 here), a backup folder the program refuses:
            # there the copies are kept at the desk.
            c = Case(m, fs, "bench", a, own_backups=fs == "smb")
            f, k = COUNTERS[fs]
            env = ["COUNT_FILE=" + f, "COUNT_KEY=" + k, "QUIET_MS=1500"]
            first = ["wait:" + MENU] + ["timed:down"] * 5 + ["timed:type:2@Select new person to work"] + [
                "timed:down"] * 3 + ["type:2", "key:enter", "wait:Are you sure you want me to remove",
                                     "timed:type:y@" + MENU, "key:ctrl-c", "exit"]
            second = ["wait:" + MENU, "type:1", "wait:Select new person to work", "type:3", "key:enter",
                      "wait:What do you want to do?", "type:3", "wait:start setting data to zero?", "key:enter",
                      "wait:stop setting data to zero?", "timed:enter@" + MENU, "key:ctrl-c", "exit"]
            times = {}
            for steps in (first, second):
                out, st = c.sh(c.desk("A", *env, "STEP_MS=120000", a.drive, ".", c.prog, *steps), 600)
                if st != 0 or "exit=" not in out:
                    print("bench on %s: the screens did not go as planned:\n%s" % (fs, out), flush=True)
                for line in out.splitlines():
                    w = line.split()
                    if w[:1] == ["TIME"]:
                        times.setdefault(w[1], []).append((int(w[2]), int(w[3])))
            out, _ = c.sh("measure %s %s %s" % (f, k, c.desk("A", c.prog, "check")), 300)
            w = out.split()
            if "MEASURE" in w:
                i = w.index("MEASURE")
                times["check"] = [(int(w[i + 1]), int(w[i + 2]))]
            names = {"down": None, "type:2": "opening the pick list (option 2)", "type:y": "option 2 (Y to the end)",
                     "enter": "option 1.3 (Enter to the end)", "check": "check (the demo data)"}
            downs = times.pop("down", [])
            rows = [("key press at the menu (Down)", downs[:5]), ("key press in the pick list (Down)", downs[5:])]
            rows += [(names[k], v) for k, v in times.items()]
            for label, v in rows:
                if not v:
                    continue
                ms = sorted(t for t, _ in v)
                calls = sorted(n for _, n in v)
                results.append((fs, label, ms[len(ms) // 2], ms[-1], calls[len(calls) // 2]))
    finally:
        m.sh("tc qdisc del dev lo root")
    print("\n%-8s %-36s %9s %7s %9s" % ("fs", "step", "median ms", "max ms", "requests"))
    for r in results:
        print("%-8s %-36s %9d %7d %9d" % r)
    return 0


def build_tools(a):
    subprocess.run(["cmake", "--build", a.build, "--target", "nutrona-util", "nutrona-demo-data"],
                   check=True, stdout=subprocess.DEVNULL)
    a.drive = os.path.join(a.work, "drive")
    subprocess.run(["g++", "-std=c++20", "-static", "-O2", "-o", a.drive,
                    os.path.join(TOP, "tools", "power-cut", "drive.cpp"), "-lvterm"], check=True)
    a.demo = os.path.join(a.work, "demo")
    subprocess.run([os.path.join(a.build, "nutrona-demo-data"), a.demo], check=True, stdout=subprocess.DEVNULL)


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--build", default=os.path.join(TOP, "build"))
    ap.add_argument("--case", help="only these cases (comma-separated): " + ",".join(n for n, _ in CASES))
    ap.add_argument("--fs", help="only these file systems (comma-separated): " + ",".join(FILE_SYSTEMS))
    ap.add_argument("--keep", action="store_true", help="keep the work folder")
    ap.add_argument("--netns", action="store_true",
                    help="desk B another client: its mounts made from a network namespace of its own")
    ap.add_argument("--bench", action="store_true",
                    help="time the slow steps over a loopback of 10 ms round trip instead of the cases")
    a = ap.parse_args()
    a.build = os.path.abspath(a.build)
    cases = [(n, f) for n, f in CASES if not a.case or n in a.case.split(",")]
    systems = [f for f in FILE_SYSTEMS if not a.fs or f in a.fs.split(",")]
    if not cases or not systems:
        ap.error("no case or file system left to run")
    # Beneath the build folder, not /tmp: the machine sees the host's root, with a /tmp of its own.
    a.work = tempfile.mkdtemp(prefix="share-check-", dir=a.build)
    os.chmod(a.work, 0o755)
    build_tools(a)
    log = open(os.path.join(a.work, "qemu.log"), "wb")
    t0 = time.monotonic()
    m = ShareMachine(a.work, log, netns=a.netns)
    print("servers up in %.0f s (NFS v3 and v4.2, SMB 3.1.1; two desks each%s)" % (
        time.monotonic() - t0, ", desk B from a network namespace of its own" if a.netns else ""), flush=True)
    if a.bench:
        try:
            return bench(m, a, systems)
        finally:
            m.close()
            if not a.keep:
                shutil.rmtree(a.work, ignore_errors=True)
    failed = 0
    table = []
    try:
        for name, fn in cases:
            for fs in systems:
                t = time.monotonic()
                c = Case(m, fs, name, a, own_backups=name != "backups")
                try:
                    ok = fn(c)
                except SystemExit as e:
                    ok = False
                    c.note("the machine stopped answering: %s" % e)
                    raise
                finally:
                    verdict = "PASS" if ok else "FAIL"
                failed += not ok
                table.append((name, fs, verdict))
                print("%s %-11s %-7s %4.0fs  %s" % (verdict, name, fs, time.monotonic() - t, "; ".join(c.seen)),
                      flush=True)
    finally:
        m.close()
        if not a.keep:
            shutil.rmtree(a.work, ignore_errors=True)
    print("\n%-12s" % "case" + "".join("%-8s" % f for f in systems))
    for name, _ in cases:
        print("%-12s" % name + "".join("%-8s" % v for n, f, v in table if n == name))
    print("\n%d passed, %d failed (%.0f s)" % (len(table) - failed, failed, time.monotonic() - t0))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
