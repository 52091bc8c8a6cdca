# Password login through SSH, for a user the test makes and removes again:
# the prompt shows no echo; a wrong password is told and asked again, three
# wrong ones end the call; the right one logs in. The password lands in no
# file of the program's.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/ssh_lib.sh"

command -v useradd >/dev/null && command -v chpasswd >/dev/null || fail "useradd and chpasswd are needed (Debian package passwd)"
ssh_user="talvssh$$"
# Its home lies outside the test's folder, which only root may enter.
ssh_user_home=$(mktemp -d /tmp/talvero-ssh-user.XXXXXX)
useradd -M -d "$ssh_user_home" -s /bin/sh "$ssh_user" || fail "cannot make the test user"
chown "$ssh_user" "$ssh_user_home"
echo "$ssh_user:Right horse 42" | chpasswd || fail "cannot set the test user's password"

start_sshd "PasswordAuthentication yes"
trust_host
write_book "$E2E_DIR/TALVERO.DAT" "Password Host||||ssh:$ssh_user@127.0.0.1:$ssh_port"
start_ssh_program
wait_for_text "Name: Password Host"
keys F7
wait_for_text "Password for $ssh_user@127.0.0.1:"
keys "wrong one" Enter
wait_for_text "Permission denied, try again."
keys "wrong two" Enter
wait_for_count "Password for $ssh_user@127.0.0.1:" 3
screen_text | grep -q "wrong" && fail "the password was echoed"
keys "wrong three" Enter
wait_for_text "Permission denied (publickey,password). Call ended."
wait_for_text "F1-New"
grep -q "Failed password for $ssh_user" "$SSH_DIR/sshd.log" || fail "sshd saw no wrong password"

keys F7
wait_for_text "Password for $ssh_user@127.0.0.1:"
keys "Right horse 42" Enter
wait_for_shell
keys 'echo "I am $(id -un)"' Enter
wait_for_text "I am $ssh_user"
screen_text | grep -q "Right horse" && fail "the password was echoed"
keys F10
wait_for_text "F1-New"
end_program
grep -q "Accepted password for $ssh_user" "$SSH_DIR/sshd.log" || fail "sshd did not log the password login"
grep -rlq -e "Right horse" -e "wrong one" "$E2E_DIR" --exclude-dir=sshd 2>/dev/null && fail "a password was written to a file"
echo "ok"
