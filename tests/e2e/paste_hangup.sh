# A 1 MB paste into a call whose far end (on 127.0.0.1) accepts and never
# reads: F10 typed after it ends the call within a second, the process grows
# by no more than the keyboard buffer holds, and nothing of the paste reaches
# the working screen.
. "$(dirname "$0")/lib.sh"

# In the test's folder, so that it goes with it.
(cd "$E2E_DIR" && exec python3 - "$E2E_DIR/port") <<'PY' &
import socket, sys, time
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
s.bind(("127.0.0.1", 0))
s.listen(1)
open(sys.argv[1] + ".tmp", "w").write(str(s.getsockname()[1]))
import os; os.rename(sys.argv[1] + ".tmp", sys.argv[1])
conn, _ = s.accept()
time.sleep(120)  # holds the call open, reading nothing
PY
far_end=$!
for i in $(seq 100); do [ -f "$E2E_DIR/port" ] && break; sleep 0.05; done
port=$(cat "$E2E_DIR/port" 2>/dev/null) || fail "the far end did not start"

write_book "$E2E_DIR/TALVERO.DAT" "Ann|||||" "Bob||||555-1234"
start_program_env "TALVERO_COM1=tcp:127.0.0.1:$port" 80 25 xterm-256color
wait_for_text "Name: Ann"
keys PageDown
wait_for_text "Name: Bob"
keys F7
wait_for_text "Hit F10 to exit"
pid=$(program_pid) || fail "no program process"
rss_kb() { awk -v f="$1:" '$1 == f { print $2 }' "/proc/$pid/status"; }
before=$(rss_kb VmRSS)

# Lines of text with '+' and '-' in them, which move between records in the
# working screen.
python3 -c '
import sys
line = b"the quick brown fox + jumps over the lazy dog - 0123456789\n"
sys.stdout.buffer.write(line * (1000000 // len(line)))' >"$E2E_DIR/paste"
tm load-buffer "$E2E_DIR/paste"
tm paste-buffer -t 0
start=$(date +%s%N)
keys F10
for i in $(seq 200); do
    screen_text | grep -qF "F1-New" && break
    sleep 0.01
done
took_ms=$((($(date +%s%N) - start) / 1000000))
screen_text | grep -qF "F1-New" || fail "F10 did not end the call behind the paste"
[ "$took_ms" -lt 1000 ] || fail "F10 ended the call after $took_ms ms"
peak=$(rss_kb VmHWM)
# The buffer's 256 Ki keys take 512 KiB; the rest is slack for the allocator.
grown=$((peak - before))
[ "$grown" -lt 1024 ] || fail "the process grew by $grown KiB during the paste (from $before KiB)"
# The record comes back once the hang-up and reset commands are out; a key
# of the paste would come after it.
wait_for_text "Name: Bob"
sleep 0.2
screen_text | grep -qF "Name: Bob" || fail "keys of the paste reached the working screen"
end_program
kill "$far_end" 2>/dev/null
echo "ok: the call ended $took_ms ms after F10; grew by $grown KiB"
