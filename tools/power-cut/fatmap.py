"""Reads a FAT12/16/32 image as far as the power-cut check needs: where each directory's sectors
are, which slot of which sector each entry takes, and what a sector of the disk holds (the FAT, a
directory's n-th sector, a file's data), so a write of the log can be named."""
import struct

ATTR_LFN, ATTR_DIR, ATTR_VOLUME = 0x0F, 0x10, 0x08
SLOT = 32


class Entry:
    __slots__ = ("path", "name", "short", "first_slot", "slot", "cluster", "size", "is_dir")

    def __init__(self, path, name, short, first_slot, slot, cluster, size, is_dir):
        self.path, self.name, self.short, self.first_slot, self.slot = path, name, short, first_slot, slot
        self.cluster, self.size, self.is_dir = cluster, size, is_dir

    @property
    def slots(self):
        """The slots the entry takes, its long name's first."""
        return list(range(self.first_slot, self.slot + 1))


class Fat:
    def __init__(self, image):
        self.image = image
        b = image
        self.bps, self.spc, reserved, self.nfats, root_entries = struct.unpack_from("<HBHBH", b, 11)
        total = struct.unpack_from("<H", b, 19)[0] or struct.unpack_from("<I", b, 32)[0]
        fatsz = struct.unpack_from("<H", b, 22)[0] or struct.unpack_from("<I", b, 36)[0]
        self.fat_start, self.fat_sectors = reserved, fatsz
        self.root_start = reserved + self.nfats * fatsz
        self.root_sectors = (root_entries * SLOT + self.bps - 1) // self.bps
        self.data_start = self.root_start + self.root_sectors
        clusters = (total - self.data_start) // self.spc
        self.bits = 12 if clusters < 4085 else 16 if clusters < 65525 else 32
        self.root_cluster = struct.unpack_from("<I", b, 44)[0] if self.bits == 32 else 0
        self.entries, self.dirs = [], {}  # path -> list of its sectors, in order
        self._walk("", self._root_sectors())

    def next_cluster(self, c):
        off = self.fat_start * self.bps
        if self.bits == 12:
            v = struct.unpack_from("<H", self.image, off + c * 3 // 2)[0]
            v = v >> 4 if c & 1 else v & 0xFFF
            return None if v >= 0xFF8 or v < 2 else v
        if self.bits == 16:
            v = struct.unpack_from("<H", self.image, off + c * 2)[0]
            return None if v >= 0xFFF8 or v < 2 else v
        v = struct.unpack_from("<I", self.image, off + c * 4)[0] & 0x0FFFFFFF
        return None if v >= 0x0FFFFFF8 or v < 2 else v

    def chain(self, c):
        out, seen = [], set()
        while c is not None and c not in seen and len(out) < 1 << 16:
            seen.add(c)
            out.append(c)
            c = self.next_cluster(c)
        return out

    def cluster_sectors(self, c):
        first = self.data_start + (c - 2) * self.spc
        return list(range(first, first + self.spc))

    def _root_sectors(self):
        if self.bits == 32:
            return [s for c in self.chain(self.root_cluster) for s in self.cluster_sectors(c)]
        return list(range(self.root_start, self.root_start + self.root_sectors))

    def _walk(self, path, sectors):
        self.dirs[path or "/"] = sectors
        raw = b"".join(self.image[s * self.bps:(s + 1) * self.bps] for s in sectors)
        lfn, lfn_first = [], None
        for i in range(len(raw) // SLOT):
            e = raw[i * SLOT:(i + 1) * SLOT]
            if e[0] == 0:
                break
            if e[0] == 0xE5:
                lfn, lfn_first = [], None
                continue
            attr = e[11]
            if attr == ATTR_LFN:
                if e[0] & 0x40:
                    lfn, lfn_first = [], i
                part = e[1:11] + e[14:26] + e[28:32]
                lfn.insert(0, part.decode("utf-16-le", "replace").split("\0")[0].rstrip("\uffff"))
                continue
            if attr & ATTR_VOLUME:
                lfn, lfn_first = [], None
                continue
            stem, ext = e[0:8].decode("latin-1").rstrip(), e[8:11].decode("latin-1").rstrip()
            short = stem + ("." + ext if ext else "")
            name = "".join(lfn) if lfn else short
            first = lfn_first if lfn else i
            lfn, lfn_first = [], None
            if short in (".", ".."):
                continue
            hi, lo = struct.unpack_from("<H", e, 20)[0], struct.unpack_from("<H", e, 26)[0]
            cluster = (hi << 16 | lo) if self.bits == 32 else lo
            full = path + "/" + name
            ent = Entry(full, name, short, first, i, cluster, struct.unpack_from("<I", e, 28)[0],
                        bool(attr & ATTR_DIR))
            self.entries.append(ent)
            if ent.is_dir and cluster >= 2:
                self._walk(full, [s for c in self.chain(cluster) for s in self.cluster_sectors(c)])

    def slots_per_sector(self):
        return self.bps // SLOT

    def where(self, entry):
        """The directory sectors (0-based, within its directory) its slots take."""
        per = self.slots_per_sector()
        return sorted({s // per for s in entry.slots})

    def find(self, path):
        for e in self.entries:
            if e.path.upper() == path.upper():
                return e
        return None

    def what(self, sector):
        """What the disk's sector holds, in words: "FAT", "root directory sector 1", "PEOPLE
        directory sector 0", "data of /PEOPLE/ANNS.PRS", "free space"."""
        if sector < self.fat_start:
            return "boot sector" if sector == 0 else "reserved sector %d" % sector
        if sector < self.root_start:
            k = (sector - self.fat_start) % self.fat_sectors
            n = (sector - self.fat_start) // self.fat_sectors
            return "FAT%s sector %d" % ("" if n == 0 else " copy %d" % (n + 1), k)
        for path, secs in self.dirs.items():
            if sector in secs:
                return "%s directory sector %d" % ("root" if path == "/" else path.lstrip("/"), secs.index(sector))
        for e in self.entries:
            if not e.is_dir and e.cluster >= 2:
                for c in self.chain(e.cluster):
                    if sector in self.cluster_sectors(c):
                        return "data of " + e.path
        return "a sector no file holds"
