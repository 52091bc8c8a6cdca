# A hostile board names its files ../../x and .bashrc: rz refuses both with a
# message, nothing lands outside the download folder and no hidden file in it.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/zmodem_lib.sh"

mkdir -p "$FAR/a/b" "$E2E_DIR/downloads"
echo "up two" >"$FAR/evil.txt"
echo "dot file" >"$FAR/a/b/.bashrc"
cat >"$FAR/a/b/board.sh" <<'SH'
for name in ../../evil.txt .bashrc; do
    # After a refusal lrzsz's sz retries its header and ignores the cancel.
    timeout 3 sz -q -b -f "$name"
    printf '\r\nsent %s\r\n' $?
done
printf 'all sent\r\n'
exec cat >/dev/null
SH
socat_far_end "$FAR/a/b" sh board.sh
start_caller
list_files "$FAR/before.txt"
keys F7
wait_long "Refused" 8 "no refusal was shown"
wait_long "all sent" 14 "the board never finished"
list_files "$FAR/after.txt"
new=$(comm -13 "$FAR/before.txt" "$FAR/after.txt" | grep -v "^$E2E_DIR/downloads/")
[ -z "$new" ] || fail "written outside the download folder: $new"
ls -A "$E2E_DIR/downloads" | grep -q . && fail "a refused file landed: $(ls -A "$E2E_DIR/downloads")"
keys F10
wait_for_text "F1-New"
end_program
echo "ok"
