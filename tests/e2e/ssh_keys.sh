# Key logins through SSH: a key held by an ssh-agent (no key file in
# ~/.ssh), then a passphrase-protected key file, its passphrase asked in the
# terminal without echo and asked again when wrong.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/ssh_lib.sh"

command -v ssh-agent >/dev/null || fail "ssh-agent is needed (Debian package openssh-client)"
mkdir -p "$E2E_DIR/agent_keys"
ssh-keygen -q -t ed25519 -N '' -C agent-key -f "$E2E_DIR/agent_keys/key" || fail "no agent key"
cat "$E2E_DIR/agent_keys/key.pub" >>"$SSH_DIR/authorized_keys"
ssh-agent -D -a "$E2E_DIR/agent.sock" >/dev/null 2>&1 &
agent_pid=$!
trap 'kill $agent_pid 2>/dev/null; ssh_cleanup' EXIT
for i in $(seq 100); do [ -S "$E2E_DIR/agent.sock" ] && break; sleep 0.05; done
SSH_AUTH_SOCK="$E2E_DIR/agent.sock" ssh-add -q "$E2E_DIR/agent_keys/key" 2>/dev/null || fail "ssh-add failed"

start_sshd
trust_host
write_book "$E2E_DIR/TALVERO.DAT" "Shell Host||||ssh:root@127.0.0.1:$ssh_port"
SSH_AUTH_SOCK_FOR_TEST="$E2E_DIR/agent.sock" start_ssh_program
wait_for_text "Name: Shell Host"
keys F7
wait_for_shell
keys "PS1='agent> '" Enter
wait_for_text "agent> "
screen_text | grep -qi "passphrase\|password" && fail "a question was asked despite the agent"
keys F10
wait_for_text "F1-New"
end_program
grep -q "Accepted publickey for root .* ED25519 SHA256:$(ssh-keygen -l -E sha256 -f "$E2E_DIR/agent_keys/key.pub" | cut -d' ' -f2 | cut -d: -f2)" \
    "$SSH_DIR/sshd.log" || fail "sshd did not log the agent's key"

# No agent now; the key file needs its passphrase.
user_key id_ed25519 "open sesame"
rm -f "$E2E_DIR/exit_code"
start_ssh_program
wait_for_text "Name: Shell Host"
keys F7
wait_for_text "Passphrase for ~/.ssh/id_ed25519"
keys "not it" Enter
wait_for_text "Wrong passphrase."
wait_for_count "Passphrase for ~/.ssh/id_ed25519" 2
keys "open sesame" Enter
wait_for_shell
keys "PS1='keyfile> '" Enter
wait_for_text "keyfile> "
screen_text | grep -q "sesame\|not it" && fail "the passphrase was echoed"
keys F10
wait_for_text "F1-New"
end_program
grep -rlq "sesame" "$E2E_DIR" --exclude-dir=sshd 2>/dev/null && fail "the passphrase was written to a file"
echo "ok"
