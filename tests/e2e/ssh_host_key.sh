# A host whose key differs from the one stored for it: the warning is shown
# and the call ends before any login is tried; the stored key stays as it was.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/ssh_lib.sh"

user_key id_ed25519
start_sshd
ssh-keygen -q -t ed25519 -N '' -f "$SSH_DIR/impostor" || fail "no key"
echo "[127.0.0.1]:$ssh_port $(cut -d' ' -f1,2 "$SSH_DIR/impostor.pub")" >"$SSH_HOME/.ssh/known_hosts"
cp "$SSH_HOME/.ssh/known_hosts" "$E2E_DIR/known_before"
write_book "$E2E_DIR/TALVERO.DAT" "Moved Host||||ssh:root@127.0.0.1:$ssh_port"
start_ssh_program
wait_for_text "Name: Moved Host"
keys F7
wait_for_text "HAS CHANGED"
fingerprint=$(ssh-keygen -l -E sha256 -f "$SSH_DIR/host_ed25519.pub" | cut -d' ' -f2)
screen_text | grep -qF "ED25519 key fingerprint is $fingerprint." || fail "the new key's fingerprint is not shown"
wait_for_text "F1-New"
end_program
cmp -s "$SSH_HOME/.ssh/known_hosts" "$E2E_DIR/known_before" || fail "known_hosts was changed"
grep -q "Accepted\|userauth\|Failed" "$SSH_DIR/sshd.log" && fail "a login was tried: $(cat "$SSH_DIR/sshd.log")"
echo "ok"
