#include "pc/links/tcp_link.h"

namespace pc {

void TcpLink::shut_down() {
    connection_.close();
    in_.clear();
    dtr_ = false;
}

void TcpLink::set_control(bool dtr, bool, int64_t) {
    if (dtr == dtr_) return;
    dtr_ = dtr;
    in_.clear();
    if (dtr) connection_.open(host_, port_);
    else connection_.close();  // what the socket takes at once still goes
}

std::optional<LineFormat> TcpLink::own_format() {
    if (!speed_) return std::nullopt;
    LineFormat f;
    f.bps = speed_;
    return f;
}

ModemInputs TcpLink::inputs() const {
    // When the far end has gone, what it sent before still reaches the UART;
    // the carrier drops once that has been taken.
    bool up = state() == State::connected || (state() == State::closed && !in_.empty());
    bool cts = up && connection_.unsent() < TcpConnection::kSendLimit;
    return ModemInputs{cts, up, false, up};
}

}  // namespace pc
