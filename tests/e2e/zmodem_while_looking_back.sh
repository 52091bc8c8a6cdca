# A board starts a ZMODEM send while the user looks at the scrollback: the
# view gives way, the file lands byte for byte, and the terminal goes on.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/zmodem_lib.sh"

head -c 65536 /dev/urandom >"$FAR/random.bin"
cat >"$FAR/board.sh" <<'SH'
seq -f 'board line %g' 1 60
while [ ! -e go ]; do sleep 0.05; done
sz -q -b random.bin
printf 'Back at the board\r\n'
exec cat >/dev/null
SH
far_end sh board.sh
start_caller
keys F7
wait_for_text "board line 60"
keys M-b
wait_for_text "Scrollback"
keys Home
wait_for_text "Hit F10 to exit"
touch "$FAR/go"
wait_long "Back at the board" 20 "the board's text after the transfer never showed"
screen_text | grep -qF "Scrollback" && fail "the view stayed"
cmp "$FAR/random.bin" "$E2E_DIR/downloads/random.bin" || fail "the file differs"
keys F10
wait_for_text "F1-New"
end_program
echo "ok"
