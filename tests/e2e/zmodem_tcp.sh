# A board behind a tcp: link sends a megabyte of random bytes and a text file
# with sz: the terminal receives both into the download folder without a key.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/zmodem_lib.sh"

make_batch_board
far_end sh board.sh
start_caller
keys F7
check_batch_download
end_program
echo "ok"
