# The desks' side of the share machine (sourced once the servers run): each desk a user of the clinic
# group in namespaces of its own (its own process table and host name, as another machine has).
# desk A|B DIR CMD...: CMD at that desk, in DIR (under $WRAP, a tracer, where set).
desk() {
    local who=$1 dir=$2 uid=2001 base=3000
    shift 2
    [ "$who" = B ] && uid=2002 base=6000
    unshare --pid --fork --mount-proc --uts bash -c '
        hostname "desk-$1"; echo "$2" >/proc/sys/kernel/ns_last_pid; cd "$3" || exit 126
        uid=$4; home=/tmp/home-$1; shift 4; umask 002
        # The backup folder of this desk (BackupFolder = ~/nutrona-backups), made as its keeper would.
        mkdir -p "$home/nutrona-backups" && chown "$uid:2000" "$home" "$home/nutrona-backups" &&
            chmod 700 "$home/nutrona-backups"
        $WRAP setpriv --reuid="$uid" --regid=2000 --groups=2000 -- env HOME="$home" "$@"
        exit $?  # not the last command: pid 1 of a namespace is no ordinary process' \
        desk "$who" "$base" "$dir" "$uid" "$@"
}

# held SYSCALL US WHEN desk ...: the desk's command with its WHEN-th call of SYSCALL held US
# microseconds at entry.
held() {
    local sc=$1 us=$2 when=$3
    shift 3
    WRAP="strace -f -qq -o /dev/null -e trace=$sc -e inject=$sc:delay_enter=$us:when=$when" "$@"
}
# killed SYSCALL WHEN desk ...: the desk's command killed at its WHEN-th call of SYSCALL.
killed() {
    local sc=$1 when=$2
    shift 2
    WRAP="strace -f -qq -o /dev/null -e trace=$sc -e inject=$sc:signal=KILL:when=$when" "$@"
}
# await GLOB SECONDS: until a file of that name stands on the server.
await() {
    local end=$((SECONDS + $2))
    while [ "$SECONDS" -lt "$end" ]; do
        compgen -G "$1" >/dev/null && return 0
        sleep 0.1
    done
    return 1
}
# prep DIR DEMO: the demo data set as the clinic keeps it on the server: the group's, its files 0664 and
# its folders setgid 2775, each file alice's with an ACL entry for bob and an extended attribute.
prep() {
    rm -rf "$1"
    cp -r "$2" "$1"
    chown -R 2001:2000 "$1"
    find "$1" -type d -exec chmod 2775 {} +
    find "$1" -type f -exec chmod 0664 {} +
    find "$1" -type f -exec setfacl -m u:2002:rw {} +
    find "$1" -type f -exec setfattr -n user.clinic -v kept {} +
}
# attrs FILE: what the server keeps about a file.
attrs() {
    stat -c 'owner=%u group=%g mode=%a' "$1"
    getfacl -cp "$1" 2>/dev/null | grep -v '^$' | tr '\n' ' '
    echo
    getfattr -d --absolute-names "$1" 2>/dev/null | grep -v '^#' | grep -v '^$' | tr '\n' ' '
    echo
}
# counter FILE KEY: the sum of the first number after each line of FILE that starts with KEY (the
# requests a network file system's client has sent).
counter() {
    awk -v k="$2" '{ sub(/^ +/, "") } index($0, k) == 1 { split(substr($0, length(k) + 1), w, " "); s += w[1] } END { print s + 0 }' "$1"
}
# measure FILE KEY CMD...: "MEASURE ms requests" of CMD (run as it is: put desk in front).
measure() {
    local f=$1 k=$2 a b s e
    shift 2
    a=$(counter "$f" "$k")
    s=$(date +%s%N)
    "$@" >/tmp/measure.out 2>&1
    e=$(date +%s%N)
    b=$(counter "$f" "$k")
    echo "MEASURE $(( (e - s) / 1000000 )) $((b - a))"
}
