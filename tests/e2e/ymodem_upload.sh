# YMODEM by hand to lrzsz's rb on a board: a megabyte up, byte for byte.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/zmodem_lib.sh"
. "$(dirname "$0")/transfer_lib.sh"

both_ways YMODEM y "sb -q -b random.bin" "rb -q -b" "" up
echo "ok"
