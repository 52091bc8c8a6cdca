// A watch on a Kermit sender's packets on their way to the receiver (gkermit
// writes whatever name the far end gives, "../x" and "/etc/x" included): the
// name of each F packet is read as a receiver may read it, under every
// prefixing the two ends may have agreed on, and a name that is not a plain
// one is refused before the receiver sees the packet. Pure: the bytes come
// from the caller.
#ifndef DIALLER_KERMIT_GUARD_H
#define DIALLER_KERMIT_GUARD_H

#include <cstddef>
#include <cstdint>

constexpr int KG_NAME_SIZE = 256;

struct t_kermit_guard {
    uint8_t qctl;   // the sender's control prefix
    uint8_t qbin;   // its 8th-bit prefix, 0 for none
    uint8_t rept;   // its repeat prefix, 0 for none
    int check;      // the block check it asked for: 1, 2 or 3 characters
    int seq;        // the number of the last packet seen
    char name[KG_NAME_SIZE];  // the last file name it sent, read plainly, as gkermit
                              // stores it (a name without small letters in small ones)
    int refused;    // that name was refused
};

void KermitGuardReset(t_kermit_guard *g);

// Of the `count` characters waiting for the receiver, oldest first, how many
// may go to it now: a packet goes on once it is whole. -1 when an F packet
// names a file outside the receiver's folder or a hidden one (name in
// g->name).
long KermitGuard(t_kermit_guard *g, const uint8_t *waiting, size_t count);

// An error packet carrying `text`, under each of the 64 packet numbers from
// `seq` on and in each block check: the far end takes the one it waits for
// and ignores the others (a streaming sender is ahead of what was seen).
// Its length in `out`, 0 when `size` is too small.
int KermitError(const char *text, int seq, uint8_t *out, int size);

#endif
