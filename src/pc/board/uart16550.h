// A National Semiconductor 16550A UART, or its FIFO-less predecessor (the
// 8250/16450), with the registers, side effects and timing of the chip:
//
// - RBR/THR, IER, IIR/FCR, LCR with the divisor latch, MCR, LSR, MSR, SCR;
// - 16-byte receive and transmit FIFOs (16550A only), enabled and reset
//   through FCR, with the receive trigger level and the character time-out;
// - the interrupt sources in their priority order, each cleared as on the chip;
// - characters shifted at the speed the divisor latch and LCR give (start,
//   data, parity and stop bits counted), on the machine's clock;
// - the INTR output reaching the interrupt controller only through OUT2, as
//   the PC wires it, and the loopback mode of MCR_LOOP.
//
// The chip holds no descriptors and knows no allowances of the real clock:
// when its link is read and how late the machine may look at it are the
// business of the line pacer (pc/line_pacer.h), which asks how much the
// receiver can take and by when it needs the next character.
#ifndef PC_UART16550_H
#define PC_UART16550_H

#include <cstddef>
#include <cstdint>
#include <array>
#include <functional>
#include <memory>

#include "pc/links/link.h"
#include "pc/machine.h"

namespace pc {

enum class UartType {
    ns16550a,  // FIFOs that work
    ns16450,   // 8250/16450: no FIFOs, no FCR, IIR bits 6 and 7 always 0
};

// Register offsets from the base address.
namespace uart_reg {
constexpr int rbr = 0, thr = 0, dll = 0;
constexpr int ier = 1, dlm = 1;
constexpr int iir = 2, fcr = 2;
constexpr int lcr = 3, mcr = 4, lsr = 5, msr = 6, scr = 7;
}  // namespace uart_reg

// Register bits and fields as the data sheet names them.
namespace uart_bit {
// IER: interrupt enables.
constexpr uint8_t IER_ERBFI = 0x01;  // received data available (and the FIFO time-out)
constexpr uint8_t IER_ETBEI = 0x02;  // transmitter holding register empty
constexpr uint8_t IER_ELSI = 0x04;   // receiver line status
constexpr uint8_t IER_EDSSI = 0x08;  // modem status
constexpr uint8_t IER_MASK = 0x0F;   // bits 4 to 7 read as 0

// IIR: bit 0 is 0 while an interrupt is pending; bits 1 to 3 identify the
// source; bits 6 and 7 are set with the FIFOs enabled.
constexpr uint8_t IIR_NO_INT = 0x01;
constexpr uint8_t IIR_ID_MASK = 0x0F;
constexpr uint8_t IIR_RLS = 0x06;   // receiver line status: an error or break
constexpr uint8_t IIR_RDA = 0x04;   // received data available (trigger level reached)
constexpr uint8_t IIR_CTI = 0x0C;   // character time-out indication
constexpr uint8_t IIR_THRE = 0x02;  // transmitter holding register empty
constexpr uint8_t IIR_MS = 0x00;    // modem status
constexpr uint8_t IIR_FIFOS = 0xC0;

// FCR.
constexpr uint8_t FCR_FIFO_ENABLE = 0x01;
constexpr uint8_t FCR_RCVR_RESET = 0x02;
constexpr uint8_t FCR_XMIT_RESET = 0x04;
constexpr uint8_t FCR_DMA_MODE = 0x08;
constexpr uint8_t FCR_TRIGGER_MASK = 0xC0;  // receive trigger level: 1, 4, 8 or 14 bytes
constexpr int FCR_TRIGGER_SHIFT = 6;

// LCR.
constexpr uint8_t LCR_WLS_MASK = 0x03;  // word length select: 5 + WLS data bits
constexpr uint8_t LCR_STB = 0x04;       // 2 stop bits (1.5 with 5 data bits)
constexpr uint8_t LCR_PEN = 0x08;       // parity enable
constexpr uint8_t LCR_EPS = 0x10;       // even parity select
constexpr uint8_t LCR_STICK = 0x20;     // stick parity
constexpr uint8_t LCR_SBRK = 0x40;      // set break
constexpr uint8_t LCR_DLAB = 0x80;      // divisor latch access
constexpr uint8_t LCR_FRAME_MASK = LCR_WLS_MASK | LCR_STB | LCR_PEN | LCR_EPS | LCR_STICK;

// MCR.
constexpr uint8_t MCR_DTR = 0x01;
constexpr uint8_t MCR_RTS = 0x02;
constexpr uint8_t MCR_OUT1 = 0x04;
constexpr uint8_t MCR_OUT2 = 0x08;
constexpr uint8_t MCR_LOOP = 0x10;
constexpr uint8_t MCR_MASK = 0x1F;  // bits 5 to 7 read as 0

// LSR.
constexpr uint8_t LSR_DR = 0x01;
constexpr uint8_t LSR_OE = 0x02;
constexpr uint8_t LSR_PE = 0x04;
constexpr uint8_t LSR_FE = 0x08;
constexpr uint8_t LSR_BI = 0x10;
constexpr uint8_t LSR_THRE = 0x20;
constexpr uint8_t LSR_TEMT = 0x40;
constexpr uint8_t LSR_RCVR_FIFO_ERROR = 0x80;
constexpr uint8_t LSR_ERRORS = LSR_OE | LSR_PE | LSR_FE | LSR_BI;  // held until LSR is read

// MSR: the deltas in bits 0 to 3, the lines in bits 4 to 7.
constexpr uint8_t MSR_DCTS = 0x01;
constexpr uint8_t MSR_DDSR = 0x02;
constexpr uint8_t MSR_TERI = 0x04;  // trailing edge of RI
constexpr uint8_t MSR_DDCD = 0x08;
constexpr uint8_t MSR_CTS = 0x10;
constexpr uint8_t MSR_DSR = 0x20;
constexpr uint8_t MSR_RI = 0x40;
constexpr uint8_t MSR_DCD = 0x80;
constexpr uint8_t MSR_DELTAS = MSR_DCTS | MSR_DDSR | MSR_TERI | MSR_DDCD;

// A received character's errors travel in the LSR's positions.
static_assert(kParityError == LSR_PE && kFramingError == LSR_FE && kBreak == LSR_BI);
}  // namespace uart_bit

// A FIFO of the chip: at most 16 entries, kept in place.
template <typename T>
class ChipFifo {
public:
    static constexpr std::size_t kCapacity = 16;
    bool empty() const { return count_ == 0; }
    std::size_t size() const { return count_; }
    void clear() { head_ = count_ = 0; }
    T &front() { return items_[head_]; }
    const T &front() const { return items_[head_]; }
    T &back() { return items_[(head_ + count_ - 1) % kCapacity]; }
    void push_back(const T &item) { items_[(head_ + count_++) % kCapacity] = item; }
    void pop_front() {
        head_ = (head_ + 1) % kCapacity;
        --count_;
    }

private:
    std::array<T, kCapacity> items_{};
    std::size_t head_ = 0, count_ = 0;
};

class Uart16550 {
public:
    explicit Uart16550(UartType type = UartType::ns16550a);

