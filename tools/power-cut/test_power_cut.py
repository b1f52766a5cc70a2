"""The power-cut check's own parts on small made-up logs and disks: reading the kernel's log format,
the states built from it, and the verdict on a disk. Run by tools/power-cut-check before the
machines start."""
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fatmap  # noqa: E402
import fixtures  # noqa: E402
import power_cut  # noqa: E402
import replay  # noqa: E402
from replay import DISCARD, FLUSH, FUA, MARK  # noqa: E402

SIZE = 512


def log_blob(entries):
    """A log device as dm-log-writes writes it: (sector, data, flags) or ("mark", name)."""
    out = bytearray(struct.pack("<QQQI", replay.MAGIC, 1, len(entries), SIZE).ljust(SIZE, b"\0"))
    for e in entries:
        if e[0] == "mark":
            name = e[1].encode()
            out += (struct.pack("<QQQQ", 0, 0, MARK, len(name)) + name).ljust(SIZE, b"\0")
            continue
        sector, data, flags = e
        n = len(data) // SIZE
        out += struct.pack("<QQQQ", sector, n, flags, len(data)).ljust(SIZE, b"\0")
        if not flags & DISCARD:
            out += data
    return bytes(out)


def sectors(ch, n=1):
    return ch.encode() * (SIZE * n)


class ReadLog(unittest.TestCase):
    def test_writes_flushes_marks_and_discards_come_back_in_order_and_apply(self):
        blob = log_blob([(2, sectors("a", 2), 0), (0, b"", FLUSH), ("mark", "menu"), (3, sectors("b"), FUA),
                         (1, bytes(SIZE), DISCARD), (5, sectors("c"), 0)])
        entries, size = replay.read_log(blob)
        self.assertEqual(size, SIZE)
        self.assertEqual([(e.sector, e.count, e.flags, e.mark) for e in entries],
                         [(2, 2, 0, None), (0, 0, FLUSH, None), (0, 0, MARK, "menu"), (3, 1, FUA, None),
                          (1, 1, DISCARD, None), (5, 1, 0, None)])
        disk = replay.apply(bytearray(b"z" * SIZE * 6), entries, size)
        self.assertEqual(bytes(disk), b"z" * SIZE + bytes(SIZE) + sectors("a") + sectors("b") + b"z" * SIZE
                         + sectors("c"))
        # Sector 3 is written twice: the later write wins.
        disk = replay.apply(bytearray(SIZE * 6), entries[:2], size)
        self.assertEqual(disk[2 * SIZE:4 * SIZE], sectors("a", 2))

    def test_a_log_that_is_no_log_or_ends_early_is_refused(self):
        with self.assertRaises(ValueError):
            replay.read_log(bytes(SIZE * 4))
        blob = log_blob([(0, sectors("a", 4), 0)])
        with self.assertRaises(ValueError):
            replay.read_log(blob[:-SIZE * 4 - 1])

    def test_a_write_past_the_disk_is_an_error_not_a_bigger_disk(self):
        entries, size = replay.read_log(log_blob([(7, sectors("a"), 0)]))
        with self.assertRaises(ValueError):
            replay.apply(bytearray(SIZE * 4), entries, size)


