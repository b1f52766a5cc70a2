"""The power-cut check: each writing option runs on the demo data in a small virtual machine
(Debian's kernel under qemu, the kernel's own ext4, vfat and exfat), its disk written through
dm-log-writes.
The disks are fuller than the demo's (fixtures.py): on FAT the entries one change touches fall into
more than one directory sector, and the backup folder either holds an earlier run's copies or is
made by the option.
From the write log the host builds the disks a power cut could leave (every prefix of the log, the
writes of one flush landed in any subset and order, what was flushed when the menu came back), and
each of them is checked after the program has been started on it once: every file old or new,
nobody listed without their files, backups whole and on the disk before the change they guard (on
FAT a copy is known by its line in KEPT.LOG), no intent record left, the file system clean.
A broken state whose only faults are two steps of the FAT kernel's own (making the backup folder, a
folder growing by a cluster), which no program can order, is counted and shown apart and fails the
check only with --strict. See docs/security.md."""
import argparse
import concurrent.futures
import hashlib
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "vm"))
sys.path.insert(0, HERE)
import fatmap  # noqa: E402
import fixtures  # noqa: E402
import replay  # noqa: E402
from qemu_vm import Initramfs, Machine, newest_kernel  # noqa: E402

MENU = "What would you like to do?"
NOT_MENU = "absent:What would you like"
BACKUPS = "NUTRONA-BACKUP/"
# On FAT the program keeps its copies in a folder of an 8.3 name, one directory slot.
FAT_BACKUPS = "NUBACKUP/"
PEOPLE_DIR, FOOD_DIR = "PEOPLE/DIETPRS.PRS", "FOOD/CATTY.DAT"
# The backup folder's note of which option kept each copy: appended to, and by its own account
# allowed to lose a line, so it is neither judged as a copy nor as a data file.
KEPT_LOG = BACKUPS + "KEPT.LOG"


def final(*keys):
    """The option's last key: marked in the log before it goes and once the menu is back."""
    return [NOT_MENU, "mark:confirm"] + list(keys) + ["wait:" + MENU, "mark:menu", "key:ctrl-c", "exit"]


# Each writing option on the demo data, as the end-to-end tests drive them.
OPTIONS = {
    "2": ["wait:" + MENU, "type:2", "wait:Select new person to work", "type:2", "key:enter",
          "wait:Are you sure you want me to remove DEMO NSTRATION"] + final("type:y"),
    "3": ["wait:" + MENU, "type:3", "wait:which food do you want to remove", "type:2", "key:enter",
          "wait:Are you sure"] + final("type:y"),
    "4": ["wait:" + MENU, "type:4", "wait:F10 = complete"] + final("key:f10"),
    "1.3": ["wait:" + MENU, "type:1", "wait:Select new person to work", "type:3", "key:enter",
            "wait:What do you want to do?", "type:3", "wait:start setting data to zero?", "key:enter",
            "wait:stop setting data to zero?"] + final("key:enter"),
    "5": ["wait:" + MENU, "type:5", "wait:Put disk that you want an updated"] + final("key:enter"),
    "7.2": ["wait:" + MENU, "type:7", "wait:What is your desire?", "type:2", "wait:Erase it?"] + final("type:y"),
    "1.2": ["wait:" + MENU, "type:1", "wait:Select new person to work", "type:3", "key:enter",
            "wait:What do you want to do?", "type:2", "wait:What date do you want to change data items on?",
            "key:enter", "wait:Reserved for program", "type:5"] + final("key:f10", "wait:Change another date?",
                                                                        "type:n"),
    "8": ["wait:" + MENU, "type:8", "wait:Select new person to work", "type:2"] + final("key:enter"),
    # The copy of the configuration is kept at the answer, before the form.
    "7.1": ["wait:" + MENU, "type:7", "wait:What is your desire?", "type:1", "wait:Overwrite it?"] + final(
        "type:y", "wait:F10 = complete", "key:f10"),
    "7.3": ["wait:" + MENU, "type:7", "wait:What is your desire?", "type:3", "wait:erase it?"] + final("type:y"),
}


def run(cmd, **kw):
    return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120, **kw)


def make_ext4(tree, order, path):
    run(["truncate", "-s", "8M", path], check=True)
    run(["mkfs.ext4", "-q", "-F", "-b", "1024", "-E", "lazy_itable_init=0,lazy_journal_init=0,root_owner=0:0",
         "-d", tree, path], check=True)


def make_fat(bits, kib):
    def make(tree, order, path):
        # One entry at a time in the fixture's order: FAT keeps a directory's entries in the order
        # they were made, and that order decides which directory sector each lands in.
        run(["mkfs.fat", "-F", str(bits), "-C", path, str(kib)], check=True)
        env = dict(os.environ, MTOOLS_SKIP_CHECK="1")
        for rel in order:
            src = os.path.join(tree, rel)
            if os.path.isdir(src):
                run(["mmd", "-i", path, "::/" + rel], check=True, env=env)
            else:
                run(["mcopy", "-i", path, src, "::/" + rel], check=True, env=env)
    return make


INITRD = [None]  # the machines' initramfs, for a maker that needs one


