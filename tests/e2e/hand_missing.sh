# Without gkermit and lrzsz on the PATH, a transfer started by hand names the
# package it needs in a box, and the call goes on.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/zmodem_lib.sh"
. "$(dirname "$0")/transfer_lib.sh"

echo "some text" >"$E2E_DIR/up.txt"
cat >"$FAR/board.sh" <<'SH'
printf 'Board ready\r\n'
exec cat >typed.txt
SH
far_end sh board.sh
mkdir "$E2E_DIR/bin"
for tool in sh stty mv sleep cat; do ln -s "$(command -v $tool)" "$E2E_DIR/bin/$tool"; done
write_book "$E2E_DIR/TALVERO.DAT" "Ann|||||"
start_program_env "TALVERO_COM1=tcp:127.0.0.1:$port PATH=$E2E_DIR/bin" 80 25 xterm-256color
wait_for_text "Name: Ann"
keys F7
wait_for_text "Board ready"
keys M-d
pick k Kermit
wait_for_text "Kermit transfers need gkermit"
no_text() { ! shows "$1"; }
wait_until 5 "the message stayed" no_text gkermit
keys M-u
pick x XMODEM
wait_for_text "Path of the file to send"
keys "up.txt" Enter
wait_for_text "XMODEM transfers need lrzsz"
ls -A "$E2E_DIR/downloads" 2>/dev/null | grep -q . && fail "something landed: $(ls -A "$E2E_DIR/downloads")"
hang_up
echo "ok"
