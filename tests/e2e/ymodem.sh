# YMODEM by hand, both ways, against lrzsz's sb and rb on a board: a megabyte
# down (under the name the board gives) and up, byte for byte.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/zmodem_lib.sh"
. "$(dirname "$0")/transfer_lib.sh"

both_ways YMODEM y "sb -q -b random.bin" "rb -q -b"
echo "ok"
