# F10 during a call to a real telnet daemon whose far end runs `cat > FILE`:
# DTR drops first, so the hang-up and reset commands reach the modem, not the
# far end, and FILE holds only what was typed.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/telnetd_lib.sh"

mkdir "$E2E_DIR/far"
cat >"$E2E_DIR/far/session.sh" <<'EOS'
#!/bin/sh
cd "$(dirname "$0")" || exit 1
echo "ready for text"
exec cat >typed.txt
EOS
chmod +x "$E2E_DIR/far/session.sh"
start_telnetd "$E2E_DIR/far/session.sh"

write_book "$E2E_DIR/TALVERO.DAT" "Far End||||127.0.0.1:$tport"
start_program 80 25 xterm-256color
wait_for_text "Name: Far End"
keys F7
wait_for_text "ready for text"
keys "first line" Enter "second line" Enter
for i in $(seq 100); do grep -q "second line" "$E2E_DIR/far/typed.txt" 2>/dev/null && break; sleep 0.05; done
keys F10
wait_for_text "Name: Far End"
# The far end's cat ends when the call does; give what it might still write
# time to land.
for i in $(seq 100); do pgrep -f "^cat$" -P "$(pgrep -f "session.sh" | head -1)" >/dev/null 2>&1 || break; sleep 0.05; done
sleep 0.5
python3 - "$E2E_DIR/far/typed.txt" <<'PY' || fail "the far end received more than was typed"
import sys
got = open(sys.argv[1], "rb").read()
assert got == b"first line\nsecond line\n", got
PY
end_program
echo "ok"
