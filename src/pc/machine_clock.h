// Machine time against the host's clock, in one object: what the machine
// took out (hold-ups of the host), how far it is behind and stepping to
// catch up, when it planned to look next, and when it last brought the
// devices up to date. Only the machine (pc/machine.cpp) holds one; the
// allowances it applies are those of pc/timing.h.
//
//   machine time = host time - lost - lag
//
// lost grows when the host held the process up (a wait that came back more
// than kCatchUpLimitNs late, a busy call more than kHiccup after the planned
// look): that time never happened for the program. lag is real-clock time
// the machine has yet to step through, stop by stop, without sleeping.
//
// Machine time handed out never goes back (given), and a machine that brings
// its devices up to date never passes the first point a device may run on no
// further (up_to, and look for a call that does not wait): the host's
// clock is read once for it, so however long
// the host held the process up, between a wait and the step after it or in
// the middle of one, what lay beyond that point is stepped through later.
#ifndef PC_MACHINE_CLOCK_H
#define PC_MACHINE_CLOCK_H

#include <algorithm>
#include <cstdint>

#include "pc/machine.h"  // kNever
#include "pc/timing.h"

namespace pc {

class MachineClock {
public:
    // Power-on: machine time is host time.
    void reset() { *this = MachineClock{}; }

    int64_t at(int64_t host_ns) const { return host_ns - lost_ - lag_; }
    // Host time for a machine-time deadline, once the machine has caught up.
    int64_t host_deadline(int64_t machine_ns) const { return machine_ns + lost_; }
    // Machine time as it will be once caught up with the host at `host_ns`.
    int64_t caught_up_at(int64_t host_ns) const { return host_ns - lost_; }
    int64_t lag_ns() const { return lag_; }

    // A call that does not wait, at `host_ns`: the present in machine time.
    // On the real clock, a call later than kHiccup after the planned look,
    // with devices that run (`devices_run()`), has the excess taken out; and
    // what is left is caught up with no further than the first stop
    // (`first_stop()`), as after a wait: a hold-up shorter than a hiccup is
    // still longer than a fast line's FIFO lasts.
    template <class DevicesRun, class FirstStop>
    int64_t look(int64_t host_ns, bool real_clock, DevicesRun &&devices_run, FirstStop &&first_stop) {
        int64_t now = at(host_ns);
        if (real_clock && planned_ != kNever && now - planned_ > timing::kHiccup && devices_run()) {
            lost_ += now - planned_;
            now = planned_;
        }
        if (real_clock) {
            int64_t present = caught_up_at(host_ns);
            if (present > given_) {
                now = std::min(present, std::max<int64_t>(first_stop(), given_));
                fall_behind(present - now);
            }
        }
        planned_ = now;  // after a look the next is expected at once, unless a wait says otherwise
        given_ = std::max(given_, now);
        return now;
    }
    // The present at `host_ns` for a machine about to bring its devices
    // there: caught up with the host's clock, but not past `stop` unless
    // machine time was already given beyond it; the rest is left as lag.
    int64_t up_to(int64_t host_ns, int64_t stop) {
        int64_t present = caught_up_at(host_ns);
        int64_t now = std::min(present, std::max(stop, given_));
        fall_behind(present - now);
        given_ = std::max(given_, now);
        return now;
    }
    // The machine means to look again by `machine_ns` (kNever: no plan).
    void plan_look(int64_t machine_ns) { planned_ = machine_ns; }

    // Behind the host's clock by `lag`; a lag too long to catch up (over
    // kCatchUpLimitNs) is taken out of machine time instead.
    void fall_behind(int64_t lag) {
        if (lag > timing::kCatchUpLimitNs) {
            lost_ += lag;
            lag = 0;
        }
        lag_ = lag;
    }
    void caught_up() { lag_ = 0; }

    // The devices were brought to `machine_ns`; on the real clock a call
    // within kSyncSlack after that need not step them again, unless a device
    // told its link something since (stale).
    void devices_at(int64_t machine_ns) { advanced_to_ = machine_ns; }
    void devices_stale() { advanced_to_ = kNever; }
    bool devices_fresh(int64_t machine_ns) const {
        return machine_ns >= advanced_to_ && machine_ns - advanced_to_ < timing::kSyncSlack;
    }

private:
    int64_t lost_ = 0;             // host time taken out of machine time
    int64_t lag_ = 0;              // real clock: machine time not yet caught up with the host's
    int64_t planned_ = kNever;     // machine time by which the machine expected to look again
    int64_t advanced_to_ = kNever; // machine time the devices were last brought to
    int64_t given_ = 0;            // the latest machine time handed out
};

}  // namespace pc

#endif
