#include "pc/bios/keyboard.h"

#include <algorithm>
#include <deque>
#include <iterator>

#include "pc/board/cpu.h"
#include "pc/host.h"
#include "pc/machine.h"

namespace pc {
namespace {

// The BIOS buffer holds 15 keys; a host that decodes a paste delivers far
// more at once, and in a call the program takes them only as fast as the line
// carries them, so this one holds a sizeable paste, though not one without end.
std::deque<uint16_t> g_keys;
// Urgent keys, taken before the others: a few, like the BIOS buffer.
constexpr std::size_t kUrgentKeys = 15;
std::deque<uint16_t> g_urgent;
uint16_t g_urgent_codes[4] = {};
int g_urgent_count = 0;
void (*g_input_lost)(int) = nullptr;
uint16_t g_hang_up_key = 0;
// Machine calls at the end of the last key test; none yet after a reset.
constexpr uint64_t kNoKeyTest = ~uint64_t{0};
uint64_t g_calls_after_key_test = kNoKeyTest;

bool is_urgent(uint16_t code) {
    return std::find(g_urgent_codes, g_urgent_codes + g_urgent_count, code) != g_urgent_codes + g_urgent_count;
}

bool none_waits() { return g_urgent.empty() && g_keys.empty(); }

}  // namespace

void keyboard_push(uint16_t code) {
    if (is_urgent(code)) {
        if (g_urgent.size() < kUrgentKeys) g_urgent.push_back(code);
    } else if (g_keys.size() < kKeyboardBufferKeys) {
        g_keys.push_back(code);
    }
}

void keyboard_flush() {
    g_keys.clear();
    g_keys.shrink_to_fit();
    g_urgent.clear();
}

void keyboard_reset() {
    keyboard_flush();
    g_urgent_count = 0;
    g_input_lost = nullptr;
    g_hang_up_key = 0;
    g_calls_after_key_test = kNoKeyTest;
}

void set_input_lost_handler(void (*handler)(int), uint16_t hang_up_key) {
    g_input_lost = handler;
    g_hang_up_key = hang_up_key;
}

void set_urgent_keys(const uint16_t *codes, int count) {
    g_urgent_count = std::clamp(count, 0, static_cast<int>(std::size(g_urgent_codes)));
    std::copy(codes, codes + g_urgent_count, g_urgent_codes);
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
    // During a call it goes ahead of a paste the line cannot take.
    if (g_hang_up_key != 0 && host().input_lost() &&
        (is_urgent(g_hang_up_key) ? g_urgent.empty() : none_waits()))
        keyboard_push(g_hang_up_key);
    if (none_waits() && only_key_tests && interrupts_delivered() == delivered) wait_for_news();
    g_calls_after_key_test = machine_calls();
    return !none_waits();
}

uint16_t bios_next_key() {
    if (!g_urgent.empty()) return g_urgent.front();
    return g_keys.empty() ? 0 : g_keys.front();
}

uint16_t bios_read_key() {
    service();
    while (none_waits()) {
        if (host().input_lost()) {
            if (g_input_lost) g_input_lost(0);
            return 0x011B;  // no handler: Esc backs out of every screen
        }
        idle(-1, true);
    }
    std::deque<uint16_t> &from = g_urgent.empty() ? g_keys : g_urgent;
    uint16_t code = from.front();
    from.pop_front();
    return code;
}

}  // namespace pc
