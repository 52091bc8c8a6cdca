# A terminal without colours (TERM=vt100) gets the monochrome screen: the
# same text, no colour at all.
. "$(dirname "$0")/lib.sh"

write_book "$E2E_DIR/TALVERO.DAT" \
    "Adams, Ann|1 Main St||Springfield IL 62701|555-0101" \
    "Baker, Bob|2 Oak Ave"
start_program 80 25 vt100

wait_for_text "Name: Adams, Ann"
keys PageDown
wait_for_text "Name: Baker, Bob"
if screen_colours | grep -qE $'\e\\[([0-9;]*;)?(3[0-7]|4[0-7]|9[0-7]|38|48)(;[0-9;]*)?m'; then
    fail "colours on a monochrome terminal: $(screen_colours | grep -m1 -E $'\e\\[' | cat -v)"
fi
keys Escape
code=$(wait_for_exit)
[ "$code" = 0 ] || fail "exit code $code after Esc"
echo "ok"
