// The stand-in PC as a whole: the host it runs on, its clock, and the service
// point that every BIOS, DOS or port call passes through.
#ifndef PC_MACHINE_H
#define PC_MACHINE_H

#include <cstddef>
#include <cstdint>
#include <limits>
#include <poll.h>
#include <vector>

namespace pc {

class Host;
struct ComLinks;  // pc/links/link.h

constexpr int64_t kNever = std::numeric_limits<int64_t>::max();

// `t` plus a duration `d` >= 0, kNever staying kNever (never + d is never).
constexpr int64_t add_sat(int64_t t, int64_t d) { return (t >= kNever - d) ? kNever : t + d; }

// Hardware with a clock or descriptors of its own (the UARTs and what is
// attached to them). The machine brings every device up to the present at each
// call into the stand-in, and wakes from its waits in time for them.
class Device {
public:
    virtual ~Device() = default;
    // Catch up to `now_ns`; afterwards next_event_ns() lies beyond it.
    virtual void advance(int64_t now_ns) = 0;
    // Exact time of the next change the device makes by itself (kNever: none).
    // A host with a virtual clock steps from one such time to the next.
    virtual int64_t next_event_ns() const { return kNever; }
    // The latest time a host on the real clock must look again: no later than
    // the next event that matters, and never so late that anything is lost.
    virtual int64_t wake_by_ns() const { return next_event_ns(); }
    // The latest time it must look again when it may wake late and then step
    // through what it missed, stopping at each device's wake_by_ns(): no
    // earlier than wake_by_ns().
    virtual int64_t catch_up_by_ns() const { return wake_by_ns(); }
    // When its descriptors are to be looked at again, having been left out of
    // the waits since (kNever: they are not). A machine that looks late stops
    // at this time too, and looks.
    virtual int64_t look_at_ns() const { return kNever; }
    // Descriptors to wait on, and what the wait found on them.
    virtual void add_pollfds(std::vector<pollfd> &fds) { (void)fds; }
    virtual void pollfds_ready(const pollfd *fds, std::size_t count, int64_t now_ns) {
        (void)fds, (void)count, (void)now_ns;
    }
};

void attach_device(Device &device);
void detach_device(Device &device);

// Power the machine on with `host` behind it: video in the host's start-up mode,
// an empty keyboard buffer, a fresh clock, default allocator, and `links`
// behind the COM ports (the first form: nothing behind any). Power it off
// again, shutting the links down.
void machine_start(Host &host);
void machine_start(Host &host, ComLinks links);
void machine_stop();
bool machine_running();
Host &host();

int64_t now_ns();
uint32_t now_ms();

// The entry points into the machine's clock (pc/machine_clock.h keeps the
// time; pc/timing.h the allowances), one for each kind of caller:
//
//   caller                                             entry point
//   a port access, a change of the interrupt flag      sync
//     (pc/board)
//   a BIOS or DOS call that does not wait (console     service
//     output, files, a key test, the time of day)
//   a key test that found none, with no other call     wait_for_news
//     since the last (pc/bios/keyboard)
//   a read of a key that blocks                        idle(-1, true)
//   a delay (pc/bios/clock)                            pause_until
//   a program run over a port, waiting for its         nap
//     descriptors or the link (pc/exec)
//   a test driving the hardware                        run_until
//
// Each counts as a call (machine_calls); only these move machine time, and
// none of them is for another kind of caller: a delay that used nap would
// return at every byte received, a key wait that used pause_until would
// miss keys.

// A call into the stand-in that neither waits nor reads input (a port access,
// a change of the interrupt flag): bring the devices up to now and deliver
// what interrupts are due.
void sync();

// A call into the stand-in that does not wait: deliver what is due, read what
// input is waiting, present the screen at most every 16 ms.
void service();

// For a loop that tests for a key, found none, and made no other call into
// the stand-in since its last test: it can see nothing new until a key, a
// descriptor or a device's deadline, so block until one of them, presenting
// a frame that is owed at the busy frame rate.
void wait_for_news();

// Present the screen, then sleep until `deadline_ns` (none when negative) or,
// with `for_key`, until a key is in the keyboard buffer.
void idle(int64_t deadline_ns, bool for_key);

// Sleep until `deadline_ns`, whatever arrives meanwhile; a frame that is owed
// is presented at the busy frame rate within it (at once, or at its time), so
// a loop of short delays does not present a frame per delay.
void pause_until(int64_t deadline_ns);

// Sleep until `deadline_ns` or input, presenting only at the busy frame rate:
// for a loop that polls descriptors of its own beside the machine's.
void nap(int64_t deadline_ns);

// Let machine time pass until `deadline_ns`, waking at every device event and
// delivering interrupts as they come; on the headless host this takes no real
// time. For tests that drive the hardware.
void run_until(int64_t deadline_ns);

// A device told its link something (a link may have news): the next call
// brings the devices up to date whatever the time since the last.
void devices_changed();

// How many calls into the stand-in there have been; a loop that makes none
// between two key tests does nothing but wait for a key.
uint64_t machine_calls();

}  // namespace pc

#endif
