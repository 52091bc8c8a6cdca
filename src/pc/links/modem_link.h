// The built-in modem: a Hayes-compatible modem on the far side of the UART
// that dials hosts over TCP, speaking telnet where the far end does.
//
// When the far end closes, the carrier falls only once everything it sent has
// reached the UART and kPartingHoldNs later, whatever kind of connection the
// call had: a board's parting words ("all nodes busy", "goodbye") are shown,
// and a call closed at once still has its carrier long enough for a terminal
// to start. A failed call's result is preceded by a line naming the cause.
#ifndef PC_MODEM_LINK_H
#define PC_MODEM_LINK_H

#include <deque>
#include <string>
#include <vector>

#include "pc/links/hayes.h"
#include "pc/links/link.h"
#include "pc/links/ssh_session.h"
#include "pc/links/tcp_connection.h"
#include "pc/links/telnet.h"

namespace pc {

// How long the carrier outlasts the far end's last words.
constexpr int64_t kPartingHoldNs = 2'000'000'000;

class ModemLink : public Link, private HayesModem::Network, private TcpConnection::Receiver {
public:
    explicit ModemLink(unsigned line_speed = 115200);
    ~ModemLink() override;
    ModemLink(const ModemLink &) = delete;
    ModemLink &operator=(const ModemLink &) = delete;

    const HayesModem &modem() const { return modem_; }

    void set_control(bool dtr, bool rts, int64_t now_ns) override;
    void transmit(uint8_t byte, int64_t now_ns) override;
    void set_format(const LineFormat &format) override {
        modem_.set_line_speed(format.bps);
        connection_.set_line_speed(format.bps);
    }
    // A speed other than 115 200 bps, as a modem card with a faster UART clock.
    std::optional<LineFormat> own_format() override;
    bool rx_ready() const override { return !rx_.empty(); }
    std::size_t rx_held() const override { return rx_.size(); }
    bool receive(RxItem &item) override;
    ModemInputs inputs() const override;
    void advance(int64_t now_ns) override;
    // The +++ guard time is the modem's own; the dial timeout waits on the
    // real network, so only a real-time machine is woken for it.
    int64_t next_event_ns() const override;
    int64_t wake_by_ns() const override;
    void add_pollfds(std::vector<pollfd> &fds) override;
    void pollfds_ready(const pollfd *fds, std::size_t count, int64_t now_ns) override;
    void shut_down() override { hang_up(); }

private:
    // HayesModem::Network
    void dial(const std::string &host, int port, int timeout_s) override;
    void dial_ssh(const SshAddress &address, int timeout_s) override;
    void hang_up() override;
    void send(const std::string &bytes) override;

    // TcpConnection::Receiver
    void received(const uint8_t *bytes, std::size_t count) override;
    std::size_t held() const override { return rx_.size(); }
    bool flushes_to_urgent_mark() const override { return telnet_; }
    void urgent_arrived() override;
    void drop_network_held();

    // The call's connection: TCP (telnet or raw), or SSH.
    TcpConnection::State call_state() const { return ssh_call_ ? ssh_.state() : connection_.state(); }
    bool dialling() const { return call_state() == TcpConnection::State::connecting; }
    void start_dial(int timeout_s);
    void take_modem_output(bool network_data = false);
    void follow_call(TcpConnection::State before);
    void fail(HayesModem::Result result);
    void close_call();
    void parting_step(int64_t now_ns);

    unsigned line_speed_;
    HayesModem modem_;
    std::deque<uint8_t> rx_;
    std::size_t network_held_ = 0;  // the far end's data at the back of rx_, after the modem's last words

    // The far end has closed: the carrier stays until all it sent has gone to
    // the UART and kPartingHoldNs more have passed (the deadline, once known).
    bool parting_ = false;
    int64_t parting_until_ns_ = -1;
    int64_t dial_deadline_ns_ = -1;
    bool dial_timed_ = false;  // the deadline is known on the machine's clock
    int timeout_s_ = 0;
    Telnet telnet_codec_;
    bool telnet_ = false;
    bool synch_ahead_ = false;  // a Synch announced, its mark not yet in reach
    bool first_byte_seen_ = false;
    TcpConnection connection_{*this};
    SshSession ssh_{*this};
    bool ssh_call_ = false;
};

}  // namespace pc

#endif
