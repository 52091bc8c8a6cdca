# A download from a telnet board that sends slowly: Esc in the progress box
# aborts it, leaving the file received so far as NAME.part, and the call goes
# on; then the board drops the line in the middle of the next one: the
# transfer ends, then the call, and no rz is left behind.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/zmodem_lib.sh"

head -c 1048576 /dev/urandom >"$FAR/random.bin"
head -c 1048576 /dev/urandom >"$FAR/second.bin"
cat >"$FAR/board.sh" <<'SH'
sz -q -b random.bin
printf '\r\nsz ended with %s\r\n' $?
line=$(dd bs=1 count=3 2>/dev/null)
printf 'got %s\r\n' "$line"
sz -q -b second.bin
SH
export BBS_RATE=100000
telnet_far_end "sh board.sh"
write_book "$E2E_DIR/TALVERO.DAT" "File Board||||127.0.0.1:$port"
start_program 80 25 xterm-256color
wait_for_text "Name: File Board"
keys F7
wait_for_text "ZMODEM download"
wait_for_text "random.bin"
wait_long "of 1048576" 10 "no total shown"
wait_until 10 "nothing of random.bin arrived" receiving random.bin
screen_text | grep -q "cps" || fail "no rate shown"
keys Escape
wait_long "sz ended with" 15 "the board's sz did not stop after Esc"
part="$E2E_DIR/downloads/random.bin.part"
[ -f "$part" ] || fail "no random.bin.part: $(ls -A "$E2E_DIR/downloads")"
size=$(stat -c %s "$part")
[ "$size" -gt 0 ] && [ "$size" -lt 1048576 ] || fail "random.bin.part has $size bytes"
cmp -n "$size" "$part" "$FAR/random.bin" || fail "the part differs from the start of the file"
[ -e "$E2E_DIR/downloads/random.bin" ] && fail "the aborted file got its final name"
pgrep -x rz -P "$(program_pid)" >/dev/null && fail "rz is still running after Esc"

# The terminal works on; the second transfer: the board goes away in the
# middle of it.
keys "go" Enter
wait_for_text "second.bin"
wait_until 10 "nothing of second.bin arrived" receiving second.bin
kill "$far"
wait_for_text "F1-New"
program=$(program_pid) || fail "the program has ended"
pgrep -x rz -P "$program" >/dev/null && fail "rz is still running after the line dropped"
[ -f "$E2E_DIR/downloads/second.bin.part" ] || fail "no second.bin.part: $(ls -A "$E2E_DIR/downloads")"
end_program
echo "ok"