class States(unittest.TestCase):
    def log(self):
        # Interval 1: writes 0-2 then flush 3; mark 4; interval 2: write 5, FUA 6, writes 7-8, flush 9.
        return replay.read_log(log_blob([(0, sectors("a"), 0), (1, sectors("b"), 0), (2, sectors("c"), 0),
                                         (0, b"", FLUSH), ("mark", "menu"), (3, sectors("d"), 0),
                                         (4, sectors("e"), FUA), (5, sectors("f"), 0), (6, sectors("g"), 0),
                                         (0, b"", FLUSH)]))[0]

    def test_prefixes_stop_after_every_write_and_before_the_first(self):
        self.assertEqual([s.base for s in replay.prefix_states(self.log())], [0, 1, 2, 3, 6, 7, 8, 9])

    def test_the_menu_state_holds_what_was_logged_before_the_mark(self):
        m = replay.menu_state(self.log())
        self.assertEqual((m.base, m.extra), (4, ()))
        self.assertIsNone(replay.menu_state(self.log(), "nowhere"))

    def test_reorderings_stay_in_their_interval_keep_landed_fua_writes_and_are_no_prefix(self):
        log = self.log()
        spans = replay.intervals(log)
        self.assertEqual(spans, [(0, 4), (4, 10)])
        states = replay.reordered_states(log, 50, random.Random(3))
        self.assertTrue(states)
        for s in states:
            start, end = next(sp for sp in spans if sp[0] == s.base)
            self.assertTrue(all(start <= i < end and log[i].is_write for i in s.extra), s.describe())
            self.assertEqual(len(set(s.extra)), len(s.extra))
            writes = [e.index for e in log[start:end] if e.is_write]
            self.assertNotEqual(list(s.extra), writes[:len(s.extra)], s.describe())
            # A cut after the FUA write has it on the disk.
            if any(i > 6 for i in s.extra):
                self.assertIn(6, s.extra, s.describe())
        # Some leave out a write the log has before one that landed; some land out of the log's order.
        self.assertTrue(any(has_gap(log, s) for s in states))
        self.assertTrue(any(list(s.extra) != sorted(s.extra) for s in states))

    def test_each_write_of_a_flush_is_left_out_once_and_landed_alone_once(self):
        log = self.log()
        got = {(s.base, s.extra) for s in replay.omission_states(log)}
        self.assertEqual(got, {
            # Interval 1 (writes 0-2): 0 left out, 1 left out; 1 alone, 2 alone (2 left out and 0
            # alone are prefixes).
            (0, (1, 2)), (0, (0, 2)), (0, (1,)), (0, (2,)),
            # Interval 2 (5, FUA 6, 7, 8): the FUA write is never left out while a later one lands,
            # and lands with every write after it; 8 left out and 5 alone are prefixes.
            (4, (6, 7, 8)), (4, (5, 6, 8)), (4, (6,)), (4, (6, 7)), (4, (6, 8))})
        # With every prefix, the plan holds them all beside the sampled ones.
        full = {(s.base, s.extra) for s in replay.plan(log, per_interval=1) if s.kind == "reordered"}
        self.assertTrue(got <= full)
        sampled = {(s.base, s.extra) for s in replay.plan(log, prefixes=4, per_interval=1)}
        self.assertFalse(got <= sampled)

    def test_a_sample_keeps_the_menu_state_and_mostly_the_writes_of_the_change(self):
        log = replay.read_log(log_blob([(i % 8, sectors("x"), 0) for i in range(40)] + [("mark", "confirm")]
                                       + [(i % 8, sectors("y"), 0) for i in range(20)] + [(0, b"", FLUSH)]
                                       + [("mark", "menu")] + [(i % 8, sectors("z"), 0) for i in range(40)]))[0]
        states = replay.plan(log, prefixes=8, per_interval=2)
        self.assertEqual(states[0].kind, "menu")
        inside = [s for s in states if s.kind == "prefix" and 40 <= s.base <= 63]
        self.assertGreaterEqual(len(inside), 6)
        self.assertEqual(len([s for s in states if s.kind == "prefix"]), 8)


def has_gap(log, s):
    writes = [e.index for e in log[s.base:] if e.is_write]
    last = max(writes.index(i) for i in s.extra)
    return set(s.extra) != set(writes[:last + 1])


def tree(files, backups=None, scratch=()):
    hashes = {p: "h-" + v for p, v in files.items()}
    for name, v in (backups or {}).items():
        hashes[power_cut.BACKUPS + name] = "h-" + v
    for p in scratch:
        hashes[p] = "h-scratch"
    t = power_cut.Tree(hashes, {}, False)
    return t


def people(*stems):
    """A personnel directory of these stems, as the suite writes it."""
    recs = [("%3d" % (len(stems) + 1)).ljust(68).encode()]
    for s in stems:
        recs.append(("X" * 58 + s.ljust(8) + "\r\n").encode())
    return b"".join(recs)


