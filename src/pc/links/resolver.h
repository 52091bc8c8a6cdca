// Host names looked up without blocking the program, and non-blocking TCP
// connections to what they give. Numeric addresses are taken at once; a name
// is looked up in a child process whose answer arrives on a pipe that the
// machine's one poll() waits on with everything else.
#ifndef PC_RESOLVER_H
#define PC_RESOLVER_H

#include <sys/socket.h>
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace pc {

struct SocketAddress {
    sockaddr_storage addr;
    socklen_t length;
};

// A host as written by a person: a name or an address, of printable ASCII
// without blanks, slashes or brackets. Anything else is never looked up.
bool plain_host(std::string_view host);

class Resolver {
public:
    Resolver() = default;
    ~Resolver() { cancel(); }
    Resolver(const Resolver &) = delete;
    Resolver &operator=(const Resolver &) = delete;

    // Starts looking `host` up for TCP `port`; a numeric address is done at once.
    void start(const std::string &host, int port);
    void cancel();
    bool busy() const { return pid_ > 0; }
    // The descriptor to wait on while busy, and what to call when it is readable.
    int fd() const { return fd_; }
    void readable();
    // The addresses found once no longer busy; none for an unknown host.
    const std::vector<SocketAddress> &addresses() const { return addresses_; }

private:
    std::vector<SocketAddress> addresses_;
    pid_t pid_ = -1;
    int fd_ = -1;
    std::string answer_;
};

// A non-blocking TCP socket connecting to `address`: the socket, with
// `in_progress` telling that poll()'s POLLOUT will give the outcome; -1 with
// errno set when the connection failed at once. With `receive_window` the
// socket's receive buffer is that small (no growing with the stream), so
// that what the far end sends beyond it waits at the far end.
int connect_nonblocking(const SocketAddress &address, bool &in_progress, int receive_window = 0);
// The outcome of a connection that was in progress: 0 or the error.
int connect_result(int fd);

}  // namespace pc

#endif
