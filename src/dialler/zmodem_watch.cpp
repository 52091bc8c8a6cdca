#include "dialler/zmodem_watch.h"

#include <cstring>

namespace {

// "**" ZDLE "B0": the start of a hex header; the next digit tells its type.
const uint8_t zm_prefix[5] = {'*', '*', 0x18, 'B', '0'};

// 0 while `held` followed by `ch` can still begin a header; the header's kind
// once complete; -1 when it cannot.
int Matches(const uint8_t *held, int len, uint8_t ch) {
    for (int i = 0; i < len; ++i)
        if (held[i] != zm_prefix[i]) return -1;
    if (len < 5) return ch == zm_prefix[len] ? 0 : -1;
    if (ch == '0') return ZM_SEND;
    if (ch == '1') return ZM_RECEIVE;
    return -1;
}

}  // namespace

void ZmWatchReset(t_zm_watch *w) { w->held_len = 0; w->held_at = 0; }

int ZmWatchByte(t_zm_watch *w, uint8_t ch, uint32_t now_ms, uint8_t *show, int *shown) {
    *shown = 0;
    for (;;) {
        int m = Matches(w->held, w->held_len, ch);
        if (m == 0) {
            if (w->held_len == 0) w->held_at = now_ms;
            w->held[w->held_len++] = ch;
            return ZM_HELD;
        }
        if (m > 0) {
            w->held_len = 0;
            return m;
        }
        if (w->held_len == 0) {
            show[(*shown)++] = ch;
            return ZM_NONE;
        }
        // The oldest held byte cannot begin a header; the rest may still.
        show[(*shown)++] = w->held[0];
        std::memmove(w->held, w->held + 1, static_cast<size_t>(--w->held_len));
    }
}

int ZmWatchRelease(t_zm_watch *w, uint32_t now_ms, uint8_t *show, int *shown) {
    *shown = 0;
    if (w->held_len == 0 || now_ms - w->held_at < ZM_HOLD_MS) return w->held_len ? ZM_HELD : ZM_NONE;
    std::memcpy(show, w->held, static_cast<size_t>(w->held_len));
    *shown = w->held_len;
    w->held_len = 0;
    return ZM_NONE;
}

void ZmWatchHeader(int kind, uint8_t *out) {
    std::memcpy(out, zm_prefix, sizeof zm_prefix);
    out[5] = kind == ZM_SEND ? '0' : '1';
}
