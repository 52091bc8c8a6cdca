# XMODEM by hand against lrzsz's sx on a board: a megabyte down, stored under
# the name typed, byte for byte (the upload: xmodem_upload.sh).
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/zmodem_lib.sh"
. "$(dirname "$0")/transfer_lib.sh"

both_ways XMODEM x "sx -q -b random.bin" "rx -q -b -c up.bin" mine.bin down
echo "ok"
