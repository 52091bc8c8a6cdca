// Any bytes from a terminal decode safely into keys, the same keys whether
// they arrive at once or a byte at a time; libtickit is never left holding
// part of a sequence, so pieces fed to it always fit its buffer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/host/tty_keys.h"

namespace {

const char *const kTerms[] = {"xterm-256color", "linux", "rxvt-unicode-256color", "screen"};

// The decoder must hold nothing of its own once its rewriting holds nothing.
void check_settled(pc::KeyDecoder &decoder) {
    if (decoder.held_bytes() == 0 && decoder.check_timeout() != -1) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    pc::KeyFlavour flavour = pc::key_flavour_for(kTerms[data[0] & 3], (data[0] & 4) ? 0x08 : 0x7F);
    const char *bytes = reinterpret_cast<const char *>(data + 1);
    size_t length = size - 1;

    pc::KeyDecoder at_once(flavour);
    at_once.feed(bytes, length);
    check_settled(at_once);

    pc::KeyDecoder one_by_one(flavour);
    for (size_t i = 0; i < length; ++i) {
        one_by_one.feed(bytes + i, 1);
        check_settled(one_by_one);
    }
    if (at_once.take_keys() != one_by_one.take_keys()) __builtin_trap();
    if (at_once.held_bytes() != one_by_one.held_bytes()) __builtin_trap();

    // What the wait for the rest of a sequence gives up on is decoded as safely.
    std::string chars, out;
    pc::whole_utf8(std::string(bytes, length), true, chars);
    pc::rewrite_key_bytes(chars, true, flavour, out);
    pc::KeyDecoder given_up(flavour);
    given_up.feed(out.data(), out.size());
    check_settled(given_up);
    if (given_up.take_keys().size() > length) __builtin_trap();
    return 0;
}
