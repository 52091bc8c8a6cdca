/*
 * Waits until a deadline fixed before service() runs, so its time counts.
 */
#include "pc/bios/clock.h"

#include "pc/machine.h"

namespace pc {

void delay_ms(unsigned milliseconds) {
    int64_t deadline = now_ns() + static_cast<int64_t>(milliseconds) * 1'000'000;
    service();
    pause_until(deadline);
}

}  // namespace pc
