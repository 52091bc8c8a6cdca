#include "serial/comm.h"

#include <atomic>
#include <cstring>

#include "pc/board/cpu.h"
#include "pc/board/ports.h"
#include "screen/services.h"
#include "serial/comm_low.h"

namespace {

// Where the transmit ring's head goes after one more character.
uint16_t NextTxHead(const t_port_info *p) {
    uint16_t next_head = static_cast<uint16_t>(p->tx_head + 1);
    return next_head >= sizeof p->a_transmit_buffer ? 0 : next_head;
}

}  // namespace

int Send_full() { return NextTxHead(gp_port_info) == gp_port_info->tx_tail; }

int Send_char(uint8_t tx_char) {
    t_port_info *p = gp_port_info;
    uint16_t old_head = p->tx_head;
    uint16_t next_head = NextTxHead(p);
    if (next_head == p->tx_tail) return -1;

    // The character is in its slot before the handler can see the new head.
    p->a_transmit_buffer[old_head] = tx_char;
    std::atomic_signal_fence(std::memory_order_release);
    p->tx_head = next_head;

    if (p->tx_tail == old_head) rearm_tx();  // the transmitter was idle
    return 1;
}

int Read_char() {
    t_port_info *p = gp_port_info;
    uint16_t return_char;
    uint16_t new_tail;

    if (p->rx_tail == p->rx_head) return -2;
    // The handler moves rx_tail too when the ring overflows.
    pc::disable();
    std::memcpy(&return_char, &p->a_receive_buffer[p->rx_tail], sizeof return_char);
    new_tail = static_cast<uint16_t>(p->rx_tail + 2);
    if (new_tail >= 2048) new_tail = 0;
    p->rx_tail = new_tail;
    pc::enable();
    return return_char;
}

void SendCommand(const char *command) {
    for (const char *p = command; *p; ++p) {
        pc::outportb(static_cast<uint16_t>(gp_port_info->base_address + THR), static_cast<uint8_t>(*p));
        Delay(25);
    }
}
