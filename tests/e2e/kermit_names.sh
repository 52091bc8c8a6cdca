# A hostile board sends by Kermit under the names ../../evil.txt and .bashrc:
# both are refused with a message before gkermit sees them (the board's
# sender is stopped), and nothing lands, outside the download folder or in
# it. (A plain name passes: kermit.sh.)
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/zmodem_lib.sh"
. "$(dirname "$0")/transfer_lib.sh"

mkdir -p "$FAR/a/b" "$E2E_DIR/downloads"
echo "hostile" >"$FAR/a/b/evil.txt"
cat >"$FAR/a/b/board.sh" <<SH
for name in ../../evil.txt .bashrc; do
    printf 'Send %s\r\n' "\$name"
    # What is left of the cancel reaches the board too: it waits for a g.
    until [ "\$(dd bs=1 count=1 2>/dev/null)" = g ]; do :; done
    sleep 1
    timeout 8 gkermit -X -q -P -i -s evil.txt -a "\$name"
    printf '\r\nsent %s\r\n' \$?
done
printf 'all sent\r\n'
exec cat >/dev/null
SH
socat_far_end "$FAR/a/b" sh board.sh
start_caller
list_files "$FAR/before.txt"
keys F7
stopped() { [ "$(screen_text | grep -c "^sent 1")" -ge "$1" ]; }
n=0
for name in ../../evil.txt .bashrc; do
    wait_for_text "Send $name"
    keys g M-d
    pick k Kermit
    wait_long "Refused: the name ${name:0:20}" 5 "$name was not refused"
    n=$((n + 1))
    wait_until 5 "the board's gkermit was not stopped after $name" stopped $n
done
wait_for_text "all sent"
list_files "$FAR/after.txt"
new=$(comm -13 "$FAR/before.txt" "$FAR/after.txt")
[ -z "$new" ] || fail "written: $new"
keys F10
wait_for_text "F1-New"
end_program
echo "ok"
