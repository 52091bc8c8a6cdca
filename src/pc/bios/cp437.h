// Code page 437, the character set of the PC's text modes, as Unicode: every
// one of the 256 codes has a glyph, the control range included.
#ifndef PC_CP437_H
#define PC_CP437_H

#include <cstdint>
#include <string>

namespace pc {

// The character that the adapter shows for `code`.
char32_t cp437_to_unicode(uint8_t code);

// Appends the UTF-8 form of the glyph for `code`; never a control character.
void append_cp437_utf8(std::string &out, uint8_t code);

// Bytes of that UTF-8 form (1 to 3).
int cp437_utf8_length(uint8_t code);

}  // namespace pc

#endif
