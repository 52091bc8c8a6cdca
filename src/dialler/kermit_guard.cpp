#include "dialler/kermit_guard.h"

#include <cstring>

namespace {

constexpr uint8_t SOH = 0x01;
constexpr int LONG_HEADER = 7;  // SOH LEN SEQ TYPE LENX1 LENX2 HCHECK

int Unchar(uint8_t c) { return c - 32; }
uint8_t Tochar(int n) { return static_cast<uint8_t>(n + 32); }
// A length character: a receiver may take any byte from the space up.
int Length(uint8_t c) { return c >= 32; }
// A prefix the S packet may name: printable, not a digit or a letter.
int PrefixChar(uint8_t c) { return (c >= 33 && c <= 62) || (c >= 96 && c <= 126); }

enum { FR_NONE, FR_PART, FR_WHOLE };

// The packet that would begin at w[0] (an SOH): FR_WHOLE with its type and
// its field (data and block check), FR_PART while it has not all come,
// FR_NONE when no receiver reads a packet there.
int Frame(const uint8_t *w, size_t n, uint8_t *type, const uint8_t **field, size_t *len) {
    if (n < 2) return FR_PART;
    if (!Length(w[1])) return FR_NONE;
    int l = Unchar(w[1]);
    size_t start, length;
    if (l == 0) {
        if ((n > 4 && !Length(w[4])) || (n > 5 && !Length(w[5]))) return FR_NONE;
        if (n < LONG_HEADER) return FR_PART;
        length = static_cast<size_t>(Unchar(w[4])) * 95 + static_cast<size_t>(Unchar(w[5]));
        start = LONG_HEADER;
    } else {
        if (l < 3) return FR_NONE;
        length = static_cast<size_t>(l - 2);
        start = 4;
    }
    if (n < start + length) return FR_PART;
    *type = w[3];
    *field = w + start;
    *len = length;
    return FR_WHOLE;
}

// The sender's choices from its S (or I) packet, whose fields are plain.
void Parameters(t_kermit_guard *g, const uint8_t *d, size_t len) {
    g->qctl = len > 5 && PrefixChar(d[5]) ? d[5] : '#';
    g->qbin = 0;
    if (len > 6) {
        if (PrefixChar(d[6])) g->qbin = d[6];
        else if (d[6] == 'Y') g->qbin = '&';  // the receiver's choice then; gkermit's
    }
    g->check = len > 7 && d[7] >= '1' && d[7] <= '3' ? d[7] - '0' : 1;
    g->rept = len > 8 && PrefixChar(d[8]) ? d[8] : 0;
}

// The data field decoded with the given prefixes; `loose`: every character
// after the control prefix taken as a control character's stand-in.
int Decode(const t_kermit_guard *g, const uint8_t *d, size_t len, uint8_t qbin, uint8_t rept, int loose, char *out,
           int size) {
    int n = 0;
    for (size_t i = 0; i < len;) {
        uint8_t c = d[i++];
        int count = 1;
        if (rept && c == rept) {
            if (i + 1 >= len) break;
            count = Unchar(d[i++]);
            c = d[i++];
        }
        uint8_t high = 0;
        if (qbin && c == qbin) {
            if (i >= len) break;
            high = 0x80;
            c = d[i++];
        }
        if (c == g->qctl) {
            if (i >= len) break;
            c = d[i++];
            uint8_t low = c & 0x7F;
            if (loose || (low >= 0x3F && low <= 0x5F)) c ^= 0x40;
        }
        c |= high;
        for (int k = 0; k < count && n < size - 1; ++k) out[n++] = static_cast<char>(c);
    }
    out[n] = '\0';
    return n;
}

// Not a plain name in the receiver's folder: empty, hidden, or with a
// directory part.
int Hostile(const char *name, int n) {
    if (n == 0 || name[0] == '.') return 1;
    for (int i = 0; i < n; ++i)
        if (name[i] == '/') return 1;
    return 0;
}

// 1 when the F packet's name is refused under any reading of it.
int Refused(t_kermit_guard *g, const uint8_t *d, size_t len) {
    char name[KG_NAME_SIZE];
    int refused = 0;
    for (int qbin = 0; qbin < 2; ++qbin)
        for (int rept = 0; rept < 2; ++rept)
            for (int loose = 0; loose < 2; ++loose) {
                int n = Decode(g, d, len, qbin ? g->qbin : 0, rept ? g->rept : 0, loose, name, sizeof name);
                if (Hostile(name, n)) refused = 1;
            }
    // As gkermit stores it: a name without a small letter in small letters.
    int n = Decode(g, d, len, 0, 0, 0, g->name, sizeof g->name), small = 0;
    for (int i = 0; i < n; ++i) small |= g->name[i] >= 'a' && g->name[i] <= 'z';
    for (int i = 0; i < n && !small; ++i)
        if (g->name[i] >= 'A' && g->name[i] <= 'Z') g->name[i] = static_cast<char>(g->name[i] - 'A' + 'a');
    return refused;
}

void Check(const uint8_t *from, const uint8_t *to, int type, uint8_t *out) {
    unsigned sum = 0, crc = 0;
    for (const uint8_t *p = from; p < to; ++p) {
        sum += *p;
        crc ^= *p;
        for (int b = 0; b < 8; ++b) crc = crc & 1 ? (crc >> 1) ^ 0x8408 : crc >> 1;
    }
    if (type == 1) {
        out[0] = Tochar(static_cast<int>((sum + ((sum & 0xC0) >> 6)) & 0x3F));
    } else if (type == 2) {
        out[0] = Tochar(static_cast<int>((sum >> 6) & 0x3F));
        out[1] = Tochar(static_cast<int>(sum & 0x3F));
    } else {
        out[0] = Tochar(static_cast<int>((crc >> 12) & 0x0F));
        out[1] = Tochar(static_cast<int>((crc >> 6) & 0x3F));
        out[2] = Tochar(static_cast<int>(crc & 0x3F));
    }
}

}  // namespace

