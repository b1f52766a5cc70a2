"""The small virtual machines of the checks: Debian's kernel booted in qemu (TCG) with a busybox
initramfs built here, whose first process (tools/vm/init) answers shell commands on the second
serial port. Shared by the Linux console check and the power-cut check."""
import glob
import json
import os
import socket
import stat
import subprocess
import time

HERE = os.path.dirname(os.path.abspath(__file__))
# What init prints after each command's output, before its status.
END = b"<<END>> "


def newest_kernel():
    kernels = sorted(glob.glob("/boot/vmlinuz-*"))
    if not kernels:
        raise SystemExit("no kernel in /boot (install linux-image-amd64)")
    return kernels[-1]


def cpio_newc(entries):
    """An uncompressed initramfs archive from (path, mode, data) entries."""
    out = bytearray()
    for ino, (path, mode, data) in enumerate(entries + [("TRAILER!!!", 0, b"")], start=1):
        name = path.encode() + b"\0"
        fields = [ino, mode, 0, 0, 1, 0, len(data), 0, 0, 0, 0, len(name), 0]
        out += b"070701" + b"".join(b"%08X" % f for f in fields) + name
        out += b"\0" * (-len(out) % 4) + data
        out += b"\0" * (-len(out) % 4)
    return bytes(out)


class Initramfs:
    """busybox, the shared init and a setup script that init sources before it answers; add the
    rest with add_file, add_program (with the shared libraries it needs) and add_modules."""

    def __init__(self, setup):
        self.entries, self.dirs = [], set()
        for d in ("bin", "dev", "proc", "sys", "tmp"):
            self._dir(d)
        self.add_file("/init", os.path.join(HERE, "init"))
        self.add_file("/etc/vm-setup", setup, 0o644)
        self.add_file("/bin/busybox", "/bin/busybox")

    def _dir(self, d):
        if d not in self.dirs:
            self.dirs.add(d)
            self.entries.append((d, stat.S_IFDIR | 0o755, b""))

    def _dirs_of(self, path):
        parts = path.strip("/").split("/")[:-1]
        for i in range(1, len(parts) + 1):
            self._dir("/".join(parts[:i]))

    def add_data(self, path, data, mode=0o644):
        self._dirs_of(path)
        self.entries.append((path.strip("/"), stat.S_IFREG | mode, data))

    def add_file(self, path, src, mode=0o755):
        with open(src, "rb") as f:
            self.add_data(path, f.read(), mode)

    def add_program(self, path, src):
        self.add_file(path, src)
        ldd = subprocess.run(["ldd", src], stdout=subprocess.PIPE, check=False, timeout=20).stdout.decode()
        for line in ldd.splitlines():
            words = line.split()
            lib = words[2] if "=>" in words and len(words) > 2 and words[2].startswith("/") else \
                words[0] if words and words[0].startswith("/") else None
            if lib and lib.strip("/") not in {e[0] for e in self.entries}:
                self.add_file(lib, os.path.realpath(lib))

    def add_tree(self, path, src, mode=0o644):
        for root, _, files in os.walk(src):
            for name in sorted(files):
                full = os.path.join(root, name)
                self.add_file(path.rstrip("/") + "/" + os.path.relpath(full, src), full, mode)

    def add_modules(self, kernel, names):
        """The kernel's modules of these names and what they need, in an order insmod can load them,
        listed in /etc/modules. A name the kernel has built in is skipped."""
        release = os.path.basename(kernel)[len("vmlinuz-"):]
        base = "/lib/modules/" + release
        deps = {}
        with open(base + "/modules.dep") as f:
            for line in f:
                mod, _, rest = line.partition(":")
                deps[mod] = rest.split()
        by_name = {os.path.basename(m).split(".ko")[0].replace("-", "_"): m for m in deps}
        order = []

        def visit(m):
            for d in deps[m]:
                visit(d)
            if m not in order:
                order.append(m)

        for n in names:
            m = by_name.get(n.replace("-", "_"))
            if m:
                visit(m)
        listed = []
        for m in order:
            dest = "/lib/modules/" + os.path.basename(m)
            self.add_file(dest, os.path.join(base, m), 0o644)
            listed.append(dest)
        self.add_data("/etc/modules", ("\n".join(listed) + "\n").encode())

    def write(self, path):
        with open(path, "wb") as f:
            f.write(cpio_newc(self.entries))
        return path


