# A window of 79 columns is no 80 x 25 display: the message, exit code 10,
# and the terminal as it was.
. "$(dirname "$0")/lib.sh"

write_book "$E2E_DIR/TALVERO.DAT" "Adams, Ann|1 Main St"
start_program 79 25 xterm-256color

code=$(wait_for_exit)
[ "$code" = 10 ] || fail "exit code $code in 79 columns"
screen_text | grep -qxF "80 x 25 character display required" || fail "no message"
screen_text | grep -qF "Name:" && fail "the working screen was drawn"
[ "$(pane_format '#{keypad_flag}')" = 0 ] || fail "the keypad was switched"
cmp -s "$E2E_DIR/stty_before" "$E2E_DIR/stty_after" || fail "the tty settings were changed"
echo "ok"
