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

# far_end COMMAND...: the far end in $FAR.
far_end() { socat_far_end "$FAR" "$@"; }

# wait_long TEXT SECONDS MESSAGE: until the screen shows TEXT, failing with
# MESSAGE after SECONDS.
shows() { screen_text | grep -qF -- "$1"; }
wait_long() { wait_until "$2" "$3" shows "$1"; }

gone() { ! kill -0 "$1" 2>/dev/null; }

# What the transfer's programs and files were doing, for a failure's message.
transfer_state() {
    echo "downloads: $(ls -lAR "$E2E_DIR/downloads" 2>&1 | tr '\n' ' ')"
    echo "programs: $(ps -eo pid,ppid,stat,etime,args | grep -E ' (rz|sz) ' | grep -v grep | tr '\n' ' ')"
    echo "far end: $(tail -c 400 "$E2E_DIR/far.log" 2>/dev/null | tr '\n' ' ')"
}

# receiving NAME: rz has written some of NAME in its private folder.
receiving() {
    local f
    for f in "$E2E_DIR"/downloads/.talvero-rz.*/"$1"; do [ -s "$f" ] && return 0; done
    return 1
}

# telnet_far_end COMMAND: the test board in its telnet mode on $port, COMMAND
# run in $FAR behind it; its process is $far.
telnet_far_end() {
    (cd "$FAR" && exec python3 "$E2E_SCRIPTS/bbs_server.py" "$E2E_DIR/port" "$E2E_DIR/log.json" exec "$1") &
    far=$!
    wait_port_file "$E2E_DIR/port"
}

# A board that greets, sends a megabyte of random bytes and a text file with
# sz, says it is back (switching a mode with an escape sequence), and keeps
# what is typed afterwards in typed.txt.
make_batch_board() {
    head -c 1048576 /dev/urandom >"$FAR/random.bin"
    printf 'line one\r\nline two\n\tand a tab \377 IAC\n' >"$FAR/notes.txt"
    cat >"$FAR/board.sh" <<'SH'
printf 'Welcome to the file board\r\n'
sz -q -b random.bin notes.txt
# What a board sends at once after its sz may still be read by the rz that
# took the session, as it would be on any line: a board waits a moment.
sleep 1
printf '\r\n\033[?2004hBack at the board\r\n'
exec cat >typed.txt
SH
}

# With the terminal running against that board: both files land byte for
# byte without a key, the terminal's screen comes back, what the board says
# next shows whole, typing reaches the board (and nothing of the session)
# and F10 ends the call.
check_batch_download() {
    wait_for_text "Hit F10 to exit"
    within 30 shows "Back at the board" ||
        fail "the board's text after the transfer never showed; $(transfer_state)"
    screen_text | grep -q "Welcome to the file board" || fail "the terminal's screen from before the transfer is gone"
    screen_text | grep -qF "[?2004h" && fail "the board's escape sequence after the transfer lost its ESC"
    screen_text | grep -q "ZMODEM" && fail "the transfer's box stayed"
    cmp "$FAR/random.bin" "$E2E_DIR/downloads/random.bin" || fail "the random file differs"
    cmp "$FAR/notes.txt" "$E2E_DIR/downloads/notes.txt" || fail "the text file differs"
    [ "$(ls -A "$E2E_DIR/downloads")" = "$(printf 'notes.txt\nrandom.bin')" ] ||
        fail "other files in the folder: $(ls -A "$E2E_DIR/downloads")"
    pgrep -x rz -P "$(program_pid)" >/dev/null && fail "rz is still running"
    keys "hello"
    wait_until 5 "what was typed after the transfer did not reach the board" grep -q "hello" "$FAR/typed.txt"
    keys F10
    wait_for_text "F1-New"
    wait_until 5 "the far end is still connected after F10" gone "$far"
    wait "$far"
    grep -q "$(printf '\\*\\*\030')" "$FAR/typed.txt" && fail "the board got a ZMODEM header after the transfer"
}

# start_caller [VAR=VALUE ...]: the program, its book holding Ann, with COM1
# joined to the board on $port (and the settings given), at its working screen.
start_caller() {
    write_book "$E2E_DIR/TALVERO.DAT" "Ann|||||"
    start_program_env "TALVERO_COM1=tcp:127.0.0.1:$port${1:+ $*}" 80 25 xterm-256color
    wait_for_text "Name: Ann"
}

# list_files FILE: every path of the test's folder but the board's, in order.
list_files() { find "$E2E_DIR" -path "$E2E_DIR/far" -prune -o -print | sort >"$1"; }

# call_without_transfer_programs: start_caller with a PATH that has only what
# the board's shell needs (no lrzsz, no gkermit), then F7.
call_without_transfer_programs() {
    mkdir "$E2E_DIR/bin"
    for tool in sh stty mv sleep cat; do ln -s "$(command -v $tool)" "$E2E_DIR/bin/$tool"; done
    start_caller "PATH=$E2E_DIR/bin"
    keys F7
}
