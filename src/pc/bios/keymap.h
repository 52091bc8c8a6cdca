// BIOS key codes of the US keyboard layout, for hosts that turn characters and
// named keys into what the keyboard BIOS would deliver.
#ifndef PC_KEYMAP_H
#define PC_KEYMAP_H

#include <cstdint>

namespace pc {

// A printable ASCII character (0x20-0x7E) with its key's scan code; 0 otherwise.
uint16_t key_for_char(char ch);
// Ctrl held with a letter (either case); 0 for anything but a letter.
uint16_t key_for_ctrl_letter(char letter);
// The scan code of the key that carries this character, 0 when none does.
uint8_t scan_code_for_char(char ch);

}  // namespace pc

#endif
