// A data link over TCP: the connection is made when DTR rises and closed when
// it drops; CTS, DSR and DCD are on while it stands, CTS off while the far end
// is slow to take what was sent. Characters sent while it is still being made
// are held and go out once it stands.
#ifndef PC_TCP_LINK_H
#define PC_TCP_LINK_H

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "pc/links/link.h"
#include "pc/links/tcp_connection.h"

namespace pc {

class TcpLink : public Link, private TcpConnection::Receiver {
public:
    using State = TcpConnection::State;

    // `speed`: the UART's speed when not 0.
    TcpLink(std::string host, uint16_t port, uint32_t speed = 0)
        : host_(std::move(host)), port_(port), speed_(speed) {}
    ~TcpLink() override = default;
    TcpLink(const TcpLink &) = delete;
    TcpLink &operator=(const TcpLink &) = delete;

    State state() const { return connection_.state(); }

    void set_control(bool dtr, bool rts, int64_t now_ns) override;
    void set_format(const LineFormat &format) override { connection_.set_line_speed(format.bps); }
    void transmit(uint8_t byte, int64_t) override { connection_.send(&byte, 1); }
    bool rx_ready() const override { return !in_.empty(); }
    std::size_t rx_held() const override { return in_.size(); }
    bool receive(RxItem &item) override { return take_received(in_, item); }
    ModemInputs inputs() const override;
    std::optional<LineFormat> own_format() override;
    void add_pollfds(std::vector<pollfd> &fds) override { connection_.add_pollfds(fds); }
    void pollfds_ready(const pollfd *fds, std::size_t count, int64_t) override {
        connection_.pollfds_ready(fds, count);
    }
    void shut_down() override;

private:
    // TcpConnection::Receiver
    void received(const uint8_t *bytes, std::size_t count) override { in_.insert(in_.end(), bytes, bytes + count); }
    std::size_t held() const override { return in_.size(); }

    std::string host_;
    uint16_t port_;
    uint32_t speed_;
    bool dtr_ = false;
    std::deque<uint8_t> in_;
    TcpConnection connection_{*this};
};

}  // namespace pc

#endif
