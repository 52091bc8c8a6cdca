# Where no 80 x 25 display can be had, the message stays on standard output,
# exit code 10, and one line on standard error says why and what to do.
. "$(dirname "$0")/lib.sh"

write_book "$E2E_DIR/TALVERO.DAT" "Adams, Ann|1 Main St"
python3 - "$E2E_DIR" <<'PY' || fail "a refusal was not explained"
import os, pty, struct, fcntl, termios, subprocess, sys
folder = sys.argv[1]
hint = "; set it to the terminal's type, for example TERM=xterm-256color"
cases = [  # columns, rows, TERM (None: unset), standard output a pipe, stderr line
    (80, 24, "xterm-256color", False, "this terminal is 80 x 24; make it at least 80 x 25"),
    (79, 25, "xterm-256color", False, "this terminal is 79 x 25; make it at least 80 x 25"),
    (80, 25, "dumb", False, "TERM=dumb cannot place the cursor; run it in a full-screen terminal such as xterm or tmux"),
    (80, 25, "no-such-terminal", False,
     "TERM=no-such-terminal is a terminal type this system does not know" + hint),
    (80, 25, None, False, "TERM is not set" + hint),
    (80, 25, "xterm-256color", True, "standard output is not a terminal"),
]
failed = False
for cols, rows, term, piped, why in cases:
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
    env = {k: v for k, v in os.environ.items() if k not in ("TERM", "COLORTERM")}
    if term is not None:
        env["TERM"] = term
    out = subprocess.PIPE if piped else slave
    p = subprocess.run(["./talvero"], cwd=folder, env=env, stdin=slave, stdout=out,
                       stderr=subprocess.PIPE, timeout=10)
    os.close(slave)
    shown = p.stdout if piped else b""
    if not piped:
        os.set_blocking(master, False)
        try:
            shown = os.read(master, 4096)
        except BlockingIOError:
            pass
    os.close(master)
    want_out = b"\n80 x 25 character display required\n"
    if not piped:
        want_out = want_out.replace(b"\n", b"\r\n")
    got = (p.returncode, shown, p.stderr.decode())
    want = (10, want_out, why + "\n")
    if got != want:
        print(f"{cols}x{rows} TERM={term} piped={piped}: got {got!r}, want {want!r}", file=sys.stderr)
        failed = True
sys.exit(1 if failed else 0)
PY
echo "ok"
