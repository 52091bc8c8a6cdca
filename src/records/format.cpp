/*
 * Folds, compares and copies fixed-size record fields, which may fill their whole width without a
 * NUL, so every scan stops at a size.
 */
#include "records/format.h"

#include <cstring>

namespace {

unsigned char Fold(unsigned char c) { return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c; }

}  // namespace

int CompareNames(const char *a, const char *b) {
    for (int i = 0; i < NAME_SIZE; ++i) {
        unsigned char x = Fold(static_cast<unsigned char>(a[i]));
        unsigned char y = Fold(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y ? -1 : 1;
        // The bytes are equal here, so both names end together; a shorter prefix already returned
        // above, its 0 being the lower byte.
        if (x == 0) return 0;
    }
    return 0;
}

bool PlacedBefore(const char *name, const char *other) { return CompareNames(name, other) <= 0; }

void UpperAscii(char *text, int length) {
    for (int i = 0; i < length && text[i]; ++i)
        text[i] = static_cast<char>(Fold(static_cast<unsigned char>(text[i])));
}

int FieldLength(const char *field, int size) {
    const void *nul = std::memchr(field, '\0', static_cast<size_t>(size));
    return nul ? static_cast<int>(static_cast<const char *>(nul) - field) : size;
}

void CopyField(char *out, const char *field, int size) {
    int n = FieldLength(field, size);
    std::memcpy(out, field, static_cast<size_t>(n));
    // Clears at least the NUL: a full 34-byte name zeroes only out[34].
    std::memset(out + n, 0, static_cast<size_t>(size + 1 - n));
}
