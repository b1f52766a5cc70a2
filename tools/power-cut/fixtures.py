"""The disk each option runs on: the demo data, with harmless files of the user's own ahead of (or
after) the program's in directory order, so that on FAT every directory the option changes spans
more than one 512-byte directory sector (16 slots) and the entries one change touches fall into
different sectors; and a backup folder that an earlier run on ext4 left with long-named copies, or
none at all where the option is the one that makes it.

A layout names, per folder, how many slots of other files come first, the demo's files in the order
they are made, and how many slots of other files come after. Subfolders start with "." and ".." in
slots 0 and 1; the root has neither."""
import os

PEOPLE = ["ANNS.ALL", "ANNS.PRS", "DEMO.ALL", "DEMO.PRS", "DIETPRS.PRS", "JDOE.ALL", "JDOE.PRS"]
FOOD = ["CATTY.DAT", "DAIRY.DAT", "FRUIT.DAT", "GRAIN.DAT", "VEG.DAT"]
ROOT = ["FOOD", "NU2-FIG.CNF", "NUTR.EXE", "PEOPLE"]
BACKUPS = "NUTRONA-BACKUP"
# The stamp of the copies an earlier run kept.
EARLIER = "2026-11-30T101500"

# Slots 12-18: DEMO.ALL and DEMO.PRS close sector 0, DIETPRS.PRS opens sector 1, where new entries go.
PEOPLE_SPLIT = (10, PEOPLE, 0)
# Slots 9-15, then the folder full to the end of sector 1: a new entry needs the folder's third cluster.
PEOPLE_FULL = (7, PEOPLE, 16)
# Slots 14-18: FRUIT.DAT (removed by option 3) in sector 0, CATTY.DAT and new entries in sector 1.
FOOD_SPLIT = (12, ["FRUIT.DAT", "DAIRY.DAT", "CATTY.DAT", "GRAIN.DAT", "VEG.DAT"], 0)
# NU2-FIG.CNF in slot 15, the last of sector 0; one other file, then new entries in sector 1.
ROOT_SPLIT = (12, ["FOOD", "PEOPLE", "NUTR.EXE", "NU2-FIG.CNF"], 1)
# NU2-FIG.CNF in slot 19 and the root full to the end of sector 1: a new entry opens sector 2 (on
# FAT32 the root's next cluster).
ROOT_FULL = (16, ["FOOD", "PEOPLE", "NUTR.EXE", "NU2-FIG.CNF"], 12)
# The first free slot is 16, the first of sector 1: the backup folder's entry (one slot on FAT, an
# 8.3 name) opens it (on FAT32 the root's next cluster).
ROOT_MKDIR_SPLIT = (12, ["FOOD", "PEOPLE", "NUTR.EXE", "NU2-FIG.CNF"], 0)
# The root's entries in slots 13-16 across sectors 0 and 1; the backup folder's entry, where the
# disk has one or the option makes one, in slots 17-19, inside sector 1.
ROOT_OVER = (13, ROOT, 0)

# The earlier run's copies in the backup folder, after KEPT.LOG in slot 2: (copies, KEPT.LOG's size).
# Copy names of 26 characters take 3 slots, of 27 to 39 characters 4.
KEPT_STRADDLE = (["DIETPRS.PRS." + EARLIER, "ANNS.PRS." + EARLIER + "-2", "DEMO.ALL." + EARLIER], 500)
KEPT_SECTOR1 = (["DIETPRS.PRS." + EARLIER, "ANNS.PRS." + EARLIER + "-2", "DEMO.ALL." + EARLIER,
                 "JDOE.ALL." + EARLIER], 120)

