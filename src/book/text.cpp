/*
 * Converts text between code page 437 and UTF-8, brings other character sets to UTF-8, and splits
 * or joins lines. Printable ASCII is the same in both forms and is copied directly; other
 * characters go through a glyph table, searched in reverse on the way back. One strict decoder
 * serves both the validity check and the conversion to code page 437, so they agree on what is
 * malformed. Text from iconv passes the same check before it is accepted.
 */
#include "book/text.h"

#include <iconv.h>
#include <strings.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

#include "pc/bios/cp437.h"
#include "records/format.h"

namespace book {
namespace {

// Unicode back to code page 437: the glyphs of 0x01-0x1F and 0x7F-0xFF, sorted
// for a binary search. 0x00 shows as a blank and is never stored in text, so
// U+0020 stays the blank.
using Glyph = std::pair<char32_t, uint8_t>;

const std::array<Glyph, 160> &ReverseTable() {
    // Built once, on the first call. The codes are 31 below the blank and 129 from 0x7F up, which
    // fill the 160 entries exactly; an unfilled entry would sort to the front as a false glyph.
    static const std::array<Glyph, 160> table = [] {
        std::array<Glyph, 160> t{};
        size_t n = 0;
        for (int code = 1; code < 256; ++code) {
            if (code >= 0x20 && code < 0x7F) continue;
            t[n++] = {pc::cp437_to_unicode(static_cast<uint8_t>(code)), static_cast<uint8_t>(code)};
        }
        std::sort(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(n));
        return t;
    }();
    return table;
}

// One character from `text` at `i`: its value, or -1 for a byte that does not
// start well-formed UTF-8 (which then counts as one byte).
long Decode(std::string_view text, size_t i, size_t &length) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char b = byte(i);
    // Stays 1 on every failure below, so a caller can step over one bad byte and try again at the
    // next.
    length = 1;
    if (b < 0x80) return b;
    int more;
    long value;
    long least;
    if (b >= 0xC2 && b <= 0xDF) {
        more = 1, value = b & 0x1F, least = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        more = 2, value = b & 0x0F, least = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        more = 3, value = b & 0x07, least = 0x10000;
    } else {
        return -1;
    }
    // The last continuation byte is at i + more, which must lie inside the text; a sequence cut
    // off by the end is malformed.
    if (i + static_cast<size_t>(more) >= text.size()) return -1;
    for (int k = 1; k <= more; ++k) {
        unsigned char c = byte(i + static_cast<size_t>(k));
        if ((c & 0xC0) != 0x80) return -1;
        // Each continuation byte adds six bits: C3 A9 starts as 3, then 3 * 64 + 0x29 gives 0xE9.
        value = (value << 6) | (c & 0x3F);
    }
    // The lead byte alone does not rule these out: E0 80 80 decodes to 0, below the 0x800 that
    // three bytes must reach, and F4 90 80 80 to 0x110000.
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return -1;
    length = static_cast<size_t>(more) + 1;
    return value;
}

}  // namespace

std::string FieldToUtf8(const char *field, int size) {
    std::string out;
    int length = FieldLength(field, size);
    out.reserve(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i) {
        auto code = static_cast<uint8_t>(field[i]);
        if (code >= 0x20 && code < 0x7F)
            out += static_cast<char>(code);
        else
            pc::append_cp437_utf8(out, code);
    }
    return out;
}

size_t FindInvalidUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        // Eight ASCII bytes at a time.
        uint64_t word;
        // The mask tests the top bit of all eight bytes at once, whatever the byte order. memcpy
        // is used because the offset need not be aligned.
        if (i + 8 <= text.size() && (std::memcpy(&word, text.data() + i, 8), (word & 0x8080808080808080ull) == 0)) {
            i += 8;
            continue;
        }
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        size_t length;
        if (Decode(text, i, length) < 0) return i;
        i += length;
    }
    return std::string_view::npos;
}

