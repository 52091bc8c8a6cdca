/*
 * Turns a host and port into socket addresses and opens non-blocking TCP sockets to them. start()
 * either fills addresses_ itself or leaves a child writing to a pipe; readable() then gathers
 * bytes until the pipe ends, reaps the child and decodes them. pid_ and fd_ are -1 unless a lookup
 * is running, and cancel() restores that state.
 */
#include "pc/links/resolver.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pc {
namespace {

void add(std::vector<SocketAddress> &to, const addrinfo *list) {
    for (const addrinfo *a = list; a; a = a->ai_next) {
        // An entry longer than sockaddr_storage is skipped, so the copy below stays within s.addr.
        if (a->ai_socktype != SOCK_STREAM || a->ai_addrlen > sizeof(sockaddr_storage)) continue;
        SocketAddress s{};
        std::memcpy(&s.addr, a->ai_addr, a->ai_addrlen);
        s.length = a->ai_addrlen;
        to.push_back(s);
    }
}

}  // namespace

bool plain_host(std::string_view host) {
    if (host.empty()) return false;
    for (char c : host) {
        unsigned char u = static_cast<unsigned char>(c);
        // Colons pass, so ::1 is accepted but [::1] is not.
        if (u <= ' ' || u >= 0x7F || c == '/' || c == '[' || c == ']') return false;
    }
    return true;
}

void Resolver::start(const std::string &host, int port) {
    cancel();
    addresses_.clear();
    std::string service = std::to_string(port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // With AI_NUMERICHOST a name fails here instead of being looked up, so this call does not wait
    // on the network.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo *list = nullptr;
    if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &list) == 0) {
        add(addresses_, list);
        ::freeaddrinfo(list);
        return;
    }
    int pipe_fds[2];
    // Without a pipe or a child, pid_ stays -1 and addresses_ empty, which looks the same as an
    // unknown host.
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return;
    pid_t pid = ::fork();
    if (pid < 0) {
        ::close(pipe_fds[0]);
        ::close(pipe_fds[1]);
        return;
    }
    if (pid == 0) {
        // The child: the answer as a sequence of (length, address bytes).
        ::close(pipe_fds[0]);
        hints.ai_flags = AI_NUMERICSERV | AI_ADDRCONFIG;
        if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &list) == 0) {
            std::vector<SocketAddress> found;
            add(found, list);
            for (const SocketAddress &s : found) {
                // An IPv4 address of 16 bytes makes a record of 4 + 16 = 20 bytes.
                uint32_t length = s.length;
                if (::write(pipe_fds[1], &length, sizeof length) != sizeof length) break;
                if (::write(pipe_fds[1], &s.addr, length) != static_cast<ssize_t>(length)) break;
            }
        }
        ::_exit(0);
    }
    ::close(pipe_fds[1]);
    ::fcntl(pipe_fds[0], F_SETFL, ::fcntl(pipe_fds[0], F_GETFL) | O_NONBLOCK);
    // The parent's write end is closed by now, so the child's exit ends the pipe.
    pid_ = pid;
    fd_ = pipe_fds[0];
    answer_.clear();
}

void Resolver::readable() {
    if (fd_ < 0) return;
    char buffer[512];
    for (;;) {
        ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n > 0) {
            answer_.append(buffer, static_cast<size_t>(n));
            continue;
        }
        // What has come so far stays in answer_ for the next call.
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
        break;  // the child has answered and gone
    }
    ::close(fd_);
    fd_ = -1;
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    std::size_t at = 0;
    while (at + sizeof(uint32_t) <= answer_.size()) {
        uint32_t length;
        std::memcpy(&length, answer_.data() + at, sizeof length);
        at += sizeof length;
        // A record cut short ends the decoding; the whole ones before it are kept.
        if (length > sizeof(sockaddr_storage) || at + length > answer_.size()) break;
        SocketAddress s{};
        std::memcpy(&s.addr, answer_.data() + at, length);
        s.length = length;
        addresses_.push_back(s);
        at += length;
    }
}

void Resolver::cancel() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    // kill() with -1 would signal every process it may reach, hence the test.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
}

int connect_nonblocking(const SocketAddress &address, bool &in_progress, int receive_window) {
    in_progress = false;
    int fd = ::socket(address.addr.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Set before the handshake, which announces the window's scale.
    if (receive_window > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_window, sizeof receive_window);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address.addr), address.length) == 0) return fd;
    if (errno == EINPROGRESS) {
        in_progress = true;
        return fd;
    }
    // close() may change errno, which the caller reads.
    int error = errno;
    ::close(fd);
    errno = error;
    return -1;
}

int connect_result(int fd) {
    int error = 0;
    socklen_t length = sizeof error;
    // Reading SO_ERROR also clears it, so the outcome can be fetched only once.
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
    return error;
}

}  // namespace pc