def make_exfat(tree, order, path):
    """No tool of the host writes files into an exFAT image: the tree goes onto a FAT16 disk first,
    and a machine copies it from there, one entry at a time in the fixture's order."""
    src = path + ".src.img"
    make_fat(16, 16 * 1024)(tree, order, src)
    run(["truncate", "-s", "16M", path], check=True)
    run(["mkfs.exfat", path], check=True)
    vm = Vm(os.path.dirname(path), INITRD[0], [src, path], "make")
    try:
        steps = ["mkdir -p /src", "mount -t vfat -o ro /dev/vda /src", "mount -t exfat /dev/vdb /mnt"]
        for rel in order:
            q = shlex.quote(rel)
            steps.append(("mkdir /mnt/%s" if os.path.isdir(os.path.join(tree, rel)) else "cp /src/%s /mnt/%s") % (
                (q,) if os.path.isdir(os.path.join(tree, rel)) else (q, q)))
        steps += ["umount /src", "umount /mnt", "sync"]
        for step in steps:
            out, status = vm.m.sh(step, 60)
            if status != 0:
                raise SystemExit("making the exFAT disk, %s: %s" % (step, out))
    finally:
        vm.close()
    os.remove(src)


# name: (kernel file system, maker, how fsck is read)
FILE_SYSTEMS = {
    "ext4": ("ext4", make_ext4, "e2fsck"),
    "fat12": ("vfat", make_fat(12, 1440), "fsck.vfat"),
    "fat32": ("vfat", make_fat(32, 40 * 1024), "fsck.vfat"),
    "exfat": ("exfat", make_exfat, "fsck.exfat"),
}

# Lines of `fsck.vfat -n` that say nothing is wrong; a dirty bit is what any cut leaves.
FAT_QUIET = re.compile(r"^(fsck\.fat \d|Dirty bit is set|\s*Automatically removing dirty bit|"
                       r"Leaving filesystem unchanged|.*: \d+ files, \d+/\d+ clusters|\s*$)")
# What the kernel's own writes leave at a cut, whatever a program does: the second copy of the FAT
# one sector behind the first (the kernel reads only the first), and clusters taken in the FAT for a
# file whose directory entry had not landed (space, no file's bytes). Counted, not failed.
FAT_TRACES = {
    "FAT copies differ": re.compile(r"^(FATs differ but appear to be intact|\s*Using first FAT)"),
    "unused clusters reclaimed": re.compile(r"^Reclaimed \d+ unused clusters? \(\d+ bytes\)"),
    # FAT32 keeps a count of free clusters that the kernel brings up to date at the unmount.
    "free count stale": re.compile(r"^(Free cluster summary wrong \(\d+ vs\. really \d+\)|\s*Auto-correcting\.)"),
}
# FAT32 keeps its dirty bit in byte 65 of the boot sector, which the backup boot sector never has:
# a difference there alone is the dirty bit.
BOOT_DIFF = re.compile(r"^There are differences between boot sector and its backup\.\n"
                       r"\s*This is mostly harmless\. Differences: \(offset:original/backup\)\n"
                       r"\s*65:01/00\n\s*Not automatically fixing this\.\n", re.M)


def fsck(kind, image):
    """(None, traces) when the file system is clean; otherwise (what fsck says, traces)."""
    if kind == "e2fsck":
        r = run(["e2fsck", "-fn", image])
        said = [line.strip() for line in r.stdout.decode("latin-1").splitlines()
                if line.strip() and not re.match(r"^(e2fsck \d|Pass \d)", line)]
        return (None if r.returncode == 0 else " / ".join(said)), set()
    if kind == "fsck.exfat":
        r = run(["fsck.exfat", "-n", image])
        return exfat_verdict(r.returncode, r.stdout.decode("latin-1"), image), set()
    r = run(["fsck.vfat", "-n", image])
    return fat_verdict(r.returncode, r.stdout.decode("latin-1"))


def exfat_verdict(status, out, image):
    """None where fsck.exfat found the disk clean; otherwise what it found, each file it names on a
    line of its own (as fsck.vfat names them) before what it says of it. Its summary lines, which
    name the image, are left out."""
    if status == 0:
        return None
    said = []
    for line in out.splitlines():
        line = line.strip()
        if not line or line.startswith("exfatprogs version") or image in line:
            continue
        m = re.match(r"^ERROR: (/[^:]*): (.*)$", line)
        said += [m.group(1), m.group(2)] if m else [line]
    return " / ".join(said) or "fsck.exfat ended with status %d" % status


def fat_verdict(status, out):
    bad, traces = [], set()
    out = BOOT_DIFF.sub("", out)
    for line in out.splitlines():
        if FAT_QUIET.match(line):
            continue
        trace = [name for name, rx in FAT_TRACES.items() if rx.match(line)]
        if trace:
            traces.update(trace)
        else:
            bad.append(line)
    said = " / ".join(line.strip() for line in bad) or "fsck.fat ended with status %d" % status
    return (None if status in (0, 1) and not bad else said), traces


