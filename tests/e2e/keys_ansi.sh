# The keys without a character during a call, through the built-in modem to a
# board that logs what it receives: with TALVERO_KEYS=ansi each sends what a
# far end under TERM=ansi reads for it; without, each sends a NUL as before.
. "$(dirname "$0")/lib.sh"

for setting in ansi plain; do
    tm kill-server 2>/dev/null
    rm -f "$E2E_DIR/port" "$E2E_DIR/exit_code"
    start_server raw
    write_book "$E2E_DIR/TALVERO.DAT" "Board||||127.0.0.1:$port"
    if [ $setting = ansi ]; then
        start_program_env "TALVERO_KEYS=ansi" 80 25 xterm-256color
    else
        E2E_ENV=
        start_program 80 25 xterm-256color
    fi
    wait_for_text "Name: Board"
    keys F7
    wait_for_text "Hit F10 to exit"
    for k in Up Down Right Left Home End PPage NPage IC DC F1 F2 F3 F4 F5 F6 F7 F8 F9 x; do
        keys $k
        sleep 0.05
    done
    sleep 0.3
    keys F10
    wait_for_text "Name: Board"
    end_program
    wait $server
    python3 - "$E2E_DIR/log.json" $setting <<'PY' || fail "the board received the wrong bytes ($setting)"
import json, sys
got = bytes(b for _, b in json.load(open(sys.argv[1])))
keys = got[got.index(b"\r\n") + 2:] if b"\r\n" in got else got
ansi = [b"\x1b[A", b"\x1b[B", b"\x1b[C", b"\x1b[D", b"\x1b[H", b"\x1b[F", b"\x1b[I", b"\x1b[G", b"\x1b[L", b"\x7f",
        b"\x1b[M", b"\x1b[N", b"\x1b[O", b"\x1b[P", b"\x1b[Q", b"\x1b[R", b"\x1b[S", b"\x1b[T", b"\x1b[U"]
want = (b"".join(ansi) if sys.argv[2] == "ansi" else b"\0" * len(ansi)) + b"x"
assert keys == want, (keys, want)
PY
done
echo "ok"
