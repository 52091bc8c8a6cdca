# The same batch from a telnet board dialled through the built-in modem: the
# transfer goes through telnet (IAC doubled both ways) and lands byte for byte.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/zmodem_lib.sh"

make_batch_board
telnet_far_end "sh board.sh"
write_book "$E2E_DIR/TALVERO.DAT" "File Board||||127.0.0.1:$port"
start_program 80 25 xterm-256color
wait_for_text "Name: File Board"
keys F7
check_batch_download
end_program
echo "ok"
