// A link whose far end is the test: it feeds received characters and modem
// inputs, and reads back what the UART sent and when.
#ifndef TESTS_SUPPORT_WIRE_LINK_H
#define TESTS_SUPPORT_WIRE_LINK_H

#include <cstdint>
#include <deque>
#include <vector>

#include "pc/links/link.h"

namespace pc {

class WireLink : public Link {
public:
    struct Sent {
        uint8_t byte;
        int64_t at_ns;
    };

    // Characters that reach the serial input back to back from now on.
    void feed(uint8_t byte, uint8_t errors = 0) { rx_.push_back(RxItem{byte, errors}); }
    template <class Bytes>
    void feed_all(const Bytes &bytes) {
        for (auto b : bytes) feed(static_cast<uint8_t>(b));
    }
    void set_inputs(const ModemInputs &in) { inputs_ = in; }

    const std::vector<Sent> &sent() const { return sent_; }
    std::vector<uint8_t> sent_bytes() const;
    bool dtr() const { return dtr_; }
    bool rts() const { return rts_; }
    const LineFormat &format() const { return format_; }

    void set_control(bool dtr, bool rts, int64_t now_ns) override;
    void set_break(bool, int64_t) override {}
    void set_format(const LineFormat &format) override { format_ = format; }
    void transmit(uint8_t byte, int64_t now_ns) override { sent_.push_back(Sent{byte, now_ns}); }
    bool rx_ready() const override { return !rx_.empty(); }
    bool receive(RxItem &item) override;
    ModemInputs inputs() const override { return inputs_; }

private:
    std::deque<RxItem> rx_;
    ModemInputs inputs_;
    std::vector<Sent> sent_;
    bool dtr_ = false, rts_ = false;
    LineFormat format_;
};

}  // namespace pc

#endif
