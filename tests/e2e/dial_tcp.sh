# With COM1 joined to a TCP peer, the peer receives the dial command, then the
# hang-up and reset commands, 300 ms apart or more.
. "$(dirname "$0")/lib.sh"

start_server raw

write_book "$E2E_DIR/TALVERO.DAT" "Ann|||||" "Bob||||555-1234"
start_program_env "TALVERO_COM1=tcp:127.0.0.1:$port" 80 25 xterm-256color
wait_for_text "Name: Ann"
keys PageDown
wait_for_text "Name: Bob"
keys F7
wait_for_text "Hit F10 to exit"
keys F10
wait_for_text "F1-New"
end_program
wait $server
python3 - "$E2E_DIR/log.json" <<'PY' || fail "the peer received the wrong bytes"
import json, sys
log = json.load(open(sys.argv[1]))
got = bytes(b for _, b in log)
assert got == b"ATDT555-1234\r\nATH0\r\nATZ\r\n", got
times = [t for t, _ in log]
hangup_end = len(b"ATDT555-1234\r\nATH0\r\n") - 1
assert times[hangup_end + 1] - times[hangup_end] >= 0.3, times
assert times[13] - times[0] >= 13 * 0.025, times
PY
echo "ok"
