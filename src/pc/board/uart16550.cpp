/*
 * Models the chip on a nanosecond clock, now_, which advance() moves from one event to the next.
 * Bytes written to THR wait in tx_, are shifted out through tsr_ and one character time later
 * reach the link or, in loopback, the receiver. Characters from the link are shifted in through
 * rsr_ and wait in rx_ until RBR is read. Interrupt sources are kept as flags that interrupt_id()
 * ranks and update_irq() turns into one line level, so a change to a flag must be followed by
 * update_irq() before control returns to the machine.
 */
#include "pc/board/uart16550.h"

#include <algorithm>


namespace pc {
namespace {

using namespace uart_bit;

// The speed at divisor 1; a divisor of 12 gives 9600 bps.
constexpr int64_t kInputClockHz = 115200;  // 1.8432 MHz / 16

uint8_t msr_lines_of(const ModemInputs &in) {
    return static_cast<uint8_t>((in.cts ? MSR_CTS : 0) | (in.dsr ? MSR_DSR : 0) | (in.ri ? MSR_RI : 0) |
                                (in.dcd ? MSR_DCD : 0));
}

}  // namespace

// link_ is not left null: a NullLink stands in when nothing is connected, so the other methods use
// it without a check.
Uart16550::Uart16550(UartType type) : type_(type), link_(std::make_unique<NullLink>()) { power_on(); }

// Resets registers and pending events but not the outputs the link last saw; set_type() calls
// drive_outputs() afterwards to bring those in line with the cleared MCR.
void Uart16550::power_on() {
    // What the BIOS leaves: 115 200 bps, 8 data bits, no parity, 1 stop bit.
    dll_ = 1;
    dlm_ = 0;
    lcr_ = LCR_WLS_MASK;  // 8 data bits
    ier_ = 0;
    mcr_ = 0;
    scr_ = 0;
    fifo_enabled_ = false;
    rx_trigger_ = 1;
    clear_rx();
    tx_.clear();
    lsr_errors_ = 0;
    last_rbr_ = 0;
    thre_pending_ = false;
    thre_due_ = kNever;
    two_in_fifo_ = false;
    thre_immediate_ = true;
    timeout_pending_ = false;
    rx_activity_ = now_;
    tsr_busy_ = false;
    rsr_busy_ = false;
    msr_delta_ = 0;
    thr_writes_ = 0;
}

void Uart16550::set_type(UartType type) {
    type_ = type;
    power_on();
    drive_outputs();
    pick_up_link();
    // pick_up_link() may have recorded changes against the previous lines; the new chip starts
    // without deltas.
    msr_delta_ = 0;
    update_irq();
}

void Uart16550::attach(std::unique_ptr<Link> link) {
    link_->shut_down();
    link_ = link ? std::move(link) : std::make_unique<NullLink>();
    ++links_attached_;
    // A line faster than 115 200 bps has the UART on a faster clock (as the
    // high-speed cards ran it at 4 or 8 times the PC's), started at divisor 1.
    clock_hz_ = kInputClockHz;
    if (std::optional<LineFormat> own = link_->own_format()) {
        if (own->bps > kInputClockHz && own->bps % kInputClockHz == 0) clock_hz_ = own->bps;
        // A speed the clock cannot divide exactly leaves the divisor as it was. 9600 gives 12 and
        // 300 gives 384, stored as 0x80 in dll_ and 1 in dlm_; 230400 first raises the clock and
        // gives 1; 56000 leaves a remainder and is passed over.
        if (own->bps > 0 && own->bps <= clock_hz_ && clock_hz_ % own->bps == 0) {
            uint16_t d = static_cast<uint16_t>(clock_hz_ / own->bps);
            dll_ = d & 0xFF;
            dlm_ = d >> 8;
        }
        uint8_t lcr = static_cast<uint8_t>(std::clamp(own->data_bits, 5, 8) - 5);
        if (own->stop_bits > 1) lcr |= LCR_STB;
        switch (own->parity) {
        case 'O': lcr |= LCR_PEN; break;
        case 'E': lcr |= LCR_PEN | LCR_EPS; break;
        case 'M': lcr |= LCR_PEN | LCR_STICK; break;
        case 'S': lcr |= LCR_PEN | LCR_EPS | LCR_STICK; break;
        default: break;
        }
        // Replacing the whole register also clears DLAB and the break bit.
        lcr_ = lcr;
    }
    // Sent without the comparison in format_changed(), because a new link has to be told even a
    // format equal to the last one.
    out_format_ = format();
    link_->set_format(out_format_);
    // With the recorded outputs inactive, drive_outputs() reports to the new link whichever of
    // them are active now.
    out_dtr_ = out_rts_ = out_break_ = false;
    drive_outputs();
    ModemInputs in = loopback() ? ModemInputs{} : link_->inputs();
    // Outside loopback this makes the new link's lines the baseline, so the exchange itself does
    // not show up as modem deltas.
    msr_lines_ = msr_lines_of(in);
    pick_up_link();
    update_irq();
}

std::unique_ptr<Link> Uart16550::lend_link() {
    // The character is delivered ahead of its time; an interrupt it causes reaches the line at the
    // next update_irq(), which give_back_link() makes.
    if (rsr_busy_) {
        rsr_busy_ = false;
        receive_char(rsr_);
    }
    std::unique_ptr<Link> lent = std::move(link_);
    link_ = std::make_unique<NullLink>();
    return lent;
}

// Unlike attach(), this keeps the divisor and frame and does not count as a new link.
void Uart16550::give_back_link(std::unique_ptr<Link> link) {
    link_ = link ? std::move(link) : std::make_unique<NullLink>();
    pick_up_link();
    update_irq();
}

void Uart16550::on_irq(std::function<void(bool)> sink) {
    irq_sink_ = std::move(sink);
    // update_irq() reports changes only, so a new sink has to be given the present level here.
    if (irq_sink_) irq_sink_(irq_level_);
}

// Counted in half bits so that 1.5 stop bits stay a whole number, 3.
int Uart16550::stop_half_bits() const {
    return (lcr_ & LCR_STB) ? ((lcr_ & LCR_WLS_MASK) == 0 ? 3 : 4) : 2;  // 1.5 stop bits with 5 data bits
}

// Start bit, data, parity and stop: 8 data bits without parity and 1 stop bit make 2 + 16 + 0 + 2
// = 20 half bits, or 10 bits.
int Uart16550::frame_half_bits() const {
    int data = (lcr_ & LCR_WLS_MASK) + 5;
    return 2 + 2 * data + ((lcr_ & LCR_PEN) ? 2 : 0) + stop_half_bits();
}

int64_t Uart16550::char_time_ns() const {
    uint16_t d = divisor();
    if (d == 0) return kNever;
    // Multiplying before dividing keeps the precision, and the largest frame and divisor, 24 *
    // 65535 * 10^9, still fit in 64 bits. Example: 20 half bits at divisor 12 take 1041666 ns.
    return static_cast<int64_t>(frame_half_bits()) * d * 1'000'000'000 / (2 * clock_hz_);
}

LineFormat Uart16550::format() const {
    LineFormat f;
    uint16_t d = divisor();
    f.bps = d ? static_cast<uint32_t>(clock_hz_ / d) : 0;
    f.data_bits = (lcr_ & LCR_WLS_MASK) + 5;
    // The 1.5 stop bits of a 5-bit frame are reported as 2.
    f.stop_bits = (lcr_ & LCR_STB) ? 2 : 1;
    if (!(lcr_ & LCR_PEN)) f.parity = 'N';
    else if (lcr_ & LCR_STICK) f.parity = (lcr_ & LCR_EPS) ? 'S' : 'M';
    else f.parity = (lcr_ & LCR_EPS) ? 'E' : 'O';
    return f;
}

// rx_errors_ counts entries of rx_, so the two are cleared together. Errors already shown in
// lsr_errors_ stay until LSR is read.
void Uart16550::clear_rx() {
    rx_.clear();
    rx_errors_ = 0;
}

bool Uart16550::rx_data_available() const {
    return fifo_enabled_ ? rx_.size() >= rx_trigger_ : !rx_.empty();
}

// Tests the sources from highest to lowest priority. The flags are set whether or not IER enables
// them, so a source masked now can still be reported once it is enabled.
uint8_t Uart16550::interrupt_id() const {
    if ((ier_ & IER_ELSI) && (lsr_errors_ & LSR_ERRORS)) return IIR_RLS;
    if (ier_ & IER_ERBFI) {
        if (fifo_enabled_ && timeout_pending_) return IIR_CTI;
        if (rx_data_available()) return IIR_RDA;
    }
    if ((ier_ & IER_ETBEI) && thre_pending_) return IIR_THRE;
    if ((ier_ & IER_EDSSI) && (msr_delta_ & MSR_DELTAS)) return IIR_MS;
    return IIR_NO_INT;
}

// Modem status has the identification 0, so a pending interrupt is recognised by the clear
// IIR_NO_INT bit and not by a non-zero value.
bool Uart16550::intr() const { return !(interrupt_id() & IIR_NO_INT); }

void Uart16550::update_irq() {
    // OUT2 enables the PC's interrupt driver; in loopback the chip holds its
    // OUT2 pin inactive, so nothing reaches the controller.
    bool level = intr() && (mcr_ & MCR_OUT2) && !loopback();
    if (level == irq_level_) return;
    // Stored before the call, so a sink that asks irq() sees the new level.
    irq_level_ = level;
    if (irq_sink_) irq_sink_(level);
}

// Reading changes state: RBR takes a character out, IIR can clear THRE, LSR clears the held errors
// and MSR the deltas.
uint8_t Uart16550::read(int offset) {
    using namespace uart_reg;
    uint8_t value = 0xFF;
    switch (offset & 7) {
    case rbr:
        if (lcr_ & LCR_DLAB) {
            value = dll_;
            break;
        }
        if (rx_.empty()) {
            // An empty receiver repeats the last character read and leaves the time-out alone.
            value = last_rbr_;
            break;
        }
        value = last_rbr_ = rx_.front().byte;
        if (rx_.front().errors) --rx_errors_;
        rx_.pop_front();
        if (!rx_.empty()) lsr_errors_ |= rx_.front().errors;  // the next one is at the top now
        rx_activity_ = now_;
        timeout_pending_ = false;
        break;
    case ier:
        value = (lcr_ & LCR_DLAB) ? dlm_ : ier_;
        break;
    case iir: {
        // Taken before anything is cleared. If a higher source is reported, THRE stays pending for
        // a later read.
        uint8_t id = interrupt_id();
        if (id == IIR_THRE) thre_pending_ = false;  // reading it reported, and so cleared, THRE
        value = static_cast<uint8_t>(id | (fifo_enabled_ ? IIR_FIFOS : 0));
        break;
    }
    case lcr:
        value = lcr_;
        break;
    case mcr:
        value = mcr_;
        break;
    case lsr: {
        value = static_cast<uint8_t>(lsr_errors_ & LSR_ERRORS);
        if (!rx_.empty()) value |= LSR_DR;
        if (tx_.empty()) value |= LSR_THRE;
        if (tx_.empty() && !tsr_busy_) value |= LSR_TEMT;
        // Unlike the held errors, this bit stays set while an entry with errors remains in the
        // FIFO.
        if (fifo_enabled_ && rx_errors_) value |= LSR_RCVR_FIFO_ERROR;
        lsr_errors_ = 0;
        break;
    }
    case msr:
        value = static_cast<uint8_t>(msr_lines_ | msr_delta_);
        msr_delta_ = 0;
        break;
    case scr:
        value = scr_;
        break;
    }
    update_irq();
    return value;
}

void Uart16550::write(int offset, uint8_t value) {
    using namespace uart_reg;
    switch (offset & 7) {
    case thr:
        if (lcr_ & LCR_DLAB) {
            dll_ = value;
            format_changed();
            break;
        }
        ++thr_writes_;
        if (tx_.size() < fifo_size()) tx_.push_back(value);
        else if (!fifo_enabled_) tx_.back() = value;  // a full THR is overwritten; a full FIFO drops it
        // Checked before start_tx() takes a character out: with an idle transmitter, three quick
        // writes are needed before two wait here at once.
        if (tx_.size() >= 2) two_in_fifo_ = true;
        // Cleared before start_tx(), which raises it again when the byte goes straight on into an
        // idle shift register.
        thre_pending_ = false;
        thre_due_ = kNever;
        start_tx();
        break;
    case ier: {
        if (lcr_ & LCR_DLAB) {
            dlm_ = value;
            format_changed();
            break;
        }
        uint8_t old = ier_;
        ier_ = value & IER_MASK;
        // Enabling the source while the holding register is empty raises it.
        if (!(old & IER_ETBEI) && (ier_ & IER_ETBEI) && tx_.empty()) thre_pending_ = true;
        break;
    }
    case fcr: {
        if (type_ != UartType::ns16550a) break;
        bool enable = value & FCR_FIFO_ENABLE;
        if (enable != fifo_enabled_) {  // switching mode empties both FIFOs
            bool had_tx = !tx_.empty();
            clear_rx();
            tx_.clear();
            timeout_pending_ = false;
            fifo_enabled_ = enable;
            thre_immediate_ = true;
            two_in_fifo_ = false;
            // Discarded bytes empty the holding register as sending would. With thre_immediate_
            // just set, the interrupt comes without delay.
            if (had_tx) holding_emptied();
        }
        if (!enable) break;  // the other bits are taken only with FIFO enable set
        if (value & FCR_RCVR_RESET) {
            clear_rx();
            timeout_pending_ = false;
            rx_activity_ = now_;
        }
        if ((value & FCR_XMIT_RESET) && !tx_.empty()) {
            tx_.clear();
            holding_emptied();
        }
        static constexpr std::size_t kTrigger[4] = {1, 4, 8, 14};
        // For example, 0x80 selects entry 2, a level of 8 characters.
        rx_trigger_ = kTrigger[(value & FCR_TRIGGER_MASK) >> FCR_TRIGGER_SHIFT];
        break;
    }
    case lcr: {
        uint8_t old = lcr_;
        lcr_ = value;
        // DLAB is not part of the frame, so opening or closing the divisor latch alone tells the
        // link nothing.
        if ((old ^ value) & LCR_FRAME_MASK) format_changed();
        if ((old ^ value) & LCR_SBRK) drive_outputs();
        break;
    }
    case mcr: {
        bool was_loop = loopback();
        mcr_ = value & MCR_MASK;
        drive_outputs();
        if (loopback() || was_loop) pick_up_link();  // the inputs' source may have changed
        break;
    }
    case scr:
        scr_ = value;
        break;
    default:  // LSR and MSR writes are the factory's test access
        break;
    }
    update_irq();
}

// The divisor is written in two halves, and the link hears of the value in between: going from 1
// to 384 low byte first passes through 128, or 900 bps, before 300 bps.
void Uart16550::format_changed() {
    LineFormat f = format();
    if (f == out_format_) return;
    out_format_ = f;
    link_->set_format(f);
    devices_changed();  // the link may have news for the next look
}

void Uart16550::drive_outputs() {
    // In loopback the modem-control outputs and the serial output are idle.
    bool dtr = (mcr_ & MCR_DTR) && !loopback();
    bool rts = (mcr_ & MCR_RTS) && !loopback();
    bool brk = (lcr_ & LCR_SBRK) && !loopback();
    if (dtr != out_dtr_ || rts != out_rts_) {
        if (dtr != out_dtr_) ++dtr_changes_;
        out_dtr_ = dtr;
        out_rts_ = rts;
        link_->set_control(dtr, rts, now_);
        devices_changed();
    }
    if (brk != out_break_) {
        out_break_ = brk;
        link_->set_break(brk, now_);
        devices_changed();
    }
}

// Deltas add up until MSR is read. RI counts when it goes off, the other lines on either edge.
void Uart16550::take_inputs(const ModemInputs &in) {
    uint8_t lines = msr_lines_of(in);
    uint8_t changed = lines ^ msr_lines_;
    if (changed & MSR_CTS) msr_delta_ |= MSR_DCTS;
    if (changed & MSR_DSR) msr_delta_ |= MSR_DDSR;
    if ((changed & MSR_RI) && !(lines & MSR_RI)) msr_delta_ |= MSR_TERI;
    if (changed & MSR_DCD) msr_delta_ |= MSR_DDCD;
    msr_lines_ = lines;
}

void Uart16550::pick_up_link() {
    if (loopback()) {
        // The outputs feed the inputs: RTS to CTS, DTR to DSR, OUT1 to RI, OUT2 to DCD.
        take_inputs(ModemInputs{bool(mcr_ & MCR_RTS), bool(mcr_ & MCR_DTR), bool(mcr_ & MCR_OUT1), bool(mcr_ & MCR_OUT2)});
        // The serial input is cut off: what arrives on the line is not received.
        RxItem lost;
        while (link_->receive(lost)) {
        }
        return;
    }
    take_inputs(link_->inputs());
    // One character is taken at a time; the rest wait in the link until the shift register is
    // free.
    if (!rsr_busy_ && link_->rx_ready()) start_rx();
}

void Uart16550::start_rx() {
    if (!link_->receive(rsr_)) return;
    rsr_busy_ = true;
    // With a divisor of 0 the character time is kNever, so this sum must saturate and not wrap.
    rx_done_ = add_sat(now_, char_time_ns());
}

void Uart16550::receive_char(const RxItem &item) {
    if (rx_.size() >= fifo_size()) {
        lsr_errors_ |= LSR_OE;
        if (!fifo_enabled_) {  // the 16450 overwrites RBR; the 16550 loses the new one
            // The overwritten entry leaves the error count before its replacement is stored.
            if (rx_.back().errors) --rx_errors_;
            if (item.errors) ++rx_errors_;
            rx_.back() = item;
            lsr_errors_ |= item.errors;
        }
    } else {
        rx_.push_back(item);
        if (item.errors) ++rx_errors_;
        // Errors of characters further back appear in LSR when read() brings them to the top.
        if (rx_.size() == 1) lsr_errors_ |= item.errors;  // at the top: shown in LSR
    }
    if (!timeout_pending_) rx_activity_ = now_;
}

void Uart16550::start_tx() {
    if (tsr_busy_ || tx_.empty()) return;
    tsr_ = tx_.front();
    tx_.pop_front();
    tsr_busy_ = true;
    tx_done_ = add_sat(now_, char_time_ns());
    // The holding register is empty as soon as its last character moves to the shift register, a
    // character time before that one has left.
    if (tx_.empty()) holding_emptied();
}

void Uart16550::holding_emptied() {
    // The 16550A holds back the FIFO-empty interrupt by one character time
    // less the stop bits when the FIFO never held two characters since the
    // last one, except for the first after FIFO mode changed.
    if (!fifo_enabled_ || two_in_fifo_ || thre_immediate_) {
        thre_pending_ = true;
        thre_due_ = kNever;
    } else {
        int64_t ct = char_time_ns();
        // With 20 half bits at divisor 12, the delay is 1041666 - 104166 = 937500 ns.
        thre_due_ = ct == kNever ? kNever : now_ + ct - ct * stop_half_bits() / frame_half_bits();
    }
    two_in_fifo_ = false;
    thre_immediate_ = false;
}

// At or above the trigger level the data-available interrupt already calls for service, so no
// time-out is needed.
bool Uart16550::timeout_armed() const {
    return fifo_enabled_ && !timeout_pending_ && !rx_.empty() && rx_.size() < rx_trigger_;
}

// Worked out afresh from the current format, so a change of speed also moves a time-out already
// running.
int64_t Uart16550::timeout_at() const {
    int64_t ct = char_time_ns();
    return ct == kNever ? kNever : add_sat(rx_activity_, 4 * ct);
}

int64_t Uart16550::next_internal_event() const {
    int64_t t = thre_due_;
    if (tsr_busy_) t = std::min(t, tx_done_);
    if (rsr_busy_) t = std::min(t, rx_done_);
    if (timeout_armed()) t = std::min(t, timeout_at());
    return t;
}

void Uart16550::run_events_at_now() {
    if (tsr_busy_ && tx_done_ <= now_) {
        tsr_busy_ = false;
        // The character has already spent its time in tsr_, so it enters rx_ directly without
        // passing through rsr_.
        if (loopback()) receive_char(RxItem{tsr_, 0});
        else link_->transmit(tsr_, now_);
        start_tx();
    }
    if (rsr_busy_ && rx_done_ <= now_) {
        rsr_busy_ = false;
        receive_char(rsr_);
        if (!loopback() && link_->rx_ready()) start_rx();
    }
    // Comes after the receive step, so a character landing at this moment restarts the time-out
    // first.
    if (timeout_armed() && timeout_at() <= now_) timeout_pending_ = true;
    if (thre_due_ <= now_) {
        thre_due_ = kNever;
        thre_pending_ = true;
    }
}

// Handles each event at its own time, the link's first when both fall together, and updates the
// interrupt line after each, so the sink also sees pulses that begin and end before `t`.
void Uart16550::advance(int64_t t) {
    for (;;) {
        int64_t internal = next_internal_event();
        int64_t external = link_->next_event_ns();
        int64_t next = std::min(internal, external);
        if (next > t) break;
        // Time does not run backwards: an event already past is handled at now_.
        if (next > now_) now_ = next;
        if (external <= internal) {
            link_->advance(now_);
            pick_up_link();
            if (link_->next_event_ns() <= now_ && internal > now_) break;  // a link that does not move on
        } else {
            run_events_at_now();
        }
        update_irq();
    }
    if (t > now_) now_ = t;
    link_->advance(now_);
    if (link_has_news()) pick_up_link();
    update_irq();
}

bool Uart16550::link_has_news() const {
    if (!rsr_busy_ && link_->rx_ready()) return true;  // a character to start receiving
    // In loopback the MCR drives the lines. Comparing them with the link's could report news that
    // pick_up_link() never settles.
    if (loopback()) return false;
    ModemInputs in = link_->inputs();
    return msr_lines_of(in) != msr_lines_;
}

int64_t Uart16550::next_event_ns() const {
    // News is due at once, so the caller is told the present time.
    if (link_has_news()) return now_;
    return std::min(next_internal_event(), link_->next_event_ns());
}

void Uart16550::take_from_link() {
    pick_up_link();
    update_irq();
}

}  // namespace pc
