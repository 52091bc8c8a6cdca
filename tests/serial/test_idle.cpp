// A main loop that tests for a key and reads the ring over and over, as the
// terminal's does, on the virtual clock: while nothing arrives it waits for the
// next event instead of spinning, and each character still reaches the ring
// the moment the UART has it.
#include <vector>

#include "driver_fixture.h"

namespace {

class CountingHost : public pc::HeadlessHost {
public:
    void wait(int64_t deadline_ns, bool for_key, std::vector<pollfd> &fds) override {
        ++waits;
        HeadlessHost::wait(deadline_ns, for_key, fds);
    }
    int waits = 0;
};

using IdleLoop = serial_test::DriverOn<CountingHost>;

TEST_F(IdleLoop, WaitsForTheNextCharacterAndTakesItTheMomentItArrives) {
    pc::WireLink &link = wire();
    link.set_inputs({true, true, false, true});
    install();
    const int64_t ct = pc::com_port(0).char_time_ns();
    struct Arrival {
        char byte;
        int64_t fed = 0, read = -1;
    };
    std::vector<Arrival> arrivals{{'a'}, {'b'}, {'c'}};
    for (Arrival &a : arrivals) {
        host.after(700, [&a, &link] {
            a.fed = pc::now_ns();
            link.feed(static_cast<uint8_t>(a.byte));
        });
    }
    host.key_after(700, 0x011B);
    const int waits_before = host.waits;
    std::size_t next = 0;
    while (!pc::bios_key_ready()) {
        int w = Read_char();
        if (w == -2) continue;
        ASSERT_LT(next, arrivals.size());
        EXPECT_EQ(w, arrivals[next].byte);
        arrivals[next++].read = pc::now_ns();
    }
    ASSERT_EQ(next, arrivals.size());
    for (const Arrival &a : arrivals) {
        // Shifted in for one character time, then delivered and read at once.
        EXPECT_GE(a.read - a.fed, ct) << a.byte;
        EXPECT_LE(a.read - a.fed, 2 * ct) << a.byte;
    }
    // 2.8 s of waiting: a handful of waits per character, not one a millisecond.
    EXPECT_LE(host.waits - waits_before, 20);
    reset_vects();
}

}  // namespace
