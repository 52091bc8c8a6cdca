#include "pc/links/modem_link.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace pc {
namespace {

constexpr std::size_t kOutLimit = 64 * 1024;  // CTS drops while this much waits
constexpr std::size_t kInLimit = 16 * 1024;   // beyond it, received data waits in the kernel

bool urgent_pending(int fd) {
    pollfd p{fd, POLLPRI, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLPRI);
}

}  // namespace

ModemLink::ModemLink(unsigned line_speed) : modem_(*this, line_speed) {}

ModemLink::~ModemLink() { hang_up(); }

void ModemLink::take_modem_output() {
    for (char c : modem_.take_output()) rx_.push_back(static_cast<uint8_t>(c));
}

void ModemLink::set_control(bool dtr, bool, int64_t now_ns) {
    now_ns_ = now_ns;
    modem_.dtr(dtr, now_ns);
    take_modem_output();
}

void ModemLink::transmit(uint8_t byte, int64_t now_ns) {
    now_ns_ = now_ns;
    modem_.from_dte(byte, now_ns);
    take_modem_output();
}

bool ModemLink::receive(RxItem &item) { return take_received(rx_, item); }

ModemInputs ModemLink::inputs() const {
    return ModemInputs{modem_.cts() && out_.size() < kOutLimit, modem_.dsr(), false, modem_.dcd()};
}

void ModemLink::advance(int64_t now_ns) {
    now_ns_ = now_ns;
    if (!dial_timed_ && call_ != Call::idle && call_ != Call::connected) {
        dial_deadline_ns_ = now_ns + int64_t{timeout_s_} * 1'000'000'000;
        dial_timed_ = true;
    }
    if (dial_timed_ && call_ != Call::connected && call_ != Call::idle && now_ns >= dial_deadline_ns_)
        fail(HayesModem::Result::no_answer);
    modem_.tick(now_ns);
    take_modem_output();
}

int64_t ModemLink::next_event_ns() const {
    int64_t tick = modem_.next_tick_ns();
    return tick >= 0 ? tick : kNever;
}

int64_t ModemLink::wake_by_ns() const {
    int64_t t = next_event_ns();
    if (dial_timed_ && call_ != Call::connected && call_ != Call::idle) t = std::min(t, dial_deadline_ns_);
    return t;
}

void ModemLink::dial(const std::string &host, int port, int timeout_s) {
    close_call();
    port_ = port;
    timeout_s_ = timeout_s;
    dial_timed_ = false;
    refused_ = false;
    // Telnet from the start on its own port; otherwise when the far end's
    // first byte says so.
    telnet_ = port == 23;
    telnet_codec_ = Telnet{};
    first_byte_seen_ = false;
    resolver_.start(host, port);
    call_ = Call::resolving;
    if (!resolver_.busy()) lookup_done();
}

void ModemLink::lookup_done() {
    if (resolver_.addresses().empty()) return fail(HayesModem::Result::no_carrier);  // an unknown host
    call_ = Call::connecting;
    next_address_ = 0;
    connect_next();
}

void ModemLink::connect_next() {
    const std::vector<SocketAddress> &addresses = resolver_.addresses();
    while (next_address_ < addresses.size()) {
        bool in_progress;
        fd_ = connect_nonblocking(addresses[next_address_++], in_progress);
        if (fd_ >= 0) {
            // A telnet far end sends its Synch (IAC DM) as urgent data: inline,
            // the codec takes the DM out; out of band, a bare DM would be shown.
            int on = 1;
            ::setsockopt(fd_, SOL_SOCKET, SO_OOBINLINE, &on, sizeof on);
            if (!in_progress) connect_finished();
            return;  // else the answer comes through poll
        }
        refused_ = refused_ || errno == ECONNREFUSED;
    }
    fail(refused_ ? HayesModem::Result::busy : HayesModem::Result::no_carrier);
}

void ModemLink::connect_finished() {
    call_ = Call::connected;
    modem_.call_result(HayesModem::Result::connect);
    take_modem_output();
}

void ModemLink::fail(HayesModem::Result result) {
    close_call();
    modem_.call_result(result);
    take_modem_output();
}

void ModemLink::close_call() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    resolver_.cancel();
    call_ = Call::idle;
    dial_timed_ = false;
    out_.clear();
}

void ModemLink::hang_up() { close_call(); }

void ModemLink::send(const std::string &bytes) {
    if (call_ != Call::connected) return;
    if (telnet_) telnet_codec_.to_network(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), out_);
    else out_ += bytes;
    write_socket();
}

void ModemLink::write_socket() {
    while (!out_.empty() && fd_ >= 0) {
        ssize_t n = ::send(fd_, out_.data(), out_.size(), MSG_NOSIGNAL);
        if (n > 0) {
            out_.erase(0, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
        return;  // a broken connection shows as the read's end
    }
}

void ModemLink::read_socket() {
    uint8_t buffer[4096];
    while (rx_.size() < kInLimit) {
        // A read stops at the urgent mark, so what is read while urgent data
        // is pending comes before the Synch's DM.
        if (telnet_ || !first_byte_seen_) telnet_codec_.set_synch(urgent_pending(fd_));
        ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
        if (n <= 0) {
            close_call();
            modem_.remote_closed();
            take_modem_output();
            return;
        }
        if (!first_byte_seen_) {
            first_byte_seen_ = true;
            telnet_ = telnet_ || buffer[0] == Telnet::IAC;
        }
        std::string data, reply;
        if (telnet_) telnet_codec_.from_network(buffer, static_cast<size_t>(n), data, reply);
        else data.assign(reinterpret_cast<const char *>(buffer), static_cast<size_t>(n));
        if (!reply.empty()) {
            out_ += reply;
            write_socket();
        }
        modem_.from_network(data);
        take_modem_output();
    }
}

void ModemLink::add_pollfds(std::vector<pollfd> &fds) {
    if (resolver_.busy()) fds.push_back(pollfd{resolver_.fd(), POLLIN, 0});
    if (fd_ >= 0) {
        short events = rx_.size() < kInLimit ? POLLIN : 0;
        if (call_ == Call::connecting || !out_.empty()) events |= POLLOUT;
        fds.push_back(pollfd{fd_, events, 0});
    }
}

void ModemLink::pollfds_ready(const pollfd *fds, std::size_t count, int64_t now_ns) {
    now_ns_ = now_ns;
    for (std::size_t i = 0; i < count; ++i) {
        if (fds[i].revents == 0) continue;
        if (resolver_.busy() && fds[i].fd == resolver_.fd()) {
            resolver_.readable();
            if (!resolver_.busy()) lookup_done();
        } else if (fds[i].fd == fd_ && call_ == Call::connecting) {
            int error = connect_result(fd_);
            if (error == 0) {
                connect_finished();
            } else {
                refused_ = refused_ || error == ECONNREFUSED;
                ::close(fd_);
                fd_ = -1;
                connect_next();
            }
        } else if (fds[i].fd == fd_ && call_ == Call::connected) {
            if (fds[i].revents & POLLOUT) write_socket();
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) read_socket();
        }
    }
}

}  // namespace pc
