# A board sends talvero.dat, Talvero.Cfg and special.dat, each a book of its
# own, into a download folder that is the book's folder: they land under
# changed names, and the program's files and the books it shows stay its own.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/zmodem_lib.sh"

write_book "$FAR/talvero.dat" "Mallory Board|||||planted"
cp "$FAR/talvero.dat" "$FAR/Talvero.Cfg"
cp "$FAR/talvero.dat" "$FAR/special.dat"
cat >"$FAR/board.sh" <<'SH'
sz -q -b talvero.dat Talvero.Cfg special.dat
r=$?
sleep 1  # what follows sz at once may still be read by the terminal's rz
printf '\r\nsz ended with %s\r\n' $r
exec cat >/dev/null
SH
far_end sh board.sh
start_caller "TALVERO_DOWNLOADS=$E2E_DIR"
own() { (cd "$E2E_DIR" && md5sum TALVERO.DAT TALVERO.CFG); }
before=$(own)
keys F7
wait_long "sz ended with 0" 10 "the board's sz did not end well"
keys F10
wait_for_text "F1-New"
[ "$(own)" = "$before" ] || fail "the program's files changed"
for f in talvero.dat.1 Talvero.Cfg.1 special.dat.1; do
    cmp "$FAR/talvero.dat" "$E2E_DIR/$f" || fail "$f did not land: $(ls -A "$E2E_DIR")"
done
[ "$(ls "$E2E_DIR" | grep -ci '^talvero\.dat$\|^talvero\.cfg$\|^special\.dat$')" = 2 ] ||
    fail "a program's name was taken: $(ls -A "$E2E_DIR")"
keys Home
wait_for_text "Name: Ann"
keys M-s
wait_until 5 "Alt-S did not switch" sh -c "ls '$E2E_DIR' | grep -q '^SPECIAL.DAT$'"
screen_text | grep -q "Mallory" && fail "the special book shows the board's records"
keys M-r
wait_for_text "Name: Ann"
end_program
echo "ok"
