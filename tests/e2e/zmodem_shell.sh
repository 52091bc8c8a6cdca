# sz typed at the far end's shell, straight on its pty, through SSH and
# through a telnet daemon: lrzsz flush the pty as sz ends, which often drops
# its last "OO". The download still ends at once with the file whole, the
# shell's prompt shows after it, and the shell is sent nothing of the session.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/zmodem_lib.sh"
. "$(dirname "$0")/ssh_lib.sh"
TELNETD=$(command -v telnetd || echo /usr/sbin/telnetd)
[ -x "$TELNETD" ] || { echo "SKIP: telnetd is not installed (Debian package inetutils-telnetd)"; exit 0; }

head -c 262144 /dev/urandom >"$FAR/random.bin"
printf 'line one\r\nline two\n' >"$FAR/notes.txt"
# An interactive shell with a prompt of its own, counting its commands.
cat >"$FAR/rc" <<SH
cd $FAR
PS1='far:\\# \$ '
SH
cat >"$FAR/shell.sh" <<SH
#!/bin/sh
exec bash --noprofile --rcfile $FAR/rc -i
SH
chmod +x "$FAR/shell.sh"

telnetd_pid=
trap 'kill $(pgrep -P "${telnetd_pid:-0}") $telnetd_pid 2>/dev/null; ssh_cleanup' EXIT

# download COMMAND FILE N: COMMAND typed as the shell's command N lands FILE
# whole; the shell's next prompt is its command N+1.
download() {
    wait_long "far:$3 \$" 10 "the shell's prompt $3 never showed"
    local began=$(date +%s%N)
    keys "$1" Enter
    within 10 test -s "$E2E_DIR/downloads/$2" ||
        fail "$1: the download did not end; $(transfer_state)"
    wait_long "far:$(($3 + 1)) \$" 5 "$1: the shell's prompt after the download never showed"
    echo "$1: $(( ($(date +%s%N) - began) / 1000000 )) ms to the prompt"
    cmp "$FAR/$2" "$E2E_DIR/downloads/$2" || fail "$1: the file differs"
    rm "$E2E_DIR/downloads/$2"
    screen_text | grep -qE 'command not found|\*\*' && fail "$1: the shell was sent the session"
    pgrep -x rz -P "$(program_pid)" >/dev/null && fail "$1: rz is still running"
    return 0
}

call() {
    write_book "$E2E_DIR/TALVERO.DAT" "Far Shell||||$1"
    start_ssh_program
    wait_for_text "Name: Far Shell"
    keys F7
    download "sz -b random.bin" random.bin 1
    download "sz notes.txt" notes.txt 2
    keys "echo typed after" Enter
    wait_long "far:3 \$ echo typed after" 5 "typing after the downloads did not reach the shell"
    wait_for_count "typed after" 2
    keys F10
    wait_for_text "F1-New"
    end_program
    tm kill-server
}

user_key id_ed25519
start_sshd "ForceCommand $FAR/shell.sh"
trust_host
call "ssh:root@127.0.0.1:$ssh_port"

port=$(free_port)
socat TCP-LISTEN:$port,bind=127.0.0.1,reuseaddr,fork EXEC:"$TELNETD -h -E $FAR/shell.sh",nofork 2>>"$E2E_DIR/far.log" &
telnetd_pid=$!
wait_until 5 "the telnet daemon did not start" listening "$port"
call "127.0.0.1:$port"
echo "ok"
