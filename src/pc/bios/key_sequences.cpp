#include "pc/bios/key_sequences.h"

#include <cstdlib>
#include <cstring>
#include <optional>

namespace pc {
namespace {

std::optional<KeySetting> g_setting;

// The `ansi` terminal description's keys (kcuu1 and the others), and where it
// names none, those of the SCO console it follows (scoansi): End, PgUp, PgDn,
// Del and the function keys.
struct Sequence {
    uint16_t key;
    const char *bytes;
};
constexpr Sequence kAnsi[] = {
    {0x4800, "\x1b[A"}, {0x5000, "\x1b[B"}, {0x4D00, "\x1b[C"}, {0x4B00, "\x1b[D"},  // arrows
    {0x4700, "\x1b[H"}, {0x4F00, "\x1b[F"},                                          // Home, End
    {0x4900, "\x1b[I"}, {0x5100, "\x1b[G"},                                          // PgUp, PgDn
    {0x5200, "\x1b[L"}, {0x5300, "\x7f"},                                            // Ins, Del
    {0x3B00, "\x1b[M"}, {0x3C00, "\x1b[N"}, {0x3D00, "\x1b[O"}, {0x3E00, "\x1b[P"},  // F1 to F4
    {0x3F00, "\x1b[Q"}, {0x4000, "\x1b[R"}, {0x4100, "\x1b[S"}, {0x4200, "\x1b[T"},  // F5 to F8
    {0x4300, "\x1b[U"},                                                              // F9
};

}  // namespace

KeySetting key_setting() {
    if (!g_setting) {
        const char *v = std::getenv("TALVERO_KEYS");
        g_setting = v && std::strcmp(v, "ansi") == 0 ? KeySetting::ansi : KeySetting::plain;
    }
    return *g_setting;
}

void set_key_setting(KeySetting setting) { g_setting = setting; }

const char *key_sequence(uint16_t key) {
    if (key_setting() != KeySetting::ansi) return nullptr;
    for (const Sequence &s : kAnsi)
        if (s.key == key) return s.bytes;
    return nullptr;
}

}  // namespace pc
