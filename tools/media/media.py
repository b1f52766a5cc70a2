"""What the DOS check and the media check share: the demo floppy, the small virtual machine of the
power-cut check (Debian's kernel, busybox, the program and the key driver), and each writing option
driven on a disk mounted there, with every file's SHA-256 before and after."""
import argparse
import hashlib
import os
import re
import shlex
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "vm"))
sys.path.insert(0, os.path.join(HERE, "..", "power-cut"))
import power_cut  # noqa: E402
from qemu_vm import Machine, newest_kernel  # noqa: E402

MENU = power_cut.MENU
# Every writing option, driven as the power-cut check drives it, without its marks in a write log.
OPTIONS = {name: [s for s in steps if not s.startswith("mark:")] for name, steps in power_cut.OPTIONS.items()}
ENV = dict(os.environ, MTOOLS_SKIP_CHECK="1")


def run(cmd, **kw):
    return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300, **kw)


def demo_data(work, build):
    return power_cut.demo_data(work, build)


def tree_files(top):
    """path (from top, / between folders) -> bytes of every file under top."""
    out = {}
    for root, _, names in os.walk(top):
        for n in names:
            full = os.path.join(root, n)
            with open(full, "rb") as f:
                out[os.path.relpath(full, top).replace(os.sep, "/")] = f.read()
    return out


def make_fat12(tree, image):
    """A 1.44 MB FAT12 floppy holding the tree, its names as DOS makes them (mtools writes an upper
    case 8.3 name as one slot)."""
    run(["mkfs.fat", "-F", "12", "-C", image, "1440"], check=True)
    for name in sorted(os.listdir(tree)):
        r = run(["mcopy", "-s", "-i", image, os.path.join(tree, name), "::/"], env=ENV)
        if r.returncode != 0:
            raise SystemExit("mcopy: " + r.stdout.decode("latin-1"))


def build_initramfs(work, build, modules=(), programs=()):
    """The power-cut machine's initramfs, with more modules and programs (host paths)."""
    path = power_cut.build_initramfs(work, build)
    if not modules and not programs:
        return path
    # The power-cut initramfs again, with the rest added: built here so its list of modules is one.
    fs = power_cut.Initramfs(os.path.join(HERE, "..", "power-cut", "setup.sh"))
    fs.add_program("/prog/nutrona-util", os.path.join(build, "nutrona-util"))
    fs.add_file("/bin/drive", os.path.join(work, "drive"))
    for t in ("/lib/terminfo/x/xterm-256color", "/usr/share/terminfo/x/xterm-256color"):
        if os.path.exists(t):
            fs.add_file("/usr/share/terminfo/x/xterm-256color", t, 0o644)
            break
    for p in programs:
        fs.add_program("/bin/" + os.path.basename(p), p)
    fs.add_modules(newest_kernel(), ["virtio_pci", "virtio_blk", "crc32c_generic", "ext4", "vfat", "nls_cp437",
                                     "nls_ascii", "nls_utf8"] + list(modules))
    return fs.write(path)


class Vm:
    """One machine with the given disk images as /dev/vda, /dev/vdb ..."""

    def __init__(self, work, initrd, disks):
        os.makedirs(work, exist_ok=True)
        self.log = open(os.path.join(work, "qemu.log"), "w")
        extra = []
        for d in disks:
            extra += ["-drive", "file=%s,format=raw,if=virtio,cache=writeback" % d]
        self.m = Machine(work, newest_kernel(), initrd, self.log, extra=extra, memory=384)
        self.m.read_until(b"READY", 180)

    def sh(self, command, timeout=120):
        return self.m.sh(command, timeout)

    def ok(self, command, timeout=120):
        out, status = self.sh(command, timeout)
        if status != 0:
            raise SystemExit("in the machine, %r: status %d\n%s" % (command, status, out))
        return out

    def mount(self, dev, fstype, options=""):
        # Whatever the host wrote to the image since is read from it, not from the machine's cache.
        self.ok("blockdev --flushbufs %s; echo 3 >/proc/sys/vm/drop_caches" % dev)
        self.ok("mount -t %s %s%s /mnt" % (fstype, "-o %s " % options if options else "", dev))

    def umount(self, dev):
        self.ok("umount /mnt && blockdev --flushbufs %s && sync" % dev)

    def hashes(self):
        """path -> SHA-256 of every file on the mounted disk."""
        out = self.ok("cd /mnt && find . -type f | sort | while read -r f; do sha256sum \"$f\"; done; cd /")
        found = {}
        for line in out.splitlines():
            h, _, p = line.partition("  ./")
            if p:
                found[p] = h
        return found

    def option(self, name):
        """Drives the option on the mounted disk; its output where it did not end at the menu."""
        out, status = self.sh("drive /mnt /prog/nutrona-util " + " ".join(shlex.quote(s) for s in OPTIONS[name]),
                              timeout=300)
        return None if status == 0 else out

    def close(self):
        self.m.close()
        self.log.close()


