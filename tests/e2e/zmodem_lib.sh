# Shared by the ZMODEM scripts: a far end on 127.0.0.1 started through socat.
# Source it after lib.sh.

if ! command -v sz >/dev/null || ! command -v socat >/dev/null; then
    echo "sz, rz and socat are needed (Debian packages lrzsz and socat)" >&2
    exit 1
fi

FAR="$E2E_DIR/far"
far=
# A test that fails leaves neither its far end nor the program running.
zmodem_cleanup() {
    [ -n "$far" ] && kill "$far" 2>/dev/null
    local pid
    pid=$(program_pid 2>/dev/null) && kill "$pid" 2>/dev/null
    e2e_cleanup
}
trap zmodem_cleanup EXIT
E2E_SCRIPTS=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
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

# wait_long TEXT SECONDS MESSAGE: until the screen shows TEXT, failing with
# MESSAGE after SECONDS.
wait_long() {
    local i
    for i in $(seq $(($2 * 10))); do
        screen_text | grep -qF -- "$1" && return 0
        sleep 0.1
    done
    fail "$3"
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

# telnet_far_end COMMAND: the test board in its telnet mode on $port, COMMAND
# run in $FAR behind it; its process is $far.
telnet_far_end() {
    (cd "$FAR" && exec python3 "$E2E_SCRIPTS/bbs_server.py" "$E2E_DIR/port" "$E2E_DIR/log.json" exec "$1") &
    far=$!
    local i
    for i in $(seq 100); do [ -f "$E2E_DIR/port" ] && break; sleep 0.05; done
    port=$(cat "$E2E_DIR/port" 2>/dev/null) || fail "the test board did not start"
}

# A board that greets, sends a megabyte of random bytes and a text file with
# sz, says it is back, and keeps what is typed afterwards in typed.txt.
make_batch_board() {
    head -c 1048576 /dev/urandom >"$FAR/random.bin"
    printf 'line one\r\nline two\n\tand a tab \377 IAC\n' >"$FAR/notes.txt"
    cat >"$FAR/board.sh" <<'SH'
printf 'Welcome to the file board\r\n'
sz -q -b random.bin notes.txt
printf '\r\nBack at the board\r\n'
exec cat >typed.txt
SH
}

# With the terminal running against that board: both files land byte for
# byte without a key, the terminal's screen comes back, typing reaches the
# board and F10 ends the call.
check_batch_download() {
    wait_for_text "Hit F10 to exit"
    wait_long "Back at the board" 30 "the board's text after the transfer never showed"
    screen_text | grep -q "Welcome to the file board" || fail "the terminal's screen from before the transfer is gone"
    screen_text | grep -q "ZMODEM" && fail "the transfer's box stayed"
    cmp "$FAR/random.bin" "$E2E_DIR/downloads/random.bin" || fail "the random file differs"
    cmp "$FAR/notes.txt" "$E2E_DIR/downloads/notes.txt" || fail "the text file differs"
    [ "$(ls -A "$E2E_DIR/downloads")" = "$(printf 'notes.txt\nrandom.bin')" ] ||
        fail "other files in the folder: $(ls -A "$E2E_DIR/downloads")"
    pgrep -x rz -P "$(program_pid)" >/dev/null && fail "rz is still running"
    keys "hello"
    sleep 0.3
    keys F10
    wait_for_text "F1-New"
    wait_gone "$far" 5 || fail "the far end is still connected after F10"
    wait "$far"
    grep -q "hello" "$FAR/typed.txt" || fail "what was typed after the transfer did not reach the board"
}
