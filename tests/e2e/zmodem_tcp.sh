# A board behind a tcp: link sends a megabyte of random bytes and a text file
# with sz: the terminal receives both into the download folder without a key,
# byte for byte, gives the terminal's screen back, and the call goes on.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/zmodem_lib.sh"

head -c 1048576 /dev/urandom >"$FAR/random.bin"
printf 'line one\r\nline two\n\tand a tab\n' >"$FAR/notes.txt"
cat >"$FAR/board.sh" <<'SH'
printf 'Welcome to the file board\r\n'
sz -q -b random.bin notes.txt
printf '\r\nBack at the board\r\n'
exec cat >typed.txt
SH
far_end sh board.sh

write_book "$E2E_DIR/TALVERO.DAT" "Ann|||||"
start_program_env "TALVERO_COM1=tcp:127.0.0.1:$port" 80 25 xterm-256color
wait_for_text "Name: Ann"
keys F7
wait_for_text "Hit F10 to exit"
for i in $(seq 300); do
    screen_text | grep -q "Back at the board" && break
    sleep 0.1
done
screen_text | grep -q "Back at the board" || fail "the board's text after the transfer never showed"
screen_text | grep -q "Welcome to the file board" || fail "the terminal's screen from before the transfer is gone"
screen_text | grep -q "ZMODEM" && fail "the transfer's box stayed"
cmp "$FAR/random.bin" "$E2E_DIR/downloads/random.bin" || fail "the random file differs"
cmp "$FAR/notes.txt" "$E2E_DIR/downloads/notes.txt" || fail "the text file differs"
[ "$(ls -A "$E2E_DIR/downloads")" = "$(printf 'notes.txt\nrandom.bin')" ] || fail "other files in the folder: $(ls -A "$E2E_DIR/downloads")"
pgrep -x rz -P "$(program_pid)" >/dev/null && fail "rz is still running"
keys "hello"
sleep 0.3
keys F10
wait_for_text "F1-New"
wait_gone "$far" 5 || fail "the far end is still connected after F10"
grep -q "hello" "$FAR/typed.txt" || fail "what was typed after the transfer did not reach the board"
end_program
echo "ok"
