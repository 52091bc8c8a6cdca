# A sequence that is no key (a CSI with a ':' sub-parameter) typed into the
# search field under three terminal types: the field holds only the 'y'
# before it, and typing still overwrites (the sequence did not become Insert).
. "$(dirname "$0")/lib.sh"

write_book "$E2E_DIR/TALVERO.DAT" "Adams, Ann" "Baker, Bob"
for term in xterm-256color screen linux; do
    tm kill-server 2>/dev/null
    rm -f "$E2E_DIR/exit_code"
    start_program 80 25 "$term"
    wait_for_text "Name: Adams, Ann"
    # tmux sends xterm's F4, which the Linux console's keypad sends for grey
    # minus; that console's own F4 instead.
    if [ "$term" = linux ]; then keys -l $'\e[[D'; else keys F4; fi
    wait_for_text "Find:"
    keys -l $'y\e[:~!'
    wait_for_text "Find: y!"
    # Back to the start and over the 'y'; in insert mode it would move on.
    keys Home x
    field=""
    for i in $(seq 100); do
        field=$(screen_text | grep -o "Find: [^ ]*")
        case "$field" in "Find: x!" | "Find: xy!") break ;; esac
        sleep 0.05
    done
    [ "$field" = "Find: x!" ] || fail "TERM=$term: the field reads \"$field\" after Home and x"
    keys Escape
    wait_for_text "F1-New"
    end_program
done
echo "ok"
