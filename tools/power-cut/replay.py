"""Reads the write log of a dm-log-writes device and builds the disks a power cut could leave.

The log device holds a super block (magic, version, number of entries, sector size) in its first
sector and then one entry after another: a sector with the entry's header (sector, number of
sectors, flags, length of its data), followed by the written sectors; a mark keeps its name in the
header's sector instead. The target logs a write only once a flush covers it, so the writes logged
between two flush entries are the ones a cut during that flush may leave in any subset and order; a
FUA write is on the disk once it appears. Sector numbers count in the log's sector size.
"""
import random
import struct

MAGIC = 0x6A736677736872
FLUSH, FUA, DISCARD, MARK, METADATA = 1, 2, 4, 8, 16


class Entry:
    __slots__ = ("index", "sector", "count", "flags", "data", "mark")

    def __init__(self, index, sector, count, flags, data=b"", mark=None):
        self.index, self.sector, self.count, self.flags, self.data, self.mark = \
            index, sector, count, flags, data, mark

    @property
    def is_write(self):
        return self.mark is None and (self.count > 0 or self.flags & DISCARD)

    def __repr__(self):
        what = "mark %s" % self.mark if self.mark is not None else \
            "write %d+%d" % (self.sector, self.count) if self.count else "flush"
        return "<%d %s flags=%d>" % (self.index, what, self.flags)


def read_log(blob):
    """The entries of a log device's bytes, in log order."""
    magic, version, count, size = struct.unpack_from("<QQQI", blob, 0)
    if magic != MAGIC:
        raise ValueError("no dm-log-writes super block (magic %x)" % magic)
    if version != 1:
        raise ValueError("dm-log-writes log version %d" % version)
    entries, pos = [], size
    for i in range(count):
        if pos + size > len(blob):
            raise ValueError("the log ends inside entry %d of %d" % (i, count))
        sector, n, flags, length = struct.unpack_from("<QQQQ", blob, pos)
        pos += size
        if flags & MARK:
            name = blob[pos - size + 32:pos - size + 32 + length].decode("ascii", "replace")
            entries.append(Entry(i, sector, 0, flags, mark=name))
        elif flags & DISCARD:
            entries.append(Entry(i, sector, n, flags))
        else:
            entries.append(Entry(i, sector, n, flags, blob[pos:pos + n * size]))
            pos += n * size
    return entries, size


def apply(image, entries, size):
    """Writes the entries' data into `image` (a bytearray) in the order given; a discard reads back
    as zeros, the worst a device may do with it."""
    for e in entries:
        if e.mark is not None or not e.count:
            continue
        start = e.sector * size
        if start + e.count * size > len(image):
            raise ValueError("entry %d writes past the end of the disk" % e.index)
        image[start:start + e.count * size] = e.data if not e.flags & DISCARD else bytes(e.count * size)
    return image


def mark_index(entries, name):
    for e in entries:
        if e.mark == name:
            return e.index
    return None


def intervals(entries):
    """The writes between flushes: a list of (first index, last index + 1) over `entries`, each
    ending at (and holding) its flush entry, the last one at the end of the log."""
    out, start = [], 0
    for e in entries:
        if e.flags & FLUSH:
            out.append((start, e.index + 1))
            start = e.index + 1
    if start < len(entries):
        out.append((start, len(entries)))
    return out


class State:
    """One disk a cut may leave: the log's first `base` entries, then `extra` (indexes, in the order
    they land) of the interval that was being flushed."""

    def __init__(self, kind, base, extra=(), note=""):
        self.kind, self.base, self.extra, self.note = kind, base, tuple(extra), note

    def entries(self, log):
        return log[:self.base] + [log[i] for i in self.extra]

    def describe(self):
        if not self.extra:
            return "%s: the first %d entries%s" % (self.kind, self.base, self.note)
        return "%s: the first %d entries, then %s%s" % (self.kind, self.base, ",".join(map(str, self.extra)),
                                                       self.note)


def prefix_states(entries):
    """A cut after each entry that writes (and before the first)."""
    states = [State("prefix", 0)]
    for e in entries:
        if e.is_write:
            states.append(State("prefix", e.index + 1))
    return states


def flushed_together(entries):
    """(the interval's first index, its writes by index) for each flush interval of more than one."""
    for start, end in intervals(entries):
        writes = [e.index for e in entries[start:end] if e.is_write]
        if len(writes) >= 2:
            yield start, writes


def reordered_states(entries, per_interval, rng):
    """Within each flush interval: a cut at a random point of it, with every FUA write before that
    point landed and a random subset of the other writes, landing in random order."""
    states = []
    for start, writes in flushed_together(entries):
        seen = set()
        for _ in range(per_interval * 4):
            if len(seen) >= per_interval:
                break
            cut = rng.randint(1, len(writes))
            landed = [i for i in writes[:cut] if entries[i].flags & FUA or rng.random() < 0.5]
            rng.shuffle(landed)
            key = tuple(landed)
            # A subset in log order that is a prefix is a prefix state already.
            if key in seen or list(key) == writes[:len(key)]:
                continue
            seen.add(key)
            states.append(State("reordered", start, landed))
    return states


def omission_states(entries):
    """Within each flush interval, every write left out while the others of the interval landed,
    and every write landed alone (with the FUA writes before it): the cuts that split two writes the
    kernel means to land together, such as a FAT link and the end mark of the cluster it links,
    found for sure and not by chance."""
    states = []
    for start, writes in flushed_together(entries):
        seen = set()
        for k, i in enumerate(writes):
            fua_before = [w for w in writes[:k] if entries[w].flags & FUA]
            for landed in ([w for w in writes if w != i] if not entries[i].flags & FUA else None,
                           fua_before + [i]):
                # A prefix of the interval's writes in log order is a prefix state already.
                if landed is None or landed == writes[:len(landed)] or tuple(landed) in seen:
                    continue
                seen.add(tuple(landed))
                states.append(State("reordered", start, landed))
    return states


def menu_state(entries, name="menu"):
    """What the disk held for sure when the menu came back: every entry logged before the mark (the
    target logs a write only once it has been flushed, or at once for FUA)."""
    i = mark_index(entries, name)
    return None if i is None else State("menu", i, note=" (the menu was back)")


def plan(entries, prefixes=None, per_interval=4, seed=1):
    """The states to check: the menu's state, every prefix (or `prefixes` of them, spread evenly with
    the change's own writes first), and reorderings inside each flush interval: sampled, and where
    every prefix is checked also each write of an interval left out and landed alone."""
    rng = random.Random(seed)
    states = []
    m = menu_state(entries)
    if m:
        states.append(m)
    pre = prefix_states(entries)
    if prefixes is not None and len(pre) > prefixes:
        lo = mark_index(entries, "confirm") or 0
        hi = mark_index(entries, "menu") or len(entries)
        inside = [s for s in pre if lo <= s.base <= hi + 1]
        outside = [s for s in pre if s not in inside]
        pick = spread(inside, prefixes * 3 // 4)
        pick += spread(outside, prefixes - len(pick))
        pre = sorted(pick, key=lambda s: s.base)
    states += pre
    reo = reordered_states(entries, per_interval, rng)
    if prefixes is not None:
        reo = spread(reo, max(1, prefixes // 2))
    else:
        have = {(s.base, s.extra) for s in reo}
        reo += [s for s in omission_states(entries) if (s.base, s.extra) not in have]
    return states + reo


def spread(items, n):
    if n <= 0:
        return []
    if len(items) <= n:
        return list(items)
    step = len(items) / n
    return [items[int(i * step)] for i in range(n)]
