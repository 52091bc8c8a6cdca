// The host for a real terminal, built on libtickit's TickitTerm: presents the
// text screen and cursor, decodes the terminal's keys into BIOS codes.
#ifndef PC_TERMINAL_HOST_H
#define PC_TERMINAL_HOST_H

#include <memory>

#include "pc/host.h"

namespace pc {

// A host on the process's standard input and output. The terminal is taken
// over only when something is first presented, and given back, its modes
// restored, when the host is destroyed.
std::unique_ptr<Host> make_terminal_host();

}  // namespace pc

#endif