void KermitGuardReset(t_kermit_guard *g) {
    std::memset(g, 0, sizeof *g);
    g->qctl = '#';
    g->check = 1;
}

long KermitGuard(t_kermit_guard *g, const uint8_t *w, size_t count) {
    size_t hold = count;
    // Every SOH may begin a packet, inside another one's field too: a
    // receiver that starts again at an SOH reads that one.
    for (size_t i = 0; i < count; ++i) {
        if (w[i] != SOH) continue;
        uint8_t type = 0;
        const uint8_t *field = nullptr;
        size_t len = 0;
        int frame = Frame(w + i, count - i, &type, &field, &len);
        if (frame == FR_PART && hold == count) hold = i;
        if (frame != FR_WHOLE) continue;
        g->seq = Unchar(w[i + 2]) & 63;
        // The S packet is always checked with one character; the others
        // with at most what the sender asked for.
        size_t check = type == 'S' || type == 'I' ? 1 : static_cast<size_t>(g->check);
        size_t data = len > check ? len - check : 0;
        if (type == 'S' || type == 'I') {
            Parameters(g, field, data);
        } else if (type == 'F' && Refused(g, field, data)) {
            g->refused = 1;
            return -1;
        }
    }
    return static_cast<long>(hold);
}

int KermitError(const char *text, int seq, uint8_t *out, int size) {
    int tlen = static_cast<int>(std::strlen(text));
    if (tlen > 40) tlen = 40;
    int n = 0;
    for (int k = 0; k < 64 * 3; ++k) {
        int type = k % 3 + 1;
        int l = 2 + tlen + type;
        if (n + 2 + l + 1 > size) return 0;
        uint8_t *p = out + n;
        p[0] = SOH;
        p[1] = Tochar(l);
        p[2] = Tochar((seq + k / 3) & 63);
        p[3] = 'E';
        std::memcpy(p + 4, text, static_cast<size_t>(tlen));
        Check(p + 1, p + 4 + tlen, type, p + 4 + tlen);
        p[4 + tlen + type] = '\r';
        n += 2 + l + 1;
    }
    return n;
}
