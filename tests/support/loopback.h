// A listening TCP socket on 127.0.0.1 at a port of its own, and a far end
// behind it, for the tests and benches that play the far end of a link.
#ifndef TESTS_SUPPORT_LOOPBACK_H
#define TESTS_SUPPORT_LOOPBACK_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace testing_support {

// The listening socket, or -1; `port` gets its port.
inline int ListenOnLoopback(uint16_t &port, int backlog = 4, int type_flags = SOCK_CLOEXEC) {
    int fd = ::socket(AF_INET, SOCK_STREAM | type_flags, 0);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(fd, backlog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) != 0) {
        ::close(fd);
        return -1;
    }
    port = ntohs(a.sin_port);
    return fd;
}

// The far end of one connection, which reads and sends only when told.
// `small_buffers` gives its socket small kernel buffers, so that what it does
// not read soon backs up into the sender.
class LoopbackPeer {
public:
    explicit LoopbackPeer(bool small_buffers = false) : small_(small_buffers) {
        listener_ = ListenOnLoopback(port_, 4, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (small_) ::setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &kSmall, sizeof kSmall);
    }
    ~LoopbackPeer() {
        hang_up();
        ::close(listener_);
    }
    LoopbackPeer(const LoopbackPeer &) = delete;
    LoopbackPeer &operator=(const LoopbackPeer &) = delete;

    uint16_t port() const { return port_; }
    int fd() const { return fd_; }
    // Takes the connection once it is there, waiting up to `ms` for it.
    bool accept(int ms = 0) {
        if (fd_ >= 0) return true;
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, ms) != 1) return false;
        fd_ = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd_ >= 0 && small_) ::setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &kSmall, sizeof kSmall);
        return fd_ >= 0;
    }
    // Whatever has arrived; `closed` tells whether the other side has hung up.
    std::string take(bool *closed = nullptr) {
        std::string got;
        char buffer[65536];
        for (;;) {
            ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) {
                if (closed) *closed = n == 0;
                return got;
            }
            got.append(buffer, static_cast<std::size_t>(n));
        }
    }
    // As much of `bytes` as the socket takes now; the rest stays in `bytes`.
    void send_some(std::string &bytes) {
        ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n > 0) bytes.erase(0, static_cast<std::size_t>(n));
    }
    void hang_up() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    static constexpr int kSmall = 4096;
    bool small_;
    int listener_ = -1;
    int fd_ = -1;
    uint16_t port_ = 0;
};

}  // namespace testing_support

#endif
