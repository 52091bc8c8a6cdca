# Keyboard-interactive login through SSH (sshd asking through PAM, password
# login off), for a user the test makes and removes: the prompt shows no
# echo, a wrong answer is told and asked again, the right one logs in.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/ssh_lib.sh"

[ -e /etc/pam.d/sshd ] || { echo "SKIP: sshd has no PAM service here (/etc/pam.d/sshd)"; exit 0; }
command -v useradd >/dev/null && command -v chpasswd >/dev/null || fail "useradd and chpasswd are needed (Debian package passwd)"
ssh_user="talvkbd$$"
ssh_user_home=$(mktemp -d /tmp/talvero-ssh-user.XXXXXX)
useradd -M -d "$ssh_user_home" -s /bin/sh "$ssh_user" || fail "cannot make the test user"
chown "$ssh_user" "$ssh_user_home"
echo "$ssh_user:Sesame 7" | chpasswd || fail "cannot set the test user's password"

SSHD_USE_PAM=yes start_sshd "PasswordAuthentication no"
trust_host
write_book "$E2E_DIR/TALVERO.DAT" "PAM Host||||ssh:$ssh_user@127.0.0.1:$ssh_port"
start_ssh_program
wait_for_text "Name: PAM Host"
keys F7
wait_for_text "Password for $ssh_user@127.0.0.1:"
keys "not this" Enter
wait_for_text "Permission denied, try again."
wait_for_count "Password for $ssh_user@127.0.0.1:" 2
keys "Sesame 7" Enter
wait_for_shell
keys 'echo "I am $(id -un)"' Enter
wait_for_text "I am $ssh_user"
screen_text | grep -q "Sesame\|not this" && fail "the answer was echoed"
keys F10
wait_for_text "F1-New"
end_program
grep -q "Accepted keyboard-interactive/pam for $ssh_user" "$SSH_DIR/sshd.log" || fail "sshd did not log a keyboard-interactive login: $(tail -5 "$SSH_DIR/sshd.log")"
echo "ok"
