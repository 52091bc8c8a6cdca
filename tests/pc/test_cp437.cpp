// The code page 437 glyphs that the terminal is sent for each character code.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "pc/bios/cp437.h"

namespace {

// Decodes one UTF-8 sequence that makes up the whole of `s`; 0xFFFFFFFF if it does not.
char32_t DecodeUtf8(const std::string &s) {
    // Through unsigned char, because a plain char may be signed and a byte such as 0xE2 would then
    // compare as negative.
    auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    if (s.size() == 1 && b(0) < 0x80) return b(0);
    if (s.size() == 2 && (b(0) & 0xE0) == 0xC0 && (b(1) & 0xC0) == 0x80)
        return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
    // E2 98 BA, for example, gives 2 << 12 | 0x18 << 6 | 0x3A, which is U+263A.
    if (s.size() == 3 && (b(0) & 0xF0) == 0xE0 && (b(1) & 0xC0) == 0x80 && (b(2) & 0xC0) == 0x80)
        return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
    // Not a Unicode value, so it equals none of the expected glyphs and a malformed sequence fails
    // the comparison.
    return 0xFFFFFFFF;
}

TEST(Cp437, GlyphsOfTheControlRangeTheBoxesAndTheRest) {
    const struct {
        uint8_t code;
        char32_t glyph;
    } cases[] = {
        {0x00, U' '},     {0x01, U'\u263A'}, {0x02, U'\u263B'}, {0x07, U'\u2022'},
        {0x0A, U'\u25D9'}, {0x0D, U'\u266A'}, {0x10, U'\u25BA'}, {0x1B, U'\u2190'},
        {0x1F, U'\u25BC'}, {0x20, U' '},     {0x41, U'A'},      {0x7E, U'~'},
        {0x7F, U'\u2302'}, {0x80, U'\u00C7'}, {0x9E, U'\u20A7'}, {0xB3, U'\u2502'},
        {0xBF, U'\u2510'}, {0xC4, U'\u2500'}, {0xC9, U'\u2554'}, {0xCD, U'\u2550'},
        {0xDA, U'\u250C'}, {0xDB, U'\u2588'}, {0xE1, U'\u00DF'}, {0xF9, U'\u2219'},
        {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(pc::cp437_to_unicode(c.code), c.glyph) << "code " << int(c.code);
    }
}

// Checks three functions against each other for each code: the announced length, the bytes sent
// and the glyph table.
TEST(Cp437, EveryCodeGoesOutAsOneGlyphAndNeverAsAControlCharacter) {
    std::set<char32_t> seen;
    for (int code = 0; code < 256; ++code) {
        std::string utf8;
        pc::append_cp437_utf8(utf8, static_cast<uint8_t>(code));
        EXPECT_EQ(static_cast<int>(utf8.size()), pc::cp437_utf8_length(static_cast<uint8_t>(code)));
        char32_t glyph = DecodeUtf8(utf8);
        EXPECT_EQ(glyph, pc::cp437_to_unicode(static_cast<uint8_t>(code))) << "code " << code;
        // Rules out C0, DEL and C1 (0x7F to 0x9F). Code 0xFF, the no-break space U+00A0, lies just
        // above that range.
        EXPECT_FALSE(glyph < 0x20 || (glyph >= 0x7F && glyph < 0xA0)) << "code " << code;
        // Code 0 shows as a space, like 0x20, and is the one permitted repeat.
        if (code != 0x00) {
            EXPECT_TRUE(seen.insert(glyph).second) << "code " << code << " repeats a glyph";
        }
    }
}

}  // namespace