class Tree:
    """The files of one disk as the machine listed them: path -> SHA-256, and the bytes of the
    files that were dumped."""

    def __init__(self, hashes, dumps, fat, backups=BACKUPS):
        norm = (lambda p: p.upper()) if fat else (lambda p: p)
        self.fat = fat
        self.prefix, self.kept_log = backups, backups + "KEPT.LOG"
        self.traces = set()
        self.hashes = {norm(p): h for p, h in hashes.items()}
        self.dumps = {norm(p): b for p, b in dumps.items()}

    def data(self):
        """The data files: neither backups nor the program's own files."""
        return {p: h for p, h in self.hashes.items() if not p.startswith(self.prefix) and not own(p)}

    def backups(self):
        return {p: h for p, h in self.hashes.items()
                if p.startswith(self.prefix) and not own(p) and p.upper() != self.kept_log}

    def scratch(self):
        return [p for p in self.hashes if scratch(p)]

    def intents(self):
        return sorted(p for p in self.hashes if intent(p))

    def kept_lines(self):
        """KEPT.LOG's lines that give a copy its long name: copy name (upper case) -> long name.
        Lines of the other form (name TAB why), torn lines and a torn log give none."""
        out = {}
        for line in self.dumps.get(self.kept_log, b"").decode("latin-1").split("\n"):
            fields = line.split("\t")
            if len(fields) == 3 and SHORT_COPY.match(fields[0].upper()) and BACKUP_NAME.match(fields[2]):
                out.setdefault(fields[0].upper(), fields[2])
        return out

    def origin(self, path):
        """The name of the file a copy in the backup folder is a copy of, or None: a long-named
        copy says it in its name; a short-named one (FAT) through its line in KEPT.LOG, which must
        agree with the copy's extension."""
        name = path[len(self.prefix):]
        m = BACKUP_NAME.match(name)
        if m:
            return m.group(1)
        c = SHORT_COPY.match(name.upper())
        long = self.kept_lines().get(name.upper()) if c else None
        m = BACKUP_NAME.match(long) if long else None
        if not m:
            return None
        origin = m.group(1).upper() if self.fat else m.group(1)
        ext = origin.rpartition(".")[2].upper() if origin.rfind(".") > 0 else ""
        return origin if (ext if re.match(r"^[0-9A-Z_-]{1,3}$", ext) else "BAK") == c.group(1) else None


# The program's own files: scratch files of a save, and the intent record of a change.
def scratch(path):
    return os.path.basename(path).upper().startswith(".NUTRONA") and not intent(path)


def intent(path):
    return os.path.basename(path).upper() in INTENT_NAMES


def own(path):
    return scratch(path) or intent(path)


INTENT_NAMES = {".NUTRONA-INTENT", "NUTRONA.INT"}


def parse_check(out, fat, backups=BACKUPS):
    drive, hashes, dumps, section = [], {}, {}, None
    lines = out.splitlines()
    i = 0
    while i < len(lines):
        line = lines[i]
        if line in ("DRIVE", "FILES"):
            section = line
        elif line.startswith("DUMP "):
            dumps[line[5:]] = bytes.fromhex(lines[i + 1].strip()) if i + 1 < len(lines) else b""
            i += 1
        elif section == "DRIVE":
            drive.append(line)
        elif section == "FILES" and "  ./" in line:
            h, _, p = line.partition("  ./")
            hashes[p] = h
        i += 1
    return "\n".join(drive), Tree(hashes, dumps, fat, backups)


def listed_stems(bytes_, width, count_width, stem_at):
    """The file stems a directory lists: its header's count, then one record each."""
    try:
        count = int(bytes_[:count_width].decode("latin-1").strip() or "0")
    except ValueError:
        return None
    stems = []
    for k in range(2, count + 1):
        rec = bytes_[(k - 1) * width:k * width]
        if len(rec) < width:
            break
        stem = rec[stem_at:stem_at + 8].decode("latin-1").strip()
        if stem:
            stems.append(stem)
    return stems


BACKUP_NAME = re.compile(r"^(.+)\.\d{4}-\d\d-\d\dT\d{6}(-\d+)?$")
# A copy's name on FAT, one directory slot: NU, six base-36 digits, the original's extension (BAK
# where it has none or one that is no 8.3 extension).
SHORT_COPY = re.compile(r"^NU[0-9A-Z]{6}\.([0-9A-Z_-]{1,3})$")


def classify(state, old, new, known, menu):
    """old, new, mixed or broken, and why. `known` maps a directory file's hash to its bytes."""
    problems = []
    o, n, s = old.data(), new.data(), state.data()
    for p in sorted(set(o) | set(n) | set(s)):
        if s.get(p) != o.get(p) and s.get(p) != n.get(p):
            problems.append("%s is neither old nor new (%s)" % (p, "gone" if p not in s else "other bytes"))
    for p in state.intents():
        problems.append("%s: an intent record is left after the start" % p)
    by_name = {}
    for p, h in o.items():
        by_name.setdefault(os.path.basename(p), []).append((p, h))
    # Copies an earlier run kept are neither judged as this change's nor counted as its backups.
    earlier, sb = old.backups(), state.backups()
    for p, h in sorted(earlier.items()):
        if sb.get(p) != h:
            problems.append("%s, a backup kept before, is %s" % (p, "gone" if p not in sb else "changed"))
    whole = set()
    for p, h in sorted(sb.items()):
        if p in earlier:
            continue
        name = state.origin(p)
        origin = by_name.get(name) if name else None
        if not origin:
            problems.append("%s is no backup of a file that was there%s" % (
                p, " (no line of KEPT.LOG names it)" if SHORT_COPY.match(p[len(state.prefix):].upper()) else ""))
        elif h not in [oh for _, oh in origin]:
            problems.append("%s is not a whole copy of the old %s" % (p, name))
        else:
            whole.add(name)
    for p in new.backups():
        if p in earlier:
            continue
        name = new.origin(p)
        guarded = [fp for fp, _ in by_name.get(name, [])]
        if any(s.get(fp) != o.get(fp) for fp in guarded) and name not in whole:
            problems.append("%s has changed before its backup was whole on the disk" % name)
    for dir_path, width, count_width, stem_at, ext in ((PEOPLE_DIR, 68, 25, 58, ".PRS"),
                                                      (FOOD_DIR, 36, 8, 0, ".DAT")):
        h = s.get(dir_path)
        if h is None or h not in known:
            continue
        folder = dir_path.split("/")[0] + "/"
        stems = listed_stems(known[h], width, count_width, stem_at) or []
        for stem in stems:
            if folder + stem + ext not in s:
                problems.append("%s lists %s without %s%s" % (dir_path, stem, stem, ext))
    if menu and not problems and s != n:
        problems.append("the change was not all on the disk when the menu came back")
    if problems:
        return "broken", problems
    if s == o:
        return "old", []
    if s == n:
        return "new", []
    return "mixed", []