class Verdicts(unittest.TestCase):
    OLD = {"PEOPLE/DIETPRS.PRS": "dir-old", "PEOPLE/DEMO.PRS": "demo", "PEOPLE/ANNS.PRS": "ann"}
    NEW = {"PEOPLE/DIETPRS.PRS": "dir-new", "PEOPLE/ANNS.PRS": "ann"}
    BACKED = {"DIETPRS.PRS.2026-12-21T053622": "dir-old", "DEMO.PRS.2026-12-21T053622": "demo"}
    KNOWN = {"h-dir-old": people("DEMO", "ANNS"), "h-dir-new": people("ANNS")}

    def verdict(self, files, backups=None, menu=False, scratch=()):
        return power_cut.classify(tree(files, backups, scratch), tree(self.OLD), tree(self.NEW, self.BACKED),
                                  self.KNOWN, menu)

    def test_cases(self):
        half = dict(self.OLD, **{"PEOPLE/DIETPRS.PRS": "dir-new"})
        gone = {k: v for k, v in self.OLD.items() if k != "PEOPLE/DEMO.PRS"}
        cases = [
            ("untouched", self.OLD, {}, False, "old", ""),
            ("all new with its backups", self.NEW, self.BACKED, False, "new", ""),
            ("the directory new, the person's file not yet deleted", half, self.BACKED, False, "mixed", ""),
            ("a torn directory", dict(self.OLD, **{"PEOPLE/DIETPRS.PRS": "torn"}), {}, False, "broken",
             "PEOPLE/DIETPRS.PRS is neither old nor new"),
            ("the person's file deleted while the old directory still lists them", gone, self.BACKED, False,
             "broken", "PEOPLE/DIETPRS.PRS lists DEMO without DEMO.PRS"),
            ("a backup that is not whole", self.OLD, {"DEMO.PRS.2026-12-21T053622": "dem"}, False, "broken",
             "is not a whole copy of the old DEMO.PRS"),
            ("a change before its backup landed", half, {"DEMO.PRS.2026-12-21T053622": "demo"}, False, "broken",
             "DIETPRS.PRS has changed before its backup was whole"),
            ("a file that was never there", dict(self.OLD, **{"PEOPLE/X.PRS": "x"}), {}, False, "broken",
             "PEOPLE/X.PRS is neither old nor new"),
            ("the menu is back but the change is not on the disk", half, self.BACKED, True, "broken",
             "not all on the disk when the menu came back"),
            ("the menu is back and so is the change", self.NEW, self.BACKED, True, "new", ""),
        ]
        for name, files, backups, menu, want, why in cases:
            with self.subTest(name):
                kind, problems = self.verdict(files, backups, menu)
                self.assertEqual(kind, want, problems)
                if why:
                    self.assertTrue(any(why in p for p in problems), problems)

    def test_the_note_of_kept_copies_is_no_copy(self):
        backed = dict(self.BACKED, **{"KEPT.LOG": "one line"})
        self.assertEqual(self.verdict(self.NEW, backed)[0], "new")
        self.assertEqual(self.verdict(self.OLD, {"KEPT.LOG": "half a line"})[0], "old")

    def test_scratch_files_are_counted_not_judged(self):
        kind, _ = self.verdict(self.OLD, {}, scratch=["PEOPLE/.nutrona-12-0", power_cut.BACKUPS + ".nutrona-1"])
        self.assertEqual(kind, "old")
        self.assertEqual(len(tree(self.OLD, scratch=["PEOPLE/.nutrona-12-0"]).scratch()), 1)


def fat_tree(files, backups=None, log=None, intents=()):
    """A FAT disk's listing (upper-case names) with KEPT.LOG's bytes dumped."""
    hashes = {p: "h-" + v for p, v in files.items()}
    for name, v in (backups or {}).items():
        hashes[power_cut.BACKUPS + name] = "h-" + v
    for p in intents:
        hashes[p] = "h-intent"
    dumps = {}
    if log is not None:
        hashes[power_cut.KEPT_LOG] = "h-log"
        dumps[power_cut.KEPT_LOG] = log.encode()
    return power_cut.Tree(hashes, dumps, True)


