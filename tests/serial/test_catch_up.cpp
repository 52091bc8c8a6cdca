// A stream over a real TCP link on a host whose clock is real in kind (the
// machine may let devices run on between looks) but scripted, so that the
// test decides how late every wake-up is, and where the host holds the
// process up between two reads of its clock. Waking late, even far too late,
// or being held up anywhere, must lose nothing and never show the program
// data faster than the line carries it, nor its time running back; a
// streaming link must cost a wake-up every few milliseconds, not one per FIFO
// filled.
#include <poll.h>
#include <sys/socket.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "driver_fixture.h"
#include "pc/links/tcp_link.h"
#include "pc/timing.h"
#include "support/loopback.h"
#include "support/param_name.h"

namespace {

constexpr int64_t kMs = 1'000'000;
constexpr int64_t kBytesPerSecond = 11520;  // 115 200 bps
constexpr int64_t kFastBytesPerSecond = 92160;  // 921 600 bps

uint8_t stream_byte(std::size_t n) { return static_cast<uint8_t>(n * 131 + (n >> 8)); }

// Time moves by waits, each ending `oversleep` later than asked, and by
// hold-ups: the n-th read of the clock while streaming comes `held_up(n)`
// late, as when the process was not scheduled in the middle of a call. The
// far end sends at line rate in this time: what is due is written into the
// socket whenever the clock moves.
class LateHost : public pc::Host {
public:
    uint8_t startup_mode() override { return 3; }
    int64_t now_ns() override {
        if (streaming_since >= 0) {
            if (int64_t late = held_up(++clock_reads); late > 0) {
                now_ += late;
                feed();
            }
        }
        return now_;
    }
    void present(bool) override {}
    void write_stdout(const char *, std::size_t) override {}
    bool input_lost() override { return false; }

