# --help and --version answer on standard output and end with 0 without
# taking the terminal, on a pipe too; /R is still the program's one switch.
. "$(dirname "$0")/lib.sh"

# lib.sh's copy in the test's folder keeps its files there.
prog="$E2E_DIR/talvero"
out=$("$prog" --help </dev/null 2>"$E2E_DIR/err" | cat; echo "rc=${PIPESTATUS[0]}")
case "$out" in
    "Usage: talvero [/R]"*"rc=0") ;;
    *) fail "--help on a pipe: $out" ;;
esac
[[ "$out" == *"--version"* && "$out" == *"TALVERO_COM1"* ]] || fail "--help does not name its options: $out"
[ -s "$E2E_DIR/err" ] && fail "--help wrote to standard error: $(cat "$E2E_DIR/err")"
out=$("$prog" --version </dev/null | cat; echo "rc=${PIPESTATUS[0]}")
[[ "$out" =~ ^talvero\ [0-9]+\.[0-9]+\.[0-9]+$'\n'rc=0$ ]] || fail "--version on a pipe: $out"
# Nothing of the program's own was made: it never started.
[ -e "$E2E_DIR/TALVERO.CFG" ] && fail "--help started the program"
# /R on a pipe is refused as before: the display is needed.
out=$("$prog" /R </dev/null 2>/dev/null | cat; echo "rc=${PIPESTATUS[0]}")
[[ "$out" == *"80 x 25 character display required"*"rc=10" ]] || fail "/R on a pipe: $out"

# In a real terminal: the usage in the terminal's scrolling text, its modes as
# they were, no working screen.
start_program 80 25 xterm-256color --help
for i in $(seq 200); do [ -f "$E2E_DIR/exit_code" ] && break; sleep 0.05; done
[ "$(cat "$E2E_DIR/exit_code" 2>/dev/null)" = 0 ] || fail "--help in a terminal: exit $(cat "$E2E_DIR/exit_code" 2>/dev/null)"
cmp -s "$E2E_DIR/stty_before" "$E2E_DIR/stty_after" || fail "--help changed the terminal's modes"
screen=$(screen_text)
[[ "$screen" == *"Usage: talvero [/R]"* ]] || fail "--help showed no usage in the terminal"
[[ "$screen" == *"F1"* || "$screen" == *"═"* ]] && fail "--help drew the working screen"
[ -e "$E2E_DIR/TALVERO.CFG" ] && fail "--help in a terminal started the program"
echo "ok"
