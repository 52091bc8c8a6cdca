/*
 * Writes text straight into the video cells with BIOS teletype rules. Each write takes the cursor
 * from display(), moves a local copy along and stores it back at the end, so the attribute is the
 * only state kept here. Outside 80-column text mode the bytes go to the host's standard output
 * instead.
 */
#include "pc/console.h"

#include <cstring>

#include "pc/host.h"
#include "pc/machine.h"
#include "pc/video.h"

namespace pc {
namespace {

constexpr uint8_t kStartupAttribute = 0x07;
uint8_t g_attribute = kStartupAttribute;

uint16_t *text_buffer(const Display &d) {
    return video_segment(d.mode == 7 ? kMonoSegment : kColourSegment);
}

void scroll_up(uint16_t *cells) {
    // The two ranges overlap, which memmove allows and memcpy does not.
    std::memmove(cells, cells + kScreenCols, sizeof(uint16_t) * kScreenCols * (kScreenRows - 1));
    uint16_t blank = static_cast<uint16_t>(g_attribute << 8 | ' ');
    for (int c = 0; c < kScreenCols; ++c) cells[(kScreenRows - 1) * kScreenCols + c] = blank;
}

// One character as the BIOS teletype function writes it.
void teletype(uint16_t *cells, int &row, int &col, unsigned char ch) {
    switch (ch) {
    case '\r': col = 0; return;
    case '\n': ++row; break;
    case '\b': if (col > 0) --col; return;
    case '\a': return;
    case '\t':
        // Writes at least one space: from column 5 three, from column 8 eight.
        do teletype(cells, row, col, ' '); while (col % 8 != 0);
        return;
    default:
        cells[row * kScreenCols + col] = static_cast<uint16_t>(g_attribute << 8 | ch);
        if (++col == kScreenCols) {
            col = 0;
            ++row;
        }
    }
    // A character advances the row by one at most, so one scroll is enough.
    if (row == kScreenRows) {
        scroll_up(cells);
        row = kScreenRows - 1;
    }
}

}  // namespace

uint8_t console_attribute() { return g_attribute; }

void console_reset() { g_attribute = kStartupAttribute; }

void console_clear() {
    Display d = display();
    uint16_t *cells = text_buffer(d);
    // The attribute is the high byte: 0x07 and a space make 0x0720.
    uint16_t blank = static_cast<uint16_t>(kStartupAttribute << 8 | ' ');
    for (int i = 0; i < kScreenCells; ++i) cells[i] = blank;
    bios_set_cursor_pos(0, 0, 0);
    service();
}

void console_write(const char *text, std::size_t length) {
    Display d = display();
    if (!d.text_80) {
        host().write_stdout(text, length);
        return;
    }
    uint16_t *cells = text_buffer(d);
    // A cursor outside the screen is brought back, as it becomes an index into the cells.
    int row = d.cursor_row < kScreenRows ? d.cursor_row : kScreenRows - 1;
    int col = d.cursor_col < kScreenCols ? d.cursor_col : 0;
    for (std::size_t i = 0; i < length; ++i) {
        // Text mode: a line feed goes out as CR LF.
        if (text[i] == '\n') teletype(cells, row, col, '\r');
        teletype(cells, row, col, static_cast<unsigned char>(text[i]));
    }
    bios_set_cursor_pos(0, static_cast<uint8_t>(row), static_cast<uint8_t>(col));
    service();
}

void console_puts(const char *text) { console_write(text, std::strlen(text)); }

void console_putc(char ch) { console_write(&ch, 1); }

}  // namespace pc
