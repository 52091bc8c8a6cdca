// Any bytes from the far end go through the console's ANSI driver safely, on
// the screen or diverted off it.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "pc/bios/console.h"
#include "support/headless_host.h"
#include "pc/machine.h"
#include "pc/bios/video.h"

namespace {

// A row handed over is read whole, so that the sanitizer sees a short one.
uint16_t g_last_row[pc::kScreenCols];
void KeepRow(const uint16_t *row) { std::copy(row, row + pc::kScreenCols, g_last_row); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static pc::HeadlessHost host(3);
    static pc::ConsoleScreen aside;
    if (!pc::machine_running()) pc::machine_start(host);
    pc::console_reset();
    pc::console_set_scrolled_off(KeepRow);
    // An odd first byte: the output is diverted while the screen shows something else.
    bool divert = size > 0 && (data[0] & 1);
    std::array<uint16_t, pc::kScreenCells> shown{};
    if (divert) {
        pc::console_divert(&aside);
        std::copy(pc::display().cells, pc::display().cells + pc::kScreenCells, shown.begin());
    }
    // Split the input in two writes, so that sequences also cross calls.
    size_t half = size / 2;
    pc::console_write(reinterpret_cast<const char *>(data), half);
    pc::console_write(reinterpret_cast<const char *>(data) + half, size - half);
    if (divert) {
        if (!std::equal(shown.begin(), shown.end(), pc::display().cells)) __builtin_trap();
        if (aside.row >= pc::kScreenRows || aside.col >= pc::kScreenCols) __builtin_trap();
        pc::console_divert(nullptr);
    }
    pc::Display d = pc::display();
    if (d.cursor_row >= pc::kScreenRows || d.cursor_col >= pc::kScreenCols) __builtin_trap();
    pc::bios_set_blink(true);
    return 0;
}
