# Ended by SIGTERM in the middle of a run, or killed by a fault signal
# (SIGSEGV, as a crash inside a library would be), the program dies of it
# and still gives the terminal back as it found it.
. "$(dirname "$0")/lib.sh"

write_book "$E2E_DIR/TALVERO.DAT" "Adams, Ann|1 Main St"
for case in TERM:143 SEGV:139; do
    sig=${case%:*}
    tm kill-server 2>/dev/null
    rm -f "$E2E_DIR/exit_code"
    start_program 80 25 xterm-256color

    wait_for_text "Name: Adams, Ann"
    [ "$(pane_format '#{keypad_flag}')" = 1 ] || fail "the keypad is not in application mode"
    pid=$(program_pid) || fail "no program process"
    kill -"$sig" "$pid"
    code=$(wait_for_exit)
    [ "$code" = "${case#*:}" ] || fail "exit code $code after SIG$sig"
    [ "$(pane_format '#{keypad_flag}')" = 0 ] || fail "the keypad is left in application mode after SIG$sig"
    [ "$(pane_format '#{cursor_flag}')" = 1 ] || fail "the cursor is left hidden after SIG$sig"
    cmp -s "$E2E_DIR/stty_before" "$E2E_DIR/stty_after" || fail "the tty settings are not restored after SIG$sig"
done
echo "ok"
