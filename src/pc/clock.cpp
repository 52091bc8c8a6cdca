/*
 * Waits on the machine's clock, running service() once even for 0 ms.
 */
#include "pc/clock.h"

#include "pc/machine.h"

namespace pc {

void delay_ms(unsigned milliseconds) {
    int64_t deadline = now_ns() + static_cast<int64_t>(milliseconds) * 1'000'000;
    service();
    while (now_ns() < deadline) idle(deadline, false);
}

}  // namespace pc
