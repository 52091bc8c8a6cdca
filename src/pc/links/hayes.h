// The command side of a Hayes-compatible modem: the AT command interpreter,
// result codes, S registers, the +++ escape and what DTR means. What it dials
// through is behind the Network interface, so the same modem can be tested
// against a fake and run against TCP.
#ifndef PC_HAYES_H
#define PC_HAYES_H

#include <array>
#include <cstdint>
#include <string>

#include "pc/links/ssh_address.h"

namespace pc {

class HayesModem {
public:
    enum class Result { ok = 0, connect = 1, ring = 2, no_carrier = 3, error = 4, no_dialtone = 6, busy = 7, no_answer = 8 };

    // What the modem dials through.
    class Network {
    public:
        virtual ~Network() = default;
        // Starts a call; the outcome comes back through HayesModem::call_result.
        virtual void dial(const std::string &host, int port, int timeout_s) = 0;
        // The same for an SSH host (a phone field `ssh:...`).
        virtual void dial_ssh(const SshAddress &address, int timeout_s) = 0;
        // Ends a call or a dial in progress.
        virtual void hang_up() = 0;
        // Data for the far end while online.
        virtual void send(const std::string &bytes) = 0;
    };

    HayesModem(Network &network, unsigned line_speed) : network_(network), speed_(line_speed) { reset(); }

    // A byte from the computer at time `now_ns`.
    void from_dte(uint8_t byte, int64_t now_ns);
    // Data from the far end while online.
    void from_network(const std::string &bytes);
    // The far end answered (connect), was busy, did not answer, or is unknown.
    void call_result(Result result);
    // The far end hung up.
    void remote_closed();
    // A line of the modem's own ahead of a result, naming why a call failed.
    void failure_cause(const std::string &text) { cause_line(text); }
    void dtr(bool on, int64_t now_ns);
    // Lets the +++ escape complete once its guard time has passed.
    void tick(int64_t now_ns);
    // When tick() next has something to do; negative when nothing waits.
    int64_t next_tick_ns() const;

    // What the modem has for the computer: echo, result codes, received data.
    std::string take_output();

    // The speed of the line to the computer, shown in CONNECT.
    void set_line_speed(unsigned bps) { speed_ = bps; }

    bool dcd() const { return carrier_detect_always_ || online_ || in_call_command_mode_; }
    bool dsr() const { return dtr_; }
    bool cts() const { return true; }
    bool online() const { return online_; }
    bool dialling() const { return dialling_; }

private:
    void reset();
    void command_line(const std::string &line);
    bool run_commands(const std::string &commands, std::size_t &i);
    void dial(const std::string &what);
    void result(Result r);
    void cause_line(const std::string &text);
    void hang_up_call();
    int64_t guard_ns() const { return static_cast<int64_t>(s_[12]) * 20'000'000; }

    Network &network_;
    unsigned speed_;
    std::string output_;
    std::string line_;       // the command line being typed
    std::string last_line_;  // for A/
    std::array<int, 256> s_{};
    bool echo_ = true, verbose_ = true, quiet_ = false;
    bool carrier_detect_always_ = false;  // &C0
    int dtr_mode_ = 2;                    // &D
    bool dtr_ = false;
    bool online_ = false;                  // data mode with a call up
    bool in_call_command_mode_ = false;    // escaped with +++, the call still up
    bool dialling_ = false;
    bool skip_lf_ = false;
    // The escape: guard time of silence, S2 three times, guard time again.
    int64_t last_data_ns_ = 0;
    int pluses_ = 0;
    int64_t plus_ns_ = 0;
};

}  // namespace pc

#endif
