/*
 * Maps port numbers to the interrupt controller and four UARTs, and wires the UARTs' interrupt
 * outputs to the controller's lines. Each access first calls sync() to bring the machine up to
 * date, then touches the chip, then delivers whatever interrupts that left pending. ports_start
 * builds fresh UARTs and registers their pacers as devices, and ports_stop undoes the
 * registration.
 */
#include "pc/board/ports.h"

#include <array>
#include <memory>
#include <stdexcept>
#include <utility>

#include "pc/board/cpu.h"
#include "pc/machine.h"
#include "pc/board/pic8259.h"
#include "pc/board/uart16550.h"
#include "pc/line_pacer.h"

namespace pc {
namespace {

struct Board {
    Pic8259 pic;
    std::array<std::unique_ptr<Uart16550>, 4> uarts;
    std::array<std::unique_ptr<LinePacer>, 4> pacers;  // the machine's devices, one a UART
    std::array<bool, 4> irq_out{};
};

// Constant-initialized: a port access pays no check for its construction.
constinit Board g_board;

Board &board() { return g_board; }

void route_irq(int index, bool level) {
    Board &b = board();
    b.irq_out[index] = level;
    // COM1 and COM3 drive line 4, COM2 and COM4 line 3.
    b.pic.set_line(kComIrq[index], b.irq_out[index] || b.irq_out[index ^ 2]);
}

void make_uarts() {
    Board &b = board();
    for (int i = 0; i < 4; ++i) {
        // Existing UARTs are kept, so com_port can call this each time without losing their state.
        if (b.uarts[i]) continue;
        b.uarts[i] = std::make_unique<Uart16550>();
        b.uarts[i]->on_irq([i](bool level) { route_irq(i, level); });
        b.pacers[i] = std::make_unique<LinePacer>(*b.uarts[i]);
    }
}

int uart_at(uint16_t port) {
    for (int i = 0; i < 4; ++i) {
        // Port 0x3FD lies in COM1's eight, and the callers subtract the base to get register 5.
        if (port < kComBase[i] || port >= kComBase[i] + 8) continue;
        if (!board().uarts[i]) make_uarts();
        return i;
    }
    return -1;
}

}  // namespace

Pic8259 &pic() { return board().pic; }

Uart16550 &com_port(int index) {
    if (index < 0 || index > 3) throw std::out_of_range("no such COM port");
    make_uarts();
    return *board().uarts[index];
}

uint8_t inportb(uint16_t port) {
    sync();
    uint8_t value = 0xFF;
    if (port == kPicBase || port == kPicBase + 1) {
        value = board().pic.read(port - kPicBase);
    } else if (int i = uart_at(port); i >= 0) {
        value = board().uarts[i]->read(port - kComBase[i]);
    }
    // The value is read before any handler runs, so a handler that reads the same register cannot
    // change what this call returns.
    deliver_interrupts();
    return value;
}

void outportb(uint16_t port, uint8_t value) {
    sync();
    if (port == kPicBase || port == kPicBase + 1) {
        board().pic.write(port - kPicBase, value);
    } else if (int i = uart_at(port); i >= 0) {
        board().uarts[i]->write(port - kComBase[i], value);
    }
    // The write itself may release a request, by unmasking a line or ending an interrupt, so
    // delivery is tried at once.
    deliver_interrupts();
}

void ports_start(ComLinks links) {
    // The old pacers must be detached before the loop below destroys them.
    ports_stop();
    Board &b = board();
    b.pic.reset();
    b.irq_out.fill(false);
    cpu_reset();
    for (int i = 0; i < 4; ++i) {
        // A pacer is built on a reference to its UART, so it goes first.
        b.pacers[i].reset();
        b.uarts[i].reset();
    }
    make_uarts();
    for (int i = 0; i < 4; ++i) {
        Uart16550 &u = *b.uarts[i];
        // A new UART is brought to the machine's present time before it gets its link and its
        // pacer is attached.
        u.advance(machine_running() ? now_ns() : 0);
        u.attach(std::move(links[static_cast<std::size_t>(i)]));
        attach_device(*b.pacers[i]);
    }
}

void ports_stop() {
    Board &b = board();
    for (int i = 0; i < 4; ++i) {
        // The slots are empty until the UARTs are first made, and the first ports_start comes
        // through here too.
        if (!b.uarts[i]) continue;
        b.uarts[i]->shut_down();
        detach_device(*b.pacers[i]);
    }
}

}  // namespace pc
