# Full-screen programs behind a real telnet daemon: the terminal after F7 shows
# vim, nano, less and dialog cell for cell as a terminal running the same
# session directly does, and Ctrl-C interrupts the far end without a stray glyph.
. "$(dirname "$0")/lib.sh"

infocmp ansi.sys >/dev/null 2>&1 || {
    echo "SKIP: no terminal description ansi.sys (Debian package ncurses-term)"
    exit 0
}
for tool in socat:socat telnetd:inetutils-telnetd vim.tiny:vim-tiny nano:nano less:less dialog:dialog; do
    command -v "${tool%%:*}" >/dev/null || [ -x "/usr/sbin/${tool%%:*}" ] || {
        echo "SKIP: ${tool%%:*} is not installed (Debian package ${tool#*:})"
        exit 0
    }
done
TELNETD=$(command -v telnetd || echo /usr/sbin/telnetd)
HERE=$(cd "$(dirname "$0")" && pwd)

# The far end's session instead of a login: the programs one after another.
mkdir "$E2E_DIR/far"
cat >"$E2E_DIR/far/session.sh" <<'EOF2'
#!/bin/sh
cd "$(dirname "$0")" || exit 1
export PATH=/usr/bin:/bin HOME="$PWD" LC_ALL=C LESSHISTFILE=-
if [ -z "${REFERENCE:-}" ]; then
    echo "$TERM" >term.seen
    stty size >size.seen
fi
# The terminal answers a cursor request with its fixed reply, CR included,
# which vim would take as Enter: it is not asked.
vim.tiny -u NONE -i NONE -N -n --cmd "set t_u7=" note.txt
nano -I note.txt
less note.txt
dialog --msgbox "The far end's box, drawn by dialog over telnet." 8 40
# ansi.sys has no insert or delete: ncurses turns wrap off to write the last cell.
TERM=ansi.sys dialog --msgbox "The same under ansi.sys." 6 30
clear
trap 'echo' INT
echo "cat, then Ctrl-C:"
cat
echo "cat ended with $?"
read line
EOF2
chmod +x "$E2E_DIR/far/session.sh"
python3 - "$E2E_DIR/far/note.txt" <<'PY'
import sys
words = "alpha bravo charlie delta echo foxtrot golf hotel india juliet kilo lima".split()
with open(sys.argv[1], 'w') as f:
    for i in range(1, 81):
        f.write("line %02d %s\n" % (i, " ".join(words[(i + k) % len(words)] for k in range(i % 9 + 1))))
PY

port=$(free_port)
socat TCP-LISTEN:$port,bind=127.0.0.1,reuseaddr,fork EXEC:"$TELNETD -h -E $E2E_DIR/far/session.sh",nofork 2>"$E2E_DIR/socat.log" &
daemon=$!
# The reference pane's tmux server is one of its own, so that the library's
# "-t 0" still means the program.
ref() { tmux -S "$E2E_SOCKET-ref" -f /dev/null "$@"; }
finish() {
    # The program keeps a call open after its window has gone: it ends first,
    # then the daemons of the calls, then the listener.
    local pid
    pid=$(program_pid 2>/dev/null) && kill $pid 2>/dev/null
    kill $(pgrep -P $daemon) $daemon 2>/dev/null
    ref kill-server 2>/dev/null
    e2e_cleanup
}
trap finish EXIT
# Listening once the port can no longer be bound (a trial connection would start a session).
for i in $(seq 100); do
    python3 -c "import socket; socket.socket().bind(('127.0.0.1', $port))" 2>/dev/null || break
    sleep 0.05
done

write_book "$E2E_DIR/TALVERO.DAT" "Far End||||127.0.0.1:$port|telnet daemon"
start_program 80 25 xterm-256color
wait_for_text "Name: Far End"
keys F7
for i in $(seq 100); do [ -s "$E2E_DIR/far/size.seen" ] && break; sleep 0.05; done
term=$(cat "$E2E_DIR/far/term.seen" 2>/dev/null) || fail "the far end's session did not start"
[ "$term" = ansi ] || fail "the far end has TERM=$term, not ansi"
[ "$(cat "$E2E_DIR/far/size.seen")" = "25 80" ] || fail "the far end's window is $(cat "$E2E_DIR/far/size.seen")"

# The reference: the same session on a pty of its own, as the PC shows it.
ref new-session -d -x 80 -y 25 \
    "REFERENCE=1 TERM=$term python3 $HERE/pc_glyphs.py $E2E_DIR/far/session.sh 2>$E2E_DIR/relay.err; sleep 60" || fail "no reference pane"

# Both panes as cells: a character and its colours each, from capture-pane -e.
cursor_format='cursor at column #{cursor_x}, row #{cursor_y}, shown #{cursor_flag}'
snapshot() {
    tm capture-pane -p -e -N -t 0 >"$E2E_DIR/cells.0"
    ref capture-pane -p -e -N -t 0 >"$E2E_DIR/cells.ref"
    tm display-message -p -t 0 "$cursor_format" >"$E2E_DIR/cursor.0"
    ref display-message -p -t 0 "$cursor_format" >"$E2E_DIR/cursor.ref"
    cat "$E2E_DIR"/cells.* "$E2E_DIR"/cursor.*
}

# settle: until both screens have stayed the same for 0.6 s (at most 8 s).
settle() {
    local last="" now stable=0 i
    for i in $(seq 160); do
        now=$(snapshot | md5sum)
        if [ "$now" = "$last" ]; then
            stable=$((stable + 1))
            [ $stable -ge 12 ] && return 0
        else
            stable=0
            last=$now
        fi
        sleep 0.05
    done
}

# same STEP: the two screens agree in every cell, text and colours, and in the cursor.
same() {
    settle
    [ "$(cat "$E2E_DIR/cursor.0")" = "$(cat "$E2E_DIR/cursor.ref")" ] ||
        fail "after $1 the program's $(cat "$E2E_DIR/cursor.0"), the reference's $(cat "$E2E_DIR/cursor.ref")"
    python3 "$HERE/pane_cells.py" "$E2E_DIR/cells.0" "$E2E_DIR/cells.ref" || fail "the screens differ after: $1"
}

# both KEYS...: the same keys to the program and to the reference.
both() { keys "$@"; ref send-keys -t 0 "$@"; }

same "vim starting"
both d d;              same "vim: dd"
both O n e w Space t e x t; same "vim: O and text"
# Ctrl-C ends the insert at once (a lone Esc waits); on its own, since vim
# drops what was typed ahead of a Ctrl-C.
both C-c;              same "vim: Ctrl-C"
both C-e;              same "vim: Ctrl-E"
both C-d;              same "vim: Ctrl-D"
both : q ! C-m;        same "vim: :q!"
both h e l l o;        same "nano: typing"
both C-k;              same "nano: Ctrl-K"
both C-u;              same "nano: Ctrl-U"
both C-x n;            same "nano: Ctrl-X, no"
both Space;            same "less: space"
both y;                same "less: y"
both q;                same "less: q, dialog's box"
screen_text | grep -qF "$(printf '\342\224\214')" || fail "dialog drew no box"
both C-m;              same "dialog: Enter, the box under ansi.sys"
both C-m;              same "dialog: Enter"
both a b c C-m;        same "cat: a line"
both C-c;              same "cat: Ctrl-C"
screen_text | grep -q "cat ended with 130" || fail "cat was not interrupted"
screen_text | grep -qF "$(printf '\342\211\245')" && fail "a DM is shown as a glyph"
keys F10
wait_for_text "F1-New"
end_program
echo "ok"
