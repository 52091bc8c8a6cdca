#include "pc/machine.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "pc/bios/console.h"
#include "pc/board/cpu.h"
#include "pc/bios/dos.h"
#include "pc/host.h"
#include "pc/bios/keyboard.h"
#include "pc/bios/memory.h"
#include "pc/board/ports.h"
#include "pc/bios/video.h"

namespace pc {
namespace {

constexpr int64_t kFrameInterval = 16'000'000;  // ns between frames while busy
// While the program runs without waiting, the host's input and the links'
// descriptors are looked at no more often than this (real clock only): a
// look is a system call, and a busy loop makes thousands of calls a second.
constexpr int64_t kLookInterval = 500'000;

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

// On the real clock the process can be held up by the host (another process
// runs, a wake-up comes late). The PC would have gone on taking interrupts
// meanwhile; here the devices would run on unserviced and lose characters. So
// a hold-up longer than kHiccup, while a device has work going, is taken out
// of machine time: the machine resumes where it expected to look next.
constexpr int64_t kHiccup = 200'000;
int64_t g_lost_ns = 0;         // real time taken out of machine time
int64_t g_planned = kNever;    // machine time by which the machine expected to look again

int64_t machine_time(Host &h) { return h.now_ns() - g_lost_ns; }
int64_t machine_time_at(int64_t host_ns) { return host_ns - g_lost_ns; }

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
    for (const Device *d : g_devices) t = std::min(t, h.virtual_clock() ? d->next_event_ns() : d->wake_by_ns());
    return t;
}

// The present in machine time, with a hold-up of the host taken out.
int64_t look(Host &h, int64_t host_ns) {
    int64_t now = machine_time_at(host_ns);
    if (!h.virtual_clock() && g_planned != kNever && now - g_planned > kHiccup && device_deadline(h) != kNever) {
        g_lost_ns += now - g_planned;
        now = g_planned;
    }
    g_planned = now;  // after a look the next is expected at once, unless a wait says otherwise
    return now;
}

void advance_devices(int64_t now) {
    for (Device *d : g_devices) d->advance(now);
}

// After a wait: hand the descriptors' results to their devices, bring all
// devices to now, deliver what interrupts are due.
void after_wait(Host &h) {
    int64_t now = look(h, h.now_ns());
    for (const FdRange &r : g_fd_ranges) r.device->pollfds_ready(&g_fds[r.first], r.count, now);
    advance_devices(now);
    deliver_interrupts();
}

// Waits until `deadline_ns` (none when negative), or sooner for a device.
void wait_for(Host &h, int64_t deadline_ns, bool for_key) {
    int64_t now = machine_time(h);
    int64_t device = device_deadline(h);
    if (device != kNever && (deadline_ns < 0 || device < deadline_ns)) deadline_ns = std::max(device, now);
    g_planned = deadline_ns < 0 ? kNever : std::max(deadline_ns, now);
    collect_fds();
    h.wait(deadline_ns < 0 ? deadline_ns : deadline_ns + g_lost_ns, for_key, g_fds);
    g_last_look = h.now_ns();
    after_wait(h);
}

}  // namespace

void attach_device(Device &device) {
    if (std::find(g_devices.begin(), g_devices.end(), &device) == g_devices.end()) g_devices.push_back(&device);
}

void detach_device(Device &device) { std::erase(g_devices, &device); }

uint64_t machine_calls() { return g_calls; }

void sync() {
    ++g_calls;
    if (!g_host || in_interrupt()) return;
    advance_devices(look(*g_host, g_host->now_ns()));
    deliver_interrupts();
}

void run_until(int64_t deadline_ns) {
    Host &h = host();
    ++g_calls;
    while (machine_time(h) < deadline_ns) wait_for(h, deadline_ns, false);
}

void machine_start(Host &h) {
    g_host = &h;
    mem_fail_allocation(0);
    dos_fail(DosFault::read, 0);
    dos_fail(DosFault::write, 0);
    keyboard_reset();
    console_reset();
    video_reset(h.startup_mode());
    g_last_present = h.now_ns();
    g_lost_ns = 0;
    g_planned = kNever;
    ports_start();
}

void machine_stop() {
    if (g_host) g_host->present(false);
    ports_stop();
    g_host = nullptr;
}

bool machine_running() { return g_host != nullptr; }

Host &host() {
    if (!g_host) throw std::logic_error("the stand-in PC is not running");
    return *g_host;
}

int64_t now_ns() { return machine_time(host()); }

uint32_t now_ms() { return static_cast<uint32_t>(now_ns() / 1'000'000); }

namespace {

void present_at_frame_rate(Host &h, int64_t now) {
    if (now - g_last_present >= kFrameInterval) {
        h.present(false);
        g_last_present = now;
    }
}

}  // namespace

void service() {
    Host &h = host();
    ++g_calls;
    int64_t now = h.now_ns();
    if (h.virtual_clock() || now - g_last_look >= kLookInterval) {
        collect_fds();
        h.wait(now, false, g_fds);  // a zero-length wait reads what input is waiting
        g_last_look = now;
        after_wait(h);
    } else {
        advance_devices(look(h, now));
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
    h.present(false);
    g_last_present = h.now_ns();
    wait_for(h, deadline_ns, for_key);
}

}  // namespace pc
