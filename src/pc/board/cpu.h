// The CPU's interrupt flag and its table of 256 interrupt vectors, and the
// delivery of hardware interrupts from the 8259.
//
// Everything runs on one thread: an interrupt is delivered only at a call into
// the stand-in (a port access, a key test or read, a wait, enabling
// interrupts), when the interrupt flag is set and the controller has an
// unmasked request of higher priority than any in service. The request goes in
// service, the flag is cleared, the vector's handler runs to its end, and the
// flag is set again as the interrupt return restores it.
#ifndef PC_CPU_H
#define PC_CPU_H

#include <cstdint>

namespace pc {

// A vector: the address of a handler that takes no arguments.
using InterruptHandler = void (*)();

void disable();  // CLI
void enable();   // STI; what is pending is delivered at once
bool interrupts_enabled();
// True while a handler runs. The devices do not move on during it: a handler
// takes microseconds, a character at 115 200 bps 87.
bool in_interrupt();

InterruptHandler getvect(int number);
void setvect(int number, InterruptHandler handler);

// Delivers pending interrupts one after another while the flag is set and the
// controller has one; tests step the mechanism with these.
void deliver_interrupts();
bool deliver_one();                 // false when nothing was delivered
uint64_t interrupts_delivered();    // since power-on

// Power-on: flag set, vectors of the request lines at the default handler that
// acknowledges the controller, every other vector at a bare interrupt return.
void cpu_reset();

// The default handler of the request lines, as the BIOS's: a non-specific end
// of interrupt to the controller, then return.
void default_irq_handler();

}  // namespace pc

#endif
