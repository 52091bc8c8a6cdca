// Any bytes from the computer, and any call outcomes, keep the modem sound.
#include <cstddef>
#include <cstdint>
#include <string>

#include "pc/links/hayes.h"

namespace {
struct NullNetwork : pc::HayesModem::Network {
    void dial(const std::string &, int, int) override {}
    void dial_ssh(const pc::SshAddress &, int) override {}
    void hang_up() override {}
    void send(const std::string &) override {}
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    NullNetwork net;
    pc::HayesModem modem(net, 115200);
    int64_t now = 0;
    for (size_t i = 0; i < size; ++i) {
        uint8_t b = data[i];
        now += (b & 0x0F) * 50'000'000;
        // A few bytes steer the far end instead of being typed.
        if (b == 0xF1) modem.call_result(pc::HayesModem::Result::connect);
        else if (b == 0xF2) modem.remote_closed();
        else if (b == 0xF3) modem.dtr(i % 2, now);
        else if (b == 0xF4) modem.from_network("data");
        else modem.from_dte(b, now);
        modem.tick(now);
        // A full command line (255 characters) of ATI answers is the most one
        // byte can bring out: about 26 bytes a command.
        if (modem.take_output().size() > 8192) __builtin_trap();
    }
    return 0;
}
