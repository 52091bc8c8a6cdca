#!/usr/bin/env bash
# The layers' include rules, read off the #include lines of each folder:
#   src/pc         never the system (shell, screen, records, settings, serial,
#                  dialler, talvero.h) nor talvero-book; its own headers are
#                  named from src/ ("pc/...")
#   src/pc/links   only the machine and host interface, the BIOS and links
#   src/pc/host    only the machine and host interface, the BIOS and host
#   src/pc/board   of the links only their interface (pc/links/link.h): the
#                  links are built by whoever starts the machine
# and the UART model (src/pc/board/uart16550.*) holds no poll descriptors
# and none of the real clock's allowances (pc/timing.h): when its link is
# read and how late the machine looks at it is the line pacer's business.
# The system may include src/pc; the tests may include anything.
# Beside the includes: nothing outside the serial driver (src/serial) and
# src/pc/board reads or writes the UART's registers (port I/O, the register
# names, a UART's read or write).
# Usage: include_rules.sh [SRC]   (SRC defaults to the tree's src/)
# With --planted it also shows that each rule catches a planted breach.
set -u

# Prints each breach of the rules in tree $1; the status is 1 when any.
check() {
    local src=$1 bad=0 file line path
    while IFS=: read -r file line path; do
        local folder=${file#"$src"/}
        folder=${folder%/*}
        local why=""
        case $folder in
        pc | pc/*)
            case $path in
            pc/*) ;;
            *) why="src/pc names its own headers from src/ and never the system or talvero-book" ;;
            esac
            ;;
        esac
        if [ -z "$why" ]; then
            case $folder in
            pc/links | pc/links/*)
                case $path in
                pc/machine.h | pc/host.h | pc/bios/* | pc/links/*) ;;
                *) why="links see only the machine and host interface and the BIOS" ;;
                esac
                ;;
            pc/host | pc/host/*)
                case $path in
                pc/machine.h | pc/host.h | pc/bios/* | pc/host/*) ;;
                *) why="the host sees only the machine and host interface and the BIOS" ;;
                esac
                ;;
            pc/board | pc/board/*)
                case $path in
                pc/links/link.h) ;;
                pc/links/*) why="the board knows links only by their interface, pc/links/link.h" ;;
                esac
                ;;
            esac
        fi
        if [ -n "$why" ]; then
            echo "$file:$line: includes \"$path\": $why"
            bad=1
        fi
    done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$src/pc" --include='*.h' --include='*.cpp' |
        sed -E 's/^([^:]*):([0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]*)".*/\1:\2:\3/')
    # Angle brackets are for the system's libraries, never for the project's headers.
    if grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<(pc|shell|screen|records|settings|serial|dialler|book)/|<talvero\.h>' \
        "$src/pc" --include='*.h' --include='*.cpp'; then
        bad=1
    fi
    local uart
    for uart in "$src"/pc/board/uart16550.h "$src"/pc/board/uart16550.cpp; do
        [ -f "$uart" ] || continue
        if sed 's|//.*||' "$uart" | grep -nE 'poll|POLL' | sed "s|^|$uart:|; s|\$|: the UART holds no poll descriptors|" | grep .; then
            bad=1
        fi
        if sed 's|//.*||' "$uart" | grep -nE 'timing\.h|timing::' | sed "s|^|$uart:|; s|\$|: the real clock's allowances are the line pacer's|" | grep .; then
            bad=1
        fi
    done
    return $bad
}

# Prints each access to the UART's registers outside the serial driver and
# the board in tree $1; the status is 1 when any.
check_uart_registers() {
    local src=$1
    ! grep -rnE '\b(inportb|outportb)[[:space:]]*\(|\buart_(reg|bit)::|\bcom_port[[:space:]]*\([^)]*\)[[:space:]]*\.[[:space:]]*(read|write)[[:space:]]*\(' \
        "$src" --include='*.h' --include='*.cpp' --exclude-dir=serial --exclude-dir=board |
        grep -vE '^[^:]*/pc/board/|^[^:]*/serial/' |
        sed 's/$/: UART registers are the serial driver'"'"'s and the board'"'"'s alone/' | grep .
}

here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "${1:-$here/../../src}" && pwd)
[ -d "$src/pc/links" ] && [ -d "$src/pc/host" ] || { echo "no src/pc/links and src/pc/host under $src"; exit 2; }
check "$src" || exit 1
check_uart_registers "$src" || exit 1

if [ "${2:-}" = --planted ]; then
    tmp=$(mktemp -d)
    trap 'rm -rf "$tmp"' EXIT
    for breach in 'pc/bios/x.cpp:shell/talvero.h' 'pc/x.h:talvero.h' 'pc/board/x.cpp:../records/browse.h' \
        'pc/links/x.cpp:pc/board/uart16550.h' 'pc/links/x.h:pc/host/tty_host.h' \
        'pc/host/x.cpp:pc/links/link.h' 'pc/host/x.h:dialler/dial.h' 'pc/links/y.cpp:<settings/setup.h>' \
        'pc/board/x.cpp:pc/links/com_config.h' 'pc/board/x.h:pc/links/tcp_link.h' 'pc/board/y.cpp:pc/links/modem_link.h'; do
        rm -rf "$tmp/src" && mkdir -p "$tmp/src/pc/links" "$tmp/src/pc/host"
        file=$tmp/src/${breach%%:*}
        path=${breach#*:}
        mkdir -p "$(dirname "$file")"
        case $path in
        '<'*) echo "#include $path" >"$file" ;;
        *) echo "#include \"$path\"" >"$file" ;;
        esac
        if check "$tmp/src" >/dev/null; then
            echo "a planted breach went unseen: ${breach%%:*} including $path"
            exit 1
        fi
    done
    for breach in 'uart16550.cpp:    fds[i].events &= static_cast<short>(~POLLIN);' \
        'uart16550.h:    void add_pollfds(std::vector<pollfd> &fds) override;' \
        'uart16550.cpp:#include "pc/timing.h"' 'uart16550.h:    return now_ + pc::timing::kRxLatencyNs;'; do
        rm -rf "$tmp/src" && mkdir -p "$tmp/src/pc/links" "$tmp/src/pc/host" "$tmp/src/pc/board"
        printf '%s\n' "${breach#*:}" >"$tmp/src/pc/board/${breach%%:*}"
        if check "$tmp/src" >/dev/null; then
            echo "a planted breach went unseen: pc/board/${breach%%:*} holding ${breach#*:}"
            exit 1
        fi
    done
fi
if [ "${2:-}" = --planted ]; then
    for breach in 'pc/exec/x.cpp:int v = pc::inportb(0x3FD);' 'dialler/x.cpp:outportb(base + THR, c);' \
        'pc/exec/x.h:int r = uart_reg::lsr;' 'pc/exec/y.cpp:com_port(0).write(4, 3);' 'shell/x.cpp:x = uart_bit::LSR_DR;'; do
        rm -rf "$tmp/src" && mkdir -p "$tmp/src/serial" "$tmp/src/pc/board"
        file=$tmp/src/${breach%%:*}
        mkdir -p "$(dirname "$file")"
        echo "${breach#*:}" >"$file"
        # The driver and the board themselves may.
        echo "${breach#*:}" >"$tmp/src/serial/ok.cpp"
        echo "${breach#*:}" >"$tmp/src/pc/board/ok.cpp"
        if check_uart_registers "$tmp/src" >/dev/null; then
            echo "a planted register access went unseen: ${breach%%:*}: ${breach#*:}"
            exit 1
        fi
        rm "$file"
        if ! check_uart_registers "$tmp/src" >/dev/null; then
            echo "the serial driver's or the board's own register access was taken for a breach"
            exit 1
        fi
    done
fi
echo "include rules hold"
