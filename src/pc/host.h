// What the stand-in PC needs from the real world: a clock, a display to present
// the text screen on, and input. The terminal host and the headless test host
// implement it.
#ifndef PC_HOST_H
#define PC_HOST_H

#include <cstddef>
#include <cstdint>
#include <poll.h>
#include <vector>

namespace pc {

class Host {
public:
    virtual ~Host() = default;

    // The video mode the BIOS reports at power-on: 3 for a colour display of at
    // least 80 x 25, 7 for a monochrome one, 1 when there is no usable display.
    virtual uint8_t startup_mode() = 0;

    // Monotonic time in nanoseconds.
    virtual int64_t now_ns() = 0;

    // Show the current display (pc::display()) now; `force` repaints everything.
    virtual void present(bool force) = 0;

    // Sleep until `deadline_ns` (no deadline when negative) or until input
    // arrives; decoded keys go to pc::keyboard_push(). `for_key` tells that the
    // program is blocked reading a key. `fds` are further descriptors the
    // machine waits on; their revents are filled in.
    virtual void wait(int64_t deadline_ns, bool for_key, std::vector<pollfd> &fds) = 0;

    // The process's own standard output, for text written while no 80-column
    // text display is in use.
    virtual void write_stdout(const char *text, std::size_t length) = 0;

    // True once the user's input is gone for good (end of input, hang-up).
    virtual bool input_lost() = 0;

    // A virtual clock moves only by waits: then the machine steps from one
    // device event to the next exactly. On the real clock it may let a device
    // run on a little between looks (within what the device allows).
    virtual bool virtual_clock() const { return false; }
};

}  // namespace pc

#endif
