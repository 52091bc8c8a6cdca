// The keyboard BIOS (interrupt 16h): 16-bit key codes, scan code in the high
// byte and character in the low byte.
#ifndef PC_KEYBOARD_H
#define PC_KEYBOARD_H

#include <cstdint>

namespace pc {

uint16_t bios_read_key();   // 00h: waits for a key and takes it
bool bios_key_ready();      // 01h: tells whether a key waits, leaves it there

// Hosts put decoded keys into the BIOS buffer.
void keyboard_push(uint16_t code);
void keyboard_reset();

// Called, instead of waiting for ever, when a key is wanted and the host's
// input is gone for good; it is not expected to return.
void set_input_lost_handler(void (*handler)(int));

}  // namespace pc

#endif
