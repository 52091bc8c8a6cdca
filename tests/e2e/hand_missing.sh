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
call_without_transfer_programs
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
