/*
 * Hands out received characters from two sources in a fixed order, the given back queue before the
 * inner link, to whichever side may read.
 */
#include "pc/links/link_tap.h"

namespace pc {

std::size_t LinkTap::read(uint8_t *out, std::size_t size) {
    std::size_t n = 0;
    RxItem item;
    while (n < size && !head_.empty()) {
        out[n++] = head_.front().byte;
        head_.pop_front();
    }
    // Line errors mean nothing to a program reading a byte stream.
    while (n < size && inner_->receive(item)) out[n++] = item.byte;
    return n;
}

void LinkTap::give_back(const uint8_t *bytes, std::size_t count) {
    // Pushed last byte first: giving back A, B ahead of a queued C leaves A, B, C.
    for (std::size_t i = count; i-- > 0;) head_.push_front(RxItem{bytes[i], 0});
}

bool LinkTap::receive(RxItem &item) {
    if (diverted_) return false;
    if (!head_.empty()) {
        item = head_.front();
        head_.pop_front();
        return true;
    }
    return inner_->receive(item);
}

}  // namespace pc
