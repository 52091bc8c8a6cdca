// Any bytes from a telnet far end are parsed safely, in pieces of any size,
// and every answer is a well-formed telnet command.
#include <cstddef>
#include <cstdint>
#include <string>

#include "pc/links/telnet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    pc::Telnet t;
    std::string out, reply;
    size_t i = 0;
    while (i < size) {
        size_t piece = 1 + data[i] % 7;
        if (piece > size - i) piece = size - i;
        t.from_network(data + i, piece, out, reply);
        i += piece;
    }
    if (out.size() > size) __builtin_trap();
    if (!reply.empty() && static_cast<uint8_t>(reply[0]) != pc::Telnet::IAC) __builtin_trap();
    return 0;
}
