# YMODEM by hand against lrzsz's sb on a board: a megabyte down, under the
# name the board gives, byte for byte (the upload: ymodem_upload.sh).
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/zmodem_lib.sh"
. "$(dirname "$0")/transfer_lib.sh"

both_ways YMODEM y "sb -q -b random.bin" "rb -q -b" "" down
echo "ok"
