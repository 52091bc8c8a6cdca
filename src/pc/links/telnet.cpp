/*
 * Filters a telnet stream in both directions, appending to strings the caller supplies and doing
 * no input or output itself. Incoming bytes go one at a time through a state machine kept in the
 * object, so a command may be split anywhere between two calls. Completed commands update the
 * tables of options in effect and may append an answer. Those tables steer the data paths in turn:
 * binary mode, held separately for each direction, switches off the special treatment of NUL after
 * CR.
 */
#include "pc/links/telnet.h"

namespace pc {
namespace {

constexpr std::size_t kMaxSubnegotiation = 512;  // longer ones are cut, still skipped to SE

void command(std::string &out, uint8_t verb, uint8_t option) {
    out += static_cast<char>(Telnet::IAC);
    out += static_cast<char>(verb);
    out += static_cast<char>(option);
}

}  // namespace

void Telnet::to_network(const uint8_t *in, std::size_t length, std::string &out) {
    for (std::size_t i = 0; i < length; ++i) {
        // The UART sends a byte at a time, so the CR goes at once and its NUL
        // waits to see whether an LF comes next.
        if (cr_sent_ && in[i] != '\n') out += '\0';
        // Kept across calls: CR then `a` in two calls gives CR, then NUL `a`. In CR CR the second
        // first brings out the NUL owed to the first, then owes one itself.
        cr_sent_ = in[i] == '\r' && !binary_out();
        out += static_cast<char>(in[i]);
        if (in[i] == IAC) out += static_cast<char>(IAC);
    }
}

void Telnet::from_network(const uint8_t *in, std::size_t length, std::string &data, std::string &reply) {
    for (std::size_t i = 0; i < length; ++i) {
        uint8_t b = in[i];
        switch (state_) {
        case State::cr:
            // Left before the byte is looked at, so whatever follows a CR is handled as usual: LF
            // is kept, another CR returns here, IAC starts a command.
            state_ = State::data;
            if (b == 0 && !theirs_[kBinary]) break;  // CR NUL is a bare CR, except in binary
            [[fallthrough]];
        case State::data:
            if (b == IAC) {
                state_ = State::iac;
            } else if (!synch_) {
                data += static_cast<char>(b);
                if (b == '\r') state_ = State::cr;
            }
            break;
        case State::iac:
            if (b == IAC) {
                if (!synch_) data += static_cast<char>(IAC);
                state_ = State::data;
            } else if (b == DM) {
                synch_ = false;
                state_ = State::data;
            } else if (b >= WILL) {
                // IAC was taken above, so only 251 to 254 get here: WILL, WONT, DO and DONT, each
                // followed by an option byte.
                verb_ = b;
                state_ = State::verb;
            } else if (b == SB) {
                sb_.clear();
                state_ = State::sb;
            } else {
                state_ = State::data;  // NOP, GA, AYT and the rest: nothing to do
            }
            break;
        case State::verb:
            negotiate(verb_, b, reply);
            state_ = State::data;
            break;
        case State::sb:
            if (b == IAC) state_ = State::sb_iac;
            else if (sb_.size() < kMaxSubnegotiation) sb_ += static_cast<char>(b);
            break;
        case State::sb_iac:
            if (b == SE) {
                subnegotiation_end(reply);
                state_ = State::data;
            } else {
                // A doubled IAC stands for one 255 in the contents. Only IAC SE ends the
                // subnegotiation; after any other pair, reading goes on.
                if (b == IAC && sb_.size() < kMaxSubnegotiation) sb_ += static_cast<char>(IAC);
                state_ = State::sb;
            }
            break;
        }
    }
}

void Telnet::negotiate(uint8_t verb, uint8_t option, std::string &reply) {
    switch (verb) {
    case WILL:
        // Each offer is answered once, so that no two ends answer each other for ever.
        if (answered_will_[option]) return;
        answered_will_[option] = true;
        theirs_[option] = option == kBinary || option == kSga || option == kEcho;
        command(reply, theirs_[option] ? DO : DONT, option);
        return;
    case DO:
        if (answered_do_[option]) return;
        answered_do_[option] = true;
        // Differs from the WILL list: we refuse to echo, so DO ECHO (255 253 1) is answered WONT
        // ECHO (255 252 1).
        ours_[option] = option == kBinary || option == kSga || option == kTtype || option == kNaws;
        command(reply, ours_[option] ? WILL : WONT, option);
        if (option == kNaws) {
            // The window is the PC's screen, 80 x 25.
            reply += std::string{static_cast<char>(IAC), static_cast<char>(SB), static_cast<char>(kNaws),
                                 0, 80, 0, 25, static_cast<char>(IAC), static_cast<char>(SE)};
        }
        return;
    case WONT:
        // Only a change is answered, so a repeated WONT, or one for an option never accepted, gets
        // no reply.
        if (theirs_[option]) {
            theirs_[option] = false;
            command(reply, DONT, option);
        }
        return;
    case DONT:
        if (ours_[option]) {
            ours_[option] = false;
            command(reply, WONT, option);
        }
        return;
    }
}

void Telnet::subnegotiation_end(std::string &reply) {
    constexpr char kSend = 1, kIs = 0;
    // The length is tested before either byte is read, and the type is given only after a DO for
    // it was accepted.
    if (sb_.size() >= 2 && static_cast<uint8_t>(sb_[0]) == kTtype && sb_[1] == kSend && ours_[kTtype]) {
        // Built from a list of characters because kIs is 0, which would end a C string early.
        reply += std::string{static_cast<char>(IAC), static_cast<char>(SB), static_cast<char>(kTtype), kIs};
        reply += "ANSI";
        reply += std::string{static_cast<char>(IAC), static_cast<char>(SE)};
    }
}

}  // namespace pc
