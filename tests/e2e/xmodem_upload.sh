# XMODEM by hand to lrzsz's rx on a board: a megabyte up, byte for byte.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/zmodem_lib.sh"
. "$(dirname "$0")/transfer_lib.sh"

both_ways XMODEM x "sx -q -b random.bin" "rx -q -b -c up.bin" "" up
echo "ok"