MAKING = "the backup folder being made"
GROWING = "a folder growing by a cluster"
# The backup folder as fsck names it: by its long name, or by the short name alone where its long
# name's slots did not land.
FOLDER_ITSELF = re.compile(r"^/(%s|%s|NUTRON~\d+)/?$" % (re.escape(BACKUPS.rstrip("/")),
                                                         re.escape(FAT_BACKUPS.rstrip("/"))))
FAULTS = ["a file neither old nor new", "listed without its file", "a backup not whole or too late",
          "the change not on the disk at the menu", "an intent record left", "the next start fails",
          "fsck: a data file", "fsck: the backup folder", MAKING, GROWING, "fsck: scratch files only",
          "fsck: no file named", "other"]


# The kernel's own steps, which no program can order: a broken state with no other fault is counted
# apart, and fails the check only with --strict.
KERNEL_STEPS = {MAKING, GROWING}


def kernel_steps_only(problems, making=False, growing=None):
    return faults(problems, making, growing) <= KERNEL_STEPS


def faults(problems, making=False, growing=None):
    """The kinds of fault among a broken state's problems. `making`: the cut fell in the flushes
    that make the backup folder; `growing`: in those that grow this folder by a cluster. There what
    fsck finds of that folder itself (or, making it, of no named file) is filed apart, and so is a
    disk that does not mount: no program can order those writes of the kernel's."""
    if "the disk does not mount" in problems:
        # Every other finding of such a state is that nothing could be read.
        return {MAKING if making else GROWING if growing == "/" else "the next start fails"}
    out = set()
    for p in problems:
        if p.startswith("fsck: "):
            named = [w.strip() for w in p[6:].split(" / ") if w.strip().startswith("/")]
            if making and all(FOLDER_ITSELF.match(n.upper()) for n in named):
                out.add(MAKING)
            elif growing and named and all(n.upper().rstrip("/") == growing.upper().rstrip("/") or
                                           (n == "/" and growing == "/") for n in named):
                out.add(GROWING)
            elif named and all(scratch(n) for n in named):
                out.add("fsck: scratch files only")
            elif named and all(FOLDER_ITSELF.match("/" + n.upper().lstrip("/").split("/")[0]) for n in named):
                out.add("fsck: the backup folder")
            elif named:
                out.add("fsck: a data file")
            else:
                out.add("fsck: no file named")
        elif "neither old nor new" in p:
            out.add("a file neither old nor new")
        elif " lists " in p:
            out.add("listed without its file")
        elif "intent record" in p:
            out.add("an intent record left")
        elif "whole copy" in p or "backup" in p.lower():
            out.add("a backup not whole or too late")
        elif "menu came back" in p:
            out.add("the change not on the disk at the menu")
        elif "did not reach the menu" in p or "does not mount" in p:
            out.add("the next start fails")
        else:
            out.add("other")
    return out


class Job:
    """One option on one file system."""

    def __init__(self, option, fs, work):
        self.option, self.fs = option, fs
        self.name = "option %s on %s" % (option, fs)
        self.work = os.path.join(work, "%s-%s" % (fs, option.replace(".", "_")))
        os.makedirs(self.work)
        self.mount_type, self.maker, self.fsck_kind = FILE_SYSTEMS[fs]
        self.fat = self.mount_type == "vfat"
        self.backups = FAT_BACKUPS if self.fat else BACKUPS
        self.counts = {"old": 0, "new": 0, "mixed": 0, "broken": 0}
        self.traces = {name: 0 for name in FAT_TRACES}
        self.scratch_left = 0
        self.broken = []
        self.notes = []
        self.lock = threading.Lock()
        self.states = []


RUNNING = set()  # the machines up now, for a stop from outside
RUNNING_LOCK = threading.Lock()


def stop_everything(*_, why="stopped by SIGTERM (timed out?)"):
    # The pool's threads would carry on after the main thread's exit: take their machines down.
    with RUNNING_LOCK:
        for m in RUNNING:
            if m.proc.poll() is None:
                m.proc.kill()
    print("%s: %s" % (sys.argv[0], why), flush=True)
    os._exit(1)


