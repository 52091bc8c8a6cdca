# --help and --version answer on standard output and end with 0 without
# taking the terminal, on a pipe too; /R is still the program's one switch.
. "$(dirname "$0")/lib.sh"

# A copy in the test's folder keeps its files there.
cp "$E2E_PROGRAM" "$E2E_DIR/talvero" || fail "cannot copy the program"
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
echo "ok"
