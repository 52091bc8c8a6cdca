# XMODEM-1K by hand, both ways, against lrzsz's sx -k and rx on a board: a
# megabyte down (stored under the name typed) and up, byte for byte.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/zmodem_lib.sh"
. "$(dirname "$0")/transfer_lib.sh"

both_ways XMODEM-1K 1 "sx -q -b -k random.bin" "rx -q -b -c up.bin" mine.bin
echo "ok"
