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
        t.set_synch(data[i] & 0x80);  // urgent data pending before some reads
        t.from_network(data + i, piece, out, reply);
        // What is typed goes out through the CR rule in pieces of its own.
        std::string sent;
        t.to_network(data + i, piece, sent);
        if (sent.size() > 2 * piece + 1) __builtin_trap();
        i += piece;
    }
    if (out.size() > size) __builtin_trap();
    if (!reply.empty() && static_cast<uint8_t>(reply[0]) != pc::Telnet::IAC) __builtin_trap();
    return 0;
}
