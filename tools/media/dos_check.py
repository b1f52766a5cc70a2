"""The DOS check: each writing option runs on the demo floppy (FAT12, 1.44 MB) mounted through the
kernel's vfat in the power-cut check's virtual machine; then DOSBox, a real DOS, lists every folder
of the floppy and copies every file off it by its name, and each file's bytes must be those the
program left there, with no name DOS does not know it by. Last, DOS copies a new CATTY.DAT onto a
floppy and the program must read what DOS wrote."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import media  # noqa: E402

BACKUPS = "NUBACKUP"
BOX_CONF = """[sdl]
output=surface
[mixer]
nosound=true
[speaker]
pcspeaker=false
tandy=off
disney=false
[sblaster]
sbtype=none
[gus]
gus=false
[midi]
mpu401=none
[cpu]
cycles=max
[dos]
keyboardlayout=none
[autoexec]
"""
# A line of DIR: the name, its extension, then <DIR> or the size.
DIR_LINE = re.compile(r"^(\S{1,8})(?: +(\S{1,3}))? +(<DIR>|[\d,]+) +\d\d-\d\d-\d{4}")


def dos_path(p):
    return "A:\\" + p.replace("/", "\\")


def dosbox(work, image, lines):
    """Runs the DOS commands with the floppy image as A: and the folder `work` as C:."""
    conf = os.path.join(work, "box.conf")
    with open(conf, "w") as f:
        f.write(BOX_CONF + "mount c %s\nimgmount a %s -t floppy\n%s\nexit\n" % (work, image, "\n".join(lines)))
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", HOME=work)
    r = subprocess.run(["dosbox", "-conf", conf, "-noconsole"], stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT, timeout=120, env=env, cwd=work)
    if r.returncode != 0:
        raise SystemExit("dosbox failed (%d):\n%s" % (r.returncode, r.stdout.decode("latin-1")))


def dir_names(text):
    """The names a DIR listing gives (NAME.EXT, folders too), without . and .."""
    names = []
    for line in text.splitlines():
        m = DIR_LINE.match(line)
        if m and m.group(1) not in (".", ".."):
            names.append(m.group(1) + ("." + m.group(2) if m.group(2) else ""))
    return names


def read_by_dos(work, image, files):
    """DOS's listing of each folder holding `files` (paths on the floppy) and, by name, the bytes of
    each file (None where DOS could not copy it)."""
    out = os.path.join(work, "C")
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    folders = sorted({""} | {p.rpartition("/")[0] for p in files if "/" in p} |
                     {"/".join(p.split("/")[:k]) for p in files for k in range(1, p.count("/"))})
    lines = []
    for i, d in enumerate(folders):
        lines.append("dir %s > C:\\D%03d.TXT" % (dos_path(d) if d else "A:\\", i))
    paths = sorted(files)
    for i, p in enumerate(paths):
        lines.append("copy %s C:\\F%03d > C:\\NUL" % (dos_path(p), i))
    dosbox(out, image, lines)
    listing, copied = {}, {}
    for i, d in enumerate(folders):
        with open(os.path.join(out, "D%03d.TXT" % i), "rb") as f:
            listing[d] = f.read().decode("cp437")
    for i, p in enumerate(paths):
        got = os.path.join(out, "F%03d" % i)
        if os.path.exists(got):
            with open(got, "rb") as f:
                copied[p] = f.read()
        else:
            copied[p] = None
    return listing, copied


def compare(files, listing, copied):
    """What DOS sees otherwise than the program left it: a file it cannot copy by its name or whose
    bytes differ, a name in a folder that is not the file's own."""
    problems = []
    for p, h in sorted(files.items()):
        if copied[p] is None:
            problems.append("%s: DOS cannot copy it by its name" % p)
        elif media.sha(copied[p]) != h:
            problems.append("%s: DOS reads other bytes than the program wrote" % p)
    for d, text in sorted(listing.items()):
        want = sorted({p[len(d) + 1 if d else 0:].split("/")[0].upper() for p in files
                       if p.startswith(d + "/" if d else "")})
        got = sorted(dir_names(text))
        if got != want:
            problems.append("DIR of %s lists %s where the disk holds %s" % (
                dos_path(d) if d else "A:\\", ", ".join(got) or "nothing", ", ".join(want)))
    return problems


