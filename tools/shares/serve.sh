#!/bin/bash
# Inside the share machine (its Debian root, see setup.sh): the exported disk, the clinic's group and
# its two users, the NFS server (v3 with the lock manager and statd, v4.2) and the Samba server, all
# on the loopback, and each desk's mounts of both (/desk/a and /desk/b; desk b, when asked, from a
# network namespace of its own). Usage: serve.sh [netns]
set -u
netns=${1:-}
log=/tmp/serve.log
exec 3>>"$log"
step() { echo "serve: $*" >&3; }
fail() { echo "SERVE FAILED: $*"; tail -20 "$log"; exit 1; }

step modules
for m in virtio_blk ext4 nfsd nfs nfsv3 nfsv4 lockd cifs sch_netem veth cmac ccm gcm aes_generic \
    sha256_generic sha512_generic md4 md5 hmac ecb des_generic libdes crc32c_generic; do
    modprobe "$m" 2>&3 || true
done
ip link set lo up

step users
groupadd -g 2000 clinic 2>&3
useradd -M -u 2001 -g 2000 -d /tmp/home-A alice 2>&3
useradd -M -u 2002 -g 2000 -d /tmp/home-B bob 2>&3

step disk
mkfs.ext4 -q -F -O ^has_journal /dev/vda >&3 2>&1 || fail mkfs
mkdir -p /srv/data
mount -t ext4 -o acl,user_xattr /dev/vda /srv/data || fail mount
chgrp clinic /srv/data && chmod 2775 /srv/data

step nfs
# Short grace periods: a lock asked for right after the start would wait the default 90 s.
echo 10 >/proc/sys/fs/nfs/nlm_grace_period
mkdir -p /var/lib/nfs/sm /var/lib/nfs/sm.bak /var/lib/nfs/v4recovery /run/rpcbind /run/rpc_pipefs
mount -t rpc_pipefs sunrpc /run/rpc_pipefs 2>&3
mount -t nfsd nfsd /proc/fs/nfsd || fail nfsd-fs
echo 10 >/proc/fs/nfsd/nfsv4leasetime
echo 10 >/proc/fs/nfsd/nfsv4gracetime
: >/var/lib/nfs/etab
echo "/srv/data *(rw,sync,no_subtree_check,no_root_squash,fsid=0)" >/etc/exports
rpcbind -w >&3 2>&1 || fail rpcbind
rpc.statd --no-notify >&3 2>&1 || fail statd
exportfs -ra >&3 2>&1 || fail exportfs
rpc.mountd >&3 2>&1 || fail mountd
rpc.nfsd -V 3 -V 4.2 4 >&3 2>&1 || fail rpc.nfsd

step samba
mkdir -p /etc/samba /var/lib/samba/private /var/cache/samba /var/log/samba /run/samba
cat >/etc/samba/smb.conf <<'CONF'
[global]
   server role = standalone server
   smb ports = 445
   disable netbios = yes
   load printers = no
   printing = bsd
   printcap name = /dev/null
   disable spoolss = yes
   map to guest = never
   passdb backend = tdbsam
   log file = /tmp/smbd.log
   log level = 1
   server min protocol = SMB2_10
[data]
   path = /srv/data
   read only = no
CONF
printf 'desk-a\ndesk-a\n' | smbpasswd -a -s alice >&3 2>&1 || fail smbpasswd
printf 'desk-b\ndesk-b\n' | smbpasswd -a -s bob >&3 2>&1 || fail smbpasswd
smbd -D >&3 2>&1 || fail smbd
for _ in $(seq 100); do
    (exec 9<>/dev/tcp/127.0.0.1/445) 2>/dev/null && break
    sleep 0.3
done

step mounts
mount_desk() {  # DESK USER UID PASSWORD SERVER [NETNS]
    local d=/desk/$1 in=""
    [ -n "${6:-}" ] && in="nsenter --net=/run/netns/$6"
    mkdir -p "$d/nfs3" "$d/nfs4.2" "$d/smb"
    # Each desk its own client as far as one host allows: no cache or connection shared.
    $in mount -t nfs -o vers=3,nosharecache,actimeo=3 "$5:/srv/data" "$d/nfs3" >&3 2>&1 || fail "nfs3 $1"
    $in mount -t nfs -o vers=4.2,nosharecache,actimeo=3 "$5:/" "$d/nfs4.2" >&3 2>&1 || fail "nfs4.2 $1"
    $in mount -t cifs "//$5/data" "$d/smb" \
        -o "username=$2,password=$4,uid=$3,gid=2000,file_mode=0664,dir_mode=0775,nosharesock" >&3 2>&1 ||
        fail "smb $1"
}
mount_desk a alice 2001 desk-a 127.0.0.1
if [ -n "$netns" ]; then
    # Desk b another client of the servers: its mounts made from a network namespace of its own (the
    # NFS v4 client identity and the SMB connection go by it), joined to this one by a veth pair of
    # addresses that exist only inside this machine, which has no network device.
    ip netns add deskb || fail netns
    ip link add shr0 type veth peer name shr1 || fail veth
    ip link set shr1 netns deskb
    ip addr add 10.99.0.1/24 dev shr0 && ip link set shr0 up
    ip netns exec deskb sh -c 'ip link set lo up && ip addr add 10.99.0.2/24 dev shr1 && ip link set shr1 up' ||
        fail "netns address"
    mount_desk b bob 2002 desk-b 10.99.0.1 deskb
else
    mount_desk b bob 2002 desk-b 127.0.0.1
fi
step done
echo SERVED
