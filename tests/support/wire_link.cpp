/*
 * Lets the test read back sent bytes without their times, and hands the characters it fed to the
 * UART in order.
 */
#include "support/wire_link.h"

namespace pc {

std::vector<uint8_t> WireLink::sent_bytes() const {
    std::vector<uint8_t> bytes;
    bytes.reserve(sent_.size());
    for (const Sent &s : sent_) bytes.push_back(s.byte);
    return bytes;
}

void WireLink::set_control(bool dtr, bool rts, int64_t) {
    dtr_ = dtr;
    rts_ = rts;
}

// On an empty queue `item` is left unchanged.
bool WireLink::receive(RxItem &item) {
    if (rx_.empty()) return false;
    item = rx_.front();
    rx_.pop_front();
    return true;
}

}  // namespace pc
