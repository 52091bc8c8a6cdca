#include "pc/links/modem_link.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>

namespace pc {
namespace {

bool urgent_pending(int fd) {
    pollfd p{fd, POLLPRI, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLPRI);
}

}  // namespace

ModemLink::ModemLink(unsigned line_speed) : line_speed_(line_speed), modem_(*this, line_speed) {}

std::optional<LineFormat> ModemLink::own_format() {
    if (line_speed_ == 115200) return std::nullopt;
    LineFormat f;
    f.bps = line_speed_;
    return f;
}

ModemLink::~ModemLink() { hang_up(); }

void ModemLink::take_modem_output(bool network_data) {
    std::string output = modem_.take_output();
    if (output.empty()) return;
    rx_.insert(rx_.end(), output.begin(), output.end());
    network_held_ = network_data ? network_held_ + output.size() : 0;
}

void ModemLink::set_control(bool dtr, bool, int64_t now_ns) {
    modem_.dtr(dtr, now_ns);
    take_modem_output();
}

void ModemLink::transmit(uint8_t byte, int64_t now_ns) {
    modem_.from_dte(byte, now_ns);
    take_modem_output();
}

bool ModemLink::receive(RxItem &item) {
    if (!take_received(rx_, item)) return false;
    network_held_ = std::min(network_held_, rx_.size());
    return true;
}

ModemInputs ModemLink::inputs() const {
    std::size_t unsent = ssh_call_ ? ssh_.unsent() : connection_.unsent();
    bool cts = modem_.cts() && unsent < TcpConnection::kSendLimit;
    return ModemInputs{cts, modem_.dsr(), false, modem_.dcd()};
}

void ModemLink::advance(int64_t now_ns) {
    if (!dial_timed_ && dialling()) {
        dial_deadline_ns_ = now_ns + int64_t{timeout_s_} * 1'000'000'000;
        dial_timed_ = true;
    }
    if (dial_timed_ && dialling() && now_ns >= dial_deadline_ns_) {
        modem_.failure_cause("No answer from " + connection_.address_text());
        fail(HayesModem::Result::no_answer);
    }
    modem_.tick(now_ns);
    take_modem_output();
    parting_step(now_ns);
}

void ModemLink::parting_step(int64_t now_ns) {
    if (!parting_ || !rx_.empty()) return;
    if (parting_until_ns_ < 0) parting_until_ns_ = now_ns + kPartingHoldNs;
    if (now_ns < parting_until_ns_) return;
    parting_ = false;
    modem_.remote_closed();
    take_modem_output();
}

int64_t ModemLink::next_event_ns() const {
    int64_t tick = modem_.next_tick_ns();
    int64_t t = tick >= 0 ? tick : kNever;
    // The hold's start is the moment the UART has taken the last of it.
    if (parting_ && rx_.empty()) t = std::min(t, parting_until_ns_ < 0 ? int64_t{0} : parting_until_ns_);
    return t;
}

int64_t ModemLink::wake_by_ns() const {
    int64_t t = next_event_ns();
    if (dial_timed_ && dialling()) t = std::min(t, dial_deadline_ns_);
    return t;
}

void ModemLink::start_dial(int timeout_s) {
    close_call();
    timeout_s_ = timeout_s;
    dial_timed_ = false;
}

void ModemLink::dial_ssh(const SshAddress &address, int timeout_s) {
    start_dial(timeout_s);
    telnet_ = false;
    first_byte_seen_ = true;  // never telnet
    ssh_call_ = true;
    ssh_.open(address);
    follow_call(TcpConnection::State::idle);
}

void ModemLink::dial(const std::string &host, int port, int timeout_s) {
    start_dial(timeout_s);
    // Telnet from the start on its own port; otherwise when the far end's
    // first byte says so.
    telnet_ = port == 23;
    telnet_codec_ = Telnet{};
    synch_ahead_ = false;
    first_byte_seen_ = false;
    connection_.open(host, port);
    follow_call(TcpConnection::State::idle);
}

// What became of the call since it was in state `before`, told to the modem.
void ModemLink::follow_call(TcpConnection::State before) {
    TcpConnection::State now = call_state();
    if (now == before) return;
    switch (now) {
    case TcpConnection::State::connected: {
        if (ssh_call_) {
            modem_.call_result(HayesModem::Result::connect);
            take_modem_output();
            break;
        }
        // A telnet far end sends its Synch (IAC DM) as urgent data: inline,
        // the codec takes the DM out; out of band, a bare DM would be shown.
        int on = 1;
        ::setsockopt(connection_.fd(), SOL_SOCKET, SO_OOBINLINE, &on, sizeof on);
        modem_.call_result(HayesModem::Result::connect);
        take_modem_output();
        break;
    }
    case TcpConnection::State::failed: {
        // Refused somewhere: a busy line; an unknown host or none reached: no carrier.
        bool refused = ssh_call_ ? ssh_.refused() : connection_.refused();
        modem_.failure_cause(ssh_call_ ? ssh_.cause() : connection_.failure_cause());
        fail(refused ? HayesModem::Result::busy : HayesModem::Result::no_carrier);
        break;
    }
    case TcpConnection::State::closed:
        close_call();
        parting_ = true;
        parting_until_ns_ = -1;
        break;
    default: break;
    }
}

void ModemLink::fail(HayesModem::Result result) {
    close_call();
    modem_.call_result(result);
    take_modem_output();
}

void ModemLink::close_call() {
    connection_.close();
    ssh_.close();
    ssh_call_ = false;
    dial_timed_ = false;
    parting_ = false;
}

void ModemLink::hang_up() { close_call(); }

void ModemLink::send(const std::string &bytes) {
    if (ssh_call_) return ssh_.send(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
    if (connection_.state() != TcpConnection::State::connected) return;
    if (!telnet_) return connection_.send(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
    std::string escaped;
    telnet_codec_.to_network(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), escaped);
    connection_.send(reinterpret_cast<const uint8_t *>(escaped.data()), escaped.size());
}

void ModemLink::received(const uint8_t *bytes, std::size_t count) {
    if (!first_byte_seen_) {
        first_byte_seen_ = true;
        telnet_ = telnet_ || bytes[0] == Telnet::IAC;
    }
    // A read stops at the urgent mark, so bytes read while urgent data is
    // still pending come before the Synch's DM, and so does all the far
    // end's data still held for the UART; a read from the mark on does not.
    // Announced from afar, the Synch counts until its byte is within reach.
    bool pending = telnet_ && urgent_pending(connection_.fd());
    if (pending) synch_ahead_ = false;
    bool synch = pending || synch_ahead_;
    if (telnet_) telnet_codec_.set_synch(synch);
    if (synch) drop_network_held();
    std::string data, reply;
    if (telnet_) telnet_codec_.from_network(bytes, count, data, reply);
    else data.assign(reinterpret_cast<const char *>(bytes), count);
    if (!reply.empty()) connection_.send(reinterpret_cast<const uint8_t *>(reply.data()), reply.size());
    modem_.from_network(data);
    take_modem_output(true);
}

// The Synch's mark is still ahead: all the far end's data held for the UART
// comes before it.
void ModemLink::urgent_arrived() {
    synch_ahead_ = !urgent_pending(connection_.fd());
    telnet_codec_.set_synch(true);
    drop_network_held();
}

void ModemLink::drop_network_held() {
    rx_.erase(rx_.end() - static_cast<std::ptrdiff_t>(network_held_), rx_.end());
    network_held_ = 0;
}

void ModemLink::add_pollfds(std::vector<pollfd> &fds) {
    if (ssh_call_) ssh_.add_pollfds(fds);
    else connection_.add_pollfds(fds);
}

void ModemLink::pollfds_ready(const pollfd *fds, std::size_t count, int64_t) {
    TcpConnection::State before = call_state();
    if (ssh_call_) ssh_.pollfds_ready(fds, count);
    else connection_.pollfds_ready(fds, count);
    follow_call(before);
}

}  // namespace pc
