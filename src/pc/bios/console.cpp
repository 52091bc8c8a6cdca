#include "pc/bios/console.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "pc/host.h"
#include "pc/machine.h"
#include "pc/bios/video.h"

namespace pc {
namespace {

constexpr uint8_t kStartupAttribute = 0x07;

// ANSI colour n is CGA colour n with bits 0 and 2 swapped (red 1 is CGA 4).
uint8_t cga_from_ansi(int n) { return static_cast<uint8_t>((n & 2) | (n & 1) << 2 | (n & 4) >> 2); }

// Standard output as the PC's console with an ANSI driver: teletype output at
// the BIOS cursor, and ESC [ sequences for the cursor, erasing and colours.
struct Console {
    enum class State { text, escape, csi };
    static constexpr int kMaxParams = 16;

    uint8_t fg = 7, bg = 0;
    bool bright = false, blink = false, reverse = false, concealed = false;
    State state = State::text;
    std::array<int, kMaxParams> params{};
    int count = 0;           // parameters begun so far
    bool private_ = false;   // a sequence with a private marker: consumed, no effect
    bool intermediate = false;
    int saved_row = 0, saved_col = 0;

    uint16_t *cells = nullptr;
    int row = 0, col = 0;

    uint8_t attribute() const {
        uint8_t f = fg, b = bg;
        if (reverse) std::swap(f, b);
        if (concealed) f = b;
        return static_cast<uint8_t>((blink ? 0x80 : 0) | b << 4 | f | (bright ? 0x08 : 0));
    }

    uint16_t blank() const { return static_cast<uint16_t>(attribute() << 8 | ' '); }

    void fill(int from, int to) {  // cells [from, to) in reading order
        for (int i = from; i < to; ++i) cells[i] = blank();
    }

    void scroll_up() {
        std::memmove(cells, cells + kScreenCols, sizeof(uint16_t) * kScreenCols * (kScreenRows - 1));
        fill((kScreenRows - 1) * kScreenCols, kScreenCells);
    }

    void line_feed() {
        if (++row == kScreenRows) {
            scroll_up();
            row = kScreenRows - 1;
        }
    }

    void glyph(unsigned char ch) {
        cells[row * kScreenCols + col] = static_cast<uint16_t>(attribute() << 8 | ch);
        if (++col == kScreenCols) {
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
            do glyph(' '); while (col % 8 != 0);
            break;
        case 0x1B: state = State::escape; break;
        default: glyph(ch); break;
        }
    }

    int param(int i, int otherwise) const { return i < count && params[static_cast<size_t>(i)] > 0 ? params[static_cast<size_t>(i)] : otherwise; }

    void select_graphic_rendition() {
        if (count == 0) count = 1;  // ESC [ m is ESC [ 0 m
        for (int i = 0; i < count && i < kMaxParams; ++i) {
            int p = params[static_cast<size_t>(i)];
            if (p == 0) {
                fg = 7, bg = 0;
                bright = blink = reverse = concealed = false;
            } else if (p == 1) {
                bright = true;
            } else if (p == 5) {
                blink = true;
            } else if (p == 7) {
                reverse = true;
            } else if (p == 8) {
                concealed = true;
            } else if (p >= 30 && p <= 37) {
                fg = cga_from_ansi(p - 30);
            } else if (p >= 40 && p <= 47) {
                bg = cga_from_ansi(p - 40);
            }
        }
    }

    void execute(unsigned char final) {
        if (private_ || intermediate) return;
        int here = row * kScreenCols + col;
        switch (final) {
        case 'H':
        case 'f':
            row = std::clamp(param(0, 1), 1, kScreenRows) - 1;
            col = std::clamp(param(1, 1), 1, kScreenCols) - 1;
            break;
        case 'A': row = std::max(0, row - param(0, 1)); break;
        case 'B': row = std::min(kScreenRows - 1, row + param(0, 1)); break;
        case 'C': col = std::min(kScreenCols - 1, col + param(0, 1)); break;
        case 'D': col = std::max(0, col - param(0, 1)); break;
        case 'J':
            switch (count > 0 ? params[0] : 0) {
            case 0: fill(here, kScreenCells); break;
            case 1: fill(0, here + 1); break;
            case 2:
                fill(0, kScreenCells);
                row = col = 0;  // as the PC's driver and today's boards expect
                break;
            }
            break;
        case 'K':
            switch (count > 0 ? params[0] : 0) {
            case 0: fill(here, (row + 1) * kScreenCols); break;
            case 1: fill(row * kScreenCols, here + 1); break;
            case 2: fill(row * kScreenCols, (row + 1) * kScreenCols); break;
            }
            break;
        case 'm': select_graphic_rendition(); break;
        case 's':
            saved_row = row;
            saved_col = col;
            break;
        case 'u':
            row = saved_row;
            col = saved_col;
            break;
        default: break;  // among them ESC [ 6 n: the terminal answers it itself
        }
    }

    void begin_csi() {
        state = State::csi;
        params.fill(0);
        count = 0;
        private_ = intermediate = false;
    }

    void put(unsigned char ch) {
        switch (state) {
        case State::text: text(ch); return;
        case State::escape:
            // ESC, any intermediates, a final byte: consumed without effect,
            // but for ESC [ which begins a control sequence.
            if (ch == '[') {
                begin_csi();
            } else if (ch < 0x20 || ch >= 0x7F) {
                state = State::text;
                text(ch);
            } else if (ch >= 0x30) {
                state = State::text;
            }
            return;
        case State::csi:
            if (ch >= '0' && ch <= '9') {
                if (count == 0) count = 1;
                int &p = params[static_cast<size_t>(count - 1)];
                p = std::min(p * 10 + (ch - '0'), 9999);
            } else if (ch == ';') {
                if (count == 0) count = 1;
                if (count < kMaxParams) params[static_cast<size_t>(count++)] = 0;
                else private_ = true;  // too many to mean anything
            } else if (ch >= 0x3C && ch <= 0x3F) {
                private_ = true;
            } else if (ch == ':') {
                private_ = true;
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

void console_clear() {
    Display d = display();
    uint16_t *cells = text_buffer(d);
    uint16_t blank = static_cast<uint16_t>(kStartupAttribute << 8 | ' ');
    for (int i = 0; i < kScreenCells; ++i) cells[i] = blank;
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
    c.cells = text_buffer(d);
    c.row = d.cursor_row < kScreenRows ? d.cursor_row : kScreenRows - 1;
    c.col = d.cursor_col < kScreenCols ? d.cursor_col : 0;
    for (std::size_t i = 0; i < length; ++i) {
        unsigned char ch = static_cast<unsigned char>(text[i]);
        // Standard output is in text mode: a line feed goes out as CR LF.
        if (ch == '\n') c.put('\r');
        c.put(ch);
    }
    bios_set_cursor_pos(0, static_cast<uint8_t>(c.row), static_cast<uint8_t>(c.col));
    service();
}

void console_puts(const char *text) { console_write(text, std::strlen(text)); }

void console_putc(char ch) { console_write(&ch, 1); }

}  // namespace pc