def sha(data):
    return hashlib.sha256(data).hexdigest()


def judge(old, new, host_new, backups, host_backups="NUTRONA-BACKUP"):
    """What is wrong after a finished option, given every file's hash before and after it on the
    disk and after the same option on the host's file system: each data file is the host's new one,
    each file in the backup folder that was not there before is a whole copy of an old file (as many
    as the host's run keeps), no copy kept before is changed, and nothing of the program's own is left."""
    problems = []
    own = re.compile(r"(^|/)(\.nutrona-|NUTRONA\.INT$|\.fuse_hidden)", re.I)
    old_hashes = set(old.values())

    def kept(p, folder):
        return p.upper().startswith(folder.upper() + "/")

    def copy(p, folder):
        return kept(p, folder) and not p.upper().endswith("/KEPT.LOG") and not own.search(p)

    def data(files, folder):
        return {p: h for p, h in files.items() if not kept(p, folder) and not own.search(p)}

    want, got = data(host_new, host_backups), data(new, backups)
    for p in sorted(set(want) | set(got)):
        if got.get(p) != want.get(p):
            problems.append("%s: %s" % (p, "missing" if p not in got else "left" if p not in want
                                        else "other bytes than the option writes on the host"))
    for p, h in sorted(new.items()):
        if own.search(p):
            problems.append("%s: the program's own file is left" % p)
        elif copy(p, backups) and p not in old and h not in old_hashes:
            problems.append("%s: a kept copy that is no old file" % p)
    for p, h in sorted(old.items()):
        if copy(p, backups) and new.get(p) != h:
            problems.append("%s: a copy kept before is %s" % (p, "gone" if p not in new else "changed"))
    host_copies = sum(1 for p in host_new if copy(p, host_backups))
    copies = sum(1 for p in new if copy(p, backups) and p not in old)
    if copies != host_copies:
        problems.append("%d copies kept where the host's run keeps %d" % (copies, host_copies))
    return problems


def host_run(option, demo, work, drive, program):
    """The option on a copy of the demo on the host's file system: path -> SHA-256 after it."""
    tree = os.path.join(work, "host-" + option.replace(".", "_"))
    run(["cp", "-a", demo, tree], check=True)
    r = run([drive, tree, program] + OPTIONS[option])
    if r.returncode != 0:
        raise SystemExit("option %s on the host did not end at the menu:\n%s" % (option, r.stdout.decode("latin-1")))
    return {p: sha(b) for p, b in tree_files(tree).items()}


def finish(text, report, bad, what, started, work):
    """Shows the results and the problems, writes the report; the exit status. The run's files are
    kept where something was wrong."""
    print(text)
    if report:
        with open(report, "w") as f:
            f.write(text)
    for b in bad:
        print("- " + b)
    print("%s, %d problems, %.0f s" % (what, len(bad), time.monotonic() - started))
    if bad:
        print("files of the run kept in " + work)
        return 1
    shutil.rmtree(work, ignore_errors=True)
    return 0


def arguments(doc, report, more=()):
    """The checks' command line: --build, --options, --report and `more` as (flag, default, help);
    the arguments and the build folder."""
    ap = argparse.ArgumentParser(description=doc.split("\n")[0])
    ap.add_argument("--build", required=True)
    for flag, default, text in more:
        ap.add_argument(flag, default=default, help=text)
    ap.add_argument("--options", default=",".join(OPTIONS))
    ap.add_argument("--report", help=report)
    a = ap.parse_args()
    return a, os.path.abspath(a.build)
