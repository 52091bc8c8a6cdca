#include "book/chunks.h"

#include <algorithm>

namespace book {

bool Chunks::more() {
    if (at_end()) return false;
    // What is used goes; what is not moves to the front.
    buffer_.erase(0, used_);
    base_ += used_;
    used_ = 0;
    // A row longer than a piece doubles what is read, so the readers' scans
    // from its start add up to its length once, not once a piece.
    std::size_t had = buffer_.size();
    std::size_t want = std::max(piece_, had);
    buffer_.resize(had + want);
    in_->read(buffer_.data() + had, static_cast<std::streamsize>(want));
    std::size_t got = static_cast<std::size_t>(in_->gcount());
    buffer_.resize(had + got);
    if (got < want) end_ = true;
    return got > 0;
}

void Chunks::SkipByteOrderMark() {
    while (text().size() < 3 && more()) {
    }
    if (text().substr(0, 3) == "\xEF\xBB\xBF") use(3);
}

}  // namespace book
