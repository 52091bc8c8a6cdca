# A hostile board names its files with an absolute path, a long name and one
# with ESC in it, and sends one the folder has already: nothing lands outside
# the download folder, the names land as safe ones in it, and the existing
# file is kept.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/zmodem_lib.sh"

mkdir -p "$FAR/a/b" "$E2E_DIR/downloads"
echo "absolute" >"$FAR/abs.txt"
long=$(printf 'L%.0s' $(seq 250)).txt
echo "long name" >"$FAR/a/b/$long"
esc=$(printf 'e\033[2Jsc.txt')
echo "escape" >"$FAR/a/b/$esc"
echo "new notes" >"$FAR/a/b/notes.txt"
echo "old notes" >"$E2E_DIR/downloads/notes.txt"
cat >"$FAR/a/b/board.sh" <<SH
for name in "$FAR/abs.txt" "$long" "$esc" notes.txt; do
    sz -q -b -f "\$name"
    printf '\r\nsent %s\r\n' \$?
    sleep 1
done
printf 'all sent\r\n'
exec cat >/dev/null
SH
socat_far_end "$FAR/a/b" sh board.sh
start_caller
list_files "$FAR/before.txt"
keys F7
wait_long "all sent" 14 "the board never finished"
list_files "$FAR/after.txt"
new=$(comm -13 "$FAR/before.txt" "$FAR/after.txt" | grep -v "^$E2E_DIR/downloads/")
[ -z "$new" ] || fail "written outside the download folder: $new"
d="$E2E_DIR/downloads"
[ "$(cat "$d/notes.txt")" = "old notes" ] || fail "the existing file was overwritten"
[ "$(cat "$d/notes.txt.1")" = "new notes" ] || fail "the new file did not land beside it: $(ls -A "$d")"
[ "$(cat "$d/e_[2Jsc.txt")" = "escape" ] || fail "the name with ESC did not land safely: $(ls -A "$d")"
short=$(ls "$d" | grep '^LLLL')
[ "$(cat "$d/$short")" = "long name" ] || fail "the long name did not land: $(ls -A "$d")"
[ ${#short} -le 100 ] || fail "the long name kept ${#short} characters"
ls -A "$d" | grep -q '^\.' && fail "a hidden file in the folder: $(ls -A "$d")"
keys F10
wait_for_text "F1-New"
end_program
echo "ok"
