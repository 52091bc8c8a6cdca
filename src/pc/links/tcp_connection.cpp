#include "pc/links/tcp_connection.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace pc {
namespace {

bool would_block(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

// The far end has sent urgent data whose byte has not arrived yet. Only an
// out-of-band read tells, so in-line delivery is off for that moment alone:
// whether the urgent byte is skipped is decided when the stream is read.
bool urgent_announced(int fd) {
    int off = 0, on = 1;
    char byte;
    ::setsockopt(fd, SOL_SOCKET, SO_OOBINLINE, &off, sizeof off);
    ssize_t n = ::recv(fd, &byte, 1, MSG_OOB | MSG_PEEK | MSG_DONTWAIT);
    int error = errno;
    ::setsockopt(fd, SOL_SOCKET, SO_OOBINLINE, &on, sizeof on);
    return n < 0 && (error == EAGAIN || error == EWOULDBLOCK);
}

}  // namespace

void TcpConnection::set_line_speed(uint32_t bps) {
    receive_window_ = std::max(2048, static_cast<int>(bps / 10 / 8));
}

void TcpConnection::open(const std::string &host, int port) {
    close_socket(State::connecting);
    host_ = host;
    port_ = port;
    last_error_ = 0;
    refused_ = false;
    next_address_ = 0;
    resolver_.start(host, port);
    if (!resolver_.busy()) connect_next();
}

void TcpConnection::close() {
    write_out();
    close_socket(State::idle);
}

int TcpConnection::release() {
    int fd = fd_;
    fd_ = -1;
    close_socket(State::idle);
    return fd;
}

void TcpConnection::close_socket(State next) {
    resolver_.cancel();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    out_.clear();
    held_back_ = false;
    flushing_ = false;
    broken_ = false;
    socket_full_ = false;
    state_ = next;
}

void TcpConnection::connect_next() {
    const std::vector<SocketAddress> &addresses = resolver_.addresses();
    while (next_address_ < addresses.size()) {
        bool in_progress;
        fd_ = connect_nonblocking(addresses[next_address_++], in_progress, receive_window_);
        if (fd_ >= 0) {
            if (!in_progress) {
                state_ = State::connected;
                write_out();
            }
            return;  // else the wait's POLLOUT tells the outcome
        }
        last_error_ = errno;
        refused_ = refused_ || errno == ECONNREFUSED;
    }
    close_socket(State::failed);
}

std::string TcpConnection::address_text() const {
    bool v6 = host_.find(':') != std::string::npos;
    return (v6 ? "[" + host_ + "]" : host_) + ":" + std::to_string(port_);
}

std::string TcpConnection::failure_cause() const {
    if (state_ != State::failed) return {};
    if (refused_) return "Connection refused: " + address_text();
    if (resolver_.addresses().empty()) return "Host not found: " + host_;
    return std::string(last_error_ ? std::strerror(last_error_) : "No connection") + ": " + address_text();
}

void TcpConnection::send(const uint8_t *bytes, std::size_t count) {
    if (state_ != State::connecting && state_ != State::connected) return;
    if (broken_) return;
    out_.append(reinterpret_cast<const char *>(bytes), count);
    if (state_ == State::connected && !socket_full_ && out_.size() >= kSendBatch) write_out();
}

void TcpConnection::write_out() {
    if (state_ != State::connected) return;
    socket_full_ = false;
    while (!out_.empty()) {
        ssize_t n = ::send(fd_, out_.data(), out_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            out_.erase(0, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && would_block(errno)) {
            socket_full_ = true;  // the wait's POLLOUT tells when it takes more
            return;
        }
        // The connection broke; the read that follows sees its end.
        broken_ = true;
        out_.clear();
    }
}

// What comes before an announced mark is dropped as fast as the far end can
// send it: the window opens wide until the mark is reached.
void TcpConnection::set_flushing(bool on) {
    if (on == flushing_ || fd_ < 0) return;
    flushing_ = on;
    int size = on ? kFlushWindow : receive_window_;
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
}

void TcpConnection::read_in(bool to_mark) {
    uint8_t chunk[4096];
    while (state_ == State::connected) {
        // A read stops at the mark, so the reads up to it are whole.
        if (to_mark && ::sockatmark(fd_) == 1) {
            to_mark = false;
            set_flushing(false);
        }
        std::size_t held = receiver_.held();
        if (!to_mark && held >= kReceiveLimit) {
            held_back_ = true;  // the far end may have more
            if (!receiver_.flushes_to_urgent_mark() || !urgent_announced(fd_)) return;
            receiver_.urgent_arrived();
            set_flushing(true);
            to_mark = true;
            continue;
        }
        held_back_ = false;
        std::size_t room = to_mark ? sizeof chunk : std::min(sizeof chunk, kReceiveLimit - held);
        ssize_t n = ::recv(fd_, chunk, room, MSG_DONTWAIT);
        if (n > 0) {
            receiver_.received(chunk, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && would_block(errno)) return;
        close_socket(State::closed);  // the far end has gone
    }
}

void TcpConnection::add_pollfds(std::vector<pollfd> &fds) {
    if (resolver_.busy()) fds.push_back(pollfd{resolver_.fd(), POLLIN, 0});
    if (fd_ < 0) return;
    if (state_ == State::connected && !out_.empty() && !socket_full_) write_out();  // what was gathered
    // While the far end is held back, its Synch is looked for at every wait,
    // not only when the UART has taken enough to read more.
    if (state_ == State::connected && held_back_ && receiver_.flushes_to_urgent_mark() && urgent_announced(fd_)) {
        receiver_.urgent_arrived();
        set_flushing(true);
        read_in(true);
        if (fd_ < 0) return;
    }
    short events = 0;
    if (state_ == State::connecting) events = POLLOUT;
    else {
        if (receiver_.held() < kReceiveLimit) events |= POLLIN;
        if (!out_.empty()) events |= POLLOUT;
        if (receiver_.flushes_to_urgent_mark()) events |= POLLPRI;
    }
    if (events) fds.push_back(pollfd{fd_, events, 0});
}

void TcpConnection::pollfds_ready(const pollfd *fds, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        short revents = fds[i].revents;
        if (!revents) continue;
        if (resolver_.busy() && fds[i].fd == resolver_.fd()) {
            resolver_.readable();
            if (!resolver_.busy()) connect_next();
            return;  // the new socket may have the pipe's number
        }
        if (fd_ < 0 || fds[i].fd != fd_) continue;
        if (state_ == State::connecting) {
            int error = connect_result(fd_);
            if (error == 0) {
                state_ = State::connected;
                write_out();
            } else {
                last_error_ = error;
                refused_ = refused_ || error == ECONNREFUSED;
                ::close(fd_);
                fd_ = -1;
                connect_next();
            }
            return;
        }
        if (revents & POLLOUT) write_out();
        bool urgent = (revents & POLLPRI) && receiver_.flushes_to_urgent_mark();
        if (urgent) receiver_.urgent_arrived();
        if (urgent || (revents & (POLLIN | POLLHUP | POLLERR))) read_in(urgent);
        return;
    }
}

}  // namespace pc
