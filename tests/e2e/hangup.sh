# The terminal closed under the program while it dials (nothing attached, so
# no carrier ever comes) and during a call: it gives up the dial or the call
# and ends, rather than running on with nobody to see it.
. "$(dirname "$0")/lib.sh"

start_server echo
write_book "$E2E_DIR/TALVERO.DAT" "Adams, Ann|1 Main St|||555-1234" "Board||||127.0.0.1:$port"
for case in none:"Name: Adams, Ann" modem:"Name: Board"; do
    tm kill-server 2>/dev/null
    start_program_env "TALVERO_COM1=${case%%:*}" 80 25 xterm-256color
    wait_for_text "Name: Adams, Ann"
    [ "${case%%:*}" = modem ] && keys End && wait_for_text "${case#*:}"
    keys F7
    if [ "${case%%:*}" = modem ]; then wait_for_text "Hit F10"; else sleep 0.5; fi
    pid=$(program_pid) || fail "no program process"
    tm kill-server
    for i in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
    kill -0 "$pid" 2>/dev/null && fail "the program still runs 5 s after its terminal closed (${case%%:*})"
done
echo "ok"
