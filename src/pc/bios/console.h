// The DOS console: clear-screen and standard output. Output goes into the shown
// text buffer at the BIOS cursor, as a teletype writes; while no 80-column text
// mode is in use it goes to the host's standard output instead.
#ifndef PC_CONSOLE_H
#define PC_CONSOLE_H

#include <cstddef>
#include <cstdint>

#include "pc/bios/video.h"

namespace pc {

void console_clear();
void console_write(const char *text, std::size_t length);
void console_puts(const char *text);
void console_putc(char ch);

// For measurements: sees every byte written to standard output, as written.
void console_set_tap(void (*tap)(const char *text, std::size_t length));

void console_reset();

// Rows the console scrolls off the top of the screen (by a line feed on the
// last row, or CSI S), each handed over as its 80 cells just before it goes;
// nullptr hands none.
void console_set_scrolled_off(void (*keep)(const uint16_t *row));

// The screen as the console draws it while the system shows something else
// over it: console_divert(&s) takes the screen and the cursor into `s`, and
// output goes on into `s` as it would have gone onto the screen;
// console_divert(nullptr) puts `s` back on the screen.
struct ConsoleScreen {
    uint16_t cells[kScreenCells];
    uint8_t row, col;
    uint8_t cursor_start;  // bit 5: hidden
};
void console_divert(ConsoleScreen *screen);

}  // namespace pc

#endif
