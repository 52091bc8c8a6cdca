#include "book/chunks.h"

namespace book {

bool Chunks::more() {
    if (at_end()) return false;
    // What is used goes; what is not moves to the front.
    buffer_.erase(0, used_);
    base_ += used_;
    used_ = 0;
    std::size_t had = buffer_.size();
    buffer_.resize(had + piece_);
    in_->read(buffer_.data() + had, static_cast<std::streamsize>(piece_));
    std::size_t got = static_cast<std::size_t>(in_->gcount());
    buffer_.resize(had + got);
    if (got < piece_) end_ = true;
    return got > 0;
}

void Chunks::SkipByteOrderMark() {
    while (text().size() < 3 && more()) {
    }
    if (text().substr(0, 3) == "\xEF\xBB\xBF") use(3);
}

}  // namespace book
