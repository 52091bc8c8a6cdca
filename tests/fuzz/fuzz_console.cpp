// Any bytes from the far end go through the console's ANSI driver safely.
#include <cstddef>
#include <cstdint>

#include "pc/bios/console.h"
#include "support/headless_host.h"
#include "pc/machine.h"
#include "pc/bios/video.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static pc::HeadlessHost host(3);
    if (!pc::machine_running()) pc::machine_start(host);
    pc::console_reset();
    // Split the input in two writes, so that sequences also cross calls.
    size_t half = size / 2;
    pc::console_write(reinterpret_cast<const char *>(data), half);
    pc::console_write(reinterpret_cast<const char *>(data) + half, size - half);
    pc::Display d = pc::display();
    if (d.cursor_row >= pc::kScreenRows || d.cursor_col >= pc::kScreenCols) __builtin_trap();
    return 0;
}