class KeptCopiesOnFat(unittest.TestCase):
    """On FAT a copy is named NUxxxxxx.EXT and only KEPT.LOG's line says what it is a copy of."""
    OLD = {"PEOPLE/DIETPRS.PRS": "dir-old", "PEOPLE/DEMO.PRS": "demo", "PEOPLE/ANNS.PRS": "ann"}
    NEW = {"PEOPLE/DIETPRS.PRS": "dir-new", "PEOPLE/ANNS.PRS": "ann"}
    # An earlier run on ext4 left a long-named copy and its two-field line.
    EARLIER = {"ANNS.PRS.2026-11-30T101500": "ann-older"}
    EARLIER_LOG = "ANNS.PRS.2026-11-30T101500\t1.3\n"
    LOG = EARLIER_LOG + ("NU00000A.PRS\t2\tDIETPRS.PRS.2026-12-21T083000\n"
                         "NU00000B.PRS\t2\tDEMO.PRS.2026-12-21T083000\n")
    BACKED = dict(EARLIER, **{"NU00000A.PRS": "dir-old", "NU00000B.PRS": "demo"})
    KNOWN = {"h-dir-old": people("DEMO", "ANNS"), "h-dir-new": people("ANNS")}

    def verdict(self, files, backups, log, intents=()):
        return power_cut.classify(fat_tree(files, backups, log, intents), fat_tree(self.OLD, self.EARLIER,
                                  self.EARLIER_LOG), fat_tree(self.NEW, self.BACKED, self.LOG), self.KNOWN, False)

    def test_cases(self):
        half = dict(self.OLD, **{"PEOPLE/DIETPRS.PRS": "dir-new"})
        one_line = self.EARLIER_LOG + "NU00000A.PRS\t2\tDIETPRS.PRS.2026-12-21T083000\n"
        cases = [
            ("every copy mapped and whole, the change made", self.NEW, self.BACKED, self.LOG, "new", ""),
            ("mapped whole copies before the change", self.OLD, self.BACKED, self.LOG, "old", ""),
            ("the directory new while its mapped copy is whole", half, self.BACKED, self.LOG, "mixed", ""),
            ("a mapped copy with other bytes", self.OLD, dict(self.BACKED, **{"NU00000B.PRS": "dem"}), self.LOG,
             "broken", "NU00000B.PRS is not a whole copy of the old DEMO.PRS"),
            ("a copy that no line names", self.OLD, dict(self.EARLIER, **{"NU00000B.PRS": "demo"}), one_line,
             "broken", "NU00000B.PRS is no backup of a file that was there (no line of KEPT.LOG"),
            ("a line with no copy is nothing", self.OLD, self.EARLIER, self.LOG, "old", ""),
            ("a torn last line names nothing", self.OLD, dict(self.EARLIER, **{"NU00000B.PRS": "demo"}),
             one_line + "NU00000B.PRS\t2\tDEMO.PR", "broken", "NU00000B.PRS is no backup"),
            ("a line whose long name has another extension than the copy", self.OLD,
             dict(self.EARLIER, **{"NU00000B.ALL": "demo"}),
             self.EARLIER_LOG + "NU00000B.ALL\t2\tDEMO.PRS.2026-12-21T083000\n", "broken", "is no backup"),
            ("the directory changed while its copy has no line", half,
             dict(self.EARLIER, **{"NU00000A.PRS": "dir-old"}), self.EARLIER_LOG, "broken",
             "DIETPRS.PRS has changed before its backup was whole"),
            ("the directory changed, its copy not yet made", half, self.EARLIER, one_line, "broken",
             "DIETPRS.PRS has changed before its backup was whole"),
            ("no log at all", self.OLD, dict(self.EARLIER, **{"NU00000A.PRS": "dir-old"}), None, "broken",
             "is no backup"),
            ("the earlier run's copy gone", self.OLD, {}, self.EARLIER_LOG, "broken",
             "ANNS.PRS.2026-11-30T101500, a backup kept before, is gone"),
            ("the earlier run's copy changed", self.OLD, {"ANNS.PRS.2026-11-30T101500": "ann"}, self.EARLIER_LOG,
             "broken", "a backup kept before, is changed"),
        ]
        for name, files, backups, log, want, why in cases:
            with self.subTest(name):
                kind, problems = self.verdict(files, backups, log)
                self.assertEqual(kind, want, problems)
                if why:
                    self.assertTrue(any(why in p for p in problems), problems)

    def test_an_earlier_copy_with_the_old_bytes_is_no_backup_of_this_change(self):
        # A copy an earlier run kept of the very bytes the change replaces must not stand in for the
        # copy the change itself keeps.
        old_backups = dict(self.EARLIER, **{"DIETPRS.PRS.2026-11-30T101500": "dir-old"})
        half = dict(self.OLD, **{"PEOPLE/DIETPRS.PRS": "dir-new"})
        kind, problems = power_cut.classify(
            fat_tree(half, old_backups, self.EARLIER_LOG), fat_tree(self.OLD, old_backups, self.EARLIER_LOG),
            fat_tree(self.NEW, dict(self.BACKED, **old_backups), self.LOG), self.KNOWN, False)
        self.assertEqual(kind, "broken")
        self.assertTrue(any("DIETPRS.PRS has changed before" in p for p in problems), problems)

    def test_an_intent_record_left_after_the_start_is_broken_and_no_data_file(self):
        for name in ("PEOPLE/NUTRONA.INT", "NUTRONA.INT", "PEOPLE/.NUTRONA-INTENT"):
            with self.subTest(name):
                kind, problems = self.verdict(self.OLD, self.EARLIER, self.EARLIER_LOG, intents=[name])
                self.assertEqual(kind, "broken")
                self.assertEqual(problems, ["%s: an intent record is left after the start" % name])
                self.assertEqual(power_cut.faults(problems), {"an intent record left"})

    def test_long_named_copies_on_fat_still_map_by_name(self):
        t = fat_tree({}, {"DIETPRS.PRS.2026-12-21T083000-2": "x", "NU00000A.PRS": "y"}, self.LOG)
        self.assertEqual(t.origin(power_cut.BACKUPS + "DIETPRS.PRS.2026-12-21T083000-2"), "DIETPRS.PRS")
        self.assertEqual(t.origin(power_cut.BACKUPS + "NU00000A.PRS"), "DIETPRS.PRS")
        self.assertIsNone(t.origin(power_cut.BACKUPS + "NU00000C.PRS"))
        self.assertIsNone(t.origin(power_cut.BACKUPS + "NOTACOPY.TXT"))
        # A name without an extension is copied as .BAK.
        t = fat_tree({}, {"NU0000ZZ.BAK": "x"}, "NU0000ZZ.BAK\t7.2\tREADME.2026-12-21T083000\n"
                     "NU000100.BAK\t7.2\tNOTES.TEXT.2026-12-21T083000\nNU000101.TXT\t7.2\tNOTES.TEXT.2026-12-21T083000\n")
        self.assertEqual(t.origin(power_cut.BACKUPS + "NU0000ZZ.BAK"), "README")
        # So is one whose extension is longer than three.
        self.assertEqual(t.origin(power_cut.BACKUPS + "NU000100.BAK"), "NOTES.TEXT")
        self.assertIsNone(t.origin(power_cut.BACKUPS + "NU000101.TXT"))


