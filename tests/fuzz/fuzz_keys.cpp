// Any bytes from a terminal decode safely into keys, and into the same keys
// wherever the reads end: at once, in two reads split at any point, or a byte
// at a time; libtickit is never left holding part of a sequence, so pieces
// fed to it always fit its buffer.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "pc/host/tty_keys.h"

namespace {

const char *const kTerms[] = {"xterm-256color", "linux", "rxvt-unicode-256color", "screen"};

// Short inputs are split at every point. In longer ones the points that can
// matter are inside a sequence or a character: up to 16 bytes after an Esc,
// 3 after a byte of 80h and over, and (for a control string of up to 512
// bytes) every 37th; a cut inside plain text finds nothing new and costs a
// decoder.
constexpr std::size_t kAllSplitsUpTo = 64;
constexpr std::size_t kEscReach = 16;
constexpr std::size_t kCharReach = 3;
constexpr std::size_t kSplitStride = 37;

bool worth_splitting(std::string_view in, std::size_t at) {
    if (in.size() <= kAllSplitsUpTo || at % kSplitStride == 0) return true;
    for (std::size_t back = 1; back <= kEscReach && back <= at; ++back) {
        auto c = static_cast<unsigned char>(in[at - back]);
        if (c == 0x1B || (c >= 0x80 && back <= kCharReach)) return true;
    }
    return false;
}

// The decoder must hold nothing of its own once its rewriting holds nothing.
void check_settled(pc::KeyDecoder &decoder) {
    if (decoder.held_bytes() == 0 && decoder.check_timeout() != -1) __builtin_trap();
}

struct Decoded {
    std::vector<uint16_t> keys;   // before the wait for the rest ends
    std::size_t held = 0;
    std::vector<uint16_t> after;  // once it has
};

// `in` fed in reads of the given lengths (the last read takes the rest).
Decoded decode(const pc::KeyFlavour &flavour, std::string_view in, const std::vector<std::size_t> &reads) {
    pc::KeyDecoder decoder(flavour);
    std::size_t at = 0;
    for (std::size_t length : reads) {
        decoder.feed(in.data() + at, length);
        check_settled(decoder);
        at += length;
    }
    decoder.feed(in.data() + at, in.size() - at);
    check_settled(decoder);
    Decoded d;
    d.keys = decoder.take_keys();
    d.held = decoder.held_bytes();
    decoder.finish();
    check_settled(decoder);
    d.after = decoder.take_keys();
    if (decoder.held_bytes() != 0) __builtin_trap();
    // No key comes from nothing: each takes one byte at least.
    if (d.keys.size() + d.after.size() > in.size()) __builtin_trap();
    return d;
}

void expect_same(const Decoded &a, const Decoded &b) {
    if (a.keys != b.keys || a.held != b.held || a.after != b.after) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    pc::KeyFlavour flavour = pc::key_flavour_for(kTerms[data[0] & 3], (data[0] & 4) ? 0x08 : 0x7F);
    std::string_view in(reinterpret_cast<const char *>(data + 1), size - 1);

    Decoded whole = decode(flavour, in, {});
    expect_same(whole, decode(flavour, in, std::vector<std::size_t>(in.size(), 1)));
    for (std::size_t split = 1; split < in.size(); ++split) {
        if (worth_splitting(in, split)) expect_same(whole, decode(flavour, in, {split}));
    }
    return 0;
}
