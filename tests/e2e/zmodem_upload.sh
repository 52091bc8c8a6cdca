# The board starts rz and waits for an upload: a box asks for the file. Esc in
# it cancels, and the board stops waiting; the next time, the path typed into
# it goes to the board with sz, byte for byte, and what the board sends next
# reaches the terminal whole.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/zmodem_lib.sh"

head -c 300000 /dev/urandom >"$E2E_DIR/upload.bin"
mkdir -p "$FAR/in"
cat >"$FAR/board.sh" <<'SH'
printf 'Send me a file\r\n'
(cd in && rz -q -b)
printf '\r\nfirst rz ended with %s\r\n' $?
sleep 1
(cd in && rz -q -b)
r=$?
sleep 1  # what follows rz at once may still be read by the terminal's sz
printf '\r\n\033[?2004hrz ended with %s\r\n' $r
exec cat >typed.txt
SH
far_end sh board.sh
start_caller
keys F7
wait_for_text "ZMODEM upload"
keys Escape
wait_long "first rz ended with" 10 "the board's rz did not stop after Esc"
wait_for_text "ZMODEM upload"
keys "nothing-here" Enter
wait_for_text "No such file"
keys C-y "upload.bin" Enter
wait_for_text "rz ended with 0"
screen_text | grep -qF "[?2004h" && fail "the board's escape sequence after the transfer lost its ESC"
cmp "$E2E_DIR/upload.bin" "$FAR/in/upload.bin" || fail "the board's file differs"
screen_text | grep -q "Send me a file" || fail "the terminal's screen from before the transfer is gone"
screen_text | grep -q "ZMODEM upload" && fail "the box stayed"
keys F10
wait_for_text "F1-New"
end_program
echo "ok"
