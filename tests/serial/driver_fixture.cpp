/*
 * Blocks in ppoll until a descriptor is ready or the deadline passes; a negative deadline waits
 * without limit, and one already past just polls once.
 */
#include "driver_fixture.h"

#include <ctime>

namespace serial_test {

void RealTimeHost::wait(int64_t deadline_ns, bool, std::vector<pollfd> &fds) {
    for (pollfd &p : fds) p.revents = 0;
    timespec ts{};
    timespec *timeout = nullptr;
    if (deadline_ns >= 0) {
        int64_t left = deadline_ns - now_ns();
        if (left < 0) left = 0;
        ts.tv_sec = left / 1'000'000'000;
        ts.tv_nsec = left % 1'000'000'000;
        timeout = &ts;
    }
    ::ppoll(fds.data(), fds.size(), timeout, nullptr);
}

}  // namespace serial_test