    UartType type() const { return type_; }
    // Another chip in the socket: registers as after power-on and the BIOS's
    // set-up; the link stays.
    void set_type(UartType type);

    // What is behind the connector; nullptr means nothing. A link's own speed
    // and frame, if it has them, become the UART's.
    void attach(std::unique_ptr<Link> link);
    Link &link() { return *link_; }
    const Link &link() const { return *link_; }
    // Hands the link to another user for a while (nothing behind the
    // connector meanwhile), a character being shifted in landing in the FIFO
    // at once, and takes it back as it is: neither its outputs nor its state
    // are touched.
    std::unique_ptr<Link> lend_link();
    void give_back_link(std::unique_ptr<Link> link);

    // The interrupt request line towards the 8259 (INTR gated by OUT2).
    void on_irq(std::function<void(bool)> sink);
    bool irq() const { return irq_level_; }
    bool intr() const;  // the chip's INTR pin itself

    uint8_t read(int offset);
    void write(int offset, uint8_t value);

    // Time: catch up to `now_ns`; the exact time of the next change it makes
    // by itself, or its link's.
    void advance(int64_t now_ns);
    int64_t next_event_ns() const;
    void shut_down() { link_->shut_down(); }

    // The link may have news (its descriptors were read): take in its modem
    // inputs and start receiving its next character.
    void take_from_link();
    // Something of the link's not yet taken in.
    bool link_has_news() const;
    // The receiver: characters its FIFO holds at most (1 without FIFOs);
    // whether a character is being shifted in, and when it lands; when the
    // character time-out is due (kNever: not armed).
    std::size_t rx_capacity() const { return fifo_size(); }
    bool rx_shifting() const { return rsr_busy_; }
    int64_t rx_shift_done_ns() const { return rx_done_; }
    int64_t rx_timeout_ns() const { return timeout_armed() ? timeout_at() : kNever; }
    // The transmitter: whether a character is being shifted out, and when it
    // leaves; when a held-back transmitter-empty interrupt is due (kNever:
    // none).
    bool tx_shifting() const { return tsr_busy_; }
    int64_t tx_shift_done_ns() const { return tx_done_; }
    int64_t thre_due_ns() const { return thre_due_; }
    // How many links have been attached, and how often DTR changed: either
    // starts a new line.
    uint64_t links_attached() const { return links_attached_; }
    uint64_t dtr_changes() const { return dtr_changes_; }

