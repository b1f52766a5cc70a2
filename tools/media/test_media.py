"""The verdicts of the DOS and media checks, on made-up listings and trees: each fault they are
there to find is found, and a disk as it should be passes."""
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import dos_check  # noqa: E402
import media  # noqa: E402

# DIR of A:\ as DOSBox 0.74 prints it, where a long name's short slot is what DOS knows.
ROOT_DIR = """Directory of A:\\.
FOOD           <DIR>            05-01-2027  2:35
NU2-FIG  CNF                476 05-01-2027  2:35
NUTRON~1       <DIR>            05-01-2027  2:35
JDOE     PRS             22,320 05-01-2027  2:35
README                       12 05-01-2027  2:35
    3 File(s)               549 Bytes.
    2 Dir(s)          1,383,424 Bytes free.
"""
SUB_DIR = """Directory of A:\\FOOD\\.
.              <DIR>            05-01-2027  2:35
..             <DIR>            05-01-2027  2:35
CATTY    DAT                180 05-01-2027  2:35
"""


class DosListing(unittest.TestCase):
    def test_the_names_dir_gives(self):
        self.assertEqual(dos_check.dir_names(ROOT_DIR), ["FOOD", "NU2-FIG.CNF", "NUTRON~1", "JDOE.PRS", "README"])
        self.assertEqual(dos_check.dir_names(SUB_DIR), ["CATTY.DAT"])
        self.assertEqual(dos_check.dir_names(""), [])

    def test_what_dos_sees_otherwise_is_found(self):
        files = {"NU2-FIG.CNF": media.sha(b"cnf"), "FOOD/CATTY.DAT": media.sha(b"catty")}
        listing = {"": "FOOD           <DIR>            05-01-2027  2:35\n"
                       "NU2-FIG  CNF                  3 05-01-2027  2:35\n", "FOOD": SUB_DIR}
        cases = [
            ("as written", {"NU2-FIG.CNF": b"cnf", "FOOD/CATTY.DAT": b"catty"}, listing, []),
            ("not found by name", {"NU2-FIG.CNF": None, "FOOD/CATTY.DAT": b"catty"}, listing,
             ["NU2-FIG.CNF: DOS cannot copy it by its name"]),
            ("other bytes", {"NU2-FIG.CNF": b"cnf", "FOOD/CATTY.DAT": b"cat"}, listing,
             ["FOOD/CATTY.DAT: DOS reads other bytes than the program wrote"]),
            ("a short name not the file's", {"NU2-FIG.CNF": b"cnf", "FOOD/CATTY.DAT": b"catty"},
             dict(listing, FOOD=SUB_DIR.replace("CATTY    DAT", "~1       DAT")),
             ["DIR of A:\\FOOD lists ~1.DAT where the disk holds CATTY.DAT"]),
        ]
        for what, copied, dirs, want in cases:
            with self.subTest(what):
                self.assertEqual(dos_check.compare(files, dirs, copied), want)


class Verdict(unittest.TestCase):
    OLD = {"NU2-FIG.CNF": "c0", "PEOPLE/DIETPRS.PRS": "d0", "PEOPLE/DEMO.PRS": "p0"}
    HOST = {"NU2-FIG.CNF": "c0", "PEOPLE/DIETPRS.PRS": "d1", "NUTRONA-BACKUP/KEPT.LOG": "l",
            "NUTRONA-BACKUP/DIETPRS.PRS.2027-01-05T101010": "d0", "NUTRONA-BACKUP/DEMO.PRS.2027-01-05T101010": "p0"}
    NEW = {"NU2-FIG.CNF": "c0", "PEOPLE/DIETPRS.PRS": "d1", "NUBACKUP/KEPT.LOG": "l2",
           "NUBACKUP/NU000000.PRS": "d0", "NUBACKUP/NU000001.PRS": "p0"}

    def test_each_fault_after_a_finished_option_is_named(self):
        cases = [
            ("as on the host", {}, [], []),
            ("a data file left", {"PEOPLE/DEMO.PRS": "p0"}, [], ["PEOPLE/DEMO.PRS: left"]),
            ("a data file not new", {"PEOPLE/DIETPRS.PRS": "d0"}, [],
             ["PEOPLE/DIETPRS.PRS: other bytes than the option writes on the host"]),
            ("a data file gone", {}, ["NU2-FIG.CNF"], ["NU2-FIG.CNF: missing"]),
            ("an intent record left", {"PEOPLE/NUTRONA.INT": "i"}, [],
             ["PEOPLE/NUTRONA.INT: the program's own file is left"]),
            ("a scratch file left", {"NUBACKUP/.nutrona-12-0": "s"}, [],
             ["NUBACKUP/.nutrona-12-0: the program's own file is left"]),
            ("a copy that is no old file", {"NUBACKUP/NU000001.PRS": "x"}, [],
             ["NUBACKUP/NU000001.PRS: a kept copy that is no old file"]),
            ("a copy missing", {}, ["NUBACKUP/NU000001.PRS"], ["1 copies kept where the host's run keeps 2"]),
        ]
        for what, more, less, want in cases:
            with self.subTest(what):
                new = dict(self.NEW, **more)
                for p in less:
                    del new[p]
                self.assertEqual(media.judge(self.OLD, new, self.HOST, "NUBACKUP"), want)

    def test_a_copy_kept_before_must_stay(self):
        old = dict(self.OLD, **{"NUBACKUP/NU00000Z.PRS": "e"})
        new = dict(self.NEW, **{"NUBACKUP/NU00000Z.PRS": "e2"})
        self.assertEqual(media.judge(old, new, self.HOST, "NUBACKUP"),
                         ["NUBACKUP/NU00000Z.PRS: a copy kept before is changed"])


if __name__ == "__main__":
    unittest.main()
