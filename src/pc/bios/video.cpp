/*
 * Keeps the whole adapter state in g_video: two cell buffers, the mode, the cursor and the blink
 * flag. Cells are reached directly through the pointer from video_segment, while the bios_
 * functions change the settings around them. The mode alone decides which buffer is shown, and
 * display() hands out that choice together with the cursor.
 */
#include "pc/bios/video.h"

#include <array>

namespace pc {
namespace {

struct Adapter {
    std::array<uint16_t, kScreenCells> mono{};
    std::array<uint16_t, kScreenCells> colour{};
    uint8_t mode = 3;
    uint8_t page = 0;
    uint8_t cursor_row = 0;
    uint8_t cursor_col = 0;
    uint8_t cursor_start = 6;
    uint8_t cursor_end = 7;
    bool blink = true;
};

Adapter g_video;

// A space (20h) in the low byte, attribute 07h in the high byte.
constexpr uint16_t kBlank = 0x0720;

bool is_mono(uint8_t mode) { return mode == 7; }

uint16_t *shown_buffer() {
    return is_mono(g_video.mode) ? g_video.mono.data() : g_video.colour.data();
}

void default_cursor_shape(uint8_t mode) {
    // The cell is 14 scan lines high on the monochrome adapter, 8 on colour ones.
    if (is_mono(mode)) {
        g_video.cursor_start = 11;
        g_video.cursor_end = 13;
    } else {
        g_video.cursor_start = 6;
        g_video.cursor_end = 7;
    }
}

}  // namespace

uint16_t *video_segment(uint16_t segment) {
    if (segment == kMonoSegment) return g_video.mono.data();
    if (segment == kColourSegment) return g_video.colour.data();
    return nullptr;
}

void bios_get_video_mode(uint8_t &mode, uint8_t &page) {
    mode = g_video.mode;
    page = g_video.page;
}

// The mode must be stored before shown_buffer() is called, since that picks the buffer to blank.
// The other buffer keeps its cells, unlike in video_reset, which blanks both.
void bios_set_video_mode(uint8_t mode) {
    g_video.mode = mode;
    g_video.page = 0;
    uint16_t *cells = shown_buffer();
    for (int i = 0; i < kScreenCells; ++i) cells[i] = kBlank;
    g_video.cursor_row = 0;
    g_video.cursor_col = 0;
    g_video.blink = true;  // a mode set loads the attribute controller afresh
    default_cursor_shape(mode);
}

void bios_set_cursor_shape(uint8_t start, uint8_t end) {
    g_video.cursor_start = start;
    g_video.cursor_end = end;
}

void bios_set_cursor_pos(uint8_t page, uint8_t row, uint8_t col) {
    if (page != g_video.page) return;  // only the one page is modelled
    g_video.cursor_row = row;
    g_video.cursor_col = col;
}

// The page is not checked: any number gets the one cursor there is, whereas bios_set_cursor_pos
// drops a position meant for another page.
void bios_get_cursor(uint8_t page, uint8_t &row, uint8_t &col, uint8_t &start, uint8_t &end) {
    (void)page;
    row = g_video.cursor_row;
    col = g_video.cursor_col;
    start = g_video.cursor_start;
    end = g_video.cursor_end;
}

void bios_set_blink(bool blink) { g_video.blink = blink; }
bool bios_blink() { return g_video.blink; }

// The cells are not copied: the pointer leads into g_video, so later writes show through it. After
// a mode change it may be the wrong buffer, so call this again.
Display display() {
    uint8_t m = g_video.mode;
    return Display{shown_buffer(), m,
                   g_video.cursor_row, g_video.cursor_col,
                   g_video.cursor_start, g_video.cursor_end,
                   m == 2 || m == 3 || m == 7, g_video.blink};
}

void video_reset(uint8_t mode) {
    g_video.mono.fill(kBlank);
    g_video.colour.fill(kBlank);
    g_video.mode = mode;
    g_video.page = 0;
    g_video.cursor_row = 0;
    g_video.cursor_col = 0;
    g_video.blink = true;
    default_cursor_shape(mode);
}

}  // namespace pc