    int64_t now_ns() const { return now_; }
    // Time of one character in the current frame and speed (kNever with a
    // divisor of 0, which stops the shift registers).
    int64_t char_time_ns() const;
    LineFormat format() const;
    bool fifo_enabled() const { return fifo_enabled_; }
    std::size_t rx_level() const { return rx_.size(); }
    std::size_t tx_level() const { return tx_.size(); }
    uint64_t thr_writes() const { return thr_writes_; }

private:
    std::size_t fifo_size() const { return fifo_enabled_ ? ChipFifo<RxItem>::kCapacity : 1; }
    bool loopback() const { return mcr_ & uart_bit::MCR_LOOP; }
    uint16_t divisor() const { return static_cast<uint16_t>(dll_ | dlm_ << 8); }
    int stop_half_bits() const;
    int frame_half_bits() const;
    uint8_t interrupt_id() const;  // IIR_ID_MASK's bits
    bool rx_data_available() const;
    void clear_rx();
    bool timeout_armed() const;
    int64_t timeout_at() const;
    int64_t next_internal_event() const;
    void run_events_at_now();
    void receive_char(const RxItem &item);
    void start_rx();
    void start_tx();
    void holding_emptied();
    void pick_up_link();
    void take_inputs(const ModemInputs &in);
    void drive_outputs();
    void format_changed();
    void update_irq();
    void power_on();

    UartType type_;
    std::unique_ptr<Link> link_;
    std::function<void(bool)> irq_sink_;
    bool irq_level_ = false;
    int64_t now_ = 0;

    int64_t clock_hz_ = 115200;  // the input clock over 16: the speed at divisor 1
    uint8_t dll_ = 1, dlm_ = 0, lcr_ = uart_bit::LCR_WLS_MASK, ier_ = 0, mcr_ = 0, scr_ = 0;
    bool fifo_enabled_ = false;
    std::size_t rx_trigger_ = 1;

    ChipFifo<RxItem> rx_;   // receive FIFO, or the RBR alone
    ChipFifo<uint8_t> tx_;  // transmit FIFO, or the THR alone
    std::size_t rx_errors_ = 0;  // entries of rx_ with errors
    uint8_t lsr_errors_ = 0;  // LSR_ERRORS, held until LSR is read
    uint8_t last_rbr_ = 0;
    bool thre_pending_ = false;
    int64_t thre_due_ = kNever;  // a delayed transmitter-empty interrupt
    bool two_in_fifo_ = false;   // two characters were in the FIFO at once
    bool thre_immediate_ = true; // first one after an FCR bit 0 change
    bool timeout_pending_ = false;
    int64_t rx_activity_ = 0;    // last character into or out of the FIFO

    bool tsr_busy_ = false;
    uint8_t tsr_ = 0;
    int64_t tx_done_ = 0;
    bool rsr_busy_ = false;
    RxItem rsr_;
    int64_t rx_done_ = 0;

    uint8_t msr_lines_ = 0;  // MSR_CTS, MSR_DSR, MSR_RI, MSR_DCD
    uint8_t msr_delta_ = 0;  // MSR_DELTAS
    bool out_dtr_ = false, out_rts_ = false, out_break_ = false;
    LineFormat out_format_;
    uint64_t thr_writes_ = 0;
    uint64_t links_attached_ = 0, dtr_changes_ = 0;
};

}  // namespace pc

#endif