class Machine:
    """One qemu with the command channel; `extra` adds devices (disks, a display)."""

    def __init__(self, work, kernel, initrd, log, extra=(), memory=256):
        self.work = work
        self.qmp_path = os.path.join(work, "qmp.sock")
        self.ch_path = os.path.join(work, "channel.sock")
        self.proc = subprocess.Popen(
            ["qemu-system-x86_64", "-machine", "pc", "-accel", "tcg", "-m", str(memory), "-smp", "1",
             "-display", "none", "-no-reboot", "-kernel", kernel, "-initrd", initrd,
             "-append", "console=ttyS0 quiet loglevel=1 panic=-1",
             "-serial", "file:" + os.path.join(work, "kernel.log"),
             "-chardev", "socket,id=ch,path=%s,server=on,wait=off" % self.ch_path, "-serial", "chardev:ch",
             "-qmp", "unix:%s,server=on,wait=off" % self.qmp_path, "-monitor", "none"] + list(extra),
            stdout=log, stderr=log)
        self.qmp = self._connect(self.qmp_path)
        self.qmp_file = self.qmp.makefile("rwb", buffering=0)
        self._qmp_read()  # greeting
        self.qmp_cmd("qmp_capabilities")
        self.ch = self._connect(self.ch_path)
        self.buf = b""

    def _connect(self, path):
        end = time.monotonic() + 20
        while True:
            try:
                s = socket.socket(socket.AF_UNIX)
                s.connect(path)
                s.settimeout(30)
                return s
            except OSError:
                if time.monotonic() > end or self.proc.poll() is not None:
                    raise SystemExit("qemu did not open %s" % path)
                time.sleep(0.1)

    def _qmp_read(self):
        while True:
            line = self.qmp_file.readline()
            if not line:
                raise SystemExit("qemu closed its monitor")
            msg = json.loads(line)
            if "event" not in msg:
                return msg

    def qmp_cmd(self, name, **args):
        self.qmp_file.write(json.dumps({"execute": name, "arguments": args}).encode() + b"\n")
        reply = self._qmp_read()
        if "error" in reply:
            raise SystemExit("QMP %s: %s" % (name, reply["error"]))
        return reply

    def keys(self, *chords, pause=0.25):
        """Each chord is a key or keys held together ("ctrl-c", "shift-down")."""
        for chord in chords:
            self.qmp_cmd("send-key", keys=[{"type": "qcode", "data": k} for k in chord.split("-")],
                         **{"hold-time": 60})
            time.sleep(pause)

    def read_until(self, marker, timeout):
        end = time.monotonic() + timeout
        while marker not in self.buf:
            self.ch.settimeout(max(0.1, end - time.monotonic()))
            try:
                chunk = self.ch.recv(65536)
            except socket.timeout:
                chunk = None
            if not chunk:
                if time.monotonic() > end:
                    raise SystemExit("the virtual machine did not answer (waited for %r; got %r)"
                                     % (marker, self.buf[-300:]))
                if self.proc.poll() is not None:
                    raise SystemExit("the virtual machine has stopped (waited for %r; got %r)"
                                     % (marker, self.buf[-300:]))
                continue
            self.buf += chunk
        before, _, self.buf = self.buf.partition(marker)
        return before

    def sh(self, command, timeout=20):
        self.ch.sendall(command.encode() + b"\n")
        out = self.read_until(END, timeout)
        status = self.read_until(b"\n", 5)
        return out.decode("latin-1").strip(), int(status or b"0")

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait(10)
