// A tap on a link: for a while its received characters go to a consumer
// instead of the UART, and what the consumer did not use is given back ahead
// of everything the link still holds, so that the UART then receives each
// character once and in order. The tap sits behind the UART's connector in the
// link's place and passes everything else (outputs, modem inputs, time,
// descriptors) straight through.
#ifndef PC_LINK_TAP_H
#define PC_LINK_TAP_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>

#include "pc/links/link.h"

namespace pc {

class LinkTap : public Link {
public:
    explicit LinkTap(std::unique_ptr<Link> inner) : inner_(std::move(inner)) {}

    // While diverted the UART sees nothing to receive; the consumer reads.
    void divert(bool on) { diverted_ = on; }
    bool diverted() const { return diverted_; }
    // The consumer's side: received characters (given back ones first) and
    // what it sends.
    std::size_t read(uint8_t *out, std::size_t size);
    std::size_t waiting() const { return head_.size() + inner_->rx_held(); }
    std::size_t given_back() const { return head_.size(); }
    void send(uint8_t byte, int64_t now_ns) { inner_->transmit(byte, now_ns); }
    // Characters taken and not used: received again before anything else.
    void give_back(const uint8_t *bytes, std::size_t count);
    std::unique_ptr<Link> release() { return std::move(inner_); }

    // Link: everything passes through, but received characters while diverted.
    void set_control(bool dtr, bool rts, int64_t now_ns) override { inner_->set_control(dtr, rts, now_ns); }
    void set_break(bool on, int64_t now_ns) override { inner_->set_break(on, now_ns); }
    void set_format(const LineFormat &format) override { inner_->set_format(format); }
    void transmit(uint8_t byte, int64_t now_ns) override { inner_->transmit(byte, now_ns); }
    bool rx_ready() const override { return !diverted_ && (!head_.empty() || inner_->rx_ready()); }
    std::size_t rx_held() const override { return diverted_ ? 0 : head_.size() + inner_->rx_held(); }
    bool receive(RxItem &item) override;
    ModemInputs inputs() const override { return inner_->inputs(); }
    std::optional<LineFormat> own_format() override { return inner_->own_format(); }
    void advance(int64_t now_ns) override { inner_->advance(now_ns); }
    int64_t next_event_ns() const override { return inner_->next_event_ns(); }
    int64_t wake_by_ns() const override { return inner_->wake_by_ns(); }
    void add_pollfds(std::vector<pollfd> &fds) override { inner_->add_pollfds(fds); }
    void pollfds_ready(const pollfd *fds, std::size_t count, int64_t now_ns) override {
        inner_->pollfds_ready(fds, count, now_ns);
    }
    void shut_down() override { inner_->shut_down(); }

private:
    std::unique_ptr<Link> inner_;
    std::deque<RxItem> head_;  // given back, oldest first
    bool diverted_ = false;
};

}  // namespace pc

#endif
