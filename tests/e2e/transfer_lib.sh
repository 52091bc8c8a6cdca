# Shared by the scripts of transfers started by hand (Alt-U, Alt-D): a board
# on 127.0.0.1 that runs one sender or receiver of lrzsz or gkermit, and the
# program calling it over TCP. Source it after lib.sh and zmodem_lib.sh.

if ! command -v gkermit >/dev/null; then
    echo "gkermit is needed (Debian package gkermit)" >&2
    exit 1
fi

# board SENDER RECEIVER: a board that sends with SENDER (run in $FAR), then
# receives with RECEIVER (run in $FAR/in), says how each ended and keeps what
# is typed afterwards in typed.txt. The receiver starts a moment after the
# board asks for the upload, when the terminal shows it: a receiver's first
# call that came before Alt-U is shown, and the sender waits for the next
# (ten seconds with XMODEM).
board() {
    mkdir -p "$FAR/in"
    cat >"$FAR/board.sh" <<SH
printf 'Start your download\r\n'
$1
printf '\r\nsender ended with %s\r\n' \$?
printf 'Enter for the upload\r\n'
dd bs=1 count=1 >/dev/null 2>&1
printf 'Start your upload\r\n'
sleep 1
(cd in && $2)
printf '\r\nreceiver ended with %s\r\n' \$?
exec cat >typed.txt
SH
}

# call_board: the program calling the board; its terminal shows the board.
call_board() {
    far_end sh board.sh
    start_caller
    keys F7
    wait_for_text "Hit F10 to exit"
}

# pick KEY PROTOCOL: the protocol box is up; KEY picks PROTOCOL.
pick() {
    wait_for_text "with:"
    screen_text | grep -qF -- "$2" || fail "the box does not offer $2"
    keys "$1"
}

# hang_up: F10 ends the call, the far end goes and the program ends well.
hang_up() {
    keys "typed" Enter
    wait_until 5 "what was typed after the transfer did not reach the board" grep -q "typed" "$FAR/typed.txt"
    keys F10
    wait_for_text "F1-New"
    wait_until 5 "the far end is still connected after F10" gone "$far"
    end_program
}

# both_ways NAME KEY SENDER RECEIVER [STORE-AS [WAYS]]: a megabyte of random
# bytes down from the board's SENDER with Alt-D and KEY (under STORE-AS,
# asked for, when given), then up to its RECEIVER with Alt-U; both byte for
# byte, the terminal's screen back after each, and the call goes on. WAYS
# "down" or "up" does one of them (the board's other side does nothing), to
# keep a slow protocol's script short.
both_ways() {
    local name=$1 key=$2 store=${5:-} ways=${6:-both} sender=$3 receiver=$4
    [ "$ways" = up ] && sender=true
    [ "$ways" = down ] && receiver=true
    head -c 1048576 /dev/urandom >"$FAR/random.bin"
    head -c 1048576 /dev/urandom >"$E2E_DIR/up.bin"
    board "$sender" "$receiver"
    call_board
    wait_for_text "Start your download"
    if [ "$ways" != up ]; then
        keys M-d
        pick "$key" "$name"
        if [ -n "$store" ]; then
            wait_for_text "Name to store it under"
            keys "$store" Enter
        fi
        wait_long "sender ended with" 14 "the download did not end"
        wait_for_text "sender ended with 0"
        cmp "$FAR/random.bin" "$E2E_DIR/downloads/${store:-random.bin}" ||
            fail "$name download: the file differs ($(ls -A "$E2E_DIR/downloads"))"
        [ "$(ls -A "$E2E_DIR/downloads")" = "${store:-random.bin}" ] ||
            fail "$name download: other files in the folder: $(ls -A "$E2E_DIR/downloads")"
        screen_text | grep -q "Start your download" || fail "the terminal's screen from before the transfer is gone"
        screen_text | grep -q "$name download" && fail "the transfer's box stayed"
    fi

    wait_for_text "Enter for the upload"
    keys Enter
    wait_for_text "Start your upload"
    if [ "$ways" != down ]; then
        keys M-u
        pick "$key" "$name"
        wait_for_text "Path of the file to send"
        keys "up.bin" Enter
        wait_long "receiver ended with" 14 "the upload did not end"
        wait_for_text "receiver ended with 0"
        cmp "$E2E_DIR/up.bin" "$FAR/in/up.bin" || fail "$name upload: the board's file differs"
        screen_text | grep -q "$name upload" && fail "the transfer's box stayed"
    fi
    wait_for_text "receiver ended with 0"
    hang_up
}