# option: (what the image holds, in words; root; PEOPLE; FOOD; backup folder or None). Every
# folder has other files, so that on FAT each spans two sectors (the kernel writes a folder's
# entry in its parent whenever the folder changes).
LAYOUTS = {
    "2": ("PEOPLE/ split (DEMO.ALL, DEMO.PRS in sector 0, DIETPRS.PRS in sector 1); the backup folder "
          "holds 3 long-named copies and a KEPT.LOG of 495 bytes, so the 3 new copies take slots 14-16 "
          "across sectors 0 and 1 and the first new line opens KEPT.LOG's second cluster",
          ROOT_OVER, PEOPLE_SPLIT, FOOD_SPLIT, KEPT_STRADDLE),
    "3": ("FOOD/ split (FRUIT.DAT in sector 0, CATTY.DAT in sector 1); no backup folder: the option "
          "makes it, its entry inside root sector 1",
          ROOT_OVER, PEOPLE_SPLIT, FOOD_SPLIT, None),
    "4": ("the root split (NU2-FIG.CNF in slot 15, new entries in sector 1)",
          ROOT_SPLIT, PEOPLE_SPLIT, FOOD_SPLIT, None),
    "5": ("the root full to the end of sector 1 (NU2-FIG.CNF in slot 19; a new entry opens sector 2)",
          ROOT_FULL, PEOPLE_SPLIT, FOOD_SPLIT, None),
    "1.3": ("PEOPLE/ split (ANNS.PRS in sector 0, new entries in sector 1); the backup folder holds 4 "
            "long-named copies, so KEPT.LOG's entry is in sector 0 and the new copy's in sector 1",
            ROOT_OVER, PEOPLE_SPLIT, FOOD_SPLIT, KEPT_SECTOR1),
    "7.2": ("PEOPLE/ full (DIETPRS.PRS in sector 0, a new entry needs a third cluster); no backup "
            "folder: the option makes it, its entry the first of root sector 1",
            ROOT_MKDIR_SPLIT, PEOPLE_FULL, FOOD_SPLIT, None),
    "7.3": ("FOOD/ split (CATTY.DAT in sector 1, where new entries go); no backup folder: the option makes "
            "it, its entry inside root sector 1",
            ROOT_OVER, PEOPLE_SPLIT, FOOD_SPLIT, None),
}
# The disks of options that change the same files as another.
LAYOUTS["1.2"] = ("as for option 1.3 (this option keeps no copy)",) + LAYOUTS["1.3"][1:]
LAYOUTS["8"] = ("as for option 4",) + LAYOUTS["4"][1:]
LAYOUTS["7.1"] = ("as for option 5; no backup folder: the option makes it",) + LAYOUTS["5"][1:]


def other_files(slots, tag):
    """Files of `slots` directory slots in all, long names (three slots each) and 8.3 names mixed."""
    out, n = [], 0
    while slots > 0:
        if slots >= 4 and n % 2 == 0:
            name, slots = "Menu notes %s%02d.txt" % (tag, n), slots - 3  # 19 characters: 2 + 1 slots
        else:
            name, slots = "X%s%05d.TXT" % (tag, n), slots - 1
        out.append((name, ("%s: the user's own file, never the program's\n" % name).encode() * (n + 1)))
        n += 1
    return out


def earlier_copy(demo, name):
    """An older version of the file the copy's name says: the demo file's bytes, changed."""
    origin = name.split("." + EARLIER)[0]
    folder = "PEOPLE" if origin.endswith((".PRS", ".ALL")) else "FOOD"
    with open(os.path.join(demo, folder, origin), "rb") as f:
        b = bytearray(f.read())
    b[-3] ^= 0x01
    return bytes(b)


def kept_log(copies, size):
    """KEPT.LOG as a run on ext4 leaves it (name TAB why), at most `size` bytes: first lines of
    copies removed since (a line that names no copy is nothing), then one line a copy."""
    lines = ["%s\t2\n" % c for c in copies]
    n = 0
    while sum(map(len, lines)) + 31 <= size:
        lines.insert(0, "JDOE.PRS.2026-11-%02dT0900%02d\t1.3\n" % (1 + n % 28, n))
        n += 1
    return "".join(lines).encode()


def build(option, demo, dest, backups=BACKUPS):
    """The option's disk as a folder at `dest`, and the order its entries are made in; the backup
    folder's name is the program's on that disk (NUBACKUP on FAT)."""
    _, root, people, food, kept = LAYOUTS[option]
    order = []

    def place(folder, layout, source):
        before, names, after = layout
        rel = (folder + "/") if folder else ""
        for name, data in other_files(before, "A"):
            write(os.path.join(dest, rel + name), data)
            order.append(rel + name)
        for name in names:
            src = os.path.join(source, name)
            if os.path.isdir(src):
                os.makedirs(os.path.join(dest, rel + name))
            else:
                with open(src, "rb") as f:
                    write(os.path.join(dest, rel + name), f.read())
            order.append(rel + name)
        for name, data in other_files(after, "B"):
            write(os.path.join(dest, rel + name), data)
            order.append(rel + name)

    os.makedirs(dest)
    before, names, after = root
    # Files the run adds to the demo's root (a setting) come after the layout's.
    names = names + sorted(n for n in os.listdir(demo) if n not in ROOT)
    place("", (before, names, after), demo)
    if kept:
        os.makedirs(os.path.join(dest, backups))
        order.append(backups)
    place("PEOPLE", people, os.path.join(demo, "PEOPLE"))
    place("FOOD", food, os.path.join(demo, "FOOD"))
    if kept:
        copies, size = kept
        write(os.path.join(dest, backups, "KEPT.LOG"), kept_log(copies, size))
        order.append(backups + "/KEPT.LOG")
        for c in copies:
            write(os.path.join(dest, backups, c), earlier_copy(demo, c))
            order.append(backups + "/" + c)
    missing = {n for n in ROOT + ["PEOPLE/" + p for p in PEOPLE] + ["FOOD/" + f for f in FOOD]} - set(order)
    if missing:
        raise SystemExit("the layout of option %s leaves out %s" % (option, ", ".join(sorted(missing))))
    return order


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)
