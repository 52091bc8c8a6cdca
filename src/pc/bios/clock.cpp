#include "pc/bios/clock.h"

#include "pc/machine.h"

namespace pc {

void delay_ms(unsigned milliseconds) {
    int64_t deadline = now_ns() + static_cast<int64_t>(milliseconds) * 1'000'000;
    service();
    // A frame before the wait; a device that wakes the machine within it does
    // not make another one before the busy frame rate allows.
    if (now_ns() < deadline) idle(deadline, false);
    while (now_ns() < deadline) nap(deadline);
}

}  // namespace pc
