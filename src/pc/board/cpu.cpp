/*
 * Runs interrupt handlers as plain calls on the one thread. deliver_one takes a vector number from
 * the controller, finds the handler in g_vectors and runs it with the flag cleared, so deliveries
 * do not nest unless the handler sets the flag again. The flag and vector functions call sync()
 * around their change, which keeps it in order with events already due.
 */
#include "pc/board/cpu.h"

#include <array>
#include <stdexcept>
#include <string>

#include "pc/machine.h"
#include "pc/board/pic8259.h"
#include "pc/board/ports.h"

namespace pc {
namespace {

void bare_iret() {}

std::array<InterruptHandler, 256> g_vectors{};
bool g_if = true;
uint64_t g_delivered = 0;
int g_depth = 0;

}  // namespace

void default_irq_handler() { outportb(kPicBase, pic_bit::OCW2_NONSPECIFIC_EOI); }

void cpu_reset() {
    g_vectors.fill(bare_iret);
    for (int n = 0; n < 8; ++n) g_vectors[Pic8259::kBiosVectorBase + n] = default_irq_handler;
    g_if = true;
    g_delivered = 0;
    g_depth = 0;
}

bool deliver_one() {
    if (!g_if) return false;
    int vector = pic().acknowledge();
    if (vector < 0) return false;
    InterruptHandler handler = g_vectors[static_cast<std::size_t>(vector)];
    if (!handler) throw std::logic_error("interrupt through empty vector " + std::to_string(vector));
    ++g_delivered;
    g_if = false;
    ++g_depth;
    try {
        handler();
    } catch (...) {
        // A handler may leave by an exception; the depth is still taken back, or in_interrupt()
        // would stay true.
        --g_depth;
        throw;
    }
    --g_depth;
    // Delivery starts only with the flag set, so true is the value to restore, whatever the
    // handler did to it.
    g_if = true;  // the interrupt return restores the flags of the interrupted code
    return true;
}

void deliver_interrupts() {
    while (deliver_one()) {
    }
}

uint64_t interrupts_delivered() { return g_delivered; }

void disable() {
    sync();  // what was due before the instruction is taken first
    g_if = false;
}

void enable() {
    // The flag goes up before sync(), so that requests held back until now can be delivered there.
    g_if = true;
    sync();
}

bool interrupts_enabled() { return g_if; }

bool in_interrupt() { return g_depth > 0; }

InterruptHandler getvect(int number) {
    sync();
    return g_vectors.at(static_cast<std::size_t>(number & 0xFF));
}

void setvect(int number, InterruptHandler handler) {
    sync();
    g_vectors.at(static_cast<std::size_t>(number & 0xFF)) = handler;
}

}  // namespace pc
