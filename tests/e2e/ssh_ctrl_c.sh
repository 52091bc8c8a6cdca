# Ctrl-C during a flood through SSH: `yes` at the far end, then Ctrl-C; the
# far end's prompt comes back and the call goes on (bench_ssh times it beside
# ssh itself).
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/ssh_lib.sh"

user_key id_ed25519
start_sshd
trust_host
write_book "$E2E_DIR/TALVERO.DAT" "Shell Host||||ssh:root@127.0.0.1:$ssh_port"
start_ssh_program
wait_for_text "Name: Shell Host"
keys F7
wait_for_shell
keys "PS1=READY\$((6*7))'> '" Enter
wait_for_text "READY42>"
keys "yes" Enter
sleep 1
screen_text | grep -q "READY42" && fail "the flood did not fill the screen"
keys C-c
wait_for_text "READY42>"
keys "echo still\$((1+1))" Enter
wait_for_text "still2"
keys F10
wait_for_text "F1-New"
end_program
echo "ok"