class Vm:
    def __init__(self, run_dir, initrd, disks, tag):
        self.work = tempfile.mkdtemp(prefix="vm-%s-" % tag, dir=run_dir)
        self.log = open(os.path.join(self.work, "qemu.log"), "w")
        extra = []
        for d in disks:
            extra += ["-drive", "file=%s,format=raw,if=virtio,cache=writeback" % d]
        self.m = Machine(self.work, newest_kernel(), initrd, self.log, extra=extra)
        with RUNNING_LOCK:
            RUNNING.add(self.m)
        self.m.read_until(b"READY", 180)

    def sh(self, words, timeout=120):
        return self.m.sh(" ".join(shlex.quote(w) for w in words), timeout)

    def close(self):
        with RUNNING_LOCK:
            RUNNING.discard(self.m)
        self.m.close()
        self.log.close()


def check_image(vm, job, image, slot, dev="/dev/vda"):
    with open(slot, "r+b") as f:
        f.write(image)
        f.flush()
    for _ in range(2):
        out, status = vm.sh(["check", job.mount_type, dev, PEOPLE_DIR, FOOD_DIR, job.backups + "KEPT.LOG"])
        if "\nFILES" in "\n" + out or status == 11:
            break
    else:
        raise SystemExit("%s: the machine gave no file list (status %d):\n%s" % (job.name, status, out))
    if status == 11:
        return Tree({}, {}, job.fat, job.backups), ["the disk does not mount"]
    drive, tree = parse_check(out, job.fat, job.backups)
    problems = []
    if status != 0:
        problems.append("the next start did not reach the menu (status %d):\n%s" % (status, drive))
    fs_problem, traces = fsck(job.fsck_kind, slot)
    if fs_problem:
        problems.append("fsck: " + fs_problem)
    tree.traces = traces
    return tree, problems


def record(job, args, initrd, demo):
    pristine = os.path.join(job.work, "pristine.img")
    tree = os.path.join(job.work, "tree")
    job.maker(tree, fixtures.build(job.option, demo, tree, job.backups.rstrip("/")), pristine)
    data, log, slot = (os.path.join(job.work, n) for n in ("data.img", "log.img", "slot.img"))
    shutil.copy(pristine, data)
    run(["truncate", "-s", "256M", log], check=True)
    shutil.copy(pristine, slot)
    vm = Vm(job.work, initrd, [data, log, slot], "record")
    try:
        out, status = vm.sh(["record", job.mount_type] + OPTIONS[job.option], timeout=300)
        if status != 0:
            job.notes.append("the recorded run did not end at the menu (status %d):\n%s" % (status, out))
        with open(log, "rb") as f:
            entries, size = replay.read_log(f.read())
        with open(pristine, "rb") as f:
            base = f.read()
        with open(data, "rb") as f:
            written = f.read()
        if bytes(replay.apply(bytearray(base), entries, size)) != written:
            raise SystemExit("%s: the replayed log is not the disk the machine wrote" % job.name)
        job.log, job.size, job.base = entries, size, base
        job.old, p_old = check_image(vm, job, base, slot, "/dev/vdc")
        job.new, p_new = check_image(vm, job, written, slot, "/dev/vdc")
    finally:
        vm.close()
    for what, p in (("before the change", p_old), ("after the change", p_new)):
        if p:
            raise SystemExit("%s: the disk %s is not sound:\n%s" % (job.name, what, "\n".join(p)))
    job.known = {}
    for tree in (job.old, job.new):
        for path in (PEOPLE_DIR, FOOD_DIR):
            if path in tree.dumps:
                job.known[tree.hashes[path]] = tree.dumps[path]
    if job.old.data() == job.new.data():
        job.notes.append("the option changed no data file")
    prefixes = None if args.full else args.sample
    job.states = replay.plan(entries, prefixes=prefixes, per_interval=args.reorder if args.full else 2,
                             seed=zlib.crc32(job.name.encode()))
    job.marks = {e.mark: e.index for e in entries if e.mark}
    job.writes = sum(1 for e in entries if e.is_write)
    job.flushes = sum(1 for e in entries if e.flags & replay.FLUSH)
    if job.fat:
        job.fat_old, job.fat_new = fatmap.Fat(base), fatmap.Fat(written)
        job.making = making_span(job)
        job.growing = growing_spans(job)
        job.layout = layout_words(job)
        flat = [d for d, n in job.dirs_written.items() if n <= job.fat_old.slots_per_sector()
                and d not in job.dirs_made]
        if flat:
            raise SystemExit("%s: the fixture leaves %s in one directory sector" % (job.name, ", ".join(flat)))


