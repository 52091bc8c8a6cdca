// A stream over a real TCP link on a host whose clock is real in kind (the
// machine may let devices run on between looks) but scripted, so that the
// test decides how late every wake-up is. Waking late, even far too late, must
// lose nothing and never show the program data faster than the line carries
// it; a streaming link must cost a wake-up every few milliseconds, not one per
// FIFO filled.
#include <poll.h>
#include <sys/socket.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "driver_fixture.h"
#include "pc/links/tcp_link.h"
#include "support/loopback.h"
#include "support/param_name.h"

namespace {

constexpr int64_t kMs = 1'000'000;
constexpr int64_t kBytesPerSecond = 11520;  // 115 200 bps

uint8_t stream_byte(std::size_t n) { return static_cast<uint8_t>(n * 131 + (n >> 8)); }

// Time moves only by waits, and each wait ends `oversleep` later than asked.
// The far end sends at line rate in this time: what is due is written into
// the socket whenever the clock moves.
class LateHost : public pc::Host {
public:
    uint8_t startup_mode() override { return 3; }
    int64_t now_ns() override { return now_; }
    void present(bool) override {}
    void write_stdout(const char *, std::size_t) override {}
    bool input_lost() override { return false; }

    void wait(int64_t deadline_ns, bool, std::vector<pollfd> &fds) override {
        if (deadline_ns < 0 || deadline_ns > now_) ++sleeps;
        for (pollfd &p : fds) p.revents = 0;
        if (deadline_ns < 0 && streaming_since >= 0 && sent < total) {
            // Nothing timed: the far end's next byte wakes the machine.
            deadline_ns = streaming_since + static_cast<int64_t>(sent + 1) * 1'000'000'000 / kBytesPerSecond;
        }
        if (deadline_ns < 0 && streaming_since < 0) {
            // Nothing timed: the connection's progress is real, so wait for it.
            ::poll(fds.data(), fds.size(), 1000);
            now_ += kMs;
        } else if (deadline_ns < 0) {
            now_ += 100 * kMs;  // the far end has said all it will
        } else {
            if (deadline_ns > now_) now_ = deadline_ns;
            if (streaming_since >= 0) now_ += oversleep(sleeps);
        }
        feed();
        ::poll(fds.data(), fds.size(), 0);
    }

    void feed() {
        if (streaming_since < 0 || !peer) return;
        std::size_t due = std::min(total, static_cast<std::size_t>((now_ - streaming_since) * kBytesPerSecond / 1'000'000'000));
        if (due <= sent) return;
        std::string bytes;
        for (std::size_t n = sent; n < due; ++n) bytes.push_back(static_cast<char>(stream_byte(n)));
        ASSERT_EQ(::send(peer->fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
        sent = due;
    }

    std::function<int64_t(uint64_t)> oversleep = [](uint64_t) { return 0; };
    testing_support::LoopbackPeer *peer = nullptr;
    int64_t streaming_since = -1;
    std::size_t total = 0, sent = 0;
    uint64_t sleeps = 0;  // waits that would block

private:
    int64_t now_ = 1'000 * kMs;
};

struct Lateness {
    const char *name;
    std::function<int64_t(uint64_t)> oversleep;
    friend void PrintTo(const Lateness &l, std::ostream *os) { *os << l.name; }
};

class CatchUp : public serial_test::DriverOn<LateHost>, public testing::WithParamInterface<Lateness> {};

TEST_P(CatchUp, AStreamArrivesWholeAtLineRateWithFewWakeUps) {
    testing_support::LoopbackPeer peer;
    start_with(std::make_unique<pc::TcpLink>("127.0.0.1", peer.port()));
    install();
    // The dialler's wait for carrier: DTR is up, the connection is made.
    while (info->dcd_state != 1) {
        (void)pc::bios_key_ready();
        peer.accept();
    }
    ASSERT_TRUE(peer.accept());
    host.peer = &peer;
    host.total = 3 * kBytesPerSecond;  // three seconds of line
    host.oversleep = GetParam().oversleep;
    host.streaming_since = host.now_ns();

    const int64_t ct = pc::com_port(0).char_time_ns();
    const int64_t start = pc::now_ns();
    const uint64_t sleeps_before = host.sleeps;
    std::size_t received = 0, flagged = 0, wrong = 0, too_early = 0;
    while (received < host.total && pc::now_ns() - start < 20'000 * kMs) {
        (void)pc::bios_key_ready();
        int w = Read_char();
        if (w == -2) continue;
        if (w & 0xFF00) ++flagged;
        if (static_cast<uint8_t>(w) != stream_byte(received)) ++wrong;
        ++received;
        // The line carries one character a character time: in machine time
        // none may be seen sooner, however the machine caught up.
        if (pc::now_ns() - start < static_cast<int64_t>(received) * ct - 16 * ct) ++too_early;
    }
    EXPECT_EQ(received, host.total);
    EXPECT_EQ(flagged, 0u) << "characters with line errors (an overrun)";
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(too_early, 0u);
    // One wake-up per FIFO filled would be about 2 300 for three seconds.
    EXPECT_LT(host.sleeps - sleeps_before, 600u);
    reset_vects();
}

INSTANTIATE_TEST_SUITE_P(
    Wakeups, CatchUp,
    testing::Values(Lateness{"OnTime", [](uint64_t) { return int64_t{0}; }},
                    Lateness{"UpTo12msLate", [](uint64_t n) { return static_cast<int64_t>((n * 7919) % 13) * kMs; }},
                    // Held up now and then for longer than the machine catches up.
                    Lateness{"HeldUp300msAtTimes",
                             [](uint64_t n) { return n % 97 == 0 ? 300 * kMs : static_cast<int64_t>(n % 5) * kMs; }}),
    [](const testing::TestParamInfo<Lateness> &info) { return support::ParamName(info.param.name); });

}  // namespace
