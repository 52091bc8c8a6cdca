#include "dialler/zmodem_end.h"

namespace {

constexpr uint8_t ZDLE = 0x18;
constexpr uint8_t ZFIN = 8;

int HexValue(uint8_t ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

// CRC-16/XMODEM over the header and its CRC: 0 when whole.
unsigned Crc16(const uint8_t *p, int n) {
    unsigned crc = 0;
    for (int i = 0; i < n; ++i) {
        crc ^= static_cast<unsigned>(p[i]) << 8;
        for (int b = 0; b < 8; ++b) crc = crc & 0x8000 ? ((crc << 1) ^ 0x1021) & 0xFFFF : (crc << 1) & 0xFFFF;
    }
    return crc;
}

// One byte of the header machine; 1 when it belongs to a header (or may).
int HeaderByte(t_zm_end *e, uint8_t ch, uint32_t now_ms) {
    if (e->digits >= 0) {
        int v = HexValue(ch);
        if (v >= 0) {
            if (e->digits % 2 == 0) e->hdr[e->digits / 2] = static_cast<uint8_t>(v << 4);
            else e->hdr[e->digits / 2] |= static_cast<uint8_t>(v);
            if (++e->digits == 14) {
                e->digits = -1;
                if (e->hdr[0] == ZFIN && Crc16(e->hdr, 7) == 0) {
                    e->fin = 1;
                    e->fin_at = now_ms;
                    e->oo = 0;
                }
            }
            return 1;
        }
        e->digits = -1;
    }
    if (e->zdle) {
        e->zdle = 0;
        if (ch == 'B') {
            e->digits = 0;
            return 1;
        }
    }
    if (e->star && ch == ZDLE) {
        e->star = 0;
        e->zdle = 1;
        return 1;
    }
    e->star = ch == '*';
    return e->star;
}

}  // namespace

void ZmEndReset(t_zm_end *e) {
    *e = t_zm_end{};
    e->digits = -1;
}

size_t ZmEndScreen(t_zm_end *e, const uint8_t *waiting, size_t count, uint32_t now_ms) {
    for (size_t i = 0; i < count; ++i) {
        uint8_t ch = waiting[i];
        int in_header = HeaderByte(e, ch, now_ms);
        if (!e->fin || in_header) continue;
        // After the ZFIN: the header's line end, its "OO", or the sender
        // repeating itself belong to the session; nothing else does.
        if (ch == '\r' || ch == '\n' || ch == 0x8A || ch == 0x11) continue;
        if (ch == 'O' && e->oo < 2) {
            ++e->oo;
            continue;
        }
        e->spoke = e->oo < 2;
        return i;
    }
    return count;
}

int ZmEndOver(const t_zm_end *e, uint32_t now_ms) {
    return e->fin && (e->spoke || now_ms - e->fin_at >= ZM_END_GRACE_MS);
}
