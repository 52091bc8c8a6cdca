# Shared by the ZMODEM scripts: a far end on 127.0.0.1 started through socat.
# Source it after lib.sh.

if ! command -v sz >/dev/null || ! command -v socat >/dev/null; then
    echo "sz, rz and socat are needed (Debian packages lrzsz and socat)" >&2
    exit 1
fi

FAR="$E2E_DIR/far"
mkdir -p "$FAR"

free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# far_end COMMAND...: one connection on $port, COMMAND run in $FAR with the
# connection as its standard input and output; its process is $far.
far_end() {
    port=$(free_port)
    (cd "$FAR" && exec socat TCP-LISTEN:"$port",bind=127.0.0.1,reuseaddr EXEC:"$*",pipes) 2>>"$E2E_DIR/far.log" &
    far=$!
    local i
    for i in $(seq 100); do
        ss -ltn 2>/dev/null | grep -q "127.0.0.1:$port " && return 0
        sleep 0.05
    done
    fail "the far end did not start"
}

# wait_gone PID SECONDS: until the process has ended.
wait_gone() {
    local i
    for i in $(seq $(($2 * 20))); do
        kill -0 "$1" 2>/dev/null || return 0
        sleep 0.05
    done
    return 1
}

# No rz or sz of the program's own left over.
no_children_left() {
    pgrep -x rz >/dev/null && pgrep -x rz -s 0 >/dev/null
    local pid
    pid=$(program_pid) || return 0
    ! pgrep -P "$pid" >/dev/null
}
