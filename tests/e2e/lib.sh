# Shared by the end-to-end scripts: runs a copy of the program in a tmux
# window of its own, on a private tmux server, in a temporary directory.
# Source it with the program's path as $1.

set -u

E2E_PROGRAM=${1:?usage: bash script /path/to/talvero}
E2E_DIR=$(mktemp -d "${TMPDIR:-/tmp}/talvero-e2e.XXXXXX")
# The tmux server's socket lies in that directory, so it goes with it.
E2E_SOCKET="$E2E_DIR/tmux.sock"

e2e_cleanup() {
    tmux -S "$E2E_SOCKET" kill-server 2>/dev/null
    # What still runs in the directory (a far end of the test's own, or a
    # program that did not end at the hang-up) goes with it.
    sleep 0.2
    for p in /proc/[0-9]*; do
        [ "$(readlink "$p/cwd" 2>/dev/null)" = "$E2E_DIR" ] || continue
        echo "note: process ${p#/proc/} outlived the terminal; ended" >&2
        kill -TERM "${p#/proc/}" 2>/dev/null
    done
    rm -rf "$E2E_DIR"
}
trap e2e_cleanup EXIT

if ! command -v tmux >/dev/null; then
    echo "tmux is not installed (Debian package tmux)" >&2
    exit 1
fi

cp "$E2E_PROGRAM" "$E2E_DIR/talvero"

tm() { tmux -S "$E2E_SOCKET" -f /dev/null "$@"; }

fail() {
    echo "FAIL: $*" >&2
    if tm has-session 2>/dev/null; then
        echo "--- screen:" >&2
        tm capture-pane -p -t 0 >&2
    fi
    exit 1
}

# write_book FILE "name|address1|address2|csz|phone|note1|...|note5" ...
# Records in name order without regard to case, as the program keeps them.
write_book() {
    local file=$1
    shift
    python3 - "$file" "$@" <<'EOF'
import sys
def field(text, size):
    raw = text.encode('cp437')[:size - 1]
    return raw + b'\0' * (size - len(raw))
records = []
for spec in sys.argv[2:]:
    parts = (spec.split('|') + [''] * 10)[:10]
    rec = b''.join(field(p, 34) for p in parts[:5])
    rec += b''.join(field(p, 41) for p in parts[5:10])
    rec += b'\0' * 9
    assert len(rec) == 384
    records.append((parts[0].lower(), rec))
records.sort(key=lambda r: r[0])
with open(sys.argv[1], 'wb') as f:
    f.write(b''.join(r for _, r in records))
EOF
}

# start_program COLS ROWS TERM [ARGS...]: runs the program in the temporary
# directory; its exit code lands in $E2E_DIR/exit_code, the terminal's
# settings afterwards in $E2E_DIR/stty_after, and the window stays open.
start_program() {
    local cols=$1 rows=$2 term=$3
    shift 3
    cat >"$E2E_DIR/run.sh" <<EOF
cd "$E2E_DIR" || exit 99
export TERM=$term
unset COLORTERM LC_ALL LC_CTYPE
export LANG=${E2E_LANG:-C.UTF-8}
${E2E_ENV:+export $E2E_ENV}
stty -g >"$E2E_DIR/stty_before"
./talvero $*
echo \$? >"$E2E_DIR/exit_code.tmp"
stty -g >"$E2E_DIR/stty_after"
mv "$E2E_DIR/exit_code.tmp" "$E2E_DIR/exit_code"
exec sleep 600
EOF
    tm new-session -d -x "$cols" -y "$rows" "sh $E2E_DIR/run.sh" || fail "tmux cannot start"
}

# start_program_env NAME=VALUE COLS ROWS TERM [ARGS...]: the same, with one
# more variable in the program's environment.
start_program_env() {
    E2E_ENV=$1
    shift
    start_program "$@"
}

# free_port: a TCP port on 127.0.0.1 that nothing listens on now.
free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# wait_until SECONDS MESSAGE COMMAND...: until COMMAND succeeds, looking
# every 50 ms, failing with MESSAGE after SECONDS.
wait_until() {
    local seconds=$1 message=$2
    shift 2
    within "$seconds" "$@" || fail "$message"
}

# within SECONDS COMMAND...: the same, the status telling whether it did.
within() {
    local seconds=$1 i
    shift
    for i in $(seq $((seconds * 20))); do
        "$@" && return 0
        sleep 0.05
    done
    return 1
}

listening() { ss -ltn 2>/dev/null | grep -q "127.0.0.1:$1 "; }

# wait_port_file FILE: the port a server of the test's writes into FILE once
# it listens, into $port.
wait_port_file() {
    wait_until 5 "the test board did not start" test -s "$1"
    port=$(cat "$1")
}

# start_server MODE: the test board (bbs_server.py) in the background; sets
# $server to its process and $port to the port it listens on.
start_server() {
    python3 "$(dirname "${BASH_SOURCE[0]}")/bbs_server.py" "$E2E_DIR/port" "$E2E_DIR/log.json" "$1" &
    server=$!
    wait_port_file "$E2E_DIR/port"
}

# socat_far_end DIR COMMAND...: one connection on a free $port, COMMAND run
# in DIR with the connection as its standard input and output; its process
# is $far.
socat_far_end() {
    local dir=$1
    shift
    port=$(free_port)
    (cd "$dir" && exec socat TCP-LISTEN:"$port",bind=127.0.0.1,reuseaddr EXEC:"$*",pipes) 2>>"$E2E_DIR/far.log" &
    far=$!
    wait_until 5 "the far end did not start" listening "$port"
}

screen_text() { tm capture-pane -p -t 0; }
screen_colours() { tm capture-pane -p -e -t 0; }
pane_format() { tm display-message -p -t 0 "$1"; }
keys() { tm send-keys -t 0 "$@"; }

# wait_for_text TEXT: until the screen shows TEXT, at most 5 s.
wait_for_text() {
    local i
    for i in $(seq 100); do
        screen_text | grep -qF -- "$1" && return 0
        sleep 0.05
    done
    fail "the screen never showed: $1"
}

# wait_for_exit: until the program has ended, at most 5 s; prints its code.
wait_for_exit() {
    local i
    for i in $(seq 100); do
        if [ -f "$E2E_DIR/exit_code" ]; then
            cat "$E2E_DIR/exit_code"
            return 0
        fi
        sleep 0.05
    done
    fail "the program did not end"
}

# end_program: Esc in the working screen; the program must end with code 0.
end_program() {
    keys Escape
    local code
    code=$(wait_for_exit)
    [ "$code" = 0 ] || fail "exit code $code after Esc"
}

program_pid() { pgrep -f "^./talvero" -P "$(pane_format '#{pane_pid}')"; }
