# SSH phone fields that are not plainly a user, a host and a port: each is
# refused by the modem. Nothing connects to the listener the field names,
# the program starts no process, and no command in the field runs.
. "$(dirname "$0")/lib.sh"

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 - "$port" "$E2E_DIR/connections" <<'PY' &
import socket, sys
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", int(sys.argv[1])))
s.listen(8)
open(sys.argv[2] + ".ready", "w").close()
while True:
    c, _ = s.accept()
    with open(sys.argv[2], "a") as f:
        f.write("connection\n")
    c.close()
PY
listener=$!
trap 'kill $listener 2>/dev/null; e2e_cleanup' EXIT
for i in $(seq 100); do [ -f "$E2E_DIR/connections.ready" ] && break; sleep 0.05; done

write_book "$E2E_DIR/TALVERO.DAT" \
    "A Option||||ssh:-oProxyCommand=touch_pwn" \
    "B Dash User||||ssh:-lroot@127.0.0.1:$port" \
    "C Space||||ssh:root@127.0.0.1 -p$port" \
    "D Shell||||ssh:\$(touch pwn)@127.0.0.1:$port" \
    "E Semicolon||||ssh:127.0.0.1:$port;touch pwn"
start_program 80 25 xterm-256color
for name in "A Option" "B Dash User" "C Space" "D Shell" "E Semicolon"; do
    wait_for_text "Name: $name"
    keys F7
    sleep 0.5
    pgrep -P "$(program_pid)" >/dev/null && fail "the program started a process for $name"
    # The modem has refused at once; a key ends the wait for a carrier.
    keys Escape
    # The dialler's hang-up and reset strings go out, 300 ms apart.
    sleep 1
    keys PageDown
done
end_program
[ -e "$E2E_DIR/connections" ] && fail "a refused field connected: $(cat "$E2E_DIR/connections")"
[ -e "$E2E_DIR/pwn" ] || [ -e "$E2E_DIR/touch_pwn" ] && fail "a command in a field ran"
echo "ok"
