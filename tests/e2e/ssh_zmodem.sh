# ZMODEM through SSH calls: the board (the far end's shell command) sends a
# megabyte with sz, which the terminal fetches by itself; on the next call it
# takes a megabyte with rz. Both land byte for byte.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/zmodem_lib.sh"
. "$(dirname "$0")/ssh_lib.sh"

head -c 1048576 /dev/urandom >"$FAR/random.bin"
head -c 1048576 /dev/urandom >"$E2E_DIR/upload.bin"
mkdir -p "$FAR/in"
echo send >"$FAR/mode"
# As a board's own program does, the far end's terminal is raw with no echo
# for the whole call, and sz and rz talk to it through socat (sz straight
# on the shell's pty is zmodem_shell.sh).
cat >"$FAR/board.sh" <<'SH'
stty raw -echo
if [ "$(cat mode)" = send ]; then
    printf 'Welcome to the file board\r\n'
    socat - EXEC:"sz -q -b random.bin",pipes
    printf '\r\nBack at the board\r\n'
else
    printf 'Now send me one\r\n'
    (cd in && socat - EXEC:"rz -q -b",pipes)
    printf '\r\nrz ended with %s\r\n' $?
fi
exec cat >typed.txt
SH
user_key id_ed25519
start_sshd "ForceCommand cd $FAR && exec sh board.sh"
trust_host
write_book "$E2E_DIR/TALVERO.DAT" "File Board||||ssh:root@127.0.0.1:$ssh_port"
start_ssh_program
wait_for_text "Name: File Board"
keys F7
wait_long "Back at the board" 40 "the board's text after the download never showed: $(ls -la "$E2E_DIR/downloads" "$E2E_DIR/downloads"/* 2>&1)"
cmp "$FAR/random.bin" "$E2E_DIR/downloads/random.bin" || fail "the downloaded file differs"
screen_text | grep -q "Welcome to the file board" || fail "the terminal's screen from before the transfer is gone"
keys "typed after"
sleep 0.3
keys F10
wait_for_text "F1-New"
for i in $(seq 40); do grep -q "typed after" "$FAR/typed.txt" 2>/dev/null && break; sleep 0.05; done
grep -q "typed after" "$FAR/typed.txt" || fail "what was typed after the download did not reach the board"

echo receive >"$FAR/mode"
keys F7
wait_long "ZMODEM upload" 10 "the board's rz did not bring up the upload box"
keys "upload.bin" Enter
wait_long "rz ended with 0" 40 "the upload did not end"
cmp "$E2E_DIR/upload.bin" "$FAR/in/upload.bin" || fail "the uploaded file differs"
keys F10
wait_for_text "F1-New"
end_program
echo "ok"
