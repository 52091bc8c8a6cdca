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

// `handler` is called, instead of waiting for ever, when a key is wanted and
// the host's input is gone for good; it is not expected to return. Until
// then a test for a key finds `hang_up_key` (0: none), so that loops which
// only test for keys come to an end.
void set_input_lost_handler(void (*handler)(int), uint16_t hang_up_key);

}  // namespace pc

#endif
