# An SSH call with a key file to a private sshd: the unknown host's key shown
# with its fingerprint, stored after `yes`, not asked about on the next call;
# the far end sees TERM=ansi and 25 rows of 80; its exit ends the call.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/ssh_lib.sh"

user_key id_ed25519
start_sshd
write_book "$E2E_DIR/TALVERO.DAT" "Shell Host||||ssh:root@127.0.0.1:$ssh_port"
start_ssh_program
wait_for_text "Name: Shell Host"
keys F7
wait_for_text "is not known yet"
fingerprint=$(ssh-keygen -l -E sha256 -f "$SSH_DIR/host_ed25519.pub" | cut -d' ' -f2)
wait_for_text "ED25519 key fingerprint is $fingerprint."
[ -e "$SSH_HOME/.ssh/known_hosts" ] && fail "a key was stored before the answer"
keys yes Enter
wait_for_text "Key stored in"
wait_for_shell
expected="[127.0.0.1]:$ssh_port $(cut -d' ' -f1,2 "$SSH_DIR/host_ed25519.pub")"
[ "$(cat "$SSH_HOME/.ssh/known_hosts")" = "$expected" ] || fail "known_hosts holds: $(cat "$SSH_HOME/.ssh/known_hosts")"
keys "PS1='far> '" Enter
wait_for_text "far> "
keys 'echo "T=$TERM"; stty size' Enter
wait_for_text "T=ansi"
screen_text | grep -qx "25 80 *" || fail "stty size at the far end is not 25 80"
keys "exit" Enter
wait_for_text "F1-New"

# The next call goes straight in.
keys F7
wait_for_shell
keys "PS1='again> '" Enter
wait_for_text "again> "
screen_text | grep -q "not known" && fail "the stored key was asked about again"
[ "$(wc -l <"$SSH_HOME/.ssh/known_hosts")" = 1 ] || fail "the key was stored twice"
keys F10
wait_for_text "F1-New"
end_program
grep -q "Accepted publickey for root" "$SSH_DIR/sshd.log" || fail "sshd did not log a key login"
echo "ok"
