#include "pc/machine.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>
#include <vector>

#include "pc/bios/console.h"
#include "pc/board/cpu.h"
#include "pc/bios/dos.h"
#include "pc/host.h"
#include "pc/bios/keyboard.h"
#include "pc/bios/memory.h"
#include "pc/board/ports.h"
#include "pc/bios/video.h"
#include "pc/machine_clock.h"
#include "pc/links/link.h"
#include "pc/timing.h"

namespace pc {
namespace {

using timing::kFrameInterval;
using timing::kLookInterval;

Host *g_host = nullptr;
int64_t g_last_present = 0;

// Devices, and the descriptors they wait on for the current wait.
struct FdRange {
    Device *device;
    std::size_t first, count;
};
std::vector<Device *> g_devices;
std::vector<pollfd> g_fds;
std::vector<FdRange> g_fd_ranges;
uint64_t g_calls = 0;
int64_t g_last_look = 0;

MachineClock g_clock;

int64_t machine_time(Host &h) { return g_clock.at(h.now_ns()); }

void collect_fds() {
    g_fds.clear();
    g_fd_ranges.clear();
    for (Device *d : g_devices) {
        std::size_t first = g_fds.size();
        d->add_pollfds(g_fds);
        if (g_fds.size() > first) g_fd_ranges.push_back(FdRange{d, first, g_fds.size() - first});
    }
}

// The earliest time a device needs the machine to look at it.
int64_t device_deadline(const Host &h) {
    int64_t t = kNever;
    for (const Device *d : g_devices) t = std::min(t, h.virtual_clock() ? d->next_event_ns() : d->catch_up_by_ns());
    return t;
}

// Real clock: the points machine time may not pass before the machine has
// stopped there: the latest each device may run on unserviced, and the times
// their descriptors are to be looked at.
struct Stops {
    int64_t event = kNever, look = kNever;
    int64_t first() const { return std::min(event, look); }
};

int64_t device_look() {
    int64_t t = kNever;
    for (const Device *d : g_devices) t = std::min(t, d->look_at_ns());
    return t;
}

Stops device_stops() {
    Stops s;
    for (const Device *d : g_devices) s.event = std::min(s.event, d->wake_by_ns());
    s.look = device_look();
    return s;
}

// The present in machine time for a call that does not wait, with a hold-up
// of the host taken out.
int64_t look(Host &h, int64_t host_ns) {
    return g_clock.look(
        host_ns, !h.virtual_clock(), [&h] { return device_deadline(h) != kNever; },
        [] { return device_stops().first(); });
}

void advance_devices(int64_t now) {
    for (Device *d : g_devices) d->advance(now);
    g_clock.devices_at(now);
}

// For a call that does not wait: on the real clock, devices brought up to
// date within the last kSyncSlack are not stepped again, so a burst of port
// accesses (an interrupt handler's) costs one step of the devices.
void catch_up(Host &h, int64_t now) {
    // A machine held at a stop steps there, fresh or not: the stop may be a
    // link's news, which only a step takes up.
    if (!h.virtual_clock() && g_clock.lag_ns() == 0 && g_clock.devices_fresh(now)) return;
    advance_devices(now);
}

void hand_over_fds(int64_t now) {
    for (const FdRange &r : g_fd_ranges) r.device->pollfds_ready(&g_fds[r.first], r.count, now);
}

// The devices' descriptors looked at without waiting (the host's input waits
// for the next real wait), at machine time `now`: however long the poll
// took, the devices are brought no further than they were due.
void look_at_devices(int64_t now) {
    collect_fds();
    if (!g_fds.empty()) {
        for (pollfd &p : g_fds) p.revents = 0;
        if (::poll(g_fds.data(), g_fds.size(), 0) > 0) hand_over_fds(now);
    }
    g_clock.plan_look(now);
    advance_devices(now);
    deliver_interrupts();
}

// Devices to machine time `now`, interrupts delivered; when a device's
// descriptors are due a look, the look does both.
void bring_devices_to(int64_t now) {
    if (device_look() <= now) {
        look_at_devices(now);
        return;
    }
    advance_devices(now);
    deliver_interrupts();
}

// After a look without waiting: hand the descriptors' results to their
// devices, bring all devices to now, deliver what interrupts are due.
void after_look(Host &h) {
    int64_t now = look(h, h.now_ns());
    hand_over_fds(now);
    advance_devices(now);
    deliver_interrupts();
}

// After a sleep. On the real clock machine time does not pass the first
// stop: a host that woke late leaves the machine behind, and it steps
// through what it missed without sleeping.
void after_sleep(Host &h) {
    if (h.virtual_clock()) {
        after_look(h);
        return;
    }
    int64_t now = g_clock.up_to(h.now_ns(), device_stops().first());
    g_clock.plan_look(now);
    hand_over_fds(now);
    bring_devices_to(now);
}

// Real clock, a stop (or `deadline_ns`, when not negative) before the host's
// present: the machine is behind, whether a late wake left it so or the host
// held the process up since its last call, and steps to the stop without
// sleeping. False when nothing is due before the host's present, which the
// machine then takes as its own (`now`).
bool step_behind(Host &h, int64_t deadline_ns, int64_t &now) {
    int64_t host_ns = h.now_ns();  // read once: a hold-up after it is the next call's
    if (h.virtual_clock()) {
        now = g_clock.at(host_ns);
        return false;
    }
    int64_t target = device_stops().first();
    if (deadline_ns >= 0) target = std::min(target, deadline_ns);
    if (target >= g_clock.caught_up_at(host_ns)) {
        g_clock.caught_up();
        now = g_clock.at(host_ns);
        return false;
    }
    now = g_clock.up_to(host_ns, target);
    g_clock.plan_look(now);
    bring_devices_to(now);
    return true;
}

// Waits until `deadline_ns` (none when negative), or sooner for a device.
void wait_for(Host &h, int64_t deadline_ns, bool for_key) {
    int64_t now;
    if (step_behind(h, deadline_ns, now)) return;
    int64_t device = device_deadline(h);
    if (device != kNever && (deadline_ns < 0 || device < deadline_ns)) deadline_ns = std::max(device, now);
    g_clock.plan_look(deadline_ns < 0 ? kNever : std::max(deadline_ns, now));
    collect_fds();
    h.wait(deadline_ns < 0 ? deadline_ns : g_clock.host_deadline(deadline_ns), for_key, g_fds);
    g_last_look = h.now_ns();
    after_sleep(h);
}

// What the last frame showed, to tell whether a frame is owed.
struct Cursor {  // with the mode and the blink switch
    uint8_t mode = 0, row = 0, col = 0, start = 0, end = 0;
    bool blink = true;
    bool operator==(const Cursor &) const = default;
};
Cursor cursor_of(const Display &d) { return {d.mode, d.cursor_row, d.cursor_col, d.cursor_start, d.cursor_end, d.blink}; }

struct Shown {
    std::array<uint16_t, kScreenCells> cells{};
    Cursor cursor;
};
Shown g_shown;

Shown shown_now() {
    Shown s;
    Display d = display();
    if (d.cells) std::copy(d.cells, d.cells + kScreenCells, s.cells.begin());
    s.cursor = cursor_of(d);
    return s;
}

// Compared in place: a wait asks this each time.
bool frame_owed() {
    Display d = display();
    if (d.cells && !std::equal(d.cells, d.cells + kScreenCells, g_shown.cells.begin())) return true;
    return cursor_of(d) != g_shown.cursor;
}

void present_now(Host &h, int64_t now) {
    h.present(false);
    g_last_present = now;
    g_shown = shown_now();
}

void present_at_frame_rate(Host &h, int64_t now) {
    if (now - g_last_present >= kFrameInterval) present_now(h, now);
}

// A frame that is owed is sent at the busy frame rate: at once, or at its
// time; returns that time in machine time as it will be once caught up with
// the host's clock, so a machine behind it never presents early (-1: none is
// owed, or it was sent).
int64_t present_owed_frame(Host &h) {
    if (!frame_owed()) return -1;
    int64_t now = h.now_ns();
    if (now - g_last_present >= kFrameInterval) {
        present_now(h, now);
        return -1;
    }
    return g_clock.caught_up_at(g_last_present + kFrameInterval);
}

}  // namespace

void attach_device(Device &device) {
    if (std::find(g_devices.begin(), g_devices.end(), &device) == g_devices.end()) g_devices.push_back(&device);
}

void detach_device(Device &device) { std::erase(g_devices, &device); }

uint64_t machine_calls() { return g_calls; }

void devices_changed() { g_clock.devices_stale(); }

void sync() {
    ++g_calls;
    if (!g_host || in_interrupt()) return;
    catch_up(*g_host, look(*g_host, g_host->now_ns()));
    deliver_interrupts();
}

void run_until(int64_t deadline_ns) {
    Host &h = host();
    ++g_calls;
    while (machine_time(h) < deadline_ns) wait_for(h, deadline_ns, false);
}

void machine_start(Host &h) { machine_start(h, ComLinks{}); }

void machine_start(Host &h, ComLinks links) {
    g_host = &h;
    mem_fail_allocation(0);
    dos_fail(DosFault::read, 0);
    dos_fail(DosFault::write, 0);
    keyboard_reset();
    console_reset();
    video_reset(h.startup_mode());
    g_last_present = h.now_ns();
    g_shown = Shown{};
    g_clock.reset();
    g_last_look = 0;  // as in a fresh process: the host's clock may be another's
    ports_start(std::move(links));
}

void machine_stop() {
    if (g_host) present_now(*g_host, g_host->now_ns());
    ports_stop();
    g_host = nullptr;
}

bool machine_running() { return g_host != nullptr; }

Host &host() {
    if (!g_host) throw std::logic_error("the stand-in PC is not running");
    return *g_host;
}

// The time of day is a call that does not wait: a hold-up of the host before
// it is taken out as for any other, and what it hands out is never taken back.
int64_t now_ns() { return look(host(), host().now_ns()); }

uint32_t now_ms() { return static_cast<uint32_t>(now_ns() / 1'000'000); }


void service() {
    Host &h = host();
    ++g_calls;
    int64_t now = h.now_ns();
    if (h.virtual_clock() || now - g_last_look >= kLookInterval) {
        collect_fds();
        // A look without waiting: keys already decoded are delivered and a
        // virtual clock takes its due steps; descriptors are read at the next
        // real wait, which a busy loop reaches whenever it runs dry.
        h.wait(now, false, g_fds);
        g_last_look = now;
        after_look(h);
        now = h.now_ns();  // the look took time
    } else {
        catch_up(h, look(h, now));
        deliver_interrupts();
    }
    present_at_frame_rate(h, now);
}

void nap(int64_t deadline_ns) {
    Host &h = host();
    ++g_calls;
    present_at_frame_rate(h, h.now_ns());
    wait_for(h, deadline_ns, false);
}

void idle(int64_t deadline_ns, bool for_key) {
    Host &h = host();
    ++g_calls;
    // Behind the host's clock the wait is a step that takes no time: frames
    // at the busy rate, the screen whole once the machine really waits.
    if (int64_t now; step_behind(h, deadline_ns, now)) {
        present_at_frame_rate(h, h.now_ns());
        return;
    }
    present_now(h, h.now_ns());
    wait_for(h, deadline_ns, for_key);
}

void pause_until(int64_t deadline_ns) {
    Host &h = host();
    ++g_calls;
    while (machine_time(h) < deadline_ns) {
        int64_t frame_due = present_owed_frame(h);
        wait_for(h, frame_due >= 0 ? std::min(frame_due, deadline_ns) : deadline_ns, false);
    }
}

void wait_for_news() {
    Host &h = host();
    ++g_calls;
    // A frame that is owed goes out at its time if that comes before anything else.
    int64_t frame_due = present_owed_frame(h);
    // Not a wait for a key in the host's sense: the program is not blocked
    // reading one, and any input ends the wait.
    wait_for(h, frame_due, false);
    if (frame_due >= 0 && machine_time(h) >= frame_due) present_now(h, h.now_ns());
}

}  // namespace pc
