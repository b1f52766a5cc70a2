# The power-cut machine's part (sourced by tools/vm/init): disks, the write log, and the two things
# the host asks for, a recorded run of one option and a check of one disk.
while read -r m; do
    insmod "$m" || echo "cannot load $m" >/dev/ttyS0
done </etc/modules
mkdir -p /dev/pts /mnt
mount -t devpts devpts /dev/pts
# No write-back but what the program or the file system forces: the worst case, and every state a
# cut can leave is in the log.
echo 0 >/proc/sys/vm/dirty_writeback_centisecs
echo 360000 >/proc/sys/vm/dirty_expire_centisecs
export DM_DISABLE_UDEV=1
MENU="What would you like to do?"

# record FSTYPE STEP...: the option's keys on the data disk (vda), every write logged to vdb.
record() {
    fstype=$1
    shift
    dmsetup create lw --noudevsync --table "0 $(blockdev --getsz /dev/vda) log-writes /dev/vda /dev/vdb" ||
        return 10
    mount -t "$fstype" /dev/mapper/lw /mnt || return 11
    dmsetup message lw 0 mark mounted
    drive /mnt /prog/nutrona-util "$@"
    st=$?
    umount /mnt || st=12
    dmsetup message lw 0 mark unmounted
    dmsetup remove lw || st=13
    sync
    return $st
}

# check FSTYPE DEV [FILE...]: the program started once on the disk and left at its menu, and its check
# command run there, then every file's SHA-256 and the named files' bytes (as hex).
check() {
    fstype=$1 dev=$2
    shift 2
    blockdev --flushbufs "$dev"
    echo 3 >/proc/sys/vm/drop_caches
    mount -t "$fstype" "$dev" /mnt || { echo "MOUNT FAILED"; return 11; }
    echo "DRIVE"
    drive /mnt /prog/nutrona-util "wait:$MENU" key:ctrl-c exit
    st=$?
    # The next open of each folder (the check reads every file) finishes what a cut broke off there.
    # (busybox's timeout leaves a watcher behind in its directory: it must not be the mount.)
    timeout 60 sh -c 'cd /mnt && exec /prog/nutrona-util check' >/dev/null 2>&1
    [ $? -ge 124 ] && { echo "the check command hung or crashed"; st=14; }
    echo "FILES"
    (cd /mnt && find . -type f | sort | while read -r f; do sha256sum "$f"; done)
    for f in "$@"; do
        [ -f "/mnt/$f" ] && { echo "DUMP $f"; od -An -v -tx1 "/mnt/$f" | tr -d ' \n'; echo; }
    done
    umount /mnt || st=12
    blockdev --flushbufs "$dev"
    return $st
}
