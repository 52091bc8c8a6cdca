# Killed by a fault signal (SIGSEGV here, as a crash inside a library would
# be), the program dies of it with the terminal given back as it found it.
. "$(dirname "$0")/lib.sh"

write_book "$E2E_DIR/TALVERO.DAT" "Adams, Ann|1 Main St"
start_program 80 25 xterm-256color

wait_for_text "Name: Adams, Ann"
[ "$(pane_format '#{keypad_flag}')" = 1 ] || fail "the keypad is not in application mode"
pid=$(program_pid) || fail "no program process"
kill -SEGV "$pid"
code=$(wait_for_exit)
[ "$code" = 139 ] || fail "exit code $code after SIGSEGV"
[ "$(pane_format '#{keypad_flag}')" = 0 ] || fail "the keypad is left in application mode"
[ "$(pane_format '#{cursor_flag}')" = 1 ] || fail "the cursor is left hidden"
cmp -s "$E2E_DIR/stty_before" "$E2E_DIR/stty_after" || fail "the tty settings are not restored"
echo "ok"
