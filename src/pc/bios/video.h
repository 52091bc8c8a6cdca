// The display adapter: two text buffers of 80 x 25 cells (segments B000h and
// B800h) and the video BIOS functions (interrupt 10h) that the system uses.
#ifndef PC_VIDEO_H
#define PC_VIDEO_H

#include <cstdint>

namespace pc {

constexpr int kScreenCols = 80;
constexpr int kScreenRows = 25;
constexpr int kScreenCells = kScreenCols * kScreenRows;
constexpr uint16_t kMonoSegment = 0xB000;
constexpr uint16_t kColourSegment = 0xB800;

// The buffer at segment B000h or B800h, offset 0; nullptr for any other segment.
uint16_t *video_segment(uint16_t segment);

// Interrupt 10h.
void bios_get_video_mode(uint8_t &mode, uint8_t &page);                   // 0Fh
void bios_set_video_mode(uint8_t mode);                                   // 00h
void bios_set_cursor_shape(uint8_t start, uint8_t end);                   // 01h
void bios_set_cursor_pos(uint8_t page, uint8_t row, uint8_t col);         // 02h
void bios_get_cursor(uint8_t page, uint8_t &row, uint8_t &col, uint8_t &start,
                     uint8_t &end);                                       // 03h
// What bit 7 of an attribute means: blink (true, the power-on state) or the
// background's intensity, giving sixteen background colours.
void bios_set_blink(bool blink);                                          // 1003h
bool bios_blink();

// The adapter's sixteen colours as it shows them; colour 6 is brown rather
// than dark yellow.
struct Rgb {
    uint8_t r, g, b;
};
constexpr Rgb kCgaPalette[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

// What the adapter shows: the buffer of the current mode and the cursor.
struct Display {
    const uint16_t *cells;
    uint8_t mode;
    uint8_t cursor_row;
    uint8_t cursor_col;
    uint8_t cursor_start;
    uint8_t cursor_end;
    bool text_80;  // an 80-column text mode (2, 3 or 7)
    bool blink = true;  // bit 7 blinks; false: it brightens the background
};
Display display();

// Power-on state: buffers blank in attribute 07h, the given mode, cursor at 0,0,
// bit 7 blinking.
void video_reset(uint8_t mode);

}  // namespace pc

#endif
