# With COM1 joined to a TCP peer, the peer receives the dial command, 25 ms a
# character; F10 drops DTR, which closes the connection before the hang-up and
# reset commands, so the peer sees the close and nothing after it.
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
# The peer takes one connection and ends when it closes.
for i in $(seq 100); do kill -0 $server 2>/dev/null || break; sleep 0.05; done
kill -0 $server 2>/dev/null && fail "the connection was not closed within 5 s of F10"
wait_for_text "F1-New"
end_program
wait $server
python3 - "$E2E_DIR/log.json" <<'PY' || fail "the peer received the wrong bytes"
import json, sys
log = json.load(open(sys.argv[1]))
got = bytes(b for _, b in log)
assert got == b"ATDT555-1234\r\n", got
times = [t for t, _ in log]
# Paced 25 ms a character; the peer's clock readings jitter by a few ms.
assert times[13] - times[0] >= 13 * 0.025 - 0.005, times
PY
echo "ok"
