// Any bytes from a board, at any pace, pass the ZMODEM watch whole: each
// byte comes out once and in order, but the headers that began a session,
// and what is still held is at most the start of a header, let go once it
// has waited.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "dialler/zmodem_watch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    t_zm_watch w;
    ZmWatchReset(&w);
    std::vector<uint8_t> out;
    uint8_t show[8];
    int shown = 0;
    uint32_t now = 0;
    // Pairs: a received byte, then the milliseconds before the next one.
    for (size_t i = 0; i < size; i += 2) {
        int kind = ZmWatchByte(&w, data[i], now, show, &shown);
        if (shown < 0 || shown > 8) __builtin_trap();
        out.insert(out.end(), show, show + shown);
        if (kind == ZM_SEND || kind == ZM_RECEIVE) {
            uint8_t header[ZM_HEADER_LEN];
            ZmWatchHeader(kind, header);
            out.insert(out.end(), header, header + ZM_HEADER_LEN);
        } else if (kind != ZM_NONE && kind != ZM_HELD) {
            __builtin_trap();
        }
        if (w.held_len < 0 || w.held_len > 5) __builtin_trap();
        now += i + 1 < size ? data[i + 1] % 160 : 0;
        int released = ZmWatchRelease(&w, now, show, &shown);
        out.insert(out.end(), show, show + shown);
        if (released == ZM_HELD && now - w.held_at >= ZM_HOLD_MS) __builtin_trap();
    }
    ZmWatchRelease(&w, now + ZM_HOLD_MS, show, &shown);
    out.insert(out.end(), show, show + shown);
    if (w.held_len != 0) __builtin_trap();
    std::vector<uint8_t> in;
    for (size_t i = 0; i < size; i += 2) in.push_back(data[i]);
    if (out != in) __builtin_trap();
    return 0;
}
