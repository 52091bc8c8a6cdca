# Kermit by hand, both ways, against gkermit on a board: a megabyte down
# (under the name the board gives) and up, byte for byte.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/zmodem_lib.sh"
. "$(dirname "$0")/transfer_lib.sh"

both_ways Kermit k "gkermit -X -q -i -s random.bin" "gkermit -X -q -i -r"
echo "ok"
