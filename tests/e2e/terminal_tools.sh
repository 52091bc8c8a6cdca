# The terminal's own tools in a call to a real telnet daemon: 20 000 lines
# looked back at with Alt-B (the oldest kept row, a search), lines received
# while looking back shown afterwards and captured with Alt-L byte for byte,
# and an Alt-G screen grab whose ANSI file, shown by a code page 437 reference
# pane, gives the program's cells, and whose text file its text.
. "$(dirname "$0")/lib.sh"

for tool in socat:socat telnetd:inetutils-telnetd; do
    command -v "${tool%%:*}" >/dev/null || [ -x "/usr/sbin/${tool%%:*}" ] || {
        echo "SKIP: ${tool%%:*} is not installed (Debian package ${tool#*:})"
        exit 0
    }
done
TELNETD=$(command -v telnetd || echo /usr/sbin/telnetd)
HERE=$(cd "$(dirname "$0")" && pwd)
FAR="$E2E_DIR/far"
mkdir "$FAR"

# The far end: each part once the test has made its go file. Output is raw
# (no LF to CR LF on the far pty): the bytes written are the bytes sent.
cat >"$FAR/session.sh" <<'EOF2'
#!/bin/sh
cd "$(dirname "$0")" || exit 1
stty -opost -echo
until_go() { while [ ! -e "$1" ]; do sleep 0.05; done; }
seq -f '%05g' 1 20000
until_go go.more
seq -f 'more %03g' 1 300
until_go go.art
cat art.ans
until_go go.end
EOF2
chmod +x "$FAR/session.sh"
# Colours, bright ones, code page 437 glyphs, a placed word; the last cell
# stays free, since writing it would scroll the PC's screen.
printf '\033[0m\033[2J\033[H\033[1;33;44m TALVERO GRAB \033[0m \033[31m\311\315\315\315\273\033[0m\n\033[32;41m green on red \033[1;36;40m bright cyan\033[0m \260\261\262\333 caf\202 \033[5;35mblink\033[0m\n\033[7m reverse \033[0m \033[1;37;45m white on magenta \033[0m\n\033[10;20H\033[1;31mplaced\033[0m \033[33m\344\342\346\033[0m\033[25;1Hart done' >"$FAR/art.ans"

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
socat TCP-LISTEN:$port,bind=127.0.0.1,reuseaddr,fork EXEC:"$TELNETD -h -E $FAR/session.sh",nofork 2>"$E2E_DIR/socat.log" &
daemon=$!
ref() { tmux -S "$E2E_SOCKET-ref" -f /dev/null "$@"; }
finish() {
    local pid
    pid=$(program_pid 2>/dev/null) && kill $pid 2>/dev/null
    kill $(pgrep -P $daemon) $daemon 2>/dev/null
    ref kill-server 2>/dev/null
    e2e_cleanup
}
trap finish EXIT
for i in $(seq 100); do
    python3 -c "import socket; socket.socket().bind(('127.0.0.1', $port))" 2>/dev/null || break
    sleep 0.05
done

# row N: the text of the program's row N (1 to 25), trailing blanks cut.
row() { screen_text | sed -n "${1}p" | sed 's/ *$//'; }
# wait_for_row N TEXT [SECONDS]: until row N holds exactly TEXT.
wait_for_row() {
    local i
    for i in $(seq $((${3:-5} * 20))); do
        [ "$(row "$1")" = "$2" ] && return 0
        sleep 0.05
    done
    fail "row $1 never showed \"$2\" (it shows \"$(row "$1")\")"
}
wait_for_gone() {
    local i
    for i in $(seq 100); do
        screen_text | grep -qF -- "$1" || return 0
        sleep 0.05
    done
    fail "the screen kept showing: $1"
}

write_book "$E2E_DIR/TALVERO.DAT" "Far End||||127.0.0.1:$port|telnet daemon"
start_program 80 25 xterm-256color
wait_for_text "Name: Far End"
keys F7
# 120 000 bytes at 115 200 bps take 10.4 s.
wait_for_row 24 20000 15
[ "$(row 1)" = 19977 ] || fail "the screen's first row is $(row 1)"

keys M-b
wait_for_text "Scrollback 10025/10025"
keys Home
wait_for_row 1 09977
# The oldest 24 rows kept, byte for byte as sent.
expected=$(seq -f '%05g' 9977 10000)
[ "$(screen_text | sed -n '1,24p' | sed 's/ *$//')" = "$expected" ] || fail "the oldest rows are not as sent"
keys PageDown Up
wait_for_row 1 09999
keys End / 2 3 4 5 Enter
wait_for_row 1 12345
keys n
wait_for_text "No more: 2345"
keys Escape
wait_for_row 25 ""
[ "$(row 1)" = 19977 ] && [ "$(row 24)" = 20000 ] || fail "the live screen changed"

# Capture on, then back to the view while the far end sends 300 lines.
keys M-l
wait_for_text "Capture on: "
screen_text | grep -qF "downloads/TALVERO.CAP" || fail "the box does not name the file"
keys M-b # a key ends the box at once
wait_for_row 1 19978
touch "$FAR/go.more"
cap="$E2E_DIR/downloads/TALVERO.CAP"
for i in $(seq 200); do
    [ "$(tail -c 9 "$cap" 2>/dev/null)" = "more 300" ] && break
    sleep 0.05
done
[ "$(tail -c 9 "$cap")" = "more 300" ] || fail "the capture never held the last line"
[ "$(row 1)" = 19978 ] || fail "the view moved while lines came in"
keys Escape
wait_for_row 24 "more 300"
expected=$(seq -f 'more %03g' 277 300)
[ "$(screen_text | sed -n '1,24p' | sed 's/ *$//')" = "$expected" ] || fail "lines received while looking back are not on the screen"
keys M-l
wait_for_text "Capture off: "
seq -f 'more %03g' 1 300 | cmp - "$cap" || fail "the capture is not what was sent while it was on"

# The screen grab, against the same file shown by a reference terminal.
touch "$FAR/go.art"
wait_for_row 25 "art done"
keys M-g
wait_for_text "GRAB0001.ANS"
wait_for_gone "GRAB0001.ANS"
ls "$E2E_DIR/downloads/GRAB0001.ANS" "$E2E_DIR/downloads/GRAB0001.TXT" >/dev/null || fail "no grab files"
ref new-session -d -x 80 -y 25 \
    "python3 $HERE/pc_glyphs.py cat $E2E_DIR/downloads/GRAB0001.ANS 2>$E2E_DIR/relay.err; sleep 60" || fail "no reference pane"
for i in $(seq 100); do
    ref capture-pane -p -t 0 | grep -qF "art done" && break
    sleep 0.05
done
tm capture-pane -p -e -N -t 0 >"$E2E_DIR/cells.0"
ref capture-pane -p -e -N -t 0 >"$E2E_DIR/cells.ref"
python3 "$HERE/pane_cells.py" "$E2E_DIR/cells.0" "$E2E_DIR/cells.ref" || fail "the ANSI grab shows other cells"
[ "$(screen_text | sed 's/ *$//')" = "$(sed 's/ *$//' "$E2E_DIR/downloads/GRAB0001.TXT")" ] ||
    fail "the text grab is not the screen's text"

keys F10
wait_for_text "F1-New"
end_program
echo "ok"
