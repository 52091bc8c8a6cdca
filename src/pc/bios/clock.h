// Timed waits. Nothing but the stand-in's own work runs during a wait.
#ifndef PC_CLOCK_H
#define PC_CLOCK_H

namespace pc {

void delay_ms(unsigned milliseconds);

}  // namespace pc

#endif
