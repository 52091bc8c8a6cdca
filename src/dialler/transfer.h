// File transfers during a call: ZMODEM sessions the far end starts, run by the
// lrzsz programs with the COM port handed to them for the length of the
// transfer.
#ifndef DIALLER_TRANSFER_H
#define DIALLER_TRANSFER_H

#include <cstdint>

// What the received stream has shown so far.
constexpr int ZM_NONE = 0;
constexpr int ZM_HELD = 1;     // bytes that may begin a header are held back
constexpr int ZM_SEND = 2;     // the far end sends a file (ZRQINIT): a download
constexpr int ZM_RECEIVE = 3;  // the far end waits for a file (ZRINIT): an upload

// Takes one received byte. Bytes that can no longer begin a header come out in
// `show` (up to 8), their count in `*shown`, for the terminal to show.
int ZmodemScan(uint8_t ch, uint8_t *show, int *shown);
// Held bytes that waited longer than a moment come out the same way.
int ZmodemRelease(uint8_t *show, int *shown);
// Forget what is held, at the start of a terminal run.
void ZmodemReset();

// Runs the transfer of `kind` (ZM_SEND or ZM_RECEIVE) and takes the port back;
// the terminal's screen is as before. Returns 0 when it went through, 1 when
// it was refused, aborted or failed.
int ZmodemTransfer(int kind);

// Characters received after a transfer, for the terminal to take before the
// receive ring; -2 when none is left.
int ZmodemAfter();

// The far end's file name reduced to a name that is safe inside the download
// folder: no directory part, no leading dot, no control character, at most
// `size` - 1 bytes. 0, or 1 when nothing usable is left.
int SafeName(const char *far_name, char *out, int size);

// Where downloads go: TALVERO_DOWNLOADS, else "downloads" beside the book.
void DownloadFolder(char *out, int size);

#endif
