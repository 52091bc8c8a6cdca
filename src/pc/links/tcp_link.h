// A data link over TCP: the connection is made when DTR rises and closed when
// it drops; CTS, DSR and DCD are on while it stands. Characters sent while it
// is still being made are held and go out once it stands. Nothing blocks: the
// socket is non-blocking, and a host name is looked up on each connection
// without waiting for the answer.
#ifndef PC_TCP_LINK_H
#define PC_TCP_LINK_H

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "pc/links/link.h"
#include "pc/links/resolver.h"

namespace pc {

class TcpLink : public Link {
public:
    enum class State { idle, connecting, connected, failed, closed };

    TcpLink(std::string host, uint16_t port);
    ~TcpLink() override;
    TcpLink(const TcpLink &) = delete;
    TcpLink &operator=(const TcpLink &) = delete;

    State state() const { return state_; }

    void set_control(bool dtr, bool rts, int64_t now_ns) override;
    void transmit(uint8_t byte, int64_t now_ns) override;
    bool rx_ready() const override { return !in_.empty(); }
    std::size_t rx_waiting() const override { return in_.size(); }
    bool receive(RxItem &item) override;
    ModemInputs inputs() const override;
    void add_pollfds(std::vector<pollfd> &fds) override;
    void pollfds_ready(const pollfd *fds, std::size_t count, int64_t now_ns) override;
    void shut_down() override;

private:
    void connect_next();
    void connected();
    void flush();
    void read_some();
    void close_socket(State next);

    std::string host_;
    uint16_t port_;
    Resolver resolver_;
    std::size_t next_address_ = 0;
    State state_ = State::idle;
    bool dtr_ = false;
    int fd_ = -1;
    std::deque<uint8_t> out_;
    std::deque<uint8_t> in_;
};

}  // namespace pc

#endif
