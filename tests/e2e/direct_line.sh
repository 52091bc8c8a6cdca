# A serial line without a modem, as a null-modem cable with its handshake
# looped: TALVERO_COM1=PATH,direct on one end of a socat pty pair. F7 starts
# the terminal at once, and bytes go both ways; F10 gives the line back.
. "$(dirname "$0")/lib.sh"
command -v socat >/dev/null || { echo "SKIP: socat is not installed (Debian package socat)"; exit 0; }

socat PTY,link="$E2E_DIR/ttyA",raw,echo=0 PTY,link="$E2E_DIR/ttyB",raw,echo=0 2>"$E2E_DIR/socat.log" &
pair=$!
trap 'kill $pair 2>/dev/null; e2e_cleanup' EXIT
for i in $(seq 100); do [ -e "$E2E_DIR/ttyA" ] && [ -e "$E2E_DIR/ttyB" ] && break; sleep 0.05; done
[ -e "$E2E_DIR/ttyB" ] || fail "socat made no pty pair"
# The far end of the cable: what arrives is logged, and a greeting goes back
# once the dial command has come.
python3 - "$E2E_DIR/ttyB" "$E2E_DIR/far.log" <<'PY' &
import os, sys, time
fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY)
got = b""
end = time.monotonic() + 30
greeted = False
while time.monotonic() < end and b"bye" not in got:
    import select
    r, _, _ = select.select([fd], [], [], 0.1)
    if r:
        got += os.read(fd, 4096)
        open(sys.argv[2], "wb").write(got)
    if not greeted and b"\r\n" in got:
        os.write(fd, b"router console> ")
        greeted = True
PY
far=$!

write_book "$E2E_DIR/TALVERO.DAT" "Router||||console"
start_program_env "TALVERO_COM1=$E2E_DIR/ttyA,direct" 80 25 xterm-256color
wait_for_text "Name: Router"
keys F7
wait_for_text "Hit F10 to exit"
wait_for_text "router console>"
keys "show version" Enter "bye"
for i in $(seq 100); do grep -q "bye" "$E2E_DIR/far.log" 2>/dev/null && break; sleep 0.05; done
keys F10
wait_for_text "Name: Router"
end_program
wait $far
python3 - "$E2E_DIR/far.log" <<'PY' || fail "the far end received the wrong bytes"
import sys
got = open(sys.argv[1], "rb").read()
assert got.startswith(b"ATDTconsole\r\nshow version\rbye"), got
PY
echo "ok"
