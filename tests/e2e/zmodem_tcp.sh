# A board behind a tcp: link sends a megabyte of random bytes and a text file
# with sz: the terminal receives both into the download folder without a key.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/zmodem_lib.sh"

make_batch_board
far_end sh board.sh
write_book "$E2E_DIR/TALVERO.DAT" "Ann|||||"
start_program_env "TALVERO_COM1=tcp:127.0.0.1:$port" 80 25 xterm-256color
wait_for_text "Name: Ann"
keys F7
check_batch_download
end_program
echo "ok"
