# Input that no key sends leaves the program running, and a long paste into
# terminal mode reaches the far end whole, in order: the decoder drops no key
# and the terminal takes a key only when the transmit ring has room.
. "$(dirname "$0")/lib.sh"

start_server echo

write_book "$E2E_DIR/TALVERO.DAT" "Ann|||||" "Bob||||555-1234"
start_program_env "TALVERO_COM1=tcp:127.0.0.1:$port" 80 25 xterm-256color
wait_for_text "Name: Ann"
# CSI with an intermediate byte, the 8-bit CSI, an unfinished DCS, a mouse report.
tm send-keys -t 0 -H 1b 5b 20 41 1b 5b 31 3b 35 24 50 9b 20 5a 1b 5b 4d 20 21 21
tm send-keys -t 0 -H 1b 50 71 1b 5b 20 48 1b 5c
sleep 0.3
program_pid >/dev/null || fail "the program is gone after input that is no key"
keys PageDown
wait_for_text "Name: Bob"

keys F7
wait_for_text "Hit F10 to exit"
text=$(python3 -c "import string; a = string.ascii_letters + string.digits; print(''.join(a[(i * 7) % len(a)] for i in range(2000)))")
tm set-buffer -b paste "$text"
tm paste-buffer -b paste -t 0
# The far end sends it back: its last line on the screen means all of it is there.
wait_for_text "${text:1920:80}"
keys F10
wait_for_text "F1-New"
end_program
wait $server
python3 - "$E2E_DIR/log.json" "$text" <<'PY' || fail "the far end did not receive the paste whole"
import json, sys
got = bytes(b for _, b in json.load(open(sys.argv[1])))
want = b"ATDT555-1234\r\n" + sys.argv[2].encode()
assert got == want, (len(got), got[:40], got[-40:])
PY
echo "ok"
