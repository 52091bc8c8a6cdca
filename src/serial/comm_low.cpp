#include "serial/comm_low.h"

#include <cstring>

#include "pc/board/cpu.h"
#include "pc/board/ports.h"

t_port_info *gp_port_info = nullptr;
void (*orig_asynch_vector)() = nullptr;
volatile int16_t g_delay_char = 0;
volatile int16_t g_shift_char = 0;

namespace {

struct t_port_entry {
    uint16_t port;
    uint16_t base_address;
    uint16_t irq;
    uint16_t int_vec_num;
};

const t_port_entry a_port_table[4] = {
    {0, 0x3F8, 4, 0x0C},
    {1, 0x2F8, 3, 0x0B},
    {2, 0x3E8, 4, 0x0C},
    {3, 0x2E8, 3, 0x0B},
};

// The handler's working variables.
int interrupts_processed;
int i;
uint8_t *p_temp;
uint8_t tx_char;

// Puts a receive word into the ring; a full ring drops its oldest word and
// marks the new one.
inline void Store(t_port_info *p, uint16_t w) {
    p_temp = &p->a_receive_buffer[p->rx_head];
    p->rx_head = static_cast<uint16_t>(p->rx_head + 2);
    if (p->rx_head >= 2048) p->rx_head = 0;
    if (p->rx_head == p->rx_tail) {
        w |= 0x2000;
        p->rx_tail = static_cast<uint16_t>(p->rx_tail + 2);
        if (p->rx_tail >= 2048) p->rx_tail = 0;
    }
    std::memcpy(p_temp, &w, sizeof w);  // one 16-bit store
}

}  // namespace

void settle(int16_t passes) {
    g_delay_char = 0;
    while (g_delay_char < passes) {
        g_shift_char = static_cast<int16_t>(g_shift_char & g_delay_char);
        g_delay_char = static_cast<int16_t>(g_delay_char + 1);
    }
}

void rearm_tx() {
    uint16_t base = gp_port_info->base_address;
    pc::outportb(base + IER, 0x0D);
    settle(3);
    pc::outportb(base + IER, 0x0F);
    settle(2);
}

int setport(uint8_t portnum) {
    if (portnum < '1' || portnum > '4') return 90;
    const t_port_entry &e = a_port_table[portnum - '1'];
    gp_port_info->port = e.port;
    gp_port_info->base_address = e.base_address;
    gp_port_info->irq = e.irq;
    gp_port_info->int_vec_num = e.int_vec_num;
    return 0;
}

void setvects() {
    t_port_info *p = gp_port_info;
    uint16_t base = p->base_address;
    uint8_t value;

    pc::disable();
    p->obey_rts_cts = 1;
    p->tx_head = 0;
    p->tx_tail = 0;
    p->rx_head = 0;
    p->rx_tail = 0;
    p->non_int_chars = 0;
    orig_asynch_vector = pc::getvect(p->int_vec_num);
    pc::setvect(p->int_vec_num, asynch_driver);

    pc::outportb(base + MCR, 0x0B);  // DTR, RTS, OUT2
    settle(10);
    value = pc::inportb(PIC_IMR);
    settle(10);
    value &= static_cast<uint8_t>(0xFF ^ (1 << p->irq));
    pc::outportb(PIC_IMR, value);
    settle(10);
    pc::outportb(base + IER, 0x0F);
    settle(10);

    // FIFOs on, transmit FIFO reset, DMA mode 1, receive trigger at 1.
    pc::outportb(base + FCR, 0x0D);
    value = pc::inportb(base + IIR);
    p->max_tx_chars = ((value & 0xC0) == 0xC0) ? 16 : 1;

    (void)pc::inportb(base + IIR);
    settle(10);
    (void)pc::inportb(base + RBR);
    settle(10);
    (void)pc::inportb(base + LSR);
    settle(10);
    value = pc::inportb(base + MSR);
    settle(10);
    p->cts_state = (value & 0x10) ? 1 : 0;
    p->dsr_state = (value & 0x20) ? 1 : 0;
    p->dcd_state = (value & 0x80) ? 1 : 0;
    settle(10);
    pc::enable();
}

