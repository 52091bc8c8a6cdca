// The progress lines the lrzsz programs write to their standard error
// ("Receiving: NAME", "Bytes received: N/ TOTAL", ...), read into what the
// transfer's box shows. The name is the far end's, unchecked.
#ifndef DIALLER_TRANSFER_PROGRESS_H
#define DIALLER_TRANSFER_PROGRESS_H

#include <cstddef>

struct t_progress {
    char line[256];
    int line_len;
    char name[256];
    long bytes;
    long total;
    int refused;     // the receiver refused the name
    char last[128];  // the last other line, for a failure
};

// Takes `count` bytes of the programs' messages; lines end at CR or LF, a
// line longer than the buffer is cut.
void ProgressFeed(t_progress *p, const char *text, size_t count);

// The rate in characters per second after `ms`, and the seconds left at that
// rate. The total is the far end's claim: any value gives a sound answer.
void ProgressRate(const t_progress *p, unsigned long ms, long *cps, long *left);

#endif
