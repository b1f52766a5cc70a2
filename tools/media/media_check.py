"""The media check: each writing option runs on the demo data on a disk of another file system, in
the power-cut check's virtual machine: the kernel's exfat, and NTFS through ntfs-3g (FUSE; Debian's
kernel is built without ntfs3). After each option every data file must be the one the same option
leaves on the host's file system, every new kept copy a whole old file, nothing of the program's
own may be left, and the file system's own check must find it clean."""
import os
import shutil
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import media  # noqa: E402

BACKUPS = "NUTRONA-BACKUP"
# name: (how the host makes a blank disk, how the machine mounts one, how the host checks one)
FILE_SYSTEMS = {
    "exfat": (["mkfs.exfat", "{image}"], "mount -t exfat {dev} /mnt", ["fsck.exfat", "-n", "{image}"]),
    "ntfs-3g": (["mkntfs", "-F", "-Q", "-q", "{image}"], "ntfs-3g {dev} /mnt", ["ntfsfix", "-n", "{image}"]),
}


def fill(vm, dev, mount):
    """The demo data (the floppy on /dev/vda) copied onto the disk, mounted at /mnt."""
    vm.ok("mkdir -p /src && mount -t vfat -o ro /dev/vda /src")
    vm.ok(mount.format(dev=dev))
    vm.ok("cp -r /src/. /mnt/ && sync")
    vm.ok("umount /src")


def main():
    a, build = media.arguments(__doc__, "write the results here",
                               [("--fs", ",".join(FILE_SYSTEMS), "file systems: " + ",".join(FILE_SYSTEMS))])
    started = time.monotonic()
    work = tempfile.mkdtemp(prefix="nutrona-media-check-")
    initrd = media.build_initramfs(work, build, modules=["exfat", "fuse"],
                                   programs=[shutil.which("ntfs-3g") or "/usr/bin/ntfs-3g"])
    demo = media.demo_data(work, build)
    program, drive = os.path.join(build, "nutrona-util"), os.path.join(work, "drive")
    options, systems = a.options.split(","), a.fs.split(",")
    source = os.path.join(work, "demo.img")
    media.make_fat12(demo, source)
    host = {o: media.host_run(o, demo, work, drive, program) for o in options}
    disks = [(fs, o, os.path.join(work, "%s-%s.img" % (fs, o.replace(".", "_")))) for fs in systems for o in options]
    for fs, _, image in disks:
        media.run(["truncate", "-s", "32M", image], check=True)
        r = media.run([w.format(image=image) for w in FILE_SYSTEMS[fs][0]])
        if r.returncode != 0:
            raise SystemExit("%s: %s" % (" ".join(FILE_SYSTEMS[fs][0]), r.stdout.decode("latin-1")))
    bad, rows = [], []
    vm = media.Vm(os.path.join(work, "vm"), initrd, [source] + [d for _, _, d in disks])
    try:
        for i, (fs, option, image) in enumerate(disks):
            dev = "/dev/vd" + chr(ord("b") + i)
            fill(vm, dev, FILE_SYSTEMS[fs][1])
            old = vm.hashes()
            failed = vm.option(option)
            new = vm.hashes()
            vm.ok("umount /mnt && sync")
            problems = ["did not end at the menu:\n" + failed] if failed else []
            if not failed:
                if new == old:
                    problems.append("the option changed nothing")
                problems += media.judge(old, new, host[option], BACKUPS)
            r = media.run([w.format(image=image) for w in FILE_SYSTEMS[fs][2]])
            if r.returncode != 0:
                problems.append("%s: %s" % (FILE_SYSTEMS[fs][2][0], r.stdout.decode("latin-1").strip()))
            changed = sum(1 for p in set(old) | set(new) if old.get(p) != new.get(p))
            rows.append("| %s | %s | %d | %d | %s |" % (option, fs, len(new), changed,
                                                       "as on the host, fsck clean" if not problems else "NO"))
            bad += ["option %s on %s: %s" % (option, fs, p) for p in problems]
    finally:
        vm.close()
    text = "\n".join(["| option | file system | files after | files changed or made | verdict |",
                      "|---|---|---|---|---|"] + rows) + "\n"
    return media.finish(text, a.report, bad, "media-check: " + "%d runs" % len(disks), started, work)


if __name__ == "__main__":
    sys.exit(main())
