# Without lrzsz on the PATH a board's ZMODEM send is refused with a message,
# the board is told to stop, and the call goes on.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/zmodem_lib.sh"

echo "some text" >"$FAR/notes.txt"
cat >"$FAR/board.sh" <<'SH'
sz -q -b notes.txt
printf '\r\nsz ended with %s\r\n' $?
exec cat >typed.txt
SH
far_end sh board.sh
call_without_transfer_programs
wait_for_text "ZMODEM transfers need lrzsz"
wait_for_text "sz ended with"
screen_text | grep -q "lrzsz" && fail "the message stayed"
[ -e "$E2E_DIR/downloads/notes.txt" ] && fail "a file landed"
keys "still here"
wait_until 5 "the call did not go on" grep -q "still here" "$FAR/typed.txt"
keys F10
wait_for_text "F1-New"
wait "$far"
end_program
echo "ok"
