// The single-line field editors: the user types and changes a field's text in
// place on the screen, and the text is read back from the cells on leaving.
#ifndef SCREEN_EDITOR_H
#define SCREEN_EDITOR_H

#include <cstdint>

// Both return the key that left the field (Esc, Tab, Enter, F5, Up or Down);
// `str` (length + 1 bytes) then holds the field's text without trailing blanks.
// ScrGets leaves the cursor on the field; ScrEdits hides it before reading back.
int ScrGets(int row, int col, int length, int attr, char *str);
int ScrEdits(uint8_t row, uint8_t col, int length, int attr, char *str);

#endif
