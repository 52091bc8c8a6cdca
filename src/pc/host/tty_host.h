// The host for a real terminal, built on libtickit's TickitTerm: presents the
// text screen and cursor, decodes the terminal's keys into BIOS codes.
#ifndef PC_TERMINAL_HOST_H
#define PC_TERMINAL_HOST_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "pc/host.h"

namespace pc {

// A host on the process's standard input and output. The terminal is taken
// over only when something is first presented, and given back, its modes
// restored, when the host is destroyed.
std::unique_ptr<Host> make_terminal_host();

// The same on other descriptors (a pseudo-terminal in tests and benchmarks).
struct TerminalOptions {
    int in_fd = 0;
    int out_fd = 1;
    std::optional<std::string> term;       // the terminal type; $TERM when unset
    std::optional<std::string> colorterm;  // $COLORTERM when unset
    std::optional<std::string> codeset;    // the locale's character set when unset
    // Restore the terminal on SIGTERM, SIGINT, SIGQUIT and the faults (SIGSEGV,
    // SIGBUS, SIGILL, SIGFPE, SIGABRT), then die of the signal; take SIGHUP as
    // the end of input; follow SIGWINCH. One host at a time may do so.
    bool handle_signals = true;
};
std::unique_ptr<Host> make_terminal_host(const TerminalOptions &options);

// Why a terminal host cannot show the 80 x 25 display, in words for the user
// ("this terminal is 80 x 24; make it at least 80 x 25"); empty when it can,
// and for other hosts.
std::string terminal_refusal(Host &host);

// Bytes a terminal host has written to its terminal so far; 0 for other hosts.
std::uint64_t terminal_bytes_written(const Host &host);

}  // namespace pc

#endif
