# Downloads started by hand from a telnet board that sends slowly, by YMODEM
# and by Kermit: Esc in the progress box aborts each, the file received so
# far is kept as NAME.part, the board's sender stops, and the call goes on.
# (The board's Kermit does not stream: what a streaming sender had sent
# would keep coming through the slow line long after it stopped.)
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/zmodem_lib.sh"
. "$(dirname "$0")/transfer_lib.sh"

head -c 1048576 /dev/urandom >"$FAR/first.bin"
head -c 1048576 /dev/urandom >"$FAR/second.bin"
cat >"$FAR/board.sh" <<'SH'
for send in "sb -q -b first.bin" "gkermit -X -q -S -i -s second.bin"; do
    printf 'Send %s\r\n' "${send##* }"
    until [ "$(dd bs=1 count=1 2>/dev/null)" = g ]; do :; done
    sleep 1
    timeout 10 $send
    printf '\r\nsender ended with %s\r\n' $?
done
exec cat >typed.txt
SH
export BBS_RATE=100000
telnet_far_end "sh board.sh"
write_book "$E2E_DIR/TALVERO.DAT" "File Board||||127.0.0.1:$port"
start_program 80 25 xterm-256color
wait_for_text "Name: File Board"
keys F7
ended() { [ "$(screen_text | grep -c "^sender ended with")" -ge "$1" ]; }
n=0
for what in "y YMODEM first.bin" "k Kermit second.bin"; do
    set -- $what
    wait_for_text "Send $3"
    keys g M-d
    pick "$1" "$2"
    wait_until 10 "nothing of $3 arrived" receiving "$3"
    keys Escape
    n=$((n + 1))
    wait_until 8 "the board's sender did not stop after Esc ($2)" ended $n
    part="$E2E_DIR/downloads/$3.part"
    [ -f "$part" ] || fail "no $3.part: $(ls -A "$E2E_DIR/downloads")"
    size=$(stat -c %s "$part")
    [ "$size" -gt 0 ] && [ "$size" -lt 1048576 ] || fail "$3.part has $size bytes"
    cmp -n "$size" "$part" "$FAR/$3" || fail "the part differs from the start of $3"
    [ -e "$E2E_DIR/downloads/$3" ] && fail "the aborted $3 got its final name"
    pgrep -P "$(program_pid)" >/dev/null && fail "a program is still running after Esc ($2)"
done
hang_up
echo "ok"