    void wait(int64_t deadline_ns, bool, std::vector<pollfd> &fds) override {
        if (deadline_ns < 0 || deadline_ns > now_) ++sleeps;
        for (pollfd &p : fds) p.revents = 0;
        if (deadline_ns < 0 && streaming_since >= 0 && sent < total) {
            // Nothing timed: the far end's next byte wakes the machine.
            deadline_ns = streaming_since + static_cast<int64_t>(sent + 1) * 1'000'000'000 / bytes_per_second;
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
        std::size_t due = std::min(total, static_cast<std::size_t>((now_ - streaming_since) * bytes_per_second / 1'000'000'000));
        if (due <= sent) return;
        std::string bytes;
        for (std::size_t n = sent; n < due; ++n) bytes.push_back(static_cast<char>(stream_byte(n)));
        ASSERT_EQ(::send(peer->fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
        sent = due;
    }

    std::function<int64_t(uint64_t)> oversleep = [](uint64_t) { return 0; };
    std::function<int64_t(uint64_t)> held_up = [](uint64_t) { return 0; };
    testing_support::LoopbackPeer *peer = nullptr;
    int64_t streaming_since = -1;
    std::size_t total = 0, sent = 0;
    int64_t bytes_per_second = kBytesPerSecond;
    uint64_t sleeps = 0;  // waits that would block
    uint64_t clock_reads = 0;

private:
    int64_t now_ = 1'000 * kMs;
};

int64_t OnTime(uint64_t) { return 0; }

struct Lateness {
    const char *name;
    std::function<int64_t(uint64_t)> oversleep;
    std::function<int64_t(uint64_t)> held_up = OnTime;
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
    host.held_up = GetParam().held_up;
    host.streaming_since = host.now_ns();

    const int64_t ct = pc::com_port(0).char_time_ns();
    const int64_t start = pc::now_ns();
    const uint64_t sleeps_before = host.sleeps;
    std::size_t received = 0, overruns = 0, flagged = 0, wrong = 0, too_early = 0, went_back = 0;
    int64_t seen = start;
    while (received < host.total && pc::now_ns() - start < 20'000 * kMs) {
        int64_t t = pc::now_ns();
        if (t < seen) ++went_back;
        seen = t;
        (void)pc::bios_key_ready();
        int w = Read_char();
        if (w == -2) continue;
        if (w & 0x0100) ++overruns;
        if (w & 0xFF00) ++flagged;
        if (static_cast<uint8_t>(w) != stream_byte(received)) ++wrong;
        ++received;
        // The line carries one character a character time: in machine time
        // none may be seen sooner, however the machine caught up.
        if (pc::now_ns() - start < static_cast<int64_t>(received) * ct - 16 * ct) ++too_early;
    }
    EXPECT_EQ(received, host.total);
    EXPECT_EQ(overruns, 0u) << "characters after the UART's overrun";
    EXPECT_EQ(flagged, 0u) << "characters with line errors or lost from the ring";
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(too_early, 0u);
    EXPECT_EQ(went_back, 0u) << "the program's time ran back";
    // One wake-up per FIFO filled would be about 2 300 for three seconds.
    EXPECT_LT(host.sleeps - sleeps_before, 600u);
    reset_vects();
}

// At 921 600 bps the FIFO fills in 174 us, less than a hiccup: a busy call
// held up for less than that must still not carry the UART past an overrun
// before the driver's handler has run.
class FastLine : public serial_test::DriverOn<LateHost> {};

TEST_F(FastLine, BusyCallsHeldUpJustUnderAHiccupLoseNothing) {
    testing_support::LoopbackPeer peer;
    start_with(std::make_unique<pc::TcpLink>("127.0.0.1", peer.port(), 921600));
    install();
    while (info->dcd_state != 1) {
        (void)pc::bios_key_ready();
        peer.accept();
    }
    ASSERT_TRUE(peer.accept());
    const int64_t ct = pc::com_port(0).char_time_ns();
    ASSERT_LT(ct, 11'000);  // the link's own speed took
    host.peer = &peer;
    host.bytes_per_second = kFastBytesPerSecond;
    host.total = kFastBytesPerSecond / 2;
    host.held_up = [](uint64_t n) { return n % 64 == 0 ? pc::timing::kHiccup - 10'000 : 0; };
    host.streaming_since = host.now_ns();

    const int64_t start = pc::now_ns();
    std::size_t received = 0, overruns = 0, flagged = 0, wrong = 0;
    while (received < host.total && pc::now_ns() - start < 20'000 * kMs) {
        (void)pc::bios_key_ready();
        for (int w : drain()) {  // as the terminal takes what came between its looks
            if (w & 0x0100) ++overruns;
            if (w & 0xFF00) ++flagged;
            if (static_cast<uint8_t>(w) != stream_byte(received)) ++wrong;
            ++received;
        }
    }
    EXPECT_EQ(received, host.total);
    EXPECT_EQ(overruns, 0u) << "characters after the UART's overrun";
    EXPECT_EQ(flagged, 0u) << "characters with line errors or lost from the ring";
    EXPECT_EQ(wrong, 0u);
    reset_vects();
}

INSTANTIATE_TEST_SUITE_P(
    Wakeups, CatchUp,
    testing::Values(Lateness{"OnTime", OnTime},
                    Lateness{"UpTo12msLate", [](uint64_t n) { return static_cast<int64_t>((n * 7919) % 13) * kMs; }},
                    // Held up now and then for longer than the machine catches up.
                    Lateness{"HeldUp300msAtTimes",
                             [](uint64_t n) { return n % 97 == 0 ? 300 * kMs : static_cast<int64_t>(n % 5) * kMs; }},
                    // Held up between a wait and the step after it, in the
                    // middle of a step or a busy call: now and then for
                    // longer than the FIFO lasts, or than the machine
                    // catches up, often just longer than a hiccup.
                    Lateness{"HeldUpBetweenReadsOfTheClock", OnTime,
                             [](uint64_t n) {
                                 if (n % 331 == 0) return 150 * kMs;
                                 if (n % 31 == 0) return 20 * kMs;
                                 return n % 13 == 0 ? 3 * kMs : n % 7 == 0 ? pc::timing::kHiccup + 50'000 : 0;
                             }},
                    Lateness{"LateAndHeldUp", [](uint64_t n) { return static_cast<int64_t>((n * 7919) % 13) * kMs; },
                             [](uint64_t n) { return n % 53 == 0 ? 2 * kMs : n % 11 == 0 ? 300'000 : 0; }}),
    [](const testing::TestParamInfo<Lateness> &info) { return support::ParamName(info.param.name); });

}  // namespace
