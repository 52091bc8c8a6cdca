// Any phone field dialled through the built-in modem: a host and port that
// reach the network only when the field plainly names them, and a result
// for every other field.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/links/hayes.h"

namespace {

struct Recorder : pc::HayesModem::Network {
    std::vector<std::pair<std::string, int>> dials;
    int ssh_dials = 0;
    void dial(const std::string &host, int port, int) override { dials.emplace_back(host, port); }
    void dial_ssh(const pc::SshAddress &, int) override { ++ssh_dials; }
    void hang_up() override {}
    void send(const std::string &) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // A phone field: at most a command line, no line end inside it.
    std::string field(reinterpret_cast<const char *>(data), size < 200 ? size : 200);
    for (char &c : field)
        if (c == '\r' || c == '\n' || c == '\b') c = ' ';
    Recorder net;
    pc::HayesModem modem(net, 115200);
    for (char c : std::string("ATE0\r")) modem.from_dte(static_cast<uint8_t>(c), 0);
    modem.take_output();
    for (char c : "ATDT" + field + "\r") modem.from_dte(static_cast<uint8_t>(c), 0);
    std::string said = modem.take_output();
    if (net.dials.size() + static_cast<std::size_t>(net.ssh_dials) > 1) __builtin_trap();
    if (net.ssh_dials) return modem.dialling() ? 0 : (__builtin_trap(), 0);  // an ssh: field, its own parser
    if (net.dials.empty()) {
        // Not dialled: the modem says why, with a result of its own.
        bool result = said.find("\r\nERROR\r\n") != std::string::npos ||
                      said.find("\r\nNO DIALTONE\r\n") != std::string::npos ||
                      said.find("\r\nNO CARRIER\r\n") != std::string::npos;  // an ssh: field refused
        if (!result) __builtin_trap();
        if (!modem.dialling() && modem.dcd()) __builtin_trap();
        return 0;
    }
    const auto &[host, port] = net.dials[0];
    if (!said.empty()) __builtin_trap();  // the outcome comes later
    if (port < 1 || port > 65535) __builtin_trap();
    if (host.empty() || field.find(host) == std::string::npos) __builtin_trap();
    for (char c : host) {
        unsigned char u = static_cast<unsigned char>(c);
        if (c == ' ' || u < 0x20) __builtin_trap();
    }
    if (!modem.dialling()) __builtin_trap();
    // Every outcome is reported, each with its word.
    modem.failure_cause("Host not found: " + host);
    modem.call_result(pc::HayesModem::Result::no_carrier);
    said = modem.take_output();
    if (said != "\r\nHost not found: " + host + "\r\nNO CARRIER\r\n") __builtin_trap();
    return 0;
}
