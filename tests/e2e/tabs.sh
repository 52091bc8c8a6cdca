# Tabs from a far end (HT, HTS, TBC 0 and 3, CBT) give the cells that tmux,
# a reference for ECMA-48's tab stops, shows for the same bytes (tmux has no
# CHT; the console's tests cover it).
. "$(dirname "$0")/lib.sh"

HERE=$(cd "$(dirname "$0")" && pwd)
# Each row written over with tabs that must write nothing, in a colour that
# must not be painted; nothing written in column 80, where tmux waits to wrap.
printf '\033[2J\033[H0123456789abcdefghij\r\tX\n\033[44m\tblue after a tab\033[0m\n\033[3;4H\033H\r\tC\tD\n\033[4;20H\033[2ZE\n\033[5;1H\t\t\tF\n\033[6;17H\033[g\033[6;1H\t\tG\tH\n\033[7;30H\033[ZI\033[99ZJ\n\033[3g\033[8;1Hno stops:\033[9;1H\033[8;20H\033HK\r\tL\033[10;1Hend' >"$E2E_DIR/tabs.bin"

(cd "$E2E_DIR" && exec python3 "$HERE/bbs_server.py" "$E2E_DIR/port" "$E2E_DIR/log.json" exec "cat tabs.bin; cat >/dev/null") &
far=$!
ref() { tmux -S "$E2E_SOCKET-ref" -f /dev/null "$@"; }
finish() {
    local pid
    pid=$(program_pid 2>/dev/null) && kill $pid 2>/dev/null
    kill $far 2>/dev/null
    ref kill-server 2>/dev/null
    e2e_cleanup
}
trap finish EXIT
for i in $(seq 100); do [ -f "$E2E_DIR/port" ] && break; sleep 0.05; done
port=$(cat "$E2E_DIR/port" 2>/dev/null) || fail "the test board did not start"

write_book "$E2E_DIR/TALVERO.DAT" "Far End||||127.0.0.1:$port|"
start_program 80 25 xterm-256color
wait_for_text "Name: Far End"
keys F7
wait_for_text "end"
ref new-session -d -x 80 -y 25 "python3 $HERE/pc_glyphs.py cat $E2E_DIR/tabs.bin 2>$E2E_DIR/relay.err; sleep 60" ||
    fail "no reference pane"
for i in $(seq 100); do
    ref capture-pane -p -t 0 | grep -q "^end" && break
    sleep 0.05
done
tm capture-pane -p -e -N -t 0 >"$E2E_DIR/cells.0"
ref capture-pane -p -e -N -t 0 >"$E2E_DIR/cells.ref"
python3 "$HERE/pane_cells.py" "$E2E_DIR/cells.0" "$E2E_DIR/cells.ref" || fail "the tabs differ from the reference"
screen_text | head -1 | grep -q "^01234567X9abcdefghij" || fail "a tab wrote over the text"
keys F10
wait_for_text "F1-New"
end_program
echo "ok"
