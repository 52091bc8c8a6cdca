#include "pc/bios/keyboard.h"

#include <deque>

#include "pc/board/cpu.h"
#include "pc/host.h"
#include "pc/machine.h"

namespace pc {
namespace {

// The BIOS buffer holds 15 keys; a host that decodes a paste may deliver more,
// and losing them helps nobody, so the queue is not bounded here.
std::deque<uint16_t> g_keys;
void (*g_input_lost)(int) = nullptr;
uint16_t g_hang_up_key = 0;
// Machine calls at the end of the last key test; none yet after a reset.
constexpr uint64_t kNoKeyTest = ~uint64_t{0};
uint64_t g_calls_after_key_test = kNoKeyTest;

}  // namespace

void keyboard_push(uint16_t code) { g_keys.push_back(code); }

void keyboard_reset() {
    g_keys.clear();
    g_input_lost = nullptr;
    g_hang_up_key = 0;
    g_calls_after_key_test = kNoKeyTest;
}

void set_input_lost_handler(void (*handler)(int), uint16_t hang_up_key) {
    g_input_lost = handler;
    g_hang_up_key = hang_up_key;
}

bool bios_key_ready() {
    // A loop that only tests for keys would spin: when nothing happened since
    // its last test, and this test's own look finds nothing either (no key, no
    // interrupt delivered), it waits in the host until something can happen.
    // A loop that does other work between its tests (takes a received
    // character, writes to the console) is busy, and is not held up.
    bool only_key_tests = machine_calls() == g_calls_after_key_test;
    uint64_t delivered = interrupts_delivered();
    service();
    // With the terminal gone, a loop that only tests for keys (a dial waiting
    // for carrier, a call) would wait for ever: the program's hang-up key ends
    // either, and the read that follows in the main loop ends the program.
    if (g_keys.empty() && g_hang_up_key != 0 && host().input_lost()) g_keys.push_back(g_hang_up_key);
    if (g_keys.empty() && only_key_tests && interrupts_delivered() == delivered) wait_for_news();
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
