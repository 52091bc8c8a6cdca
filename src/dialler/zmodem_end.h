// The end of a ZMODEM download as the line brings it: the sender's ZFIN (a
// hex header, its CRC checked), then its "OO". A sender on a pty of its own
// (sz typed at a shell) flushes the pty as it ends and its "OO" is often
// lost; the receiver would wait for it, take the shell's prompt instead and
// send its ZFIN again, which the shell reads as a command. The watch passes
// the session's bytes to the receiver and holds the first byte that is none
// of them (the far end speaking after the session) for the terminal.
// Pure: the time comes from the caller.
#ifndef DIALLER_ZMODEM_END_H
#define DIALLER_ZMODEM_END_H

#include <cstddef>
#include <cstdint>

// How long the receiver is given after the sender's ZFIN when the far end
// stays quiet: its "OO" takes milliseconds when it comes at all.
constexpr uint32_t ZM_END_GRACE_MS = 1500;

struct t_zm_end {
    int star;          // '*' seen just before
    int zdle;          // '*' ZDLE seen
    int digits;        // hex digits of a header being read (-1: none)
    uint8_t hdr[7];    // its type, four bytes and CRC
    int fin;           // the sender's ZFIN has gone to the receiver
    uint32_t fin_at;   // when (the latest one)
    int oo;            // 'O's of its "OO" since
    int spoke;         // the far end sent something else after the ZFIN: held
};

void ZmEndReset(t_zm_end *e);
// Given what waits on the line, oldest first, at `now_ms`: how much of it
// goes to the receiver now. What follows is the far end's own and waits.
size_t ZmEndScreen(t_zm_end *e, const uint8_t *waiting, size_t count, uint32_t now_ms);
// The session is over and the receiver, whatever it waits for, can be
// ended: the far end spoke after the ZFIN, or stayed quiet for the grace.
int ZmEndOver(const t_zm_end *e, uint32_t now_ms);

#endif
