# F7 on a record whose phone field is a board's address: the built-in modem
# dials it over TCP, the terminal shows the board in its colours, answers its
# cursor request once and sends what is typed; when the board hangs up, the
# working screen comes back.
. "$(dirname "$0")/lib.sh"

start_server bbs

write_book "$E2E_DIR/TALVERO.DAT" "Harbour Board|||||telnet bulletin board" \
    "Zed||||555-0199"
python3 - "$E2E_DIR/TALVERO.DAT" "127.0.0.1:$port" <<'PY'
import sys
data = bytearray(open(sys.argv[1], 'rb').read())
phone = sys.argv[2].encode() + b'\0' * (34 - len(sys.argv[2]))
data[136:170] = phone
open(sys.argv[1], 'wb').write(bytes(data))
PY
start_program 80 25 xterm-256color
wait_for_text "Name: Harbour Board"
keys F7
wait_for_text "Hit F10 to exit"
wait_for_text "Type something, then bye:"
screen_text | grep -q "old page" && fail "the form feed did not clear the screen"
screen_text | grep -q "Welcome" && fail "the form feed did not clear the screen"
keys "hello" Enter "bye"
wait_for_text "Goodbye"
wait_for_text "F1-New"
wait_for_text "Name: Harbour Board"

end_program
wait $server
python3 - "$E2E_DIR/log.json" <<'PY' || fail "the board received the wrong bytes"
import json, sys
got = bytes(b for _, b in json.load(open(sys.argv[1])))
report = b"\x1b[25;01R\r"
assert got.count(report) == 1, got
assert b"hello\r\0bye" in got, got  # CR NUL: the board never agreed to BINARY
assert bytes([255, 250, 24, 0]) + b"ANSI" + bytes([255, 240]) in got, got
PY
echo "ok"
