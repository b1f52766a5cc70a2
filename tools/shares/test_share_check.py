"""The share check's own verdicts: what counts as a lost change, the request counters it reads, and
the quoting of the command lines it sends into the machine."""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import share_check as sc  # noqa: E402


class Lost(unittest.TestCase):
    def test_cases(self):
        before = {"calories_used": "2250", "calories_eaten": "2090"}
        for name, mid, final, want in [
            ("kept", {"calories_used": "2250", "calories_eaten": "2222"},
             {"calories_used": "1111", "calories_eaten": "2222"}, []),
            ("written over by the other desk's old read", {"calories_used": "2250", "calories_eaten": "2222"},
             {"calories_used": "1111", "calories_eaten": "2090"}, ["B calories_eaten->2222 now 2090"]),
            ("changed again by a later save", {"calories_used": "2250", "calories_eaten": "2222"},
             {"calories_used": "2250", "calories_eaten": "3333"}, ["B calories_eaten->2222 now 3333"]),
            ("nothing changed by the desk", dict(before), {"calories_used": "1", "calories_eaten": "2"}, []),
            ("a day that could not be read", dict(before), None, ["(a day could not be read)"]),
        ]:
            with self.subTest(name):
                self.assertEqual(sc.lost(before, mid, final, "B"), want)


class Counter(unittest.TestCase):
    """counter() of desk.sh over the two files the check reads (their layout as the kernel writes it)."""

    def count(self, text, key):
        with tempfile.NamedTemporaryFile("w", delete=False) as f:
            f.write(text)
        try:
            out = subprocess.run(["bash", "-c", '. "$0" && counter "$1" "$2"',
                                  os.path.join(HERE, "desk.sh"), f.name, key],
                                 stdout=subprocess.PIPE, check=True, text=True).stdout
        finally:
            os.remove(f.name)
        return int(out)

    def test_cases(self):
        nfs = "net 0 0 0 0\nrpc 1234 0 0\nproc3 22 0 5 6\nproc4 59 0 1 2\n"
        smb = ("Resources in use\nCIFS Session: 2\n\n1) \\\\127.0.0.1\\data\nSMBs: 40\nBytes read: 10\n"
               "2) \\\\127.0.0.1\\data\nSMBs: 2 Oplocks breaks: 0\n")
        for name, text, key, want in [
            ("the RPC calls, not the other lines' numbers", nfs, "rpc", 1234),
            ("every session's requests added up", smb, "SMBs:", 42),
            ("a key at the start of a line only", "x rpc 5\n", "rpc", 0),
            ("no such line", "", "rpc", 0),
        ]:
            with self.subTest(name):
                self.assertEqual(self.count(text, key), want)


class Quote(unittest.TestCase):
    def test_words_reach_the_machine_as_they_are(self):
        for word in ["plain", "wait:What would you like to do?", "it's", "a b", "$HOME", "x;y", "*"]:
            with self.subTest(word):
                out = subprocess.run(["bash", "-c", "printf '%s' " + sc.quote(word)], stdout=subprocess.PIPE,
                                     check=True, text=True).stdout
                self.assertEqual(out, word)


if __name__ == "__main__":
    unittest.main()
