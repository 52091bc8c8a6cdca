#include "pc/links/tcp_link.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <unistd.h>

namespace pc {
namespace {

// Received characters are taken from the socket only while fewer than this
// wait for the UART; the rest waits in the kernel.
constexpr std::size_t kInLimit = 16384;

}  // namespace

TcpLink::TcpLink(std::string host, uint16_t port) : host_(std::move(host)), port_(port) {}

TcpLink::~TcpLink() { shut_down(); }

void TcpLink::shut_down() {
    close_socket(State::idle);
    dtr_ = false;
}

void TcpLink::close_socket(State next) {
    resolver_.cancel();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    out_.clear();
    in_.clear();
    state_ = next;
}

void TcpLink::set_control(bool dtr, bool, int64_t) {
    if (dtr == dtr_) return;
    dtr_ = dtr;
    if (!dtr) {
        flush();  // what the socket takes at once still goes
        close_socket(State::idle);
        return;
    }
    next_address_ = 0;
    close_socket(State::connecting);
    resolver_.start(host_, port_);
    if (!resolver_.busy()) connect_next();
}

void TcpLink::connect_next() {
    const std::vector<SocketAddress> &addresses = resolver_.addresses();
    while (next_address_ < addresses.size()) {
        bool in_progress;
        fd_ = connect_nonblocking(addresses[next_address_++], in_progress);
        if (fd_ < 0) continue;
        if (!in_progress) connected();
        return;  // else the wait's POLLOUT tells the outcome
    }
    close_socket(State::failed);
}

void TcpLink::connected() {
    state_ = State::connected;
    flush();
}

void TcpLink::transmit(uint8_t byte, int64_t) {
    if (state_ == State::connecting || state_ == State::connected) out_.push_back(byte);
    if (state_ == State::connected && out_.size() == 1) flush();
}

void TcpLink::flush() {
    if (state_ != State::connected) return;
    uint8_t chunk[4096];
    while (!out_.empty()) {
        std::size_t n = 0;
        for (; n < sizeof chunk && n < out_.size(); ++n) chunk[n] = out_[n];
        ssize_t written = ::send(fd_, chunk, n, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (written < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
            close_socket(State::closed);
            return;
        }
        out_.erase(out_.begin(), out_.begin() + written);
    }
}

void TcpLink::read_some() {
    uint8_t chunk[4096];
    ssize_t got = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
    if (got > 0) {
        in_.insert(in_.end(), chunk, chunk + got);
        return;
    }
    if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        // The other side has gone. What it sent before still reaches the UART;
        // the carrier drops once that has been taken.
        std::deque<uint8_t> last = std::move(in_);
        close_socket(State::closed);
        in_ = std::move(last);
    }
}

bool TcpLink::receive(RxItem &item) { return take_received(in_, item); }

ModemInputs TcpLink::inputs() const {
    bool up = state_ == State::connected || (state_ == State::closed && !in_.empty());
    return ModemInputs{up, up, false, up};
}

void TcpLink::add_pollfds(std::vector<pollfd> &fds) {
    if (resolver_.busy()) fds.push_back(pollfd{resolver_.fd(), POLLIN, 0});
    if (fd_ < 0) return;
    short events = 0;
    if (state_ == State::connecting) events = POLLOUT;
    else {
        if (in_.size() < kInLimit) events |= POLLIN;
        if (!out_.empty()) events |= POLLOUT;
    }
    if (events) fds.push_back(pollfd{fd_, events, 0});
}

void TcpLink::pollfds_ready(const pollfd *fds, std::size_t count, int64_t) {
    for (std::size_t i = 0; i < count; ++i) {
        if (resolver_.busy() && fds[i].fd == resolver_.fd() && fds[i].revents) {
            resolver_.readable();
            if (!resolver_.busy()) connect_next();
            return;
        }
    }
    if (count == 0 || fd_ < 0 || fds[count - 1].fd != fd_) return;
    short revents = fds[count - 1].revents;
    if (!revents) return;
    if (state_ == State::connecting) {
        if (connect_result(fd_) == 0) {
            connected();
        } else {
            ::close(fd_);
            fd_ = -1;
            connect_next();
        }
        return;
    }
    if (revents & (POLLIN | POLLHUP | POLLERR)) read_some();
    if (fd_ >= 0 && (revents & POLLOUT)) flush();
}

}  // namespace pc
