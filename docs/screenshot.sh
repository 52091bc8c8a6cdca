#!/bin/bash
# Makes docs/working-screen.png from a real run: imports a small book with
# talvero-book, starts the program in an 80 x 25 tmux window, steps to a
# record, captures the pane with its colours and renders it in the PC's
# console font (Debian package console-setup-linux, or --font for another).
#   bash docs/screenshot.sh [BUILD_DIR]   (default: build)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
font=${FONT:-/usr/share/consolefonts/Uni2-VGA16.psf.gz}
[ -e "$font" ] || { echo "no console font $font (apt-get install console-setup-linux, or FONT=...)" >&2; exit 1; }
dir=$(mktemp -d "${TMPDIR:-/tmp}/talvero-shot.XXXXXX")
socket="talvero-shot-$$"
trap 'tmux -L "$socket" kill-server 2>/dev/null; rm -rf "$dir"' EXIT

cp "$build/talvero" "$dir/talvero"
cat >"$dir/book.csv" <<'CSV'
name,address1,address2,csz,phone,note1,note2,note3,note4,note5
Anders Berglund,Storgatan 12,,"Uppsala, 753 20",+46 18 55 01 23,Printer repairs.,,,,
Blue Lagoon BBS,,,,bbs.example.org:23,"Telnet board, open day and night.",Sysop: Marta. New users welcome.,,,
"Carter, Dora",1 Main Street,Suite 4,"Springfield, IL 62704",555-0142,Met at the radio fair.,Call after six.,,,
CSV
"$build/talvero-book" import --format csv "$dir/book.csv" "$dir/TALVERO.DAT" >/dev/null

printf 'cd "%s" && TERM=xterm-256color ./talvero; exec sleep 600\n' "$dir" >"$dir/run.sh"
tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 "sh $dir/run.sh"
sleep 1
tmux -L "$socket" send-keys PgDn PgDn
sleep 0.5
tmux -L "$socket" capture-pane -e -p >"$dir/screen.ans"
tmux -L "$socket" send-keys Escape
python3 "$root/docs/render_screen.py" --font "$font" "$dir/screen.ans" "$root/docs/working-screen.png"
echo "wrote docs/working-screen.png"
