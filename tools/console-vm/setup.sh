# The console check's part of the test machine (sourced by tools/vm/init).
# Holding tty1 open keeps its settings across the program's last close, so they can be compared.
sleep 100000 </dev/tty1 >/dev/null 2>&1 &

# Starts the program on tty1 as its controlling terminal, as a login would.
start() {
    rm -f /tmp/exit
    openvt -c 1 -s -- /bin/sh -c 'cd /demo && TERM=linux HOME=/demo /prog/nutrona-util; echo $? >/tmp/exit' \
        </dev/null
}
