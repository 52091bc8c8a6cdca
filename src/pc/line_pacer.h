// When the machine reads a COM port's link, and how late it may look at the
// UART: the read and delivery policy of pc/timing.h, between the UART and its
// link. The UART is a chip and knows nothing of descriptors; it
// answers how much its receiver can take and by when it needs the next
// character. This is the machine's device for the port: it brings the UART
// up to time and hands the link's descriptors to the machine's waits.
//
// - A read takes what the link's descriptors have; afterwards they rest
//   (left out of the waits for input) until what the link now holds is
//   nearly shifted in (kRxPaceChars), a trickle being gathered for up to
//   kRxLatencyNs, so the line never idles long enough for a FIFO time-out.
// - A rest that would end just before the machine looks at the FIFO anyway
//   ends at that look, so one wake-up serves both.
// - Data again within kStreamGapNs of a rest's end means the far end keeps
//   sending: the machine may then look up to kStreamLagNs late and step
//   through what it missed.
// - A fresh link, or a change of DTR (a new connection), is read at once.
// - Otherwise the machine looks no later than nothing is lost: a received
//   character waits in the FIFO up to kRxLatencyNs, never within
//   kRxMarginChars of an overrun; a character sent reaches the link at most
//   kTxLatencyNs after it left the shift register.
#ifndef PC_LINE_PACER_H
#define PC_LINE_PACER_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pc/machine.h"

namespace pc {

class Uart16550;

class LinePacer : public Device {
public:
    explicit LinePacer(Uart16550 &uart) : uart_(uart) {}

    void advance(int64_t now_ns) override;
    int64_t next_event_ns() const override;
    int64_t wake_by_ns() const override;
    int64_t catch_up_by_ns() const override;
    int64_t look_at_ns() const override;
    void add_pollfds(std::vector<pollfd> &fds) override;
    void pollfds_ready(const pollfd *fds, std::size_t count, int64_t now_ns) override;

private:
    void follow_uart() const;  // a new link or a DTR change ends a rest
    int64_t rest_end_ahead() const;  // the rest's end when still to come, else kNever
    int64_t tx_wake_by() const;      // the latest look the transmitter and the link need
    int64_t uart_wake_by() const;    // the latest look that loses nothing
    void rest_input();
    void end_rest_before_next_wake();

    Uart16550 &uart_;
    mutable uint64_t links_seen_ = 0, dtr_changes_seen_ = 0;
    mutable int64_t rest_until_ = 0;  // the link's input is not waited on before this
    mutable bool streaming_ = false;  // the link's input kept coming
    bool input_rests_ = false;        // the link's input is left out of the waits
};

}  // namespace pc

#endif
