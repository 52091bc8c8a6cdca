// The telnet protocol as the built-in modem speaks it to a telnet far end:
// commands and option negotiation taken out of the data, answers produced.
#ifndef PC_TELNET_H
#define PC_TELNET_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace pc {

class Telnet {
public:
    // Bytes from the far end, in pieces of any size: their data goes to `data`,
    // the answers to negotiation go to `reply`, to be sent back.
    void from_network(const uint8_t *in, std::size_t length, std::string &data, std::string &reply);

    // Data for the far end, with IAC doubled; while we do not send BINARY, a CR
    // not followed by LF goes out as CR NUL (the NUL with the byte after it).
    void to_network(const uint8_t *in, std::size_t length, std::string &out);

    // While the far end's urgent data is pending (a Synch, RFC 854), data is
    // dropped up to the DM; commands still count.
    void set_synch(bool pending) { synch_ = pending; }

    // The far end has asked us to send BINARY, and we agreed.
    bool binary_out() const { return ours_[kBinary]; }

    static constexpr uint8_t IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, DM = 242, SE = 240;
    static constexpr uint8_t kBinary = 0, kEcho = 1, kSga = 3, kTtype = 24, kNaws = 31;

private:
    enum class State { data, cr, iac, verb, sb, sb_iac };

    void negotiate(uint8_t verb, uint8_t option, std::string &reply);
    void subnegotiation_end(std::string &reply);

    State state_ = State::data;
    uint8_t verb_ = 0;
    std::string sb_;  // the subnegotiation being read, option first
    std::array<bool, 256> ours_{}, theirs_{};            // options in effect
    std::array<bool, 256> answered_will_{}, answered_do_{};
    bool synch_ = false;
    bool cr_sent_ = false;  // a CR went out as text; what follows it decides on the NUL
};

}  // namespace pc

#endif
