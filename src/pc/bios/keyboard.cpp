#include "pc/bios/keyboard.h"

#include <deque>

#include "pc/host.h"
#include "pc/machine.h"

namespace pc {
namespace {

// The BIOS buffer holds 15 keys; a host that decodes a paste may deliver more,
// and losing them helps nobody, so the queue is not bounded here.
std::deque<uint16_t> g_keys;
void (*g_input_lost)(int) = nullptr;
uint64_t g_calls_after_key_test = 0;

}  // namespace

void keyboard_push(uint16_t code) { g_keys.push_back(code); }

void keyboard_reset() {
    g_keys.clear();
    g_input_lost = nullptr;
}

void set_input_lost_handler(void (*handler)(int)) { g_input_lost = handler; }

bool bios_key_ready() {
    // A loop that only tests for keys would spin; let it sleep a little in the
    // host's wait, which wakes at once on input or for a device. A loop that
    // does other work between its tests (takes a received character, writes to
    // the console) is busy, and is not held up.
    bool only_key_tests = machine_calls() == g_calls_after_key_test;
    service();
    if (g_keys.empty() && only_key_tests) nap(now_ns() + 1'000'000);
    g_calls_after_key_test = machine_calls();
    return !g_keys.empty();
}

uint16_t bios_read_key() {
    service();
    while (g_keys.empty()) {
        if (host().input_lost()) {
            if (g_input_lost) g_input_lost(0);
            return 0x011B;  // no handler: Esc backs out of every screen
        }
        idle(-1, true);
    }
    uint16_t code = g_keys.front();
    g_keys.pop_front();
    return code;
}

}  // namespace pc
