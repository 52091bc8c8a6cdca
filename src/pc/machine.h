// The stand-in PC as a whole: the host it runs on, its clock, and the service
// point that every BIOS, DOS or port call passes through.
#ifndef PC_MACHINE_H
#define PC_MACHINE_H

#include <cstdint>

namespace pc {

class Host;

// Power the machine on with `host` behind it: video in the host's start-up mode,
// an empty keyboard buffer, a fresh clock, default allocator. Power it off again.
void machine_start(Host &host);
void machine_stop();
bool machine_running();
Host &host();

int64_t now_ns();
uint32_t now_ms();

// A call into the stand-in that does not wait: deliver what is due, read what
// input is waiting, present the screen at most every 16 ms.
void service();

// Present the screen, then sleep until `deadline_ns` (none when negative) or,
// with `for_key`, until a key is in the keyboard buffer.
void idle(int64_t deadline_ns, bool for_key);

// Sleep until `deadline_ns` or input, presenting only at the busy frame rate:
// for loops that poll for a key and find none.
void nap(int64_t deadline_ns);

}  // namespace pc

#endif
