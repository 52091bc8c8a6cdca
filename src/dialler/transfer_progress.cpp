/*
 * Gathers program output into lines and reads each finished line into the counts and texts of a
 * t_progress. ProgressFeed may be given pieces cut anywhere, since the unfinished line stays in
 * the struct between calls; line_len must therefore be zero before the first one. ProgressRate
 * only reads the counts.
 */
#include "dialler/transfer_progress.h"

#include <climits>
#include <cstdio>
#include <cstring>

namespace {

void ProgressLine(t_progress *p) {
    char *s = p->line;
    while (*s == ' ') ++s;
    long a, b;
    if (!std::strncmp(s, "Receiving: ", 11) || !std::strncmp(s, "Sending: ", 9)) {
        // Both prefixes end in a colon and a space, so the name starts two past the first colon.
        std::snprintf(p->name, sizeof p->name, "%s", std::strchr(s, ':') + 2);
        p->bytes = 0;
        p->total = 0;
    } else if (std::sscanf(s, "Bytes received: %ld/ %ld", &a, &b) == 2 ||
               std::sscanf(s, "Bytes Sent: %ld/ %ld", &a, &b) == 2) {
        p->bytes = a;
        p->total = b;
    } else if (std::strstr(s, "sectors/kbytes sent:") &&
               std::sscanf(std::strstr(s, "sent:") + 5, "%ld/ %ldk", &a, &b) == 2) {
        // XMODEM and YMODEM senders count kilobytes; the total stays the file's.
        long bytes = b < 0 ? 0 : b > LONG_MAX / 1024 ? LONG_MAX : b * 1024;
        // A 1500-byte file reported as 2k would count 2048, so it is held at 1500; with no total
        // known the count stands.
        p->bytes = p->total > 0 && bytes > p->total ? p->total : bytes;
    } else if (*s) {
        if (std::strstr(s, "Security Violation")) p->refused = 1;
        // Blank lines do not get here, so the empty line between CR and LF leaves the last message
        // in place.
        std::snprintf(p->last, sizeof p->last, "%.127s", s);
    }
}

}  // namespace

void ProgressFeed(t_progress *p, const char *text, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            p->line[p->line_len] = '\0';
            ProgressLine(p);
            p->line_len = 0;
        } else if (p->line_len < static_cast<int>(sizeof p->line) - 1) {
            p->line[p->line_len++] = c;
        }
    }
}

void ProgressRate(const t_progress *p, unsigned long ms, long *cps, long *left) {
    double rate = ms > 0 ? static_cast<double>(p->bytes) * 1000.0 / static_cast<double>(ms) : 0;
    *cps = rate >= static_cast<double>(LONG_MAX)    ? LONG_MAX
           : rate <= static_cast<double>(LONG_MIN) ? LONG_MIN
                                                   : static_cast<long>(rate);
    *left = 0;
    if (*cps > 0 && p->total > p->bytes) {
        // The difference in unsigned arithmetic: a claimed total near the
        // largest long and a count below zero would overflow a long.
        unsigned long rest = static_cast<unsigned long>(p->total) - static_cast<unsigned long>(p->bytes);
        unsigned long c = static_cast<unsigned long>(*cps);
        // Rounded up: 1000 bytes left at 300 cps give 4 seconds.
        unsigned long secs = rest / c + (rest % c != 0);
        *left = secs > static_cast<unsigned long>(LONG_MAX) ? LONG_MAX : static_cast<long>(secs);
    }
}
