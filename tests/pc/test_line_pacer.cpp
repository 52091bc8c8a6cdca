// The line pacer between a UART and a link with a real descriptor: when the
// link's input is waited on, and how late a streaming machine may look.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "pc/board/uart16550.h"
#include "pc/line_pacer.h"
#include "pc/timing.h"

namespace {

namespace reg = pc::uart_reg;

// Reads one end of a socket pair when the wait says it has input.
class SocketLink : public pc::Link {
public:
    explicit SocketLink(int fd) : fd_(fd) {}
    void set_control(bool, bool, int64_t) override {}
    void transmit(uint8_t, int64_t) override {}
    bool rx_ready() const override { return !rx_.empty(); }
    std::size_t rx_held() const override { return rx_.size(); }
    bool receive(pc::RxItem &item) override { return pc::take_received(rx_, item); }
    pc::ModemInputs inputs() const override { return {}; }
    void add_pollfds(std::vector<pollfd> &fds) override { fds.push_back(pollfd{fd_, POLLIN, 0}); }
    void pollfds_ready(const pollfd *fds, std::size_t count, int64_t) override {
        if (count == 0 || !(fds[0].revents & POLLIN)) return;
        uint8_t buf[4096];
        ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
        for (ssize_t i = 0; i < n; ++i) rx_.push_back(buf[i]);
    }

private:
    int fd_;
    std::deque<uint8_t> rx_;
};

class Pacer : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
        uart.attach(std::make_unique<SocketLink>(sv[0]));
        ct = uart.char_time_ns();
    }
    void TearDown() override {
        ::close(sv[0]);
        ::close(sv[1]);
    }

    // The far end sends `n` bytes at `at`; the machine, waiting on the
    // link's input, finds them and reads.
    void arrive(int n, int64_t at) {
        std::string bytes(static_cast<std::size_t>(n), 'x');
        ASSERT_EQ(::send(sv[1], bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
        pacer.advance(at);
        std::vector<pollfd> fds;
        pacer.add_pollfds(fds);
        ASSERT_EQ(fds.size(), 1u);
        ASSERT_TRUE(fds[0].events & POLLIN) << "the input rests";
        ASSERT_EQ(::poll(fds.data(), fds.size(), 0), 1);
        pacer.pollfds_ready(fds.data(), fds.size(), at);
    }
    // Whether the next wait asks the link's descriptor for input.
    bool waited_on(int64_t at) {
        pacer.advance(at);
        std::vector<pollfd> fds;
        pacer.add_pollfds(fds);
        return fds.size() == 1 && (fds[0].events & POLLIN);
    }

    int sv[2] = {-1, -1};
    pc::Uart16550 uart;
    pc::LinePacer pacer{uart};
    int64_t ct = 0;
};

TEST_F(Pacer, AReadRestsTheInputUntilWhatItBroughtIsNearlyShiftedIn) {
    EXPECT_TRUE(waited_on(0));
    EXPECT_EQ(pacer.look_at_ns(), pc::kNever);
    arrive(20, 0);
    // Twenty characters take twenty character times; the link is read again
    // two before they run out.
    EXPECT_FALSE(waited_on(ct));
    EXPECT_EQ(pacer.look_at_ns(), 18 * ct);
    EXPECT_LE(pacer.wake_by_ns(), 18 * ct);
    EXPECT_FALSE(waited_on(18 * ct - 1));
    EXPECT_TRUE(waited_on(18 * ct));
}

TEST_F(Pacer, ANewConnectionOrANewLinkIsReadAtOnce) {
    arrive(20, 0);
    ASSERT_FALSE(waited_on(ct));
    uart.write(reg::mcr, pc::uart_bit::MCR_DTR);
    EXPECT_TRUE(waited_on(ct)) << "DTR raised";

    arrive(20, 2 * ct);
    ASSERT_FALSE(waited_on(3 * ct));
    int other[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, other), 0);
    uart.attach(std::make_unique<SocketLink>(other[0]));
    EXPECT_TRUE(waited_on(3 * ct)) << "a fresh link";
    ::close(other[0]);
    ::close(other[1]);
}

TEST_F(Pacer, OnlyAStreamLetsTheMachineLookLate) {
    arrive(20, 0);
    // A first batch: the machine looks as late as nothing is lost, no later.
    EXPECT_EQ(pacer.catch_up_by_ns(), pacer.wake_by_ns());
    // More as soon as the rest ended: the far end keeps sending.
    arrive(20, 18 * ct);
    EXPECT_GT(pacer.catch_up_by_ns(), pacer.wake_by_ns());
    EXPECT_LE(pacer.catch_up_by_ns(), pacer.wake_by_ns() + pc::timing::kStreamLagNs);
}

}  // namespace