void AppendCp437(std::string &out, std::string_view text, int &missing) {
    // This may move the string's storage, so `text` must not point into `out`.
    out.reserve(out.size() + text.size());
    const auto &table = ReverseTable();
    for (size_t i = 0; i < text.size();) {
        size_t plain = i;
        while (plain < text.size() && static_cast<unsigned char>(text[plain]) >= 0x20 &&
               static_cast<unsigned char>(text[plain]) < 0x7F)
            ++plain;
        out.append(text.substr(i, plain - i));
        i = plain;
        if (i >= text.size()) break;
        size_t length;
        long value = Decode(text, i, length);
        i += length;
        // Code 0 sorts before every code in the table, so the search lands on the first entry for
        // the character. U+00E9 finds 0x82. The test for 0x80 and up then turns away control
        // characters and the -1 of a bad byte.
        auto found = std::lower_bound(table.begin(), table.end(), Glyph{static_cast<char32_t>(value), 0});
        if (value >= 0x80 && found != table.end() && found->first == static_cast<char32_t>(value)) {
            out += static_cast<char>(found->second);
        } else {
            out += '?';
            ++missing;
        }
    }
}

bool CharsetToUtf8(std::string_view text, const std::string &charset, std::string &out) {
    // Cleared before `text` is read, so `text` must not be a view of `out`.
    out.clear();
    // The name comes from the input: a plain one only, so that no suffix
    // such as //IGNORE changes what iconv does and no path reaches it.
    if (charset.empty() || charset.size() > 40) return false;
    for (char c : charset)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.' && c != ':') return false;
    if (strcasecmp(charset.c_str(), "UTF-8") == 0 || strcasecmp(charset.c_str(), "UTF8") == 0 ||
        strcasecmp(charset.c_str(), "US-ASCII") == 0) {
        if (FindInvalidUtf8(text) != std::string_view::npos) return false;
        out.assign(text);
        return true;
    }
    iconv_t cd = iconv_open("UTF-8", charset.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    // iconv wants a pointer to writable input, so it works on a copy.
    std::string in(text);
    char *src = in.data();
    size_t left = in.size();
    char buffer[256];
    bool ok = true;
    while (left > 0 && ok) {
        char *dst = buffer;
        size_t room = sizeof buffer;
        size_t r = iconv(cd, &src, &left, &dst, &room);
        out.append(buffer, static_cast<size_t>(dst - buffer));
        // E2BIG only means the buffer is full; `src` and `left` have moved on and the loop
        // continues. 300 Latin-1 letters of two UTF-8 bytes each take three passes: 256, 256 and
        // 88 bytes. Other errors end the conversion, and `out` then keeps what was converted so
        // far.
        ok = r != static_cast<size_t>(-1) || errno == E2BIG;
    }
    // A shift state left open at the end (stateful sets) is closed.
    char *dst = buffer;
    size_t room = sizeof buffer;
    if (ok && iconv(cd, nullptr, nullptr, &dst, &room) != static_cast<size_t>(-1))
        out.append(buffer, static_cast<size_t>(dst - buffer));
    iconv_close(cd);
    return ok && FindInvalidUtf8(out) == std::string_view::npos;
}

bool HasLineBreak(std::string_view text) {
    for (char c : text)
        if (c == '\r' || c == '\n') return true;
    return false;
}

std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    if (!HasLineBreak(text)) {
        // Empty text also comes here and gives one empty line, so the result is never an empty
        // list. The views point into the caller's text, which must outlive them.
        lines.push_back(text);
        return lines;
    }
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        lines.push_back(text.substr(start, i - start));
        // Steps over the LF of a CR LF pair, or "a\r\nb" would gain an empty line between "a" and
        // "b".
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    lines.push_back(text.substr(start));
    return lines;
}

std::string JoinLines(std::string_view text) {
    std::string out;
    bool first = true;
    // Empty lines count too: "a\n\nb" becomes "a", two blanks and "b", and a break at the end
    // leaves a blank there.
    for (std::string_view line : SplitLines(text)) {
        if (!first) out += ' ';
        out += line;
        first = false;
    }
    return out;
}

}  // namespace book
