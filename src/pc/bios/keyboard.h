// The keyboard BIOS (interrupt 16h): 16-bit key codes, scan code in the high
// byte and character in the low byte.
#ifndef PC_KEYBOARD_H
#define PC_KEYBOARD_H

#include <cstddef>
#include <cstdint>

namespace pc {

// Keys the buffer holds (a paste of 256 KiB); keys beyond are dropped, as a
// full BIOS buffer drops them.
constexpr std::size_t kKeyboardBufferKeys = 256 * 1024;

uint16_t bios_read_key();   // 00h: waits for a key and takes it
bool bios_key_ready();      // 01h: tells whether a key waits, leaves it there
uint16_t bios_next_key();   // the key bios_key_ready found, still there; 0 for none
void keyboard_flush();      // drops the keys that wait

// Hosts put decoded keys into the BIOS buffer.
void keyboard_push(uint16_t code);
void keyboard_reset();

// `handler` is called, instead of waiting for ever, when a key is wanted and
// the host's input is gone for good; it is not expected to return. Until
// then a test for a key finds `hang_up_key` (0: none), so that loops which
// only test for keys come to an end.
void set_input_lost_handler(void (*handler)(int), uint16_t hang_up_key);

// Keys that go ahead of those waiting (a call's hang-up keys, which must not
// wait behind a paste the line cannot take), at most `count` of them; none
// with a count of 0. While the hang-up key is among them, the one a lost
// input gives goes ahead too.
void set_urgent_keys(const uint16_t *codes, int count);

}  // namespace pc

#endif
