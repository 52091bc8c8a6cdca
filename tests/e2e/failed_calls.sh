# Calls that fail or end at once, through the built-in modem: a board that
# sends one line and closes (at once, and after 0.3 s) has the line shown and
# the working screen back within 5 s; a refused port, an unknown host and a
# telephone number end the wait by themselves with the modem's word.
. "$(dirname "$0")/lib.sh"

# dial_blinks: whether the menu's "Dial" is drawn blinking now.
dial_blinks() {
    screen_colours | python3 -c '
import re, sys
for line in sys.stdin:
    if "F8" not in line:
        continue
    blink = False
    for m in re.finditer(r"\x1b\[([0-9;]*)m|(Dial)", line):
        if m.group(2):
            sys.exit(0 if blink else 1)
        for p in (m.group(1) or "0").split(";"):
            if p in ("0", ""):
                blink = False
            elif p == "5":
                blink = True
            elif p == "25":
                blink = False
sys.exit(1)'
}

# A port nothing listens on.
closed_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

# The resolver of the unknown-host case: a stub of our own that answers every
# question NXDOMAIN, on a loopback address of its own, seen by the program
# alone through a private /etc/resolv.conf.
dns_ip=127.$((RANDOM % 200 + 20)).$((RANDOM % 250 + 1)).$((RANDOM % 250 + 1))
python3 - "$dns_ip" "$E2E_DIR/dns.log" <<'PY' &
import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind((sys.argv[1], 53))
s.settimeout(60)
log = open(sys.argv[2], "a")
while True:
    try:
        q, peer = s.recvfrom(512)
    except socket.timeout:
        break
    # The question echoed back, flagged as a response with rcode 3.
    reply = q[:2] + bytes([0x81, 0x83]) + q[4:6] + b"\0\0\0\0\0\0" + q[12:]
    s.sendto(reply, peer)
    log.write("query\n")
    log.flush()
PY
dns=$!
trap 'kill $dns 2>/dev/null; e2e_cleanup' EXIT
echo "nameserver $dns_ip" >"$E2E_DIR/resolv.conf"
mv "$E2E_DIR/talvero" "$E2E_DIR/talvero.bin"
cat >"$E2E_DIR/talvero" <<WRAP
#!/bin/sh
exec unshare --mount sh -c 'mount --bind "$E2E_DIR/resolv.conf" /etc/resolv.conf && exec ./talvero.bin "\$@"' talvero "\$@"
WRAP
chmod +x "$E2E_DIR/talvero"

run_case() {  # PHONE: a book of one record with that phone field, then F7
    tm kill-server 2>/dev/null
    rm -f "$E2E_DIR/exit_code"
    write_book "$E2E_DIR/TALVERO.DAT" "Board||||$1"
    start_program 80 25 xterm-256color
    wait_for_text "Name: Board"
    keys F7
}

# A board that is full: its line shown, then the working screen by itself.
for pause in 0 0.3; do
    BBS_PAUSE=$pause start_server busy
    run_case "127.0.0.1:$port"
    wait_for_text "All nodes are busy, call back later."
    wait_for_text "F1-New"
    wait_for_text "Name: Board"
    dial_blinks && fail "Dial still blinks after the board hung up (pause $pause)"
    end_program
    wait $server
    rm -f "$E2E_DIR/port"
done

# The private resolv.conf needs a mount namespace, which only root may make.
cases=("127.0.0.1:$closed_port|Call failed: BUSY" "555-1234|Call failed: NO DIALTONE")
if [ "$(id -u)" = 0 ]; then
    cases+=("no-such-board.example:23|Call failed: NO CARRIER")
else
    echo "note: not root, so the unknown host is not dialled"
    printf '#!/bin/sh\nexec ./talvero.bin "$@"\n' >"$E2E_DIR/talvero"
fi
for case in "${cases[@]}"; do
    run_case "${case%%|*}"
    wait_for_text "${case#*|}"
    dial_blinks || fail "Dial does not blink while the message shows (${case%%|*})"
    # No key: the wait is over, the working screen back with "Dial" plain.
    for i in $(seq 100); do dial_blinks || break; sleep 0.05; done
    dial_blinks && fail "the wait did not end by itself (${case%%|*})"
    screen_text | grep -qF "${case#*|}" && fail "the message stayed (${case%%|*})"
    wait_for_text "Name: Board"
    end_program
done
[ "$(id -u)" != 0 ] || [ -s "$E2E_DIR/dns.log" ] || fail "the unknown host was not asked of the test's own resolver"
echo "ok"
