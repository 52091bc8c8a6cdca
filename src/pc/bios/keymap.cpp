/*
 * Builds BIOS key codes by placing a key's scan code above its character byte. Scan codes come
 * from a search of kRuns, where a character's position in its string is added to the run's first
 * code. Both key_for_ functions share that search and return 0 for characters outside their range.
 */
#include "pc/bios/keymap.h"

#include <cctype>
#include <cstring>
#include <initializer_list>

namespace pc {
namespace {

// Each string lists the characters of keys whose scan codes follow each other,
// unshifted and shifted, starting at the code given.
struct KeyRun {
    uint8_t first_scan;
    const char *plain;
    const char *shifted;
};

constexpr KeyRun kRuns[] = {
    {0x02, "1234567890-=", "!@#$%^&*()_+"},
    {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
};

}  // namespace

uint8_t scan_code_for_char(char ch) {
    if (ch == ' ') return 0x39;
    // strchr also matches a string's terminator, so without this test a zero byte would get 0x0E
    // from the first run.
    if (ch == '\0') return 0;
    for (const KeyRun &run : kRuns) {
        for (const char *set : {run.plain, run.shifted}) {
            // 'D' is at index 2 of the run starting at 0x1E, giving 0x20, and key_for_char makes
            // 0x2044 of it.
            if (const char *p = std::strchr(set, ch))
                return static_cast<uint8_t>(run.first_scan + (p - set));
        }
    }
    return 0;
}

uint16_t key_for_char(char ch) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c > 0x7E) return 0;
    return static_cast<uint16_t>(scan_code_for_char(ch) << 8 | c);
}

uint16_t key_for_ctrl_letter(char letter) {
    if (!std::isalpha(static_cast<unsigned char>(letter))) return 0;
    char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    // Masking with 0x1F leaves the control character: 'C' becomes 'c', scan code 0x2E, and the
    // result is 0x2E03.
    return static_cast<uint16_t>(scan_code_for_char(lower) << 8 | (lower & 0x1F));
}

}  // namespace pc
