// Any text on the transfer program's standard error (it carries the board's
// file name and its claimed size), in pieces of any size, leaves the progress
// state sound: every text terminated in its buffer, the rate and the time
// left computed without overflow, the name shown without control characters.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dialler/transfer_box.h"
#include "dialler/transfer_progress.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    t_progress p{};
    size_t i = 0;
    while (i < size) {
        size_t piece = 1 + data[i] % 61;
        if (piece > size - i) piece = size - i;
        ProgressFeed(&p, reinterpret_cast<const char *>(data + i), piece);
        i += piece;
        if (p.line_len < 0 || p.line_len >= static_cast<int>(sizeof p.line)) __builtin_trap();
        if (strnlen(p.name, sizeof p.name) == sizeof p.name) __builtin_trap();
        if (strnlen(p.last, sizeof p.last) == sizeof p.last) __builtin_trap();
        long cps, left;
        unsigned long ms = size > 0 ? data[size - 1] * 997ul : 0;
        ProgressRate(&p, ms, &cps, &left);
        if (left < 0) __builtin_trap();
        if (left > 0 && (cps <= 0 || p.total <= p.bytes)) __builtin_trap();
    }
    char shown[64];
    Printable(p.name, shown, sizeof shown);
    for (const char *c = shown; *c; ++c)
        if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7F) __builtin_trap();
    return 0;
}