class Faults(unittest.TestCase):
    def test_a_broken_state_is_filed_under_what_broke(self):
        cases = [
            (["fsck: /PEOPLE/.nutrona-12-0 / Contains a free cluster (148). Assuming EOF."],
             {"fsck: scratch files only"}),
            (["fsck: /NUTRONA-BACKUP / Contains a free cluster (147). Assuming EOF."], {"fsck: the backup folder"}),
            (["fsck: /PEOPLE/.nutrona-12-0 / Contains a free cluster (148). / /PEOPLE/DIETPRS.PRS / "
              "Contains a free cluster (13)."], {"fsck: a data file"}),
            (["fsck: Inode 12 has illegal block(s)."], {"fsck: no file named"}),
            (["fsck: Orphaned long file name part \"026-12-21T064854\" / Auto-deleting."], {"fsck: no file named"}),
            (["PEOPLE/DIETPRS.PRS lists DEMO without DEMO.PRS", "PEOPLE/DEMO.PRS is neither old nor new (gone)"],
             {"listed without its file", "a file neither old nor new"}),
            (["DEMO.PRS has changed before its backup was whole on the disk"], {"a backup not whole or too late"}),
            (["NUTRONA-BACKUP/DEMO.PRS.2026-12-21T061628 is not a whole copy of the old DEMO.PRS"],
             {"a backup not whole or too late"}),
            (["NUTRONA-BACKUP/X is no backup of a file that was there"], {"a backup not whole or too late"}),
            (["the next start did not reach the menu (status 1):"], {"the next start fails"}),
            (["the change was not all on the disk when the menu came back"],
             {"the change not on the disk at the menu"}),
            (["the disk does not mount"], {"the next start fails"}),
            # Nothing of a disk that does not mount can be read: that is the one fault.
            (["the disk does not mount", "PEOPLE/DEMO.PRS is neither old nor new (gone)",
              "DEMO.PRS has changed before its backup was whole on the disk"], {"the next start fails"}),
        ]
        for problems, want in cases:
            with self.subTest(problems[0]):
                self.assertEqual(power_cut.faults(problems), want)
                self.assertTrue(want <= set(power_cut.FAULTS))

    def test_in_the_flush_that_makes_the_backup_folder_only_the_folder_itself_is_filed_apart(self):
        made = power_cut.MAKING
        cases = [
            (["fsck: /NUTRONA-BACKUP / Contains a free cluster (147). Assuming EOF."], {made}),
            (["the disk does not mount", "PEOPLE/DEMO.PRS is neither old nor new (gone)"], {made}),
            (["fsck: Orphaned long file name part \"NUTRONA-BACKUP\" / Auto-deleting."], {made}),
            # Its long name's slots not landed: fsck names it by its short name.
            (["fsck: Long filename fragment \"NUTRONA-BACKU\" found outside a LFN sequence. / /NUTRON~1 / "
              "Contains a free cluster (176). Assuming EOF."], {made}),
            (["fsck: /NUTRONA-BACKUP/KEPT.LOG / Contains a free cluster (192). Assuming EOF."],
             {"fsck: the backup folder"}),
            (["fsck: /NUTRONA-BACKUP / Contains a free cluster (147). / /PEOPLE/DIETPRS.PRS / Contains a free "
              "cluster (13)."], {"fsck: a data file"}),
            (["fsck: /NUTRONA-BACKUP / Contains a free cluster (147).", "PEOPLE/DEMO.PRS is neither old nor new "
              "(gone)"], {made, "a file neither old nor new"}),
            (["the disk does not mount", "PEOPLE/DEMO.PRS is neither old nor new (gone)"], {made}),
        ]
        for problems, want in cases:
            with self.subTest(problems[0]):
                self.assertEqual(power_cut.faults(problems, making=True), want)
        # Outside that flush the same finding is the backup folder's fault as before.
        self.assertEqual(power_cut.faults(cases[0][0]), {"fsck: the backup folder"})

    def test_in_the_flushes_that_grow_a_folder_what_fsck_finds_of_that_folder_is_filed_apart(self):
        grow = power_cut.GROWING
        free = ["fsck: /NUTRONA-BACKUP / Contains a free cluster (265). Assuming EOF.",
                "NUTRONA-BACKUP/DEMO.ALL.2026-11-30T101500, a backup kept before, is gone"]
        self.assertEqual(power_cut.faults(free, growing="/NUTRONA-BACKUP"), {grow, "a backup not whole or too late"})
        # Another folder's finding, or the grown folder's files, are theirs as before.
        self.assertEqual(power_cut.faults(free, growing="/PEOPLE"),
                         {"fsck: the backup folder", "a backup not whole or too late"})
        self.assertEqual(power_cut.faults(["fsck: /NUTRONA-BACKUP/KEPT.LOG / File size is 495 bytes, cluster "
                                           "chain length is > 512 bytes."], growing="/NUTRONA-BACKUP"),
                         {"fsck: the backup folder"})
        self.assertEqual(power_cut.faults(["fsck: Orphaned long file name part \"P\""], growing="/"),
                         {"fsck: no file named"})
        # A root grown half way does not mount; a disk with another folder grown half way still does.
        self.assertEqual(power_cut.faults(["the disk does not mount"], growing="/"), {grow})
        self.assertEqual(power_cut.faults(["the disk does not mount"], growing="/PEOPLE"), {"the next start fails"})


    def test_only_a_state_with_no_fault_but_the_kernel_s_own_steps_is_counted_apart(self):
        folder = ["fsck: /NUTRONA-BACKUP / Contains a free cluster (147). Assuming EOF."]
        gone = ["NUTRONA-BACKUP/DEMO.ALL.2026-11-30T101500, a backup kept before, is gone"]
        data = ["PEOPLE/DEMO.PRS is neither old nor new (gone)"]
        cases = [
            (folder, dict(making=True), True),
            (folder, dict(growing="/NUTRONA-BACKUP"), True),
            (["the disk does not mount"], dict(growing="/"), True),
            # Any other fault beside them is failed: a data file, an earlier copy lost, another folder.
            (folder + data, dict(making=True), False),
            (folder + gone, dict(growing="/NUTRONA-BACKUP"), False),
            (folder, dict(growing="/PEOPLE"), False),
            (["the disk does not mount"], dict(growing="/PEOPLE"), False),
            (folder, {}, False),
        ]
        for problems, where, want in cases:
            with self.subTest(problems=problems, where=where):
                self.assertEqual(power_cut.kernel_steps_only(problems, **where), want)