def listing_words(listing):
    """DIR's lines of each folder, without the totals."""
    out = []
    for d, text in sorted(listing.items()):
        out.append("    " + (dos_path(d) if d else "A:\\"))
        out += ["        " + line.rstrip() for line in text.splitlines() if DIR_LINE.match(line)
                and not line.startswith(".")]
    return out


def main():
    a, build = media.arguments(__doc__, "write the listings here")
    started = time.monotonic()
    work = tempfile.mkdtemp(prefix="nutrona-dos-check-")
    initrd = media.build_initramfs(work, build)
    demo = media.demo_data(work, build)
    program, drive = os.path.join(build, "nutrona-util"), os.path.join(work, "drive")
    options = a.options.split(",")
    pristine = os.path.join(work, "demo.img")
    media.make_fat12(demo, pristine)
    images = []
    for o in options + ["dos-write"]:
        images.append(os.path.join(work, "%s.img" % o.replace(".", "_")))
        shutil.copy(pristine, images[-1])
    bad, report = [], []
    vm = media.Vm(os.path.join(work, "vm"), initrd, images)
    try:
        after = {}
        for i, option in enumerate(options):
            dev = "/dev/vd" + chr(ord("a") + i)
            vm.mount(dev, "vfat")
            old = vm.hashes()
            failed = vm.option(option)
            new = vm.hashes()
            vm.umount(dev)
            if failed:
                bad.append("option %s did not end at the menu:\n%s" % (option, failed))
                continue
            if new == old:
                bad.append("option %s changed nothing on the floppy" % option)
            problems = media.judge(old, new, media.host_run(option, demo, work, drive, program), BACKUPS)
            listing, copied = read_by_dos(work, images[i], new)
            problems += compare(new, listing, copied)
            after[option] = copied
            bad += ["option %s: %s" % (option, p) for p in problems]
            report.append("- after option %s, DOS lists (%d files, each copied by its name, bytes as the program "
                          "wrote them%s):" % (option, len(new), "" if not problems else "; NOT SO"))
            report += listing_words(listing)
        # DOS writes: a CATTY.DAT that option 3 made, copied by DOS onto another floppy, is what the
        # program reads there.
        source = next((o for o in ("3", "7.3") if o in after), None)
        if source:
            catty = after[source]["FOOD/CATTY.DAT"]
            box = os.path.join(work, "C")
            shutil.rmtree(box, ignore_errors=True)
            os.makedirs(box)
            with open(os.path.join(box, "NEWCATTY.DAT"), "wb") as f:
                f.write(catty)
            dosbox(box, images[-1], ["copy C:\\NEWCATTY.DAT A:\\FOOD\\CATTY.DAT > C:\\NUL"])
            dev = "/dev/vd" + chr(ord("a") + len(options))
            vm.mount(dev, "vfat")
            got = vm.hashes().get("FOOD/CATTY.DAT")
            export, status = vm.sh("cd /mnt && /prog/nutrona-util export food; echo status=$?; cd /")
            vm.umount(dev)
            ref = os.path.join(work, "host-dos-write")
            shutil.copytree(demo, ref)
            with open(os.path.join(ref, "FOOD", "CATTY.DAT"), "wb") as f:
                f.write(catty)
            want = media.run([program, "export", "food"], cwd=ref).stdout.decode("latin-1")
            with open(os.path.join(demo, "FOOD", "CATTY.DAT"), "rb") as f:
                if f.read() == catty:
                    bad.append("option %s left CATTY.DAT as it was: DOS's copy would prove nothing" % source)
            if got != media.sha(catty):
                bad.append("the CATTY.DAT DOS copied onto the floppy is not what the program finds there")
            if export.replace("\r", "") != (want + "status=0").replace("\r", "").strip():
                bad.append("the program reads the CATTY.DAT DOS wrote otherwise than the same file on the host:\n"
                           "%s\n-- on the host:\n%s" % (export, want))
            report.append("- DOS copied option %s's CATTY.DAT (%d bytes) onto a fresh demo floppy; the program's "
                          "export food there: %s" % (source, len(catty), "as on the host" if not any(
                              "DOS wrote" in b for b in bad) else "NOT as on the host"))
    finally:
        vm.close()
    text = "\n".join(report) + "\n"
    return media.finish(text, a.report, bad, "dos-check: " + "%d options" % len(options), started, work)


if __name__ == "__main__":
    sys.exit(main())
