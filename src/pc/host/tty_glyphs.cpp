/*
 * Builds a table with the bytes to send for each of the 256 codes. The default constructor fills
 * it with UTF-8; the other one starts from that table and stops there when the codeset is UTF-8.
 * Otherwise the codes outside printable ASCII go through iconv, those that fail get a symbol or a
 * question mark, and box and block glyphs are then overwritten from the terminal's own
 * line-drawing map. A glyph marked as line drawing is meaningful only between the two shift
 * strings kept beside the table.
 */
#include "pc/host/tty_glyphs.h"

extern "C" {  // unibilium.h declares no C linkage of its own
#include <unibilium.h>
}

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cctype>
#include <cstdlib>

#include "pc/bios/cp437.h"
#include "pc/host/tty_screen.h"

namespace pc {
namespace {

// The VT100 line-drawing character for each box-drawing and block glyph;
// double and mixed lines have no shapes of their own there and take the
// single line's. Its ASCII stand-in, curses' choice, where the terminal has
// no line drawing.
struct LineDrawing {
    uint8_t code;
    char vt100;
    char ascii;
};
constexpr LineDrawing kLineDrawing[] = {
    {0xC4, 'q', '-'}, {0xCD, 'q', '-'}, {0xB3, 'x', '|'}, {0xBA, 'x', '|'},
    {0xDA, 'l', '+'}, {0xC9, 'l', '+'}, {0xD5, 'l', '+'}, {0xD6, 'l', '+'},
    {0xBF, 'k', '+'}, {0xBB, 'k', '+'}, {0xB8, 'k', '+'}, {0xB7, 'k', '+'},
    {0xC0, 'm', '+'}, {0xC8, 'm', '+'}, {0xD4, 'm', '+'}, {0xD3, 'm', '+'},
    {0xD9, 'j', '+'}, {0xBC, 'j', '+'}, {0xBE, 'j', '+'}, {0xBD, 'j', '+'},
    {0xC3, 't', '+'}, {0xCC, 't', '+'}, {0xC6, 't', '+'}, {0xC7, 't', '+'},
    {0xB4, 'u', '+'}, {0xB9, 'u', '+'}, {0xB5, 'u', '+'}, {0xB6, 'u', '+'},
    {0xC2, 'w', '+'}, {0xCB, 'w', '+'}, {0xD1, 'w', '+'}, {0xD2, 'w', '+'},
    {0xC1, 'v', '+'}, {0xCA, 'v', '+'}, {0xCF, 'v', '+'}, {0xD0, 'v', '+'},
    {0xC5, 'n', '+'}, {0xCE, 'n', '+'}, {0xD8, 'n', '+'}, {0xD7, 'n', '+'},
    {0xDB, '0', '#'}, {0xDC, '0', '#'}, {0xDF, '0', '#'}, {0xDD, '0', '#'}, {0xDE, '0', '#'},
    {0xB0, 'h', '#'}, {0xB1, 'a', ':'}, {0xB2, 'a', '#'},
};

// Other glyphs the line-drawing set has, used when the character set lacks them.
constexpr LineDrawing kLineDrawingSymbols[] = {
    {0x04, '`', '+'}, {0xF8, 'f', '\''}, {0xF1, 'g', '#'}, {0xF3, 'y', '<'}, {0xF2, 'z', '>'},
    {0xE3, '{', '*'}, {0x9C, '}', 'f'}, {0xFA, '~', 'o'}, {0xF9, '~', 'o'}, {0x07, '~', 'o'},
    {0x1B, ',', '<'}, {0x1A, '+', '>'}, {0x18, '-', '^'}, {0x19, '.', 'v'},
};

constexpr char kFallback = '?';

// Case, hyphens and underscores do not count: "UTF-8", "utf8" and "Utf_8" all match.
bool is_utf8(std::string_view codeset) {
    std::string name;
    for (char c : codeset) {
        if (c != '-' && c != '_') name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return name == "utf8";
}

// Nothing of `bytes` is a control: no C0 byte or DEL, and a single byte no C1 either.
bool printable(const std::string &bytes) {
    if (bytes.empty()) return false;
    for (unsigned char b : bytes) {
        if (b < 0x20 || b == 0x7F) return false;
    }
    unsigned char first = static_cast<unsigned char>(bytes[0]);
    return !(bytes.size() == 1 && first >= 0x80 && first <= 0x9F);
}

std::string convert(iconv_t cd, uint8_t code) {
    if (cd == reinterpret_cast<iconv_t>(-1)) return {};
    std::string utf8;
    append_cp437_utf8(utf8, code);
    char out[16];
    char *in_at = utf8.data();
    std::size_t in_left = utf8.size();
    char *out_at = out;
    std::size_t out_left = sizeof out;
    // One descriptor serves all codes, so a shift state left by a failed conversion is reset here.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &in_at, &in_left, &out_at, &out_left) == static_cast<std::size_t>(-1)) return {};
    // A stateful set writes its return to the initial state here, so each glyph's bytes stand
    // alone.
    if (iconv(cd, nullptr, nullptr, &out_at, &out_left) == static_cast<std::size_t>(-1)) return {};
    std::string bytes(out, static_cast<std::size_t>(out_at - out));
    return printable(bytes) ? bytes : std::string();
}

}  // namespace

std::string locale_codeset() {
    std::string codeset = "ANSI_X3.4-1968";
    // A locale object of its own leaves setlocale untouched. The name is copied before freelocale,
    // which may end the life of the returned pointer.
    if (locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0))) {
        codeset = nl_langinfo_l(CODESET, loc);
        freelocale(loc);
        return codeset;
    }
    const char *name = nullptr;
    for (const char *var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char *v = std::getenv(var);
        if (v && *v) {
            name = v;
            break;
        }
    }
    std::string_view n = name ? name : "";
    std::size_t dot = n.find('.');
    // "de_DE.UTF-8@euro" has its dot at 5 and '@' at 11, which leaves 5 characters, "UTF-8".
    // Without '@' the count is huge and substr stops at the end.
    if (dot != std::string_view::npos && is_utf8(n.substr(dot + 1, n.find('@', dot) - dot - 1)))
        codeset = "UTF-8";
    return codeset;
}

