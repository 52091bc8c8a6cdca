# Adding, renaming, deleting and searching in a real terminal; the book on
# disk is checked after each step.
. "$(dirname "$0")/lib.sh"

write_book "$E2E_DIR/TALVERO.DAT" \
    "Adams, Ann|1 Main St||Springfield|555-0101|likes sailing" \
    "Carter, Cy|3 Elm||Ogdenville|555-0303|owes a lunch"
start_program 80 25 xterm-256color
wait_for_text "Name: Adams, Ann"

# The names in the book on disk, in file order, joined by commas.
book_names() {
    python3 - "$E2E_DIR/TALVERO.DAT" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
assert len(data) % 384 == 0, len(data)
print(','.join(data[i:i + 34].split(b'\0')[0].decode('cp437') for i in range(0, len(data), 384)))
PY
}

# wait_for_book NAMES: until the book holds exactly these names, at most 5 s.
wait_for_book() {
    local i
    for i in $(seq 100); do
        [ "$(book_names)" = "$1" ] && return 0
        sleep 0.05
    done
    fail "the book holds $(book_names), not $1"
}

keys F1
keys "Baker, Bob" Tab "2 Oak Ave" Down Down Down Down "met at the regatta" F5
wait_for_book "Adams, Ann,Baker, Bob,Carter, Cy"
wait_for_text "Name: Baker, Bob"

keys F2 C-y "Zane, Bob" F5
wait_for_book "Adams, Ann,Carter, Cy,Zane, Bob"
wait_for_text "Name: Zane, Bob"
wait_for_text "Address: 2 Oak Ave"

keys F3
wait_for_text "Are you sure?  Y/N"
keys y
wait_for_book "Adams, Ann,Carter, Cy"
wait_for_text "Name: Carter, Cy"

keys Home F4
wait_for_text "Find:"
keys "LUNCH" Enter
wait_for_text "Notes owes a lunch"
keys Escape
wait_for_text "F1-New"
wait_for_text "Name: Carter, Cy"

end_program
echo "ok"
