# Full-screen programs through SSH: vim and dialog at the far end draw on
# the terminal's 80 x 25 under TERM=ansi, as through telnet.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/ssh_lib.sh"

for tool in vim.tiny:vim-tiny dialog:dialog; do
    command -v "${tool%%:*}" >/dev/null || fail "${tool%%:*} is needed (Debian package ${tool#*:})"
done
mkdir -p "$E2E_DIR/far"
printf 'first line of the note\nsecond line\n' >"$E2E_DIR/far/note.txt"
cat >"$E2E_DIR/far/session.sh" <<'SH'
cd "$(dirname "$0")" || exit 1
export LC_ALL=C
vim.tiny -u NONE -i NONE -N -n --cmd "set t_u7=" note.txt
dialog --msgbox "The far end's box, drawn by dialog over SSH." 8 40
clear
echo "session over"
exec cat
SH
user_key id_ed25519
start_sshd "ForceCommand sh $E2E_DIR/far/session.sh"
trust_host
write_book "$E2E_DIR/TALVERO.DAT" "Shell Host||||ssh:root@127.0.0.1:$ssh_port"
start_ssh_program
wait_for_text "Name: Shell Host"
keys F7
wait_for_text '"note.txt" 2L'
wait_for_count "~" 22
screen_text | sed -n 1p | grep -q "^first line of the note" || fail "vim's first line is not on row 1"
screen_text | sed -n 2p | grep -q "^second line" || fail "vim's second line is not on row 2"
screen_text | sed -n 25p | grep -q '"note.txt"' || fail "vim's message is not on row 25"
keys ":q" Enter
wait_for_text "drawn by dialog"
screen_text | grep -q "<  OK  >" || fail "dialog's button is not drawn"
screen_text | grep -q "┌" || fail "dialog's box is not drawn"
keys Enter
wait_for_text "session over"
keys F10
wait_for_text "F1-New"
end_program
echo "ok"
