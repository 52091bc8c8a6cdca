# A real telnet daemon on 127.0.0.1 for the end-to-end scripts: inetutils
# telnetd behind socat, running a session script of the test's own instead of
# a login. Source it after lib.sh.

TELNETD=$(command -v telnetd || echo /usr/sbin/telnetd)
for tool in socat:socat "$TELNETD":inetutils-telnetd; do
    command -v "${tool%%:*}" >/dev/null || [ -x "${tool%%:*}" ] || {
        echo "SKIP: ${tool%%:*} is not installed (Debian package ${tool#*:})"
        exit 0
    }
done

# start_telnetd SCRIPT: sets $tport to the daemon's port and $daemon to the
# listener; each call the board gets runs SCRIPT (its folder the current one).
start_telnetd() {
    tport=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    socat TCP-LISTEN:$tport,bind=127.0.0.1,reuseaddr,fork EXEC:"$TELNETD -h -E $1",nofork 2>"$E2E_DIR/socat.log" &
    daemon=$!
    # Listening once the port can no longer be bound (a trial connection
    # would start a session).
    local i
    for i in $(seq 100); do
        python3 -c "import socket; socket.socket().bind(('127.0.0.1', $tport))" 2>/dev/null || break
        sleep 0.05
    done
    trap telnetd_finish EXIT
}

telnetd_finish() {
    local pid
    pid=$(program_pid 2>/dev/null) && kill $pid 2>/dev/null
    kill $(pgrep -P $daemon) $daemon 2>/dev/null
    e2e_cleanup
}
