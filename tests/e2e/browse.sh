# Browsing a prepared book in an 80 x 25 colour terminal, then Esc.
. "$(dirname "$0")/lib.sh"

write_book "$E2E_DIR/TALVERO.DAT" \
    "Adams, Ann|1 Main St||Springfield IL 62701|555-0101|first note" \
    "baker, Bob|2 Oak Ave|Apt 3|Shelbyville IL|555-0202" \
    "Carter, Cy|3 Elm||Ogdenville|555-0303"
start_program 80 25 xterm-256color

wait_for_text "Name: Adams, Ann"
wait_for_text "Notes first note"
[ "$(pane_format '#{alternate_on}')" = 0 ] || fail "the alternate screen is on"
[ "$(pane_format '#{keypad_flag}')" = 1 ] || fail "the keypad is not in application mode"

# The shown record is yellow on blue.
line=$(screen_colours | grep "Name:")
case "$line" in
*$'\e[93m'"Adams, Ann"*) ;;
*) fail "the name is not bright yellow: $(printf %q "$line")" ;;
esac
case "$line" in
*$'\e[44m'*) ;;
*) fail "the record is not on blue: $(printf %q "$line")" ;;
esac

keys PageDown
wait_for_text "Name: baker, Bob"
wait_for_text "Apt 3"
keys C-c  # a key like any other: no signal ends the program
keys End
wait_for_text "Name: Carter, Cy"
keys Home
wait_for_text "Name: Adams, Ann"
screen_text | grep -q "Apt 3" && fail "a field of the previous record is left on the screen"

keys Escape
code=$(wait_for_exit)
[ "$code" = 0 ] || fail "exit code $code after Esc"

# The last screen stays on the normal screen, the terminal's modes restored.
screen_text | grep -qF "Name: Adams, Ann" || fail "the last screen is gone"
[ "$(pane_format '#{alternate_on}')" = 0 ] || fail "the alternate screen is on after exit"
[ "$(pane_format '#{keypad_flag}')" = 0 ] || fail "the keypad is left in application mode"
[ "$(pane_format '#{cursor_flag}')" = 1 ] || fail "the cursor is left hidden"
[ "$(pane_format '#{cursor_y},#{cursor_x}')" = "19,0" ] || fail "the cursor is at $(pane_format '#{cursor_y},#{cursor_x}')"
cmp -s "$E2E_DIR/stty_before" "$E2E_DIR/stty_after" || fail "the tty settings are not restored"
echo "ok"