GlyphSet::GlyphSet() {
    for (int code = 0; code < 256; ++code)
        append_cp437_utf8(glyphs_[code].bytes, static_cast<uint8_t>(code));
}

GlyphSet::GlyphSet(std::string_view codeset, std::string_view term) : GlyphSet() {
    if (is_utf8(codeset)) return;

    // The terminal's line-drawing characters: acsc pairs a VT100 character
    // with the one this terminal takes for it.
    std::array<char, 128> acs{};
    std::string name(term);
    if (unibi_term *ut = name.empty() ? nullptr : unibi_from_term(name.c_str())) {
        const char *acsc = unibi_get_str(ut, unibi_acs_chars);
        const char *smacs = unibi_get_str(ut, unibi_enter_alt_charset_mode);
        const char *rmacs = unibi_get_str(ut, unibi_exit_alt_charset_mode);
        const char *enacs = unibi_get_str(ut, unibi_ena_acs);
        if (acsc && smacs && rmacs) {
            // Testing both characters ends the loop at an odd one left over.
            for (const char *p = acsc; p[0] && p[1]; p += 2) {
                auto from = static_cast<unsigned char>(p[0]);
                auto to = static_cast<unsigned char>(p[1]);
                bool control = to <= 0x20 || to == 0x7F || (to >= 0x80 && to <= 0x9F);
                if (from < 128 && !control) acs[from] = static_cast<char>(to);
            }
            // Shifts are kept only along with the map: if one of the three strings is missing, acs
            // stays zero and no glyph is marked as line drawing.
            enter_ = without_padding(smacs);
            exit_ = without_padding(rmacs);
            if (enacs) enable_ = without_padding(enacs);
        }
        unibi_destroy(ut);
    }
    auto line_drawing = [&](const LineDrawing &d) {
        Glyph g;
        if (char c = acs[static_cast<unsigned char>(d.vt100)]) {
            g.bytes = std::string(1, c);
            g.line_drawing = true;
        } else {
            g.bytes = std::string(1, d.ascii);
        }
        return g;
    };

    std::string to(codeset);
    iconv_t cd = iconv_open(to.c_str(), "UTF-8");
    for (int code = 0; code < 256; ++code) {
        Glyph &g = glyphs_[code];
        if (code >= 0x20 && code < 0x7F) continue;  // ASCII in every set
        g = Glyph{convert(cd, static_cast<uint8_t>(code)), false};
        if (g.bytes.empty()) {
            g.bytes = std::string(1, kFallback);
            for (const LineDrawing &d : kLineDrawingSymbols) {
                if (d.code == code) g = line_drawing(d);
            }
        }
    }
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    // Runs after the conversions, so these glyphs come from the terminal's set even where iconv
    // had a result: 0xC4 becomes the terminal's character for 'q', or '-' without one.
    for (const LineDrawing &d : kLineDrawing) glyphs_[d.code] = line_drawing(d);
    glyphs_[0] = Glyph{" ", false};
}

}  // namespace pc
