// The screen grab: the terminal's 80 x 25 screen written to the download
// folder twice, as ANSI (code page 437 bytes and colours) and as UTF-8 text,
// under names that no file has yet (GRAB0001.ANS and GRAB0001.TXT, ...).
#ifndef DIALLER_GRAB_H
#define DIALLER_GRAB_H

#include <cstdint>

// The ANSI form of `cells`: the screen cleared, each row placed by cursor
// position with wrapping off, colours as SGR (bit 7 as blink, or with
// `blink` 0 as a bright background). At most `size` bytes; the length.
int GrabAnsi(const uint16_t *cells, int blink, char *out, int size);
// The text form: each row as UTF-8, blanks at its end left out, LF after it.
int GrabText(const uint16_t *cells, char *out, int size);

// Writes both files of `cells`; says where (or why not) in `message`.
// 0 when written, 1 when not.
int GrabScreen(const uint16_t *cells, int blink, char *message, int size);

#endif
