// A COM port's line lent to the caller and to a program, as a DOS terminal
// handed its port to an external protocol driver. The caller removes its own
// interrupt handler, borrows the line (the link's received characters then
// wait for it, the UART receives nothing), may run one program with the line
// as its standard input and output, and gives the line back: what nobody read
// is then received by the UART before anything newer, once and in order.
// Whatever the link does with the bytes (telnet on the built-in modem, raw on
// a device or TCP) stays the link's.
#ifndef PC_PORT_PROGRAM_H
#define PC_PORT_PROGRAM_H

#include <cstddef>
#include <cstdint>

namespace pc {

// Borrows the line of COM port `com` (0 to 3). A character being shifted into
// the UART lands in its FIFO at once: the caller's driver, removed after this,
// takes what the UART holds.
void line_lend(int com);
// Received characters waiting on the lent line, at most `size`; how many.
std::size_t line_read(uint8_t *buffer, std::size_t size);
// How many wait (given back ones included).
std::size_t line_waiting();
// Sends at once, whatever CTS says (a cancel must go out).
void line_write(const uint8_t *bytes, std::size_t count);
// Characters read and not used: received again before anything else.
void line_give_back(const uint8_t *bytes, std::size_t count);
// The far end's carrier (DCD) as the line carries it.
bool line_carrier();
// The line back behind the UART. A program still running is ended first.
void line_return();

// Starts argv[0], looked up in PATH, in directory `dir`, in a session of its
// own, on the lent line. `first` are characters the caller received already;
// the program reads them before anything else. 0 started; -1 when it cannot
// be started (errno ENOENT: no such program).
int exec_start(const char *const *argv, const char *dir, const uint8_t *first, std::size_t count);

// A look at what the line brings before the program reads any of it: given
// what waits, oldest first, it says how much may go on now (the rest waits
// for more), or -1 to end the program at once. For the next program started.
using InputScreen = long (*)(void *context, const uint8_t *waiting, std::size_t count);
void exec_screen(InputScreen screen, void *context);
// The screen ended the program.
bool exec_refused();

// Moves characters between the line and the program until it has ended and
// everything it wrote has been sent, until `ms` have passed, or until a key
// is waiting. True while the program still runs.
bool exec_run(unsigned ms);

// Text the program wrote to its standard error since the last call, at most
// `size` - 1 bytes, zero-terminated; returns the length.
std::size_t exec_take_messages(char *buffer, std::size_t size);

// After the program has ended by itself: the characters received for it that
// it never read go back to the line, ahead of what came since. Without this
// call they are dropped when the line is given back.
void exec_hand_back_unread();

// The carrier dropped while the program ran; it was ended then.
bool exec_carrier_lost();

// Ends the program at once and waits for it; what it had not sent, and what it
// had not read, is dropped.
void exec_stop();

// Ends the program at once, its session being over although it waits for
// more: what it wrote since is dropped, what it never read is kept as after
// an end by itself (exec_hand_back_unread).
void exec_end_session();

// The program's exit status once it has ended (128 + N after signal N), else -1.
int exec_status();

}  // namespace pc

#endif