def what_of(job, sector):
    """What a sector of the log (in the log's sector size) holds, on the disk after the change or,
    where nothing holds it there, before."""
    byte = sector * job.size
    words = job.fat_new.what(byte // job.fat_new.bps)
    if words == "a sector no file holds":
        words = job.fat_old.what(byte // job.fat_old.bps)
    return words


def describe_write(job, i):
    e = job.log[i]
    parts = []
    for k in range(e.count):
        w = what_of(job, e.sector + k)
        if not parts or parts[-1][0] != w:
            parts.append([w, 0])
        parts[-1][1] += 1
    return "%d (%s)" % (i, "; ".join(w if n == 1 else "%s x%d" % (w, n) for w, n in parts))


def cut_flush(job, st):
    """The flush interval a state was cut in: (first index, end, landed writes, writes not landed),
    or None where the state ends on a flush."""
    spans = replay.intervals(job.log)
    if st.extra:
        start, end = next(sp for sp in spans if sp[0] == st.base)
        landed = list(st.extra)
    else:
        found = [sp for sp in spans if sp[0] < st.base < sp[1]]
        if not found:
            return None
        start, end = found[0]
        landed = [i for i in range(start, st.base) if job.log[i].is_write]
    rest = [i for i in range(start, end) if job.log[i].is_write and i not in landed]
    return (start, end, landed, rest) if landed and rest else None


def alloc_span(job, cluster, fat_clusters):
    """The flush intervals in which the kernel gives a folder the cluster `cluster`: (first index,
    end), from the last one up to then that writes a FAT sector holding the entry of one of
    `fat_clusters` (the kernel may flush the table a flush ahead) to the first one that writes the
    cluster. None where the log never writes it."""
    f = job.fat_new
    spans = replay.intervals(job.log)

    def spans_writing(sector, upto=None):
        at = sector * f.bps // job.size
        return [sp for sp in spans if (upto is None or sp[0] <= upto[0]) and any(
            x.is_write and x.count and x.sector <= at < x.sector + x.count for x in job.log[sp[0]:sp[1]])]

    made = spans_writing(f.cluster_sectors(cluster)[0])
    if not made:
        return None
    made = made[0]
    confirm = job.marks.get("confirm", 0)
    starts = [made[0]]
    for c in fat_clusters:
        fat = [sp for sp in spans_writing(f.fat_start + c * f.bits // 8 // f.bps, made) if sp[1] > confirm]
        if fat:
            starts.append(fat[-1][0])
    return min(starts), made[1]


def making_span(job):
    """The flush intervals that make the backup folder, on FAT where the disk had none."""
    if job.fat_old.find("/" + job.backups.rstrip("/")):
        return None
    e = job.fat_new.find("/" + job.backups.rstrip("/"))
    return alloc_span(job, e.cluster, [e.cluster]) if e and e.cluster >= 2 else None


def growing_spans(job):
    """The flush intervals in which a folder the disk had grows by a cluster: (first index, end,
    folder). The kernel links the new cluster to the folder's last one and marks it the chain's
    end in one call, in FAT sectors of its choosing; no program can order those writes."""
    out = []
    old, new = job.fat_old, job.fat_new
    for d in sorted(set(old.dirs) & set(new.dirs)):
        if d == "/" and new.bits != 32:
            continue  # FAT12's root is a fixed area
        first = new.root_cluster if d == "/" else new.find(d).cluster
        chain = new.chain(first)
        had = set(old.chain(old.root_cluster if d == "/" else old.find(d).cluster))
        for k, c in enumerate(chain):
            if c not in had and k > 0:
                span = alloc_span(job, c, [c, chain[k - 1]])
                if span:
                    out.append((span[0], span[1], d))
    return out


def used_slots(f, d):
    """The slots a folder's entries take, up to the last entry ("." and ".." included)."""
    if d not in f.dirs:
        return 0
    return max([e.slot for e in f.entries if e.path.rpartition("/")[0] == d.rstrip("/")] +
               [-1 if d == "/" else 1]) + 1


def layout_words(job):
    """Where the entries of each folder sit on the disk before the change, and which folders the
    run wrote (how many sectors each spans)."""
    f = job.fat_old
    job.dirs_written, job.dirs_made = {}, set()
    for e in job.log:
        if not e.is_write:
            continue
        for k in range(e.count):
            w = what_of(job, e.sector + k)
            if " directory sector " in w:
                d = "/" if w.startswith("root ") else "/" + w.split(" directory sector ")[0]
                # The slots in use before or after the change, whichever is more: a change's own new
                # entries may be what crosses into the next sector.
                job.dirs_written[d] = max(used_slots(f, d), used_slots(job.fat_new, d))
                if d not in f.dirs:
                    job.dirs_made.add(d)
    out = []
    for d in ("/", "/PEOPLE", "/FOOD", "/" + job.backups.rstrip("/")):
        if d not in f.dirs:
            out.append("%s: none" % d)
            continue
        per = f.slots_per_sector()
        mine = [e for e in f.entries if e.path.rpartition("/")[0] == d.rstrip("/")
                and (e.name.upper() in fixtures.ROOT + fixtures.PEOPLE + fixtures.FOOD + ["KEPT.LOG"]
                     or d.endswith(job.backups.rstrip("/")))]
        others = [e for e in f.entries if e.path.rpartition("/")[0] == d.rstrip("/") and e not in mine]
        used = used_slots(f, d)
        out.append("%s: %d sector%s, %d other files; %s; first free slot %d (sector %d)" % (
            d, len(f.dirs[d]), "s" if len(f.dirs[d]) > 1 else "", len(others),
            ", ".join("%s %s" % (e.name, "-".join(map(str, sorted({e.first_slot, e.slot})))) for e in mine),
            used, used // per))
    return out


def check_chunk(job, states, initrd, n):
    slot = os.path.join(job.work, "slot-%d.img" % n)
    shutil.copy(os.path.join(job.work, "pristine.img"), slot)
    vm = Vm(job.work, initrd, [slot], "check%d" % n)
    try:
        for st in states:
            image = replay.apply(bytearray(job.base), st.entries(job.log), job.size)
            try:
                tree, problems = check_image(vm, job, bytes(image), slot)
            except SystemExit as e:
                # The emulated machine itself now and then stops answering on a loaded host; the
                # program's own hangs end in the drive's and the check's time limits well before.
                # Once more on a fresh machine; a second silence fails the run.
                if not str(e).startswith("the virtual machine did not answer"):
                    raise
                print("  %s: the machine stopped answering at %s; once more on a fresh one"
                      % (job.name, st.describe()), flush=True)
                vm.close()
                vm = Vm(job.work, initrd, [slot], "check%d-again" % n)
                tree, problems = check_image(vm, job, bytes(image), slot)
            kind, more = classify(tree, job.old, job.new, job.known, st.kind == "menu")
            if problems:
                kind = "broken"
            with job.lock:
                job.counts[kind] += 1
                for t in tree.traces:
                    job.traces[t] += 1
                job.scratch_left += bool(tree.scratch())
                if kind == "broken":
                    cut = cut_flush(job, st) if job.fat else None
                    making = bool(job.fat and job.making and cut and job.making[0] <= cut[0] < job.making[1])
                    growing = next((d for a, b, d in job.growing if cut and a <= cut[0] < b), None) \
                        if job.fat else None
                    job.broken.append((st.describe(), problems + more, making, cut, growing))
    finally:
        vm.close()
    os.remove(slot)


def build_initramfs(work, build):
    drive = os.path.join(work, "drive")
    run(["g++", "-std=c++20", "-static", "-O2", "-o", drive, os.path.join(HERE, "drive.cpp"), "-lvterm"],
        check=True)
    fs = Initramfs(os.path.join(HERE, "setup.sh"))
    fs.add_program("/prog/nutrona-util", os.path.join(build, "nutrona-util"))
    fs.add_file("/bin/drive", drive)
    fs.add_program("/bin/dmsetup", shutil.which("dmsetup") or "/usr/sbin/dmsetup")
    for t in ("/lib/terminfo/x/xterm-256color", "/usr/share/terminfo/x/xterm-256color"):
        if os.path.exists(t):
            fs.add_file("/usr/share/terminfo/x/xterm-256color", t, 0o644)
            break
    fs.add_modules(newest_kernel(), ["virtio_pci", "virtio_blk", "dm_mod", "dm_log_writes", "crc32c_generic",
                                     "ext4", "vfat", "exfat", "nls_cp437", "nls_ascii", "nls_utf8"])
    return fs.write(os.path.join(work, "initramfs.cpio"))


def demo_data(work, build):
    demo = os.path.join(work, "demo")
    run([os.path.join(build, "nutrona-demo-data"), demo], check=True)
    # A configuration saved some other day, so that the options that save it change its bytes.
    cnf = os.path.join(demo, "NU2-FIG.CNF")
    with open(cnf, "rb") as f:
        b = f.read()
    b = re.sub(rb"\d\d-\d\d-\d{4}", b"01-02-2003", b, count=1)
    with open(cnf, "wb") as f:
        f.write(b)
    return demo


def run_all(a, jobs, initrd, demo, started):
    with concurrent.futures.ThreadPoolExecutor(max_workers=a.jobs) as pool:
        for job, fut in [(j, pool.submit(record, j, a, initrd, demo)) for j in jobs]:
            fut.result()
        print("  recorded %d runs in %.0f s" % (len(jobs), time.monotonic() - started), flush=True)
        total = sum(len(j.states) for j in jobs)
        per_vm = max(8, -(-total // a.jobs))
        futs = []
        for j in jobs:
            for n, k in enumerate(range(0, len(j.states), per_vm)):
                futs.append(pool.submit(check_chunk, j, j.states[k:k + per_vm], initrd, n))
        for f in futs:
            f.result()


def main():
    signal.signal(signal.SIGTERM, stop_everything)
    signal.signal(signal.SIGINT, stop_everything)
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", required=True)
    ap.add_argument("--fs", default="ext4,fat12", help="file systems: " + ",".join(FILE_SYSTEMS))
    ap.add_argument("--options", default=",".join(OPTIONS))
    ap.add_argument("--full", action="store_true", help="every prefix of the log and more reorderings")
    ap.add_argument("--sample", type=int, default=4 * (os.cpu_count() or 2),
                    help="prefix states per option without --full (4 a core)")
    ap.add_argument("--reorder", type=int, default=6, help="reorderings per flush interval (with --full)")
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 2, help="machines at once")
    ap.add_argument("--no-backups", action="store_true", help="run with BackupFolder = none")
    ap.add_argument("--report", help="write the figures here (Markdown)")
    ap.add_argument("--strict", action="store_true",
                    help="fail states broken only in the kernel's own steps too (%s)" % ", ".join(sorted(KERNEL_STEPS)))
    a = ap.parse_args()
    build = os.path.abspath(a.build)
    started = time.monotonic()
    work = tempfile.mkdtemp(prefix="nutrona-power-cut-")
    initrd = build_initramfs(work, build)
    INITRD[0] = initrd
    demo = demo_data(work, build)
    if a.no_backups:
        with open(os.path.join(demo, "NUTRUTIL.INI"), "w") as f:
            f.write("BackupFolder = none\n")
    jobs = [Job(o, f, work) for f in a.fs.split(",") for o in a.options.split(",")]
    try:
        run_all(a, jobs, initrd, demo, started)
    except (Exception, SystemExit) as e:
        stop_everything(why=str(e))
    lines = ["| option | file system | log writes / flushes | states | old | new | mixed | broken "
             "| of them broken only in the kernel's own steps "
             "| scratch file left | fsck traces: FAT copies differ / unused clusters / free count stale |",
             "|---|---|---|---|---|---|---|---|---|---|---|"]
    bad = apart = 0
    fs_label = " (BackupFolder = none)" if a.no_backups else ""
    for j in jobs:
        c = j.counts
        traces = " / ".join(str(j.traces[t]) for t in FAT_TRACES) if j.fat else "-"
        kernel = sum(kernel_steps_only(problems, making, growing) for _, problems, making, _, growing in j.broken)
        lines.append("| %s | %s%s | %d / %d | %d | %d | %d | %d | %d | %d | %d | %s |" % (
            j.option, j.fs, fs_label, j.writes, j.flushes, sum(c.values()), c["old"], c["new"], c["mixed"],
            c["broken"], kernel, j.scratch_left, traces))
        bad += c["broken"] - (0 if a.strict else kernel)
        apart += kernel
    broken_jobs = [j for j in jobs if j.broken]
    if broken_jobs:
        lines += ["", "Broken states by fault (a state may show several):", "",
                  "| option | file system | " + " | ".join(FAULTS) + " |", "|---|---|" + "---|" * len(FAULTS)]
        for j in broken_jobs:
            n = {f: 0 for f in FAULTS}
            for _, problems, making, _, growing in j.broken:
                for f in faults(problems, making, growing):
                    n[f] += 1
            lines.append("| %s | %s | %s |" % (j.option, j.fs, " | ".join(str(n[f]) for f in FAULTS)))
    fat_jobs = [j for j in jobs if j.fat]
    if fat_jobs:
        lines += ["", "What each disk holds (the same files on every file system; on FAT the slots of the "
                  "program's files, 16 a directory sector, as read from the image before the change):", ""]
        for option in dict.fromkeys(j.option for j in fat_jobs):
            mine = [j for j in fat_jobs if j.option == option]
            lines.append("- option %s: %s. Slots as on %s:" % (option, fixtures.LAYOUTS[option][0], mine[0].fs))
            lines += ["    - " + w for w in mine[0].layout]
            for j in mine:
                lines.append("    - on %s the run writes the folders %s%s" % (
                    j.fs, ", ".join("%s (%s)" % (d, "made" if d in j.dirs_made else "%d slots" % n)
                                    for d, n in sorted(j.dirs_written.items())),
                    "; the backup folder is made in the flushes of entries %d-%d" % (j.making[0], j.making[1] - 1)
                    if j.making else "") + "".join("; %s grows by a cluster in the flushes of entries %d-%d" % (
                        d, a, b - 1) for a, b, d in j.growing))
    report = "\n".join(lines) + "\n"
    shown, every = [], []
    for j in jobs:
        for note in j.notes:
            shown.append("- %s: %s" % (j.name, note))
            every.append(shown[-1])
        for n, (what, problems, making, cut, growing) in enumerate(sorted(j.broken, key=lambda b: b[0])):
            more = []
            if cut:
                more.append("cut in the flush of entries %d-%d%s; landed: %s; not landed: %s" % (
                    cut[0], cut[1] - 1, ", which makes the backup folder" if making else
                    ", which grows %s by a cluster" % growing if growing else "",
                    ", ".join(describe_write(j, i) for i in cut[2]),
                    ", ".join(describe_write(j, i) for i in cut[3])))
            line = "- %s, %s:\n    %s" % (j.name, what, "\n    ".join(problems + more))
            every.append(line)
            if n < 6:
                shown.append(line)
        if len(j.broken) > 6:
            shown.append("- %s: %d more broken states (all in the report)" % (j.name, len(j.broken) - 6))
    print(report)
    if shown:
        print("\n".join(shown))
    if a.report:
        with open(a.report, "w") as f:
            f.write(report + ("\n" + "\n".join(every) + "\n" if every else ""))
    # A run that never made its change would pass every state without testing anything.
    unmade = [j.name for j in jobs if j.notes]
    print("power-cut check: %d states, %d broken, %.0f s" % (
        sum(sum(j.counts.values()) for j in jobs), sum(j.counts["broken"] for j in jobs),
        time.monotonic() - started))
    if apart:
        print("power-cut check: %d of them broken only in the kernel's own steps (%s), which no program can "
              "order: %s" % (apart, ", ".join(sorted(KERNEL_STEPS)), "failed (--strict)" if a.strict else
                             "counted, not failed (--strict fails them)"))
    if unmade:
        print("power-cut check: the change was not made by " + ", ".join(unmade))
        bad += len(unmade)
    if bad == 0:
        shutil.rmtree(work, ignore_errors=True)
    else:
        print("files of the run kept in " + work)
    return 0 if bad == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
