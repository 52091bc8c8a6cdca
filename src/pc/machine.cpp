#include "pc/machine.h"

#include <stdexcept>
#include <vector>

#include "pc/console.h"
#include "pc/dos.h"
#include "pc/host.h"
#include "pc/keyboard.h"
#include "pc/memory.h"
#include "pc/video.h"

namespace pc {
namespace {

constexpr int64_t kFrameInterval = 16'000'000;  // ns between frames while busy

Host *g_host = nullptr;
int64_t g_last_present = 0;
std::vector<pollfd> g_no_fds;

}  // namespace

void machine_start(Host &h) {
    g_host = &h;
    mem_fail_allocation(0);
    dos_fail(DosFault::read, 0);
    dos_fail(DosFault::write, 0);
    keyboard_reset();
    console_reset();
    video_reset(h.startup_mode());
    g_last_present = h.now_ns();
}

void machine_stop() {
    if (g_host) g_host->present(false);
    g_host = nullptr;
}

bool machine_running() { return g_host != nullptr; }

Host &host() {
    if (!g_host) throw std::logic_error("the stand-in PC is not running");
    return *g_host;
}

int64_t now_ns() { return host().now_ns(); }

uint32_t now_ms() { return static_cast<uint32_t>(now_ns() / 1'000'000); }

namespace {

void present_at_frame_rate(Host &h) {
    int64_t now = h.now_ns();
    if (now - g_last_present >= kFrameInterval) {
        h.present(false);
        g_last_present = now;
    }
}

}  // namespace

void service() {
    Host &h = host();
    h.wait(h.now_ns(), false, g_no_fds);  // a zero-length wait reads what input is waiting
    present_at_frame_rate(h);
}

void nap(int64_t deadline_ns) {
    Host &h = host();
    present_at_frame_rate(h);
    h.wait(deadline_ns, false, g_no_fds);
}

void idle(int64_t deadline_ns, bool for_key) {
    Host &h = host();
    h.present(false);
    g_last_present = h.now_ns();
    h.wait(deadline_ns, for_key, g_no_fds);
}

}  // namespace pc
