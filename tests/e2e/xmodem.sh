# XMODEM by hand, both ways, against lrzsz's sx and rx on a board: a
# megabyte down (stored under the name typed) and up, byte for byte.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/zmodem_lib.sh"
. "$(dirname "$0")/transfer_lib.sh"

both_ways XMODEM x "sx -q -b random.bin" "rx -q -b -c up.bin" mine.bin
echo "ok"