class Options(unittest.TestCase):
    def test_the_cuts_fall_under_every_option_the_kill_sweep_knows_as_writing(self):
        # The kill sweep's scenarios name each writing option ("option 7.3 (new food directory)").
        sweep = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e",
                             "kill_sweep_test.cpp")
        with open(sweep) as f:
            writing = set(re.findall(r'\{"option (\d+(?:\.\d+)?) \(', f.read()))
        self.assertGreaterEqual(len(writing), 10)
        self.assertEqual(set(power_cut.OPTIONS), writing)
        self.assertEqual(set(fixtures.LAYOUTS), writing)


@unittest.skipUnless(shutil.which("mkfs.fat") and shutil.which("mcopy"), "needs dosfstools and mtools")
class FullerDisks(unittest.TestCase):
    """The disks the options run on are as full as the check says: on FAT the entries a change
    touches sit in different directory sectors (16 slots each), read back from the image."""

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="power-cut-test-")
        demo = os.path.join(cls.work, "demo")
        for folder, names in (("", ["NU2-FIG.CNF", "NUTR.EXE"]), ("PEOPLE", fixtures.PEOPLE),
                              ("FOOD", fixtures.FOOD)):
            os.makedirs(os.path.join(demo, folder), exist_ok=True)
            for n in names:
                with open(os.path.join(demo, folder, n), "wb") as f:
                    f.write(n.encode() * 40)
        cls.demo = demo

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def disk(self, option, fs):
        tree = os.path.join(self.work, "%s-%s" % (option, fs))
        image = tree + ".img"
        if not os.path.exists(image):
            # The backup folder under the name the program gives it on FAT.
            power_cut.FILE_SYSTEMS[fs][1](tree, fixtures.build(option, self.demo, tree, "NUBACKUP"), image)
        with open(image, "rb") as f:
            return fatmap.Fat(f.read()), tree

    def test_each_option_s_folders_span_sectors_where_its_change_falls(self):
        # (option, {path: (first slot, last slot)}, {folder: first free slot or None where absent})
        cases = [
            ("2", {"/PEOPLE/DEMO.ALL": 14, "/PEOPLE/DEMO.PRS": 15, "/PEOPLE/DIETPRS.PRS": 16,
                   "/NUBACKUP": 17}, {"/PEOPLE": 19, "/NUBACKUP": 14, "/FOOD": 19, "/": 18}),
            ("3", {"/FOOD/FRUIT.DAT": 14, "/FOOD/CATTY.DAT": 16}, {"/FOOD": 19, "/": 17, "/NUBACKUP": None}),
            ("4", {"/NU2-FIG.CNF": 15}, {"/": 17}),
            ("5", {"/NU2-FIG.CNF": 19}, {"/": 32}),
            ("1.3", {"/PEOPLE/ANNS.PRS": 13, "/NUBACKUP/KEPT.LOG": 2}, {"/NUBACKUP": 17}),
            ("7.2", {"/PEOPLE/DIETPRS.PRS": 13}, {"/PEOPLE": 32, "/": 16, "/NUBACKUP": None}),
        ]
        for fs in ("fat12", "fat32"):
            for option, slots, free in cases:
                with self.subTest(option=option, fs=fs):
                    f, tree = self.disk(option, fs)
                    for path, slot in slots.items():
                        self.assertEqual(f.find(path).slot, slot, path)
                    for folder, first in free.items():
                        self.assertEqual(power_cut.used_slots(f, folder) if folder in f.dirs else None, first,
                                         folder)
                    # Every file of the tree is on the disk, with its bytes' size.
                    for root, _, names in os.walk(tree):
                        for n in names:
                            full = os.path.join(root, n)
                            e = f.find("/" + os.path.relpath(full, tree))
                            self.assertEqual(e.size if e else None, os.path.getsize(full), full)
        # The sizes the layouts' words give.
        f, _ = self.disk("2", "fat12")
        self.assertEqual(f.find("/NUBACKUP/KEPT.LOG").size, 495)
        self.assertEqual(f.where(f.find("/NUBACKUP")), [1])
        f, _ = self.disk("7.2", "fat12")
        self.assertEqual(f.slots_per_sector(), 16)

    def test_a_sector_is_named_by_what_it_holds(self):
        f, _ = self.disk("2", "fat12")
        people = f.dirs["/PEOPLE"]
        self.assertEqual(f.what(people[1]), "PEOPLE directory sector 1")
        self.assertEqual(f.what(f.root_start), "root directory sector 0")
        self.assertEqual(f.what(f.fat_start), "FAT sector 0")
        self.assertEqual(f.what(f.fat_start + f.fat_sectors), "FAT copy 2 sector 0")
        anns = f.find("/PEOPLE/ANNS.PRS")
        self.assertEqual(f.what(f.cluster_sectors(f.chain(anns.cluster)[-1])[0]), "data of /PEOPLE/ANNS.PRS")
        self.assertEqual(f.what(f.data_start + 2000), "a sector no file holds")


    def test_a_folder_s_growth_and_the_backup_folder_s_making_are_found_in_the_log(self):
        # The log of one flush: every sector the kernel's mcopy or mmd changed, in disk order.
        cases = [
            ("5", "fat32", ["mcopy", "{src}", "::/NEWFILE.TXT"], None, ["/"]),
            ("7.2", "fat12", ["mcopy", "{src}", "::/PEOPLE/NEWFILE.TXT"], None, ["/PEOPLE"]),
            ("7.2", "fat32", ["mmd", "::/NUBACKUP"], (0, 2), ["/"]),
            ("3", "fat12", ["mmd", "::/NUBACKUP"], (0, 2), []),
            ("4", "fat12", ["mcopy", "{src}", "::/NEWFILE.TXT"], None, []),
        ]
        src = os.path.join(self.work, "new.txt")
        with open(src, "wb") as f:
            f.write(b"new\n")
        for option, fs, cmd, making, grown in cases:
            with self.subTest(option=option, fs=fs, cmd=cmd[0]):
                self.disk(option, fs)
                image = os.path.join(self.work, "%s-%s.img" % (option, fs))
                after = image + ".after"
                shutil.copy(image, after)
                subprocess.run([cmd[0], "-i", after] + [w.format(src=src) for w in cmd[1:]], check=True,
                               env=dict(os.environ, MTOOLS_SKIP_CHECK="1"))
                with open(image, "rb") as f:
                    old = f.read()
                with open(after, "rb") as f:
                    new = f.read()
                changed = [k for k in range(len(old) // SIZE)
                           if old[k * SIZE:(k + 1) * SIZE] != new[k * SIZE:(k + 1) * SIZE]]
                blob = log_blob([(k, new[k * SIZE:(k + 1) * SIZE], 0) for k in changed] + [(0, b"", FLUSH)])
                job = CutFlush.Job()
                job.backups = power_cut.FAT_BACKUPS
                job.log, job.size = replay.read_log(blob)
                job.marks = {}
                job.fat_old, job.fat_new = fatmap.Fat(old), fatmap.Fat(new)
                self.assertEqual(power_cut.making_span(job), making and (0, len(changed) + 1))
                self.assertEqual([d for _, _, d in power_cut.growing_spans(job)], grown)


class ExfatVerdict(unittest.TestCase):
    def test_what_fsck_exfat_says_names_each_file_as_fsck_vfat_does(self):
        image = "/tmp/run/exfat-2/slot-0.img"
        torn = ("exfatprogs version : 1.2.0\n"
                "ERROR: /NUTRONA-BACKUP: the checksum of a file is wrong at 0x20f1e0. Delete (y/N)? n\n"
                "%s: corrupted. directories 4, files 39\n%s: files corrupted 1, files fixed 0\n" % (image, image))
        cases = [
            ("clean", 0, "exfatprogs version : 1.2.0\n%s: clean. directories 4, files 39\n" % image, None),
            ("a folder's entry torn", 1, torn,
             "/NUTRONA-BACKUP / the checksum of a file is wrong at 0x20f1e0. Delete (y/N)? n"),
            ("nothing said", 4, "", "fsck.exfat ended with status 4"),
        ]
        for what, status, out, want in cases:
            with self.subTest(what):
                self.assertEqual(power_cut.exfat_verdict(status, out, image), want)
        # Filed as the backup folder's, not as a data file's.
        said = power_cut.exfat_verdict(1, torn, image)
        self.assertEqual(power_cut.faults(["fsck: " + said]), {"fsck: the backup folder"})


class CutFlush(unittest.TestCase):
    class Job:
        pass

    def test_the_flush_a_state_is_cut_in_and_what_of_it_landed(self):
        job = self.Job()
        job.log = States().log()
        self.assertEqual(power_cut.cut_flush(job, replay.State("prefix", 2)), (0, 4, [0, 1], [2]))
        # A prefix that ends where a flush ends, or before the flush's first write, was cut in none.
        self.assertIsNone(power_cut.cut_flush(job, replay.State("prefix", 4)))
        self.assertIsNone(power_cut.cut_flush(job, replay.State("prefix", 3)))
        self.assertEqual(power_cut.cut_flush(job, replay.State("reordered", 4, [7, 6])), (4, 10, [7, 6], [5, 8]))


class FatFsck(unittest.TestCase):
    HEAD = "fsck.fat 4.2 (2021-01-31)\n"
    TAIL = "\nLeaving filesystem unchanged.\n/tmp/x.img: 17 files, 145/2847 clusters\n"
    DIRTY = "Dirty bit is set. Fs was not properly unmounted and some data may be corrupt.\n" \
            " Automatically removing dirty bit.\n"

    def test_cases(self):
        cases = [
            ("clean", 0, "", True, set()),
            ("the dirty bit", 1, self.DIRTY, True, set()),
            ("the FAT copies one sector apart", 1, "FATs differ but appear to be intact.\n  Using first FAT.\n"
             + self.DIRTY, True, {"FAT copies differ"}),
            ("a cluster taken for an entry that never landed", 1, "Reclaimed 1 unused cluster (512 bytes).\n",
             True, {"unused clusters reclaimed"}),
            ("a file on a free cluster", 1, "/NU2-FIG.CNF\n  Contains a free cluster (8). Assuming EOF.\n"
             "/NU2-FIG.CNF\n  File size is 476 bytes, cluster chain length is 0 bytes.\n"
             "  Truncating file to 0 bytes.\n" + self.DIRTY, False, set()),
            ("FAT32's dirty bit, which its backup boot sector lacks, and its stale free count", 1,
             "There are differences between boot sector and its backup.\n"
             "This is mostly harmless. Differences: (offset:original/backup)\n  65:01/00\n"
             "  Not automatically fixing this.\nFree cluster summary wrong (80479 vs. really 80480)\n"
             "  Auto-correcting.\n" + self.DIRTY, True, {"free count stale"}),
            ("a boot sector that differs from its backup elsewhere", 1,
             "There are differences between boot sector and its backup.\n"
             "This is mostly harmless. Differences: (offset:original/backup)\n  65:01/00\n  13:08/04\n"
             "  Not automatically fixing this.\n", False, set()),
            ("cross-linked files", 1, "/A.DAT and\n/B.DAT\n  share clusters.\n", False, set()),
            ("fsck could not read the disk", 8, "", False, set()),
        ]
        for name, status, body, clean, traces in cases:
            with self.subTest(name):
                problem, got = power_cut.fat_verdict(status, self.HEAD + body + self.TAIL)
                if not clean and body:
                    self.assertIn(body.splitlines()[0].strip(), problem)
                self.assertEqual(problem is None, clean, problem)
                self.assertEqual(got, traces)


if __name__ == "__main__":
    unittest.main()
