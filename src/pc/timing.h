// When the stand-in looks at the world, in one place. The path of a byte from
// the far end to the screen:
//
// 1. Read (the line pacer, pc/line_pacer.cpp). A link's descriptor is
//    waited on while the UART can take what it would bring: when nothing is
//    held for the UART's serial input, or no later than kRxPaceChars
//    character times before what is held runs out.
//    A read takes everything the descriptor has (up to the link's bound), so
//    a stream costs one read per batch, not one per segment the far end sent.
//    A wait that would end shortly before the machine next looks at the FIFO
//    ends when the machine is awake anyway, so one wake-up serves both.
// 2. Moved (pc/board/uart16550.cpp). The UART shifts held bytes into its
//    receive FIFO one character time apart, in machine time; the FIFO's
//    time-out (four character times) and the trigger level raise the
//    receive interrupt exactly as the chip.
// 3. Delivered (pc/machine.cpp, its clock in pc/machine_clock.h; whether a
//    link streams is the pacer's to say). Interrupts are delivered only at
//    calls into the stand-in, and on the real clock the machine need not look at each character the
//    moment it lands: it may leave it in the FIFO for up to kRxLatencyNs, but
//    never so long that fewer than kRxMarginChars places would be left free.
//    While a link streams, the machine may sleep for up to kStreamLagNs
//    past that and then step through what it missed: after a sleep, machine
//    time does not pass the first point a device may run on no further, or a
//    link was to be read; from there, waits whose time the host's clock has
//    already passed take no sleep. So the program sees the line exactly as
//    if the machine had looked on time, a few milliseconds later. The same
//    holds wherever the host held the process up: each step reads the
//    host's clock once, and a wait that finds a stop already passed steps to
//    it instead of sleeping, so time spent in a poll or before a wait never
//    carries the devices past a stop unserviced.
//    A wake-up that came late by more than kCatchUpLimitNs (the host stopped
//    the process) has the excess taken out of machine time instead, and so
//    has a busy call that comes more than kHiccup late: the devices do not
//    run on unserviced and lose characters. A busy call less late than that
//    still steps no further than the first stop, as after a wait: on a fast
//    line the FIFO fills in less than kHiccup.
// 4. Shown. The screen is presented at most once every kFrameInterval while
//    the program is busy, and when it waits; a program that only tests for a
//    key between calls is waiting, and the machine blocks until a key, a
//    descriptor or the next device deadline (with a frame owed, its time).
//
// While the program runs without waiting, the host's input and the links'
// descriptors are looked at no more often than every kLookInterval.
//
// Sending: what a link is given between two waits is written at the next
// wait (or once 4 KiB are gathered), so a paste costs a write per wait.
//
// A call that does not wait brings the devices up to date, but on the real
// clock not again within kSyncSlack: the port accesses of one interrupt
// handler, or of one character taken and shown, then cost a single step. It
// is a small part of a character time (87 us at 115 200 bps), so nothing
// the program sees moves by more than that.
//
// On a virtual clock (the test host) none of the real-clock allowances apply:
// the machine steps from one device event to the next exactly.
#ifndef PC_TIMING_H
#define PC_TIMING_H

#include <cstdint>

namespace pc::timing {

constexpr int64_t kFrameInterval = 16'000'000;
// A look is a system call, and a busy loop makes thousands of calls a second.
constexpr int64_t kLookInterval = 500'000;
constexpr int64_t kHiccup = 200'000;
constexpr int64_t kSyncSlack = 20'000;
// A received character's wait in the FIFO: at 115 200 bps the margin below
// decides, so a stream costs one wake-up per FIFO filled (13 characters,
// 1.1 ms), which is also when the link is read: about one wake-up for each
// millisecond-sized segment the far end sends, not two.
constexpr int64_t kRxLatencyNs = 1'500'000;
// A character that only leaves the shift register may reach the link this
// much late.
constexpr int64_t kTxLatencyNs = 900'000;
constexpr int64_t kRxMarginChars = 3;
// How long before the bytes held for the UART run out its link's descriptor
// is waited on again: enough for the next batch to arrive before the line
// would fall silent, so the FIFO time-out comes when the far end paused.
constexpr int64_t kRxPaceChars = 2;
// While a link streams (a read of it brought data within kStreamGapNs of the
// end of the rest before), the machine looks at the UART up to kStreamLagNs late and
// steps through what it missed: machine time stops at every event and at
// every time a link was to be read, so nothing is lost and nothing moves in
// machine time; what is shown comes at most this much later. A stream then
// costs a wake-up per kStreamLagNs, not one per FIFO filled.
constexpr int64_t kStreamLagNs = 8'000'000;
// ...and at most this many character times, a quarter of the serial driver's
// receive ring (1024 words), which a faster line than 115 200 bps fills in
// less than kStreamLagNs: at 921 600 bps the lag is 2.8 ms.
constexpr int64_t kStreamLagChars = 256;
constexpr int64_t kStreamGapNs = 20'000'000;
// A machine further behind than this (the host stopped it, or it fell behind)
// does not catch up: the rest is taken out of machine time, as a hold-up.
constexpr int64_t kCatchUpLimitNs = 100'000'000;

}  // namespace pc::timing

#endif
