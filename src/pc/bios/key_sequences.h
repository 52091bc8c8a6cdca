// What the terminal sends for a key without a character: nothing of its own
// (the key's zero byte, as the PC's terminals did), or with TALVERO_KEYS=ansi
// the sequence a far end under TERM=ansi reads for that key.
#ifndef PC_KEY_SEQUENCES_H
#define PC_KEY_SEQUENCES_H

#include <cstdint>

namespace pc {

enum class KeySetting { plain, ansi };

// TALVERO_KEYS, read from the environment at the first call.
KeySetting key_setting();
void set_key_setting(KeySetting setting);

// The bytes for a BIOS key code under the setting, zero-terminated; nullptr
// when the key sends its own character (or its zero byte) as it is.
const char *key_sequence(uint16_t key);

}  // namespace pc

#endif
