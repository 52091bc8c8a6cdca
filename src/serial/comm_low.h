// Serial port set-up and removal, and the port's interrupt handler.
#ifndef SERIAL_COMM_LOW_H
#define SERIAL_COMM_LOW_H

#include <cstdint>

#include "talvero.h"

// The port state of the current dialling operation; set by the dialler.
extern t_port_info *gp_port_info;
// The handler the port's vector held before setvects.
extern void (*orig_asynch_vector)();
// The settling pause's counters, shared by all driver code.
extern volatile int16_t g_delay_char;
extern volatile int16_t g_shift_char;

// UART registers, as offsets from base_address.
constexpr uint16_t RBR = 0, THR = 0, IER = 1, IIR = 2, FCR = 2, MCR = 4, LSR = 5, MSR = 6;
// The master interrupt controller.
constexpr uint16_t PIC_CMD = 0x20, PIC_IMR = 0x21;
constexpr uint8_t PIC_EOI = 0x20;

int setport(uint8_t portnum);  // '1' to '4'; 90 for anything else
void setvects();
void reset_vects();
// The same removal for handing the port to another program during a call:
// DTR and RTS stay on, the FIFOs stay on, and what the receiver holds is moved
// into the receive ring.
void release_vects();
// Drops DTR alone (RTS and OUT2 stay): a modem set to &D2 hangs up, and
// takes what follows as commands.
void drop_dtr();
void asynch_driver();

// Busy-loop pause of `passes` passes after a register access.
void settle(int16_t passes);
// Switch the transmitter-empty source off and on again, so that an idle
// transmitter raises a fresh interrupt.
void rearm_tx();

#endif
