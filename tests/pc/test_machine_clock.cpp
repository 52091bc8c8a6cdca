// Machine time against the host's: hold-ups taken out, a lag stepped through
// or, when too long, taken out too.
#include <gtest/gtest.h>

#include "pc/machine_clock.h"
#include "pc/timing.h"

namespace {

using pc::timing::kCatchUpLimitNs;
using pc::timing::kHiccup;

// One row of the late-look table; both times are in nanoseconds.
struct LookCase {
    const char *name;
    bool real_clock, devices_run;
    int64_t late;    // after the planned look
    int64_t expect;  // machine time the look gives
};

// A stop that never comes, for looks that nothing should cut short.
constexpr auto kNoStop = [] { return pc::kNever; };

TEST(MachineClock, ABusyCallLateByLessThanAHiccupStopsAtTheFirstStop) {
    // 10 us under the hiccup limit, so the delay counts as lag to be made good and none of it is
    // taken out.
    constexpr int64_t late = kHiccup - 10'000;
    pc::MachineClock clock;
    EXPECT_EQ(clock.look(1'000'000, true, [] { return true; }, kNoStop), 1'000'000);
    // The FIFO would overrun 50 us on: the call steps there, the rest is lag.
    EXPECT_EQ(clock.look(1'000'000 + late, true, [] { return true; }, [] { return int64_t{1'050'000}; }), 1'050'000);
    // The host stands at 1'000'000 + late and the machine at 1'050'000; the difference is kept as
    // lag.
    EXPECT_EQ(clock.lag_ns(), late - 50'000);
    // The next call catches up with what is left, the stop having moved on.
    EXPECT_EQ(clock.look(1'000'000 + late, true, [] { return true; }, kNoStop), 1'000'000 + late);
    EXPECT_EQ(clock.lag_ns(), 0);
    // On the virtual clock the machine steps exactly and no stop applies.
    pc::MachineClock exact;
    (void)exact.look(1'000'000, false, [] { return true; }, kNoStop);
    EXPECT_EQ(exact.look(1'000'000 + late, false, [] { return true; }, [] { return int64_t{1'050'000}; }), 1'000'000 + late);
}

TEST(MachineClock, ABusyCallLateByMoreThanAHiccupHasTheExcessTakenOut) {
    // The planned look is at 1'000'000. A hold-up gives that same time back, so the whole delay
    // goes, not just the part above kHiccup. A delay of exactly kHiccup still counts as on time.
    const LookCase cases[] = {
        {"real clock, devices running, a hold-up", true, true, kHiccup + 5'000'000, 1'000'000},
        {"real clock, devices running, on time", true, true, kHiccup, 1'000'000 + kHiccup},
        {"real clock, nothing that runs", true, false, kHiccup + 5'000'000, 1'000'000 + kHiccup + 5'000'000},
        {"virtual clock", false, true, kHiccup + 5'000'000, 1'000'000 + kHiccup + 5'000'000},
    };
    for (const LookCase &c : cases) {
        SCOPED_TRACE(c.name);
        pc::MachineClock clock;
        EXPECT_EQ(clock.look(1'000'000, c.real_clock, [] { return true; }, kNoStop), 1'000'000);
        int64_t host = 1'000'000 + c.late;
        int64_t now = clock.look(host, c.real_clock, [&] { return c.devices_run; }, kNoStop);
        EXPECT_EQ(now, c.expect);
        EXPECT_EQ(clock.at(host), now) << "the hold-up stays out";
        // host_deadline() is the inverse of at(): it adds back the time taken out, so a deadline
        // 10 ns ahead in machine time is 10 ns ahead for the host too.
        EXPECT_EQ(clock.host_deadline(now + 10), host + 10);
    }
}

TEST(MachineClock, ALagIsSteppedThroughUnlessTooLongToCatchUp) {
    pc::MachineClock clock;
    // With 8 ms of lag, host time 50 ms is machine time 42 ms. caught_up_at() tells the time
    // without that lag and leaves it in place; caught_up() is what clears it.
    clock.fall_behind(8'000'000);
    EXPECT_EQ(clock.at(50'000'000), 42'000'000);
    EXPECT_EQ(clock.caught_up_at(50'000'000), 50'000'000) << "a lag is made good";
    clock.caught_up();
    EXPECT_EQ(clock.at(50'000'000), 50'000'000);

    // One nanosecond over the limit turns the whole lag into time taken out: lag_ns() is 0, yet
    // at() stays behind by that amount, and caught_up_at() agrees because nothing is left to make
    // good.
    clock.fall_behind(kCatchUpLimitNs + 1);
    EXPECT_EQ(clock.lag_ns(), 0);
    EXPECT_EQ(clock.at(kCatchUpLimitNs + 1), 0) << "taken out for good";
    EXPECT_EQ(clock.caught_up_at(kCatchUpLimitNs + 1), 0);
    // reset() also forgets the time taken out, so machine and host time are equal again.
    clock.reset();
    EXPECT_EQ(clock.at(7), 7);
}

TEST(MachineClock, DevicesAreBroughtNoFurtherThanTheFirstStopNorBackBeforeWhatWasGiven) {
    constexpr int64_t kMs = 1'000'000;
    struct UpToCase {
        const char *name;
        int64_t given;  // a look at this host time first (-1: none)
        int64_t host, stop;
        int64_t expect, lag;
    };
    // The result is the earlier of host and stop, but not before a time already given: with 7 ms
    // given, host 10 ms and stop 4 ms, it is 7 ms with 3 ms of lag. In the last row the gap is
    // kCatchUpLimitNs + 1 ms, over the limit, so it is taken out and the lag is 0.
    const UpToCase cases[] = {
        {"the stop before the host's present", -1, 10 * kMs, 4 * kMs, 4 * kMs, 6 * kMs},
        {"nothing due before the present", -1, 10 * kMs, 12 * kMs, 10 * kMs, 0},
        {"time already given past the stop", 7 * kMs, 10 * kMs, 4 * kMs, 7 * kMs, 3 * kMs},
        {"too far behind to catch up", -1, 2 * kMs + kCatchUpLimitNs, kMs, kMs, 0},
    };
    for (const UpToCase &c : cases) {
        SCOPED_TRACE(c.name);
        pc::MachineClock clock;
        if (c.given >= 0) clock.look(c.given, true, [] { return true; }, kNoStop);
        EXPECT_EQ(clock.up_to(c.host, c.stop), c.expect);
        EXPECT_EQ(clock.lag_ns(), c.lag);
        // Holds whether the gap to the host was kept as lag or taken out, since at() subtracts
        // both.
        EXPECT_EQ(clock.at(c.host), c.expect);
    }
}

// Devices count as fresh from the time they were brought to up to, but not including, kSyncSlack
// later. Any earlier time is not fresh, and devices_stale() drops the mark even for the very same
// time.
TEST(MachineClock, DevicesBroughtUpToDateAreNotSteppedAgainWithinTheSlack) {
    pc::MachineClock clock;
    EXPECT_FALSE(clock.devices_fresh(0)) << "never brought to any time";
    clock.devices_at(1'000'000);
    EXPECT_TRUE(clock.devices_fresh(1'000'000 + pc::timing::kSyncSlack - 1));
    EXPECT_FALSE(clock.devices_fresh(1'000'000 + pc::timing::kSyncSlack));
    EXPECT_FALSE(clock.devices_fresh(999'999)) << "time ran back";
    clock.devices_stale();
    EXPECT_FALSE(clock.devices_fresh(1'000'000));
}

}  // namespace
