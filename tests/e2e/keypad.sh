# On an 8-colour terminal (TERM=screen): bright colours as bold, the grey
# keypad plus and minus apart from the main keyboard's, modified function
# keys ignored, F10 to end.
. "$(dirname "$0")/lib.sh"

write_book "$E2E_DIR/TALVERO.DAT" "Adams, Ann" "Baker, Bob" "Carter, Cy"
start_program 80 25 screen

wait_for_text "Name: Adams, Ann"
line=$(screen_colours | grep "Name:")
case "$line" in
*$'\e[1m'*$'\e[33mAdams, Ann'*) ;;
*) fail "the name is not bold yellow: $(printf %q "$line")" ;;
esac

keys KP+
wait_for_text "Name: Baker, Bob"
keys KP-
wait_for_text "Name: Adams, Ann"
keys +
wait_for_text "Name: Baker, Bob"
keys -
wait_for_text "Name: Adams, Ann"
keys BSpace
wait_for_text "Name: Carter, Cy"
# Shift, Ctrl and Alt with F1 to F10 are keys of their own, bound to nothing.
keys S-F1 C-F2 M-F3 S-F10 C-F10 M-F10 Enter
wait_for_text "Name: Adams, Ann"
keys F10
code=$(wait_for_exit)
[ "$code" = 0 ] || fail "exit code $code after F10"
echo "ok"
