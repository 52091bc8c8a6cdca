# In a locale that is not UTF-8 the frame is drawn with the terminal's
# line-drawing set and other glyphs in the locale's own character set: the
# bytes on the terminal checked, and the frame read back by tmux running in
# the same locale. LANG=C (ASCII), then ISO-8859-1 (generated with localedef).
. "$(dirname "$0")/lib.sh"

# Renée: é is 82h in code page 437, E9h in ISO-8859-1, nothing in ASCII.
write_book "$E2E_DIR/TALVERO.DAT" "Renée|1 Main St"
mkdir -p "$E2E_DIR/locales"
localedef -i en_US -f ISO-8859-1 "$E2E_DIR/locales/en_US.ISO-8859-1" 2>/dev/null ||
    echo "localedef cannot make an ISO-8859-1 locale: that half is skipped" >&2

# bytes_on_pty LANG: the program's whole output on a pty of 80 x 25 until Esc ends it.
bytes_on_pty() {
    python3 - "$E2E_DIR" "$1" <<'PY'
import os, pty, select, struct, fcntl, termios, subprocess, sys, time
folder, lang = sys.argv[1:3]
master, slave = pty.openpty()
fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
# Python would have put LC_CTYPE=C.UTF-8 in place of the C locale.
env = {k: v for k, v in os.environ.items() if not k.startswith("LC_")}
env.update(TERM="xterm-256color", LANG=lang, LOCPATH=folder + "/locales")
p = subprocess.Popen(["./talvero"], cwd=folder, env=env, stdin=slave, stdout=slave, stderr=slave)
os.close(slave)
out, sent = b"", False
deadline = time.monotonic() + 10
while time.monotonic() < deadline:
    if select.select([master], [], [], 0.1)[0]:
        try:
            out += os.read(master, 65536)
        except OSError:
            break
    if not sent and b"F10-Quit" in out:
        os.write(master, b"\x1b")
        sent = True
    if p.poll() is not None and not select.select([master], [], [], 0.1)[0]:
        break
sys.stdout.buffer.write(out)
PY
}

# check_bytes FILE HIGH: the frame's top line in the line-drawing set; no C1
# control, no UTF-8; the bytes above 7Fh exactly HIGH (hex, space-separated).
check_bytes() {
    python3 - "$1" "$2" <<'PY' || fail "wrong bytes on the terminal in $1"
import sys
out = open(sys.argv[1], "rb").read()
assert b"\x1b(0lqqqqqqqqqq" in out, "no frame in line drawing"
assert out.count(b"\x1b(0") >= 10 and out.count(b"\x1b(B") >= 10
high = sorted(set(b for b in out if b >= 0x80))
assert high == [int(h, 16) for h in sys.argv[2].split()], [hex(b) for b in high]
assert b"Ren" in out
PY
}

# check_frame_readback: the pane, read back by tmux, holds the frame's lines.
check_frame_readback() {
    tm capture-pane -p -e -t 0 | python3 -c '
import re, sys
boxes = dict(zip("lqkxmjtuwvn", "┌─┐│└┘├┤┬┴┼"))
lines = []
for line in sys.stdin.buffer.read().split(b"\n"):
    line = re.sub(rb"\x1b\[[0-9;]*m", b"", line)
    text, drawing = "", False
    for b in line:
        if b == 0x0E: drawing = True
        elif b == 0x0F: drawing = False
        else: text += boxes.get(chr(b), "?") if drawing else chr(b)
    lines.append(text)
assert lines[4].strip() == "┌" + "─" * 48 + "┐", lines[4]
assert lines[5].strip().startswith("│") and lines[5].strip().endswith("│"), lines[5]
assert lines[10].strip() == "├" + "─" * 48 + "┤", lines[10]
' || fail "tmux does not read the frame back"
}

bytes_on_pty C >"$E2E_DIR/ascii.out"
check_bytes "$E2E_DIR/ascii.out" ""
E2E_LANG=C
LANG=C start_program 80 25 xterm-256color
wait_for_text "F10-Quit"
screen_text | grep -qF "Name: Ren?e" || fail "no stand-in for é in ASCII"
check_frame_readback
end_program

if [ -d "$E2E_DIR/locales/en_US.ISO-8859-1" ]; then
    tm kill-server
    bytes_on_pty en_US.ISO-8859-1 >"$E2E_DIR/latin1.out"
    check_bytes "$E2E_DIR/latin1.out" "e9"
    export LOCPATH="$E2E_DIR/locales"
    E2E_LANG=en_US.ISO-8859-1
    LANG=en_US.ISO-8859-1 start_program 80 25 xterm-256color
    wait_for_text "F10-Quit"
    check_frame_readback
    end_program
fi
echo "ok"
