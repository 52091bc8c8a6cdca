// The terminal's watch for a ZMODEM session in the received stream: bytes
// that may begin a hex header ("**" ZDLE "B0") are held back until the
// header's type shows a session (ZRQINIT: the far end sends, ZRINIT: it
// waits for a file) or that it is none; held bytes are let go after a moment.
// Pure: the time comes from the caller.
#ifndef DIALLER_ZMODEM_WATCH_H
#define DIALLER_ZMODEM_WATCH_H

#include <cstdint>

// What the received stream has shown so far.
constexpr int ZM_NONE = 0;
constexpr int ZM_HELD = 1;     // bytes that may begin a header are held back
constexpr int ZM_SEND = 2;     // the far end sends a file (ZRQINIT): a download
constexpr int ZM_RECEIVE = 3;  // the far end waits for a file (ZRINIT): an upload

constexpr int ZM_HOLD_MS = 100;  // held bytes wait no longer for the rest of a header
constexpr int ZM_HEADER_LEN = 6;

struct t_zm_watch {
    uint8_t held[8];
    int held_len;
    uint32_t held_at;  // when the oldest held byte was held
};

void ZmWatchReset(t_zm_watch *w);
// Takes one byte received at `now_ms`. Bytes that can no longer begin a
// header come out in `show` (up to 8), their count in `*shown`.
int ZmWatchByte(t_zm_watch *w, uint8_t ch, uint32_t now_ms, uint8_t *show, int *shown);
// Held bytes that waited ZM_HOLD_MS or longer come out the same way.
int ZmWatchRelease(t_zm_watch *w, uint32_t now_ms, uint8_t *show, int *shown);
// The header that began a session of `kind`, for the program that runs it.
void ZmWatchHeader(int kind, uint8_t *out);

#endif
