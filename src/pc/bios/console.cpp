#include "pc/bios/console.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "pc/host.h"
#include "pc/machine.h"
#include "pc/bios/video.h"

namespace pc {
namespace {

constexpr uint8_t kStartupAttribute = 0x07;
constexpr int kMaxString = 4096;  // an OSC/DCS string without its end stops being swallowed here

// ANSI colour n is CGA colour n with bits 0 and 2 swapped (red 1 is CGA 4).
uint8_t cga_from_ansi(int n) { return static_cast<uint8_t>((n & 2) | (n & 1) << 2 | (n & 4) >> 2); }

constexpr uint16_t kStartupBlank = kStartupAttribute << 8 | ' ';

// Colours given as RGB (SGR 38 and 48) become the nearest of the adapter's
// sixteen by the CIE 1976 distance in L*a*b*: it follows how far apart colours
// look, where a plain RGB distance sends pure bright colours (#00FF00) to the
// dark ones (#00AA00) rather than the bright ones (#55FF55) they resemble.
struct Lab {
    double l, a, b;
};

Lab lab_of(int r, int g, int b) {
    auto linear = [](int v) {
        double c = v / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    double lr = linear(r), lg = linear(g), lb = linear(b);
    // sRGB to XYZ, relative to the D65 white.
    double x = (0.4124 * lr + 0.3576 * lg + 0.1805 * lb) / 0.95047;
    double y = 0.2126 * lr + 0.7152 * lg + 0.0722 * lb;
    double z = (0.0193 * lr + 0.1192 * lg + 0.9505 * lb) / 1.08883;
    auto f = [](double t) { return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116; };
    double fx = f(x), fy = f(y), fz = f(z);
    return Lab{116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

uint8_t nearest_colour(int r, int g, int b) {
    static const std::array<Lab, 16> palette = [] {
        std::array<Lab, 16> p{};
        for (size_t i = 0; i < p.size(); ++i) p[i] = lab_of(kCgaPalette[i].r, kCgaPalette[i].g, kCgaPalette[i].b);
        return p;
    }();
    Lab c = lab_of(r, g, b);
    uint8_t best = 0;
    double best_d = 1e300;
    for (size_t i = 0; i < palette.size(); ++i) {
        double dl = c.l - palette[i].l, da = c.a - palette[i].a, db = c.b - palette[i].b;
        double d = dl * dl + da * da + db * db;
        if (d < best_d) best_d = d, best = static_cast<uint8_t>(i);
    }
    return best;
}

// Colour n of the 256: the sixteen themselves, then a 6 x 6 x 6 cube and 24
// greys, with the levels xterm gives them.
uint8_t colour_of_index(int n) {
    static const std::array<uint8_t, 256> table = [] {
        std::array<uint8_t, 256> t{};
        for (int i = 0; i < 16; ++i) t[static_cast<size_t>(i)] = static_cast<uint8_t>(cga_from_ansi(i & 7) | (i & 8));
        auto level = [](int v) { return v == 0 ? 0 : 55 + 40 * v; };
        for (int i = 16; i < 232; ++i) {
            int c = i - 16;
            t[static_cast<size_t>(i)] = nearest_colour(level(c / 36), level(c / 6 % 6), level(c % 6));
        }
        for (int i = 232; i < 256; ++i) {
            int grey = 8 + 10 * (i - 232);
            t[static_cast<size_t>(i)] = nearest_colour(grey, grey, grey);
        }
        return t;
    }();
    return table[static_cast<size_t>(n)];
}

void blank_screen(uint16_t *cells) { std::fill(cells, cells + kScreenCells, kStartupBlank); }

// How glyphs are drawn, as SGR sets it.
struct Rendition {
    uint8_t fg = 7, bg = 0;  // 0-15: 90-97 and 100-107 set the intensity bit themselves
    bool bright = false, blink = false, reverse = false, concealed = false;
    bool underline = false;  // drawn as a colour adapter draws it: blue foreground
};

// What ESC 7 keeps: the place and the rendition (CSI s: the place alone).
struct Saved {
    int row = 0, col = 0;
    Rendition r;
};

// Standard output as the console of a well-equipped PC: teletype output at the
// BIOS cursor through an ANSI driver, the DOS driver's set and the extended set
// of the enhanced drivers; anything else is swallowed whole, never drawn.
struct Console {
    enum class State { text, escape, escape_intermediate, csi, string };
    static constexpr int kMaxParams = 32;

    Rendition r;
    bool wrap = true;
    int last_glyph = -1;     // for CSI b

    State state = State::text;
    std::array<int, kMaxParams> params{};
    std::array<bool, kMaxParams> sub{};  // begun with ':': a part of the parameter before
    int count = 0;           // parameters begun so far
    bool has_sub = false;    // any ':' at all: only SGR reads them
    char marker = 0;         // '?', '=', '<' or '>' right after CSI
    bool invalid = false;    // a misplaced marker, ':' or too many parameters: no effect
    bool intermediate = false;
    int string_length = 0;
    Saved saved_pos;         // CSI s / u
    Saved saved;             // ESC 7 / 8

    std::array<bool, kScreenCols> stops = default_stops();  // tab stops, by column

    uint16_t *cells = nullptr;
    int row = 0, col = 0;
    ConsoleScreen *diverted = nullptr;  // where the screen is while the system shows another
    void (*scrolled_off)(const uint16_t *row) = nullptr;

    static std::array<bool, kScreenCols> default_stops() {
        std::array<bool, kScreenCols> s{};
        for (size_t c = 8; c < s.size(); c += 8) s[c] = true;
        return s;
    }

    uint8_t attribute() const {
        uint8_t f = r.underline ? 1 : r.fg, b = r.bg;
        if (r.reverse) std::swap(f, b);
        if (r.concealed) f = b;
        // A bright background needs the adapter's intensity switch; with bit 7
        // blinking it shows plain rather than blink.
        bool bit7 = r.blink || ((b & 0x08) && !bios_blink());
        return static_cast<uint8_t>((bit7 ? 0x80 : 0) | (b & 0x07) << 4 | (f & 0x0F) | (r.bright ? 0x08 : 0));
    }

    // Tabs move to the stop and write nothing; past the last stop lies the
    // right margin, and nothing wraps.
    int next_stop(int c) const {
        while (++c < kScreenCols - 1)
            if (stops[static_cast<size_t>(c)]) return c;
        return kScreenCols - 1;
    }
    int previous_stop(int c) const {
        while (--c > 0)
            if (stops[static_cast<size_t>(c)]) return c;
        return 0;
    }

    uint16_t blank() const { return static_cast<uint16_t>(attribute() << 8 | ' '); }
    uint16_t *line(int r) const { return cells + r * kScreenCols; }

    void fill(int from, int to) {  // cells [from, to) in reading order
        for (int i = from; i < to; ++i) cells[i] = blank();
    }

    // Rows [top, bottom) move up by n; the rows that come free are blanked.
    void scroll_up(int top, int n) {
        n = std::min(n, kScreenRows - top);
        std::memmove(line(top), line(top + n), sizeof(uint16_t) * kScreenCols * static_cast<size_t>(kScreenRows - top - n));
        fill((kScreenRows - n) * kScreenCols, kScreenCells);
    }

    void scroll_down(int top, int n) {
        n = std::min(n, kScreenRows - top);
        std::memmove(line(top + n), line(top), sizeof(uint16_t) * kScreenCols * static_cast<size_t>(kScreenRows - top - n));
        fill(top * kScreenCols, (top + n) * kScreenCols);
    }

    void keep_rows(int n) {
        if (!scrolled_off) return;
        for (int i = 0; i < std::min(n, kScreenRows); ++i) scrolled_off(line(i));
    }

    void line_feed() {
        if (++row == kScreenRows) {
            keep_rows(1);
            scroll_up(0, 1);
            row = kScreenRows - 1;
        }
    }

    void glyph(unsigned char ch) {
        cells[row * kScreenCols + col] = static_cast<uint16_t>(attribute() << 8 | ch);
        last_glyph = ch;
        if (col < kScreenCols - 1) {
            ++col;
        } else if (wrap) {  // at once, as the PC does: there is no pending wrap
            col = 0;
            line_feed();
        }
    }

    void text(unsigned char ch) {
        switch (ch) {
        case '\r': col = 0; break;
        case '\n': line_feed(); break;
        case '\b': if (col > 0) --col; break;
        case '\a': break;
        case '\t':
            col = next_stop(col);
            last_glyph = -1;
            break;
        case 0x1B: state = State::escape; break;
        default: glyph(ch); break;
        }
    }

    int param(int i, int otherwise) const {
        return i < count && params[static_cast<size_t>(i)] > 0 ? params[static_cast<size_t>(i)] : otherwise;
    }
    int selector() const { return count > 0 ? params[0] : 0; }

    // What SGR n turns on and SGR 20 + n turns off (bold: 1 and 22).
    bool *flag(int n) {
        switch (n) {
        case 1: return &r.bright;
        case 4: return &r.underline;
        case 5: return &r.blink;
        case 7: return &r.reverse;
        case 8: return &r.concealed;
        default: return nullptr;
        }
    }

    // The colour that SGR 38 or 48 selects from its own parameters, -1 when
    // they name none: `5, N` (of 256) or `2, R, G, B`; the ':' form may carry
    // a colour space before R (`2::R:G:B`).
    static int extended_colour(const int *a, int n, bool colon) {
        if (n >= 2 && a[0] == 5) return a[1] <= 255 ? colour_of_index(a[1]) : -1;
        if (n >= 4 && a[0] == 2) {
            const int *rgb = colon && n >= 5 ? a + 2 : a + 1;
            if (rgb[0] > 255 || rgb[1] > 255 || rgb[2] > 255) return -1;
            return nearest_colour(rgb[0], rgb[1], rgb[2]);
        }
        return -1;
    }

    // How many of the ';' parameters after SGR 38 or 48 belong to it.
    static int extended_length(int selector) { return selector == 5 ? 2 : selector == 2 ? 4 : 1; }

    void select_graphic_rendition() {
        if (count == 0) count = 1;  // ESC [ m is ESC [ 0 m
        for (int i = 0, next; i < count; i = next) {
            int p = params[static_cast<size_t>(i)];
            next = i + 1;
            while (next < count && sub[static_cast<size_t>(next)]) ++next;
            if (p == 38 || p == 48 || p == 58) {
                // Their parameters are theirs, never codes of their own (58,
                // the underline's colour, is not shown).
                int colour;
                const int *own = params.data() + i + 1;  // what follows the code
                if (next > i + 1) {
                    colour = extended_colour(own, next - i - 1, true);
                } else {
                    int n = i + 1 < count ? std::min(extended_length(*own), count - i - 1) : 0;
                    colour = extended_colour(own, n, false);
                    next = i + 1 + n;
                }
                if (colour < 0 || p == 58) continue;
                if (p == 38) {
                    r.fg = static_cast<uint8_t>(colour);
                    r.underline = false;
                } else {
                    r.bg = static_cast<uint8_t>(colour);
                }
            } else if (next > i + 1) {
                continue;  // sub-parameters of another code: not ours to read
            } else if (p == 0) {
                r = Rendition{};
            } else if (bool *on = flag(p)) {
                *on = true;
            } else if (bool *off = p >= 22 && p <= 28 ? flag(p == 22 ? 1 : p - 20) : nullptr) {
                *off = false;
            } else if ((p >= 30 && p <= 37) || p == 39 || (p >= 90 && p <= 97)) {
                // A colour set after the underline replaces its blue, as on the PC.
                r.fg = p == 39 ? 7 : static_cast<uint8_t>(cga_from_ansi(p % 10) | (p >= 90 ? 8 : 0));
                r.underline = false;
            } else if ((p >= 40 && p <= 47) || p == 49 || (p >= 100 && p <= 107)) {
                r.bg = p == 49 ? 0 : static_cast<uint8_t>(cga_from_ansi(p % 10) | (p >= 100 ? 8 : 0));
            }
        }
    }

    // Bit 5 of the start line hides the cursor; the shape's lines stay as they
    // were, so showing it again gives back whatever shape was set.
    void show_cursor(bool show) const {
        if (diverted) {
            diverted->cursor_start = static_cast<uint8_t>(show ? diverted->cursor_start & ~0x20 : diverted->cursor_start | 0x20);
            return;
        }
        uint8_t r, c, start, end;
        bios_get_cursor(0, r, c, start, end);
        bios_set_cursor_shape(static_cast<uint8_t>(show ? start & ~0x20 : start | 0x20), end);
    }

    void set_mode(bool on) {
        for (int i = 0; i < std::max(count, 1); ++i) {
            int p = params[static_cast<size_t>(i)];
            if (p == 7 && (marker == '?' || marker == '=')) wrap = on;
            else if (p == 25 && marker == '?') show_cursor(on);
            else if (p == 33 && marker == '?') bios_set_blink(!on);  // iCE colour: sixteen backgrounds
            // The rest, among them the video modes of ESC [ = N h, change nothing here.
        }
    }

    void save(Saved &s) const { s = Saved{row, col, r}; }
    void restore(const Saved &s, bool rendition) {
        row = s.row, col = s.col;
        if (rendition) r = s.r;
    }

    void reset() {
        show_cursor(true);
        uint16_t *keep = cells;
        ConsoleScreen *keep_diverted = diverted;
        auto keep_scrolled_off = scrolled_off;
        *this = Console{};
        cells = keep;
        diverted = keep_diverted;
        scrolled_off = keep_scrolled_off;
        blank_screen(cells);
        bios_set_blink(true);
    }

    void execute_private(unsigned char final) {
        if (final == 'h') set_mode(true);
        else if (final == 'l') set_mode(false);
    }

    void execute(unsigned char final) {
        if (invalid || intermediate || (has_sub && final != 'm')) return;
        if (marker) return execute_private(final);
        int here = row * kScreenCols + col;
        int n = param(0, 1);
        switch (final) {
        case 'H':
        case 'f':
            row = std::clamp(param(0, 1), 1, kScreenRows) - 1;
            col = std::clamp(param(1, 1), 1, kScreenCols) - 1;
            break;
        case 'A': row = std::max(0, row - n); break;
        case 'B': row = std::min(kScreenRows - 1, row + n); break;
        case 'C': col = std::min(kScreenCols - 1, col + n); break;
        case 'D': col = std::max(0, col - n); break;
        case 'E': row = std::min(kScreenRows - 1, row + n), col = 0; break;
        case 'F': row = std::max(0, row - n), col = 0; break;
        case 'G':
        case '`': col = std::min(kScreenCols, n) - 1; break;
        case 'd': row = std::min(kScreenRows, n) - 1; break;
        case 'I':
            for (int i = std::min(n, kScreenCols); i > 0; --i) col = next_stop(col);
            break;
        case 'Z':
            for (int i = std::min(n, kScreenCols); i > 0; --i) col = previous_stop(col);
            break;
        case 'g':
            if (selector() == 0) stops[static_cast<size_t>(col)] = false;
            else if (selector() == 3) stops.fill(false);
            break;
        case 'J':
            switch (selector()) {
            case 0: fill(here, kScreenCells); break;
            case 1: fill(0, here + 1); break;
            case 2:
                fill(0, kScreenCells);
                row = col = 0;  // as the PC's driver and today's boards expect
                break;
            }
            break;
        case 'K':
            switch (selector()) {
            case 0: fill(here, (row + 1) * kScreenCols); break;
            case 1: fill(row * kScreenCols, here + 1); break;
            case 2: fill(row * kScreenCols, (row + 1) * kScreenCols); break;
            }
            break;
        case 'L': scroll_down(row, n), col = 0; break;
        case 'M': scroll_up(row, n), col = 0; break;
        case 'S':
            keep_rows(n);
            scroll_up(0, n);
            break;
        case 'T': scroll_down(0, n); break;
        case '@':
            n = std::min(n, kScreenCols - col);
            std::memmove(line(row) + col + n, line(row) + col, sizeof(uint16_t) * static_cast<size_t>(kScreenCols - col - n));
            fill(here, here + n);
            break;
        case 'P':
            n = std::min(n, kScreenCols - col);
            std::memmove(line(row) + col, line(row) + col + n, sizeof(uint16_t) * static_cast<size_t>(kScreenCols - col - n));
            fill((row + 1) * kScreenCols - n, (row + 1) * kScreenCols);
            break;
        case 'X': fill(here, here + std::min(n, kScreenCols - col)); break;
        case 'b':
            if (last_glyph >= 0)
                for (int i = std::min(n, kScreenCells); i > 0; --i) glyph(static_cast<unsigned char>(last_glyph));
            break;
        case 'm': select_graphic_rendition(); break;
        case 's': save(saved_pos); break;
        case 'u': restore(saved_pos, false); break;
        default: break;  // among them ESC [ 6 n: the terminal answers it itself
        }
    }

    void begin_csi() {
        state = State::csi;
        params.fill(0);
        sub.fill(false);
        count = 0;
        marker = 0;
        invalid = intermediate = has_sub = false;
    }

    void escape(unsigned char ch) {
        state = State::text;
        switch (ch) {
        case '[': begin_csi(); break;
        case ']': case 'P': case '_': case '^': case 'X':  // OSC, DCS, APC, PM, SOS
            state = State::string;
            string_length = 0;
            break;
        case 'H': stops[static_cast<size_t>(col)] = true; break;  // HTS
        case '7': save(saved); break;
        case '8': restore(saved, true); break;
        case 'c': reset(); break;
        default: break;  // ESC and one more byte: swallowed
        }
    }

    void put(unsigned char ch) {
        switch (state) {
        case State::text: text(ch); return;
        case State::escape:
        case State::escape_intermediate:
            if (ch < 0x20 || ch >= 0x7F) {
                // A control or a byte from 0x7F up ends the escape; it is written
                // as it would be outside one.
                state = State::text;
                text(ch);
            } else if (ch < 0x30) {
                state = State::escape_intermediate;  // ESC ( B and the like: swallowed to the final byte
            } else if (state == State::escape_intermediate) {
                state = State::text;
            } else {
                escape(ch);
            }
            return;
        case State::string:
            // Up to BEL or ST (ESC \); ESC and anything else ends it as well.
            if (ch == 0x1B) state = State::escape;
            else if (ch == 0x07 || ++string_length >= kMaxString) state = State::text;
            return;
        case State::csi:
            if (ch >= '0' && ch <= '9') {
                if (count == 0) count = 1;
                int &p = params[static_cast<size_t>(count - 1)];
                p = std::min(p * 10 + (ch - '0'), 9999);
                if (intermediate) invalid = true;
            } else if (ch == ';') {
                if (count == 0) count = 1;
                if (count < kMaxParams) params[static_cast<size_t>(count++)] = 0;
                else invalid = true;  // too many to mean anything
            } else if (ch >= 0x3C && ch <= 0x3F) {
                if (count == 0 && !marker && !intermediate) marker = static_cast<char>(ch);
                else invalid = true;
            } else if (ch == ':') {
                if (count == 0) count = 1;
                if (count < kMaxParams) {
                    sub[static_cast<size_t>(count)] = true;
                    params[static_cast<size_t>(count++)] = 0;
                } else {
                    invalid = true;
                }
                has_sub = true;
                if (intermediate) invalid = true;
            } else if (ch >= 0x20 && ch <= 0x2F) {
                intermediate = true;
            } else if (ch >= 0x40 && ch <= 0x7E) {
                state = State::text;
                execute(ch);
            } else {
                // A control or a byte from 0x7F up breaks the sequence off; it is
                // written as it would be outside one.
                state = State::text;
                text(ch);
            }
            return;
        }
    }
};

Console g_console;
void (*g_tap)(const char *, std::size_t) = nullptr;

uint16_t *text_buffer(const Display &d) { return video_segment(d.mode == 7 ? kMonoSegment : kColourSegment); }

}  // namespace

void console_reset() { g_console = Console{}; }

void console_set_scrolled_off(void (*keep)(const uint16_t *row)) { g_console.scrolled_off = keep; }

void console_divert(ConsoleScreen *screen) {
    Console &c = g_console;
    Display d = display();
    uint16_t *shown = text_buffer(d);
    uint8_t row, col, start, end;
    bios_get_cursor(0, row, col, start, end);
    if (screen && !c.diverted) {
        std::memcpy(screen->cells, shown, sizeof screen->cells);
        screen->row = row;
        screen->col = col;
        screen->cursor_start = start;
    } else if (!screen && c.diverted) {
        std::memcpy(shown, c.diverted->cells, sizeof c.diverted->cells);
        bios_set_cursor_pos(0, c.diverted->row, c.diverted->col);
        bios_set_cursor_shape(c.diverted->cursor_start, end);
    }
    c.diverted = screen;
    service();
}

void console_clear() {
    Display d = display();
    blank_screen(text_buffer(d));
    bios_set_cursor_pos(0, 0, 0);
    service();
}

void console_set_tap(void (*tap)(const char *, std::size_t)) { g_tap = tap; }

void console_write(const char *text, std::size_t length) {
    if (g_tap) g_tap(text, length);
    Display d = display();
    if (!d.text_80) {
        host().write_stdout(text, length);
        return;
    }
    Console &c = g_console;
    uint8_t at_row = c.diverted ? c.diverted->row : d.cursor_row;
    uint8_t at_col = c.diverted ? c.diverted->col : d.cursor_col;
    c.cells = c.diverted ? c.diverted->cells : text_buffer(d);
    c.row = at_row < kScreenRows ? at_row : kScreenRows - 1;
    c.col = at_col < kScreenCols ? at_col : 0;
    for (std::size_t i = 0; i < length; ++i) {
        unsigned char ch = static_cast<unsigned char>(text[i]);
        // Standard output is in text mode: a line feed goes out as CR LF.
        if (ch == '\n') c.put('\r');
        c.put(ch);
    }
    if (c.diverted) {
        c.diverted->row = static_cast<uint8_t>(c.row);
        c.diverted->col = static_cast<uint8_t>(c.col);
    } else {
        bios_set_cursor_pos(0, static_cast<uint8_t>(c.row), static_cast<uint8_t>(c.col));
    }
    service();
}

void console_puts(const char *text) { console_write(text, std::strlen(text)); }

void console_putc(char ch) { console_write(&ch, 1); }

}  // namespace pc
