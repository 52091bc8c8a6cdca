// Input taken a piece at a time: the readers see the bytes not yet used, ask
// for more when a row or line runs past them, and say what they are done
// with, so that memory holds a piece and the longest row, not the file.
#ifndef BOOK_CHUNKS_H
#define BOOK_CHUNKS_H

#include <cstddef>
#include <istream>
#include <string>
#include <string_view>

namespace book {

class Chunks {
public:
    static constexpr std::size_t kPiece = std::size_t{1} << 16;

    explicit Chunks(std::istream &in, std::size_t piece = kPiece) : in_(&in), piece_(piece) {}
    // All of the input at once, nothing more to read.
    explicit Chunks(std::string_view whole) : whole_(whole) {}

    // From the first byte not yet used to the last one read.
    std::string_view text() const {
        return in_ ? std::string_view(buffer_).substr(used_) : whole_.substr(used_);
    }
    // Where text() starts in the input.
    std::size_t base() const { return base_ + used_; }
    bool at_end() const { return !in_ || end_; }
    // Reads another piece onto the end of text(); false when there is none.
    bool more();
    // The first `n` bytes of text() are done with.
    void use(std::size_t n) { used_ += n; }
    // Steps over a UTF-8 byte order mark at the start of the input.
    void SkipByteOrderMark();
    // Whether reading stopped at an error rather than at the end.
    bool failed() const { return in_ && in_->bad(); }

private:
    std::istream *in_ = nullptr;
    std::string_view whole_;
    std::string buffer_;
    std::size_t piece_ = kPiece;
    std::size_t used_ = 0;  // in buffer_ (or whole_)
    std::size_t base_ = 0;  // the input's offset of buffer_[0]
    bool end_ = false;
};

}  // namespace book

#endif
