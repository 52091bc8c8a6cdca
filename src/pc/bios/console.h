// The DOS console: clear-screen and standard output. Output goes into the shown
// text buffer at the BIOS cursor, as a teletype writes; while no 80-column text
// mode is in use it goes to the host's standard output instead.
#ifndef PC_CONSOLE_H
#define PC_CONSOLE_H

#include <cstddef>
#include <cstdint>

namespace pc {

void console_clear();
void console_write(const char *text, std::size_t length);
void console_puts(const char *text);
void console_putc(char ch);

// For measurements: sees every byte written to standard output, as written.
void console_set_tap(void (*tap)(const char *text, std::size_t length));

void console_reset();

}  // namespace pc

#endif
