#include "pc/line_pacer.h"

#include <algorithm>

#include "pc/board/uart16550.h"
#include "pc/timing.h"

namespace pc {
namespace {

using timing::kRxLatencyNs;
using timing::kRxMarginChars;
using timing::kRxPaceChars;
using timing::kStreamGapNs;
using timing::kStreamLagChars;
using timing::kStreamLagNs;
using timing::kTxLatencyNs;

}  // namespace

void LinePacer::follow_uart() const {
    if (uart_.links_attached() != links_seen_) {
        links_seen_ = uart_.links_attached();
        rest_until_ = 0;
        streaming_ = false;
    }
    if (uart_.dtr_changes() != dtr_changes_seen_) {
        dtr_changes_seen_ = uart_.dtr_changes();
        rest_until_ = 0;  // a new connection is waited on at once
    }
}

int64_t LinePacer::rest_end_ahead() const { return rest_until_ > uart_.now_ns() ? rest_until_ : kNever; }

void LinePacer::advance(int64_t now_ns) { uart_.advance(now_ns); }

int64_t LinePacer::next_event_ns() const { return uart_.next_event_ns(); }

int64_t LinePacer::tx_wake_by() const {
    int64_t w = std::min(uart_.thre_due_ns(), uart_.link().wake_by_ns());
    if (uart_.tx_shifting()) {
        // The holding register empties (a transmitter interrupt) when the last
        // character in the FIFO moves on; one that only leaves the shift
        // register may reach the link a little late.
        int64_t ct = uart_.char_time_ns();
        int64_t done = uart_.tx_shift_done_ns();
        std::size_t level = uart_.tx_level();
        if (level != 0) w = std::min(w, add_sat(done, ct == kNever ? kNever : ct * static_cast<int64_t>(level - 1)));
        else w = std::min(w, add_sat(done, kTxLatencyNs));
    }
    return w;
}

int64_t LinePacer::uart_wake_by() const {
    if (uart_.link_has_news()) return uart_.now_ns();
    int64_t w = std::min(tx_wake_by(), uart_.rx_timeout_ns());
    if (uart_.rx_shifting()) {
        // A received character may wait in the FIFO up to kRxLatencyNs, never
        // within kRxMarginChars of an overrun.
        int64_t ct = uart_.char_time_ns();
        int64_t done = uart_.rx_shift_done_ns();
        int64_t room = static_cast<int64_t>(uart_.rx_capacity()) - static_cast<int64_t>(uart_.rx_level());
        int64_t latest = done;
        if (ct != kNever && room > kRxMarginChars) latest = add_sat(done, (room - kRxMarginChars) * ct);
        w = std::min(w, std::min(latest, add_sat(done, kRxLatencyNs)));
    }
    return w;
}

int64_t LinePacer::wake_by_ns() const {
    follow_uart();
    return std::min(uart_wake_by(), rest_end_ahead());
}

int64_t LinePacer::catch_up_by_ns() const {
    follow_uart();
    if (!streaming_ || uart_.link_has_news()) return wake_by_ns();
    // The machine steps through the receiver's events when it looks, so only
    // how late what it shows may be counts.
    int64_t rx = std::min(rest_end_ahead(), uart_.rx_timeout_ns());
    if (uart_.rx_shifting()) rx = std::min(rx, uart_.rx_shift_done_ns());
    // On a fast line the lag is bounded by the driver's ring as well.
    int64_t ct = uart_.char_time_ns();
    int64_t lag = ct == kNever ? kStreamLagNs : std::min(kStreamLagNs, kStreamLagChars * ct);
    return std::min(tx_wake_by(), add_sat(rx, lag));
}

int64_t LinePacer::look_at_ns() const {
    follow_uart();
    return input_rests_ ? rest_until_ : kNever;
}

void LinePacer::add_pollfds(std::vector<pollfd> &fds) {
    follow_uart();
    std::size_t first = fds.size();
    uart_.link().add_pollfds(fds);
    input_rests_ = uart_.now_ns() < rest_until_;
    if (input_rests_) {
        for (std::size_t i = first; i < fds.size(); ++i) fds[i].events &= static_cast<short>(~POLLIN);
    }
}

void LinePacer::pollfds_ready(const pollfd *fds, std::size_t count, int64_t now_ns) {
    uart_.advance(now_ns);
    follow_uart();
    if (!streaming_) end_rest_before_next_wake();
    Link &link = uart_.link();
    std::size_t held = link.rx_held();
    // A link whose input rests still learns of a hang-up or error: poll
    // reports those whatever was asked, and each link reads on them.
    link.pollfds_ready(fds, count, uart_.now_ns());
    if (link.rx_held() > held) {
        // Data again soon after the last rest ended: the far end keeps sending.
        streaming_ = rest_until_ != 0 && uart_.now_ns() - rest_until_ <= kStreamGapNs;
        rest_input();
    }
    uart_.take_from_link();
}

void LinePacer::end_rest_before_next_wake() {
    // A rest that would end before the machine next looks at the FIFO for
    // its own sake is ended now: the link is read while the machine is awake
    // anyway, rather than with a wake-up of its own a little later.
    int64_t now = uart_.now_ns();
    if (!input_rests_ || rest_until_ <= now || !uart_.rx_shifting()) return;
    int64_t ct = uart_.char_time_ns();
    if (ct == kNever) return;
    int64_t done = uart_.rx_shift_done_ns();
    int64_t room = static_cast<int64_t>(uart_.rx_capacity()) - kRxMarginChars;
    int64_t next_look = std::min(add_sat(done, room * ct), add_sat(done, kRxLatencyNs));
    if (rest_until_ < next_look) rest_until_ = now;
}

void LinePacer::rest_input() {
    // The link's descriptors are not waited on for input again until what it
    // now holds for the serial input is nearly shifted in; a trickle is
    // gathered for kRxLatencyNs, leaving the line idle for less than the
    // FIFO time-out.
    int64_t ct = uart_.char_time_ns();
    if (ct == kNever) return;
    int64_t now = uart_.now_ns();
    int64_t start = uart_.rx_shifting() ? uart_.rx_shift_done_ns() : now;
    int64_t dry = add_sat(start, ct * static_cast<int64_t>(uart_.link().rx_held()));
    int64_t early = dry - kRxPaceChars * ct;
    int64_t late = std::min(add_sat(now, kRxLatencyNs), add_sat(dry, kRxPaceChars * ct));
    rest_until_ = std::max(early, late);
    input_rests_ = rest_until_ > now;
}

}  // namespace pc
