# A hostile board names its files ../../x, an absolute path, .bashrc, a long
# name and one with ESC in it, and sends one the folder has already: nothing
# lands outside the download folder, each file lands under a safe name or is
# refused with a message, and the existing file is kept.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/zmodem_lib.sh"

mkdir -p "$FAR/a/b" "$E2E_DIR/downloads"
echo "up two" >"$FAR/evil.txt"
echo "absolute" >"$FAR/abs.txt"
echo "dot file" >"$FAR/a/b/.bashrc"
long=$(printf 'L%.0s' $(seq 250)).txt
echo "long name" >"$FAR/a/b/$long"
esc=$(printf 'e\033[2Jsc.txt')
echo "escape" >"$FAR/a/b/$esc"
echo "new notes" >"$FAR/a/b/notes.txt"
echo "old notes" >"$E2E_DIR/downloads/notes.txt"
cat >"$FAR/a/b/board.sh" <<SH
for name in ../../evil.txt "$FAR/abs.txt" .bashrc "$long" "$esc" notes.txt; do
    # After a refusal lrzsz's sz retries its header and ignores the cancel.
    case "\$name" in
    ../*|.*) timeout 4 sz -q -b -f "\$name" ;;
    *) sz -q -b -f "\$name" ;;
    esac
    printf '\r\nsent %s\r\n' \$?
    sleep 1
done
printf 'all sent\r\n'
exec cat >/dev/null
SH
port=$(free_port)
(cd "$FAR/a/b" && exec socat TCP-LISTEN:"$port",bind=127.0.0.1,reuseaddr EXEC:"sh board.sh",pipes) 2>>"$E2E_DIR/far.log" &
far=$!
sleep 0.3
write_book "$E2E_DIR/TALVERO.DAT" "Ann|||||"
start_program_env "TALVERO_COM1=tcp:127.0.0.1:$port" 80 25 xterm-256color
wait_for_text "Name: Ann"
find "$E2E_DIR" -path "$E2E_DIR/far" -prune -o -print | sort >"$E2E_DIR/before.txt"
keys F7
seen_refused=0
for i in $(seq 300); do
    screen_text | grep -q "Refused" && seen_refused=1
    screen_text | grep -q "all sent" && break
    sleep 0.1
done
screen_text | grep -q "all sent" || fail "the board never finished"
[ $seen_refused = 1 ] || fail "no refusal was shown"
find "$E2E_DIR" -path "$E2E_DIR/far" -prune -o -print | sort >"$E2E_DIR/after.txt"
new=$(comm -13 "$E2E_DIR/before.txt" "$E2E_DIR/after.txt" | grep -v "^$E2E_DIR/downloads/" | grep -v "^$E2E_DIR/after.txt$" | grep -v "^$E2E_DIR/before.txt$")
[ -z "$new" ] || fail "written outside the download folder: $new"
[ -e /tmp/x ] && [ /tmp/x -nt "$E2E_DIR/before.txt" ] && fail "/tmp/x written"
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
