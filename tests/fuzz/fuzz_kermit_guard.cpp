// Any bytes from a far end, fed to the Kermit guard as the pump feeds it
// (what waits, the passed part taken off each time): it never lets through
// more than waits, holds back at most one packet's worth, and a refusal
// leaves a name it can show.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "dialler/kermit_guard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    t_kermit_guard g;
    KermitGuardReset(&g);
    std::vector<uint8_t> waiting;
    // The first byte sets the chunk size.
    size_t chunk = size ? data[0] % 64 + 1 : 1;
    for (size_t i = size ? 1 : 0; i < size; i += chunk) {
        size_t n = i + chunk <= size ? chunk : size - i;
        waiting.insert(waiting.end(), data + i, data + i + n);
        long pass = KermitGuard(&g, waiting.data(), waiting.size());
        if (pass == -1) {
            if (!g.refused || std::memchr(g.name, 0, sizeof g.name) == nullptr) __builtin_trap();
            return 0;
        }
        if (pass < 0 || static_cast<size_t>(pass) > waiting.size()) __builtin_trap();
        waiting.erase(waiting.begin(), waiting.begin() + pass);
        if (waiting.size() > 7 + 223 * 95 + 223 + 64) __builtin_trap();
        if (g.check < 1 || g.check > 3 || g.seq < 0 || g.seq > 63) __builtin_trap();
    }
    uint8_t out[64 * 3 * 48];
    if (KermitError(g.name, g.seq, out, sizeof out) <= 0) __builtin_trap();
    return 0;
}