namespace {

// The removal sequence; `mcr` is what the modem-control register is left at
// and `fifo_off` whether the FIFOs are switched off.
void remove_driver(uint8_t mcr, bool fifo_off) {
    t_port_info *p = gp_port_info;
    uint16_t base = p->base_address;
    uint8_t value;

    pc::disable();
    value = pc::inportb(PIC_IMR);
    settle(3);
    value |= static_cast<uint8_t>(1 << p->irq);
    pc::outportb(PIC_IMR, value);

    // FCR from IIR: with FIFOs on, bits 6 and 7 cleared, else as read; bit 0
    // cleared as well, so the FIFOs are off and the port is left as the BIOS
    // leaves it, whatever interrupt IIR reported.
    value = pc::inportb(base + IIR);
    settle(10);
    if (fifo_off) {
        if ((value & 0xC0) == 0xC0) value &= 0x3F;
        value &= 0xFE;
        pc::outportb(base + FCR, value);
    }
    settle(10);

    pc::outportb(base + MCR, mcr);
    settle(10);
    pc::outportb(base + IER, 0x00);
    settle(10);
    pc::setvect(p->int_vec_num, orig_asynch_vector);
    pc::enable();
}

}  // namespace

void reset_vects() { remove_driver(0x00, true); }

void drop_dtr() { pc::outportb(static_cast<uint16_t>(gp_port_info->base_address + MCR), 0x0A); }

// Dropping DTR would end the call on the modem, and switching the FIFOs off
// would lose what they hold; the program that takes the port over wants both.
// What the receiver holds goes into the ring, for the caller to hand over.
void release_vects() {
    remove_driver(0x03, false);
    t_port_info *p = gp_port_info;
    while (pc::inportb(p->base_address + LSR) & 0x01) Store(p, pc::inportb(p->base_address + RBR));
}

void asynch_driver() {
    t_port_info *p = gp_port_info;
    uint16_t base = p->base_address;
    uint8_t cur_char;
    uint16_t value_from_port = 0;

    do {
        interrupts_processed = 0;
        cur_char = pc::inportb(base + IIR);

        if (cur_char & 0x01) {
            // Nothing announced: take what the receiver holds, up to 12
            // characters since the last received-data interrupt.
            if (p->non_int_chars >= 12) continue;
            cur_char = pc::inportb(base + LSR);
            settle(1);
            if (!(cur_char & 0x01)) continue;
            p->non_int_chars++;
            interrupts_processed = 1;
            value_from_port = pc::inportb(base + RBR);
            Store(p, value_from_port);
            continue;
        }

        interrupts_processed = 1;
        switch (cur_char & 0x07) {
        case 6:  // receiver line status
            value_from_port = pc::inportb(base + RBR);
            cur_char = pc::inportb(base + LSR);
            if (cur_char & 0x10) {
                value_from_port |= 0x0800;
                p->tx_tail = p->tx_head;
            }
            if (cur_char & 0x08) {
                value_from_port |= 0x0400;
                p->tx_tail = p->tx_head;
            }
            if (cur_char & 0x04) {
                value_from_port |= 0x0200;
                p->tx_tail = p->tx_head;
            }
            if (cur_char & 0x02) {
                value_from_port |= 0x0100;
                p->tx_tail = p->tx_head;
            }
            Store(p, value_from_port);
            break;

        case 4:  // received data, or the FIFO's character time-out
            cur_char = pc::inportb(base + LSR);
            if (!(cur_char & 0x01)) break;
            p->non_int_chars = 0;
            value_from_port = pc::inportb(base + RBR);
            Store(p, value_from_port);
            break;

        case 2:  // transmitter holding register empty
            if (p->tx_head == p->tx_tail || p->cts_state != 1) break;
            cur_char = pc::inportb(base + LSR);
            settle(2);
            if (!(cur_char & 0x20)) break;
            for (i = 0; i < p->max_tx_chars && p->tx_tail != p->tx_head;) {
                tx_char = p->a_transmit_buffer[p->tx_tail];
                p->tx_tail = static_cast<uint16_t>(p->tx_tail + 1);
                if (p->tx_tail >= 1024) p->tx_tail = 0;
                pc::outportb(base + THR, tx_char);
                i++;
            }
            break;

        case 0:  // modem status
            cur_char = pc::inportb(base + MSR);
            if (cur_char & 0x02) p->dsr_state = (cur_char & 0x20) ? 1 : 0;
            if (cur_char & 0x08) p->dcd_state = (cur_char & 0x80) ? 1 : 0;
            if (cur_char & 0x01) {
                if (cur_char & 0x10) {
                    p->cts_state = 1;
                    rearm_tx();
                } else {
                    p->cts_state = 0;
                    pc::outportb(base + IER, 0x0D);
                }
            }
            // Every trailing edge of the ring indicator is one ring, whatever
            // RI reads by the time MSR is read: it is stored as the ring word.
            if (cur_char & 0x04) {
                value_from_port = 0x1000;
                Store(p, value_from_port);
            }
            break;

        default:
            break;
        }
    } while (interrupts_processed == 1);

    pc::outportb(PIC_CMD, PIC_EOI);
}
