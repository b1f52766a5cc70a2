# The share machine's first part (sourced by tools/vm/init): the host's root, read only over 9p, under
# a RAM overlay as the root of a Debian system, where the file servers and the desks then run
# (tools/shares/serve.sh). Nothing written in the machine reaches the host.
while read -r m; do
    insmod "$m" 2>/dev/null || echo "cannot load $m" >/dev/ttyS0
done </etc/modules
mkdir -p /host /ovl /r
mount -t 9p -o trans=virtio,version=9p2000.L,ro,cache=loose,msize=512000 host /host || echo "NO 9P" >/dev/ttyS0
mount -t tmpfs -o size=70% tmpfs /ovl
mkdir -p /ovl/up /ovl/work
mount -t overlay overlay -o lowerdir=/host,upperdir=/ovl/up,workdir=/ovl/work /r || echo "NO OVERLAY" >/dev/ttyS0
mount -t proc proc /r/proc
mount -t sysfs sys /r/sys
mount -o bind /dev /r/dev
mkdir -p /r/dev/pts /r/dev/shm
mount -t devpts devpts /r/dev/pts
for d in /r/run /r/tmp /r/var/tmp; do mount -t tmpfs tmpfs "$d"; done
exec </dev/ttyS1 >/dev/ttyS1 2>&1
stty raw -echo
exec chroot /r /bin/bash --noprofile --norc -c '
cd /
echo READY
while IFS= read -r line; do
    eval "$line"
    echo "<<END>> $?"
done'
