# Shared by the SSH scripts: a private sshd on 127.0.0.1 with a host key,
# config and authorized keys of the test's own, and a HOME for the program
# with its own ~/.ssh, so the machine's sshd and the user's keys are never
# used or changed. Source it after lib.sh.

SSHD=/usr/sbin/sshd
if [ ! -x "$SSHD" ] || ! command -v ssh-keygen >/dev/null; then
    echo "sshd and ssh-keygen are needed (Debian packages openssh-server, openssh-client)" >&2
    exit 1
fi
if [ "$(id -u)" != 0 ]; then
    echo "SKIP: a private sshd that logs users in must run as root" >&2
    exit 0
fi

SSH_DIR="$E2E_DIR/sshd"
SSH_HOME="$E2E_DIR/home"
mkdir -p "$SSH_DIR" "$SSH_HOME/.ssh" /run/sshd
chmod 700 "$SSH_HOME/.ssh"
sshd_pid=
ssh_user=
ssh_cleanup() {
    [ -n "$sshd_pid" ] && kill "$sshd_pid" 2>/dev/null
    if [ -n "$ssh_user" ]; then
        # The user's own processes (a session the daemon left) are the test's.
        local p i
        for p in $(pgrep -u "$ssh_user"); do kill "$p" 2>/dev/null; done
        for i in $(seq 40); do userdel "$ssh_user" 2>/dev/null && break; sleep 0.05; done
    fi
    [ -n "${ssh_user_home:-}" ] && rm -rf "$ssh_user_home"
    local pid
    pid=$(program_pid 2>/dev/null) && kill "$pid" 2>/dev/null
    [ -n "${SSH_KEEP_LOG:-}" ] && cp "$SSH_DIR/sshd.log" "$SSH_KEEP_LOG" && cp -r "$E2E_DIR/far" "$SSH_KEEP_LOG.far" 2>/dev/null
    e2e_cleanup
}
trap ssh_cleanup EXIT

ssh-keygen -q -t ed25519 -N '' -C test-host -f "$SSH_DIR/host_ed25519" || fail "no host key"
: >"$SSH_DIR/authorized_keys"

free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# user_key NAME [PASSPHRASE]: a key pair NAME in the program's ~/.ssh, its
# public half authorized.
user_key() {
    ssh-keygen -q -t ed25519 -N "${2:-}" -C "$1" -f "$SSH_HOME/.ssh/$1" || fail "no user key"
    cat "$SSH_HOME/.ssh/$1.pub" >>"$SSH_DIR/authorized_keys"
}

# start_sshd [CONFIG LINES...]: the daemon on $ssh_port; its process is $sshd_pid.
start_sshd() {
    ssh_port=$(free_port)
    {
        echo "ListenAddress 127.0.0.1"
        echo "HostKey $SSH_DIR/host_ed25519"
        echo "PidFile $SSH_DIR/sshd.pid"
        echo "AuthorizedKeysFile $SSH_DIR/authorized_keys"
        echo "UsePAM ${SSHD_USE_PAM:-no}"
        echo "StrictModes no"
        echo "PermitRootLogin yes"
        echo "KbdInteractiveAuthentication ${SSHD_USE_PAM:-no}"
        echo "PrintMotd no"
        echo "PrintLastLog no"
        echo "LogLevel VERBOSE"
        local line
        for line in "$@"; do echo "$line"; done
    } >"$SSH_DIR/sshd_config"
    "$SSHD" -D -e -f "$SSH_DIR/sshd_config" -p "$ssh_port" 2>>"$SSH_DIR/sshd.log" &
    sshd_pid=$!
    local i
    for i in $(seq 100); do
        ss -ltn 2>/dev/null | grep -q "127.0.0.1:$ssh_port " && return 0
        sleep 0.05
    done
    fail "sshd did not start: $(cat "$SSH_DIR/sshd.log")"
}

# wait_for_count TEXT N: until the screen shows TEXT on N lines, at most 5 s.
wait_for_count() {
    local i
    for i in $(seq 100); do
        [ "$(screen_text | grep -cF -- "$1")" -ge "$2" ] && return 0
        sleep 0.05
    done
    fail "the screen never showed $2 times: $1"
}

# wait_for_shell: until the last line that holds anything ends in a shell's
# prompt ($ or #), at most 5 s.
wait_for_shell() {
    local i
    for i in $(seq 100); do
        screen_text | grep -v '^ *$' | tail -1 | grep -qE '[#$] *$' && return 0
        sleep 0.05
    done
    fail "the far end's shell never prompted"
}

# trust_host: the daemon's key in the program's known_hosts.
trust_host() {
    echo "[127.0.0.1]:$ssh_port $(cut -d' ' -f1,2 "$SSH_DIR/host_ed25519.pub")" >>"$SSH_HOME/.ssh/known_hosts"
}

# start_ssh_program: the program with HOME set to the test's own and no agent.
start_ssh_program() {
    E2E_ENV="HOME=$SSH_HOME SSH_AUTH_SOCK=${SSH_AUTH_SOCK_FOR_TEST:-}"
    start_program 80 25 xterm-256color
}
