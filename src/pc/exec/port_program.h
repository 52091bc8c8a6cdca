// A program run with a COM port as its standard input and output, as a DOS
// terminal ran an external protocol driver: the caller hands the port over
// (its own interrupt handler removed), the program owns the line until it
// ends, and the caller takes the port back.
//
// The stand-in drives the UART for the program by polling, the way such a
// driver does: FIFOs on, DTR and RTS on, nothing sent while CTS is off, every
// received character passed on. Whatever the link behind the port does with
// the bytes (telnet on the built-in modem, raw on a device or TCP) is the
// link's. One program at a time.
#ifndef PC_PORT_PROGRAM_H
#define PC_PORT_PROGRAM_H

#include <cstddef>
#include <cstdint>

namespace pc {

// Starts argv[0], looked up in PATH, in directory `dir`, in a session of its
// own, on COM port `com` (0 to 3). `first` are characters the caller received
// already; the program reads them before anything else. 0 started; -1 when
// it cannot be started (errno ENOENT: no such program).
int exec_start(int com, const char *const *argv, const char *dir, const uint8_t *first, std::size_t count);

// Moves characters between the line and the program until it has ended and
// everything it wrote has left the UART, until `ms` have passed, or until a
// key is waiting. True while the program still runs.
bool exec_run(unsigned ms);

// Text the program wrote to its standard error since the last call, at most
// `size` - 1 bytes, zero-terminated; returns the length.
std::size_t exec_take_messages(char *buffer, std::size_t size);

// After the program has ended by itself: the characters received for it that
// it never read, oldest first, at most `size`; returns how many.
std::size_t exec_take_unread(uint8_t *buffer, std::size_t size);

// The carrier dropped while the program ran; it was ended then.
bool exec_carrier_lost();

// Ends the program at once and waits for it; what it had not sent is dropped.
void exec_stop();

// The program's exit status once it has ended (128 + N after signal N), else -1.
int exec_status();

}  // namespace pc

#endif
