// The UART model against the data sheets of the 16550A and the 16450: each
// case is a sequence of register accesses, line events and time, with what
// each read and the interrupt line must show.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/wire_link.h"
#include "pc/board/uart16550.h"
#include "support/param_name.h"

namespace {

using pc::UartType;
namespace reg = pc::uart_reg;

// The first character of a step's effect is its kind: wr, wait, feed and lines drive the UART or
// its link, while irq, sent and dtr_rts only check state. A rd does both, since a register read
// can clear what it reports.
enum class Op { wr, rd, wait, feed, lines, irq, sent, dtr_rts };

// One entry of a test script. What a and b hold depends on op, and the helpers below fill them in;
// an operand a step does not use stays 0.
struct Step {
    Op op;
    int a = 0;
    int b = 0;
};

Step W(int offset, int value) { return {Op::wr, offset, value}; }
// The count and order of reads matter as much as their values: LSR drops its error bits, MSR its
// delta bits and IIR a pending THRE once read, so adding or removing one changes what later steps
// see.
Step R(int offset, int expect) { return {Op::rd, offset, expect}; }
Step Wait(int chars) { return {Op::wait, chars}; }  // character times at the current speed
// Only puts the character on the wire. Characters fed back to back arrive one character time
// apart, so two of them need Wait(2) before both are in. The second operand takes the PE, FE and
// BI flags.
Step Feed(int byte, int errors = 0) { return {Op::feed, byte, errors}; }
// Packs the four inputs into one operand, CTS in bit 0 up to DCD in bit 3; shifts bind tighter
// than |, so no parentheses are needed. Lines(true, true, false, true) gives 1 + 2 + 8 = 11.
Step Lines(bool cts, bool dsr, bool ri, bool dcd) { return {Op::lines, cts | dsr << 1 | ri << 2 | dcd << 3}; }
Step Irq(bool level) { return {Op::irq, level}; }
// Counts all characters the link has received since the case began, not those since the last
// check.
Step Sent(int count) { return {Op::sent, count}; }
Step LinkControl(bool dtr, bool rts) { return {Op::dtr_rts, dtr, rts}; }

// A case stands alone: it runs on a new UART and link with the clock at 0, so cases can be added
// or reordered freely. The name also becomes part of the test's name.
struct Case {
    const char *name;
    UartType type;
    std::vector<Step> steps;
};

// Lets a case join literal steps with generated ones. The left side is taken by value, so a chain
// of + moves one growing vector along instead of copying it at each link.
std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The values count upwards so that a lost or misplaced character shows in the reads. feed_range(0,
// 17) sends 0 to 16, one more than the FIFO holds.
std::vector<Step> feed_range(int first, int count) {
    std::vector<Step> s;
    s.reserve(static_cast<std::size_t>(count));
    for (int n = 0; n < count; ++n) s.push_back(Feed(first + n));
    return s;
}

// Counterpart of feed_range: expects the same values in order of arrival. After 17 characters,
// read_range(0, 16) expects 0 to 15, which shows that the late 16 was dropped and not the oldest.
std::vector<Step> read_range(int first, int count) {
    std::vector<Step> s;
    s.reserve(static_cast<std::size_t>(count));
    for (int n = 0; n < count; ++n) s.push_back(R(reg::rbr, first + n));
    return s;
}

constexpr UartType A = UartType::ns16550a;
constexpr UartType X = UartType::ns16450;
constexpr int PE = pc::kParityError, FE = pc::kFramingError, BI = pc::kBreak;

// Waits are in character times and add up. In the time-out case FCR 0x81 sets a trigger level of 8
// and the third character is in at time 3. Three more reach time 6 with IIR still 0xC1, and one
// more reaches 7, four after the last arrival, giving 0xCC. Reading RBR starts the four again. In
// the trigger case 0x41 means level 4, so three characters show 0xC1, the fourth 0xC4, and one
// read brings back 0xC1.
const std::vector<Case> kCases = {
    {"registers as the BIOS leaves them", A,
     {R(reg::ier, 0x00), R(reg::iir, 0x01), R(reg::lcr, 0x03), R(reg::mcr, 0x00), R(reg::lsr, 0x60),
      R(reg::msr, 0x00), W(reg::lcr, 0x83), R(reg::dll, 0x01), R(reg::dlm, 0x00), W(reg::lcr, 0x03),
      W(reg::scr, 0x5A), R(reg::scr, 0x5A), Irq(false)}},
    {"DLAB puts the divisor latch over RBR/THR and IER", A,
     {W(reg::lcr, 0x80), W(reg::dll, 0x0C), W(reg::dlm, 0x01), R(reg::dll, 0x0C), R(reg::dlm, 0x01),
      W(reg::lcr, 0x03), R(reg::ier, 0x00), W(reg::ier, 0x0F), R(reg::ier, 0x0F), W(reg::lcr, 0x83),
      R(reg::dlm, 0x01)}},
    {"IER keeps four bits, MCR five", A, {W(reg::ier, 0xFF), R(reg::ier, 0x0F), W(reg::mcr, 0xFF), R(reg::mcr, 0x1F)}},
    {"THRE is raised when IER bit 1 goes from 0 to 1 with the THR empty, and cleared by the IIR read "
     "that reports it",
     A,
     {W(reg::ier, 0x02), R(reg::iir, 0x02), R(reg::iir, 0x01), W(reg::ier, 0x02), R(reg::iir, 0x01),
      W(reg::ier, 0x00), W(reg::ier, 0x02), R(reg::iir, 0x02)}},
    {"THRE is cleared by a THR write and raised again when the THR empties", A,
     {W(reg::ier, 0x02), W(reg::thr, 'A'), W(reg::thr, 'B'), R(reg::iir, 0x01), R(reg::lsr, 0x00), Wait(1),
      R(reg::lsr, 0x20), R(reg::iir, 0x02), Wait(1), R(reg::lsr, 0x60), Sent(2)}},
    {"interrupt sources in their priority, each cleared as on the chip", A,
     {W(reg::mcr, 0x08), W(reg::ier, 0x0F), Lines(true, false, false, false), Feed('x', FE), Wait(1), Irq(true),
      R(reg::iir, 0x06), R(reg::lsr, 0x69), R(reg::iir, 0x04), R(reg::rbr, 'x'), R(reg::iir, 0x02),
      R(reg::iir, 0x00), R(reg::msr, 0x11), R(reg::iir, 0x01), Irq(false)}},
    {"a disabled source is not reported", A,
     {W(reg::mcr, 0x08), W(reg::ier, 0x08), Feed('x'), Wait(1), R(reg::iir, 0x01), Irq(false), R(reg::lsr, 0x61),
      Lines(false, true, false, false), R(reg::iir, 0x00), Irq(true), R(reg::msr, 0x22), Irq(false)}},
    {"FCR bit 0 turns the FIFOs on, and IIR bits 6 and 7 show it", A,
     {W(reg::fcr, 0x01), R(reg::iir, 0xC1), W(reg::fcr, 0x00), R(reg::iir, 0x01)}},
    {"switching the FIFOs on or off empties them", A,
     {W(reg::fcr, 0x01), Feed(1), Feed(2), Wait(2), R(reg::lsr, 0x61), W(reg::fcr, 0x00), R(reg::lsr, 0x60)}},
    {"the receive trigger level holds the received-data interrupt back", A,
     std::vector<Step>{W(reg::ier, 0x01), W(reg::fcr, 0x41)} + feed_range(1, 4) +
         std::vector<Step>{Wait(3), R(reg::iir, 0xC1), Wait(1), R(reg::iir, 0xC4), R(reg::rbr, 1), R(reg::iir, 0xC1)}},
    {"the receive FIFO reset drops what it holds", A,
     {W(reg::fcr, 0x01), Feed(1), Feed(2), Feed(3), Wait(3), R(reg::lsr, 0x61), W(reg::fcr, 0x03),
      R(reg::lsr, 0x60), R(reg::iir, 0xC1)}},
    {"the transmit FIFO reset drops what waits, not the character being sent", A,
     {W(reg::fcr, 0x01), W(reg::thr, 1), W(reg::thr, 2), W(reg::thr, 3), R(reg::lsr, 0x00), W(reg::fcr, 0x05),
      R(reg::lsr, 0x20), Wait(1), R(reg::lsr, 0x60), Sent(1)}},
    {"time-out four character times after the last character with data below the trigger", A,
     {W(reg::ier, 0x01), W(reg::fcr, 0x81), Feed(1), Feed(2), Feed(3), Wait(3), R(reg::iir, 0xC1), Wait(3),
      R(reg::iir, 0xC1), Wait(1), R(reg::iir, 0xCC), R(reg::rbr, 1), R(reg::iir, 0xC1), Wait(3),
      R(reg::iir, 0xC1), Wait(1), R(reg::iir, 0xCC)}},
    {"a character arriving at a full FIFO is lost and marks an overrun", A,
     std::vector<Step>{W(reg::fcr, 0x01)} + feed_range(0, 17) +
         std::vector<Step>{Wait(17), R(reg::lsr, 0x63), R(reg::lsr, 0x61)} + read_range(0, 16) +
         std::vector<Step>{R(reg::lsr, 0x60)}},
    {"errors are kept with their character and shown when it reaches the top", A,
     {W(reg::fcr, 0x01), W(reg::ier, 0x04), W(reg::mcr, 0x08), Feed('a'), Feed('b', PE), Feed('c'), Wait(3),
      Irq(false), R(reg::lsr, 0xE1), R(reg::rbr, 'a'), Irq(true), R(reg::iir, 0xC6), R(reg::lsr, 0xE5),
      Irq(false), R(reg::lsr, 0xE1), R(reg::rbr, 'b'), R(reg::lsr, 0x61), R(reg::rbr, 'c'), R(reg::lsr, 0x60)}},
    {"the error bits stay until LSR is read, also after the character is taken", A,
     {W(reg::fcr, 0x01), Feed('q', FE), Wait(1), R(reg::rbr, 'q'), R(reg::lsr, 0x68), R(reg::lsr, 0x60)}},
    {"a break arrives as a zero character with BI", A,
     {Feed(0, BI), Wait(1), R(reg::lsr, 0x71), R(reg::rbr, 0), R(reg::lsr, 0x60)}},
    {"OUT2 gates the interrupt output to the controller", A,
     {W(reg::ier, 0x02), Irq(false), W(reg::mcr, 0x08), Irq(true), W(reg::mcr, 0x00), Irq(false), W(reg::mcr, 0x08),
      Irq(true), R(reg::iir, 0x02), Irq(false)}},
    {"modem status changes set the delta bits, a read clears them", A,
     {Lines(true, false, false, false), R(reg::msr, 0x11), R(reg::msr, 0x10), Lines(true, true, false, true),
      R(reg::msr, 0xBA), Lines(true, true, true, true), R(reg::msr, 0xF0), Lines(true, true, false, true),
      R(reg::msr, 0xB4), Lines(false, false, false, false), R(reg::msr, 0x0B), R(reg::msr, 0x00)}},
    {"DTR and RTS reach the link", A,
     {LinkControl(false, false), W(reg::mcr, 0x01), LinkControl(true, false), W(reg::mcr, 0x0B),
      LinkControl(true, true), W(reg::mcr, 0x00), LinkControl(false, false)}},
    {"loopback feeds the outputs to the inputs", A,
     {W(reg::mcr, 0x13), R(reg::msr, 0x33), R(reg::msr, 0x30), W(reg::mcr, 0x17), R(reg::msr, 0x70),
      W(reg::mcr, 0x13), R(reg::msr, 0x34), W(reg::mcr, 0x1B), R(reg::msr, 0xB8), LinkControl(false, false)}},
    {"loopback returns what is sent, not to the link, and raises no request line", A,
     {W(reg::mcr, 0x18), W(reg::ier, 0x01), Lines(true, true, false, true), Feed('L'), W(reg::thr, 'Z'), Wait(1),
      Irq(false), R(reg::iir, 0x04), R(reg::rbr, 'Z'), R(reg::lsr, 0x60), Sent(0), R(reg::msr, 0x88),
      W(reg::mcr, 0x08), R(reg::msr, 0xB3), R(reg::lsr, 0x60)}},
    {"8250/16450: no FIFOs, FCR does nothing", X,
     {W(reg::fcr, 0x01), R(reg::iir, 0x01), W(reg::ier, 0x02), R(reg::iir, 0x02), W(reg::fcr, 0xC7),
      R(reg::iir, 0x01)}},
    {"8250/16450: a second THR write before the first moves on replaces it", X,
     {W(reg::thr, 1), W(reg::thr, 2), W(reg::thr, 3), Wait(2), Sent(2), R(reg::lsr, 0x60)}},
    {"8250/16450: a second character overwrites RBR and marks an overrun", X,
     {Feed(7), Feed(8), Wait(2), R(reg::lsr, 0x63), R(reg::rbr, 8), R(reg::lsr, 0x60)}},
};

class UartTable : public testing::TestWithParam<Case> {};

// Plays the steps of one case in order. Checks use EXPECT, so a case runs on after a mismatch, and
// later failures may only follow from the first.
TEST_P(UartTable, BehavesAsTheChip) {
    const Case &c = GetParam();
    pc::Uart16550 uart(c.type);
    auto owned = std::make_unique<pc::WireLink>();
    // Taken before the move, because owned is null afterwards. The reference is good only while
    // the UART keeps the link.
    pc::WireLink &link = *owned;
    uart.attach(std::move(owned));
    bool irq = false;
    // Keeps the last level reported through the callback, so the irq steps check what an interrupt
    // controller would be told. It starts low, which is also what a case sees if no change is ever
    // reported.
    uart.on_irq([&](bool level) { irq = level; });
    int64_t now = 0;
    for (std::size_t n = 0; n < c.steps.size(); ++n) {
        const Step &s = c.steps[n];
        SCOPED_TRACE("step " + std::to_string(n));
        switch (s.op) {
        case Op::wr: uart.write(s.a, static_cast<uint8_t>(s.b)); break;
        case Op::rd: EXPECT_EQ(uart.read(s.a), s.b) << "offset " << s.a; break;
        case Op::wait:
            // The character time is asked for at each wait, so a divisor or frame set earlier in
            // the case counts. now is absolute and only grows: at 86'805 ns a character, Wait(3)
            // adds 260'415.
            now += s.a * uart.char_time_ns();
            uart.advance(now);
            break;
        case Op::feed:
            link.feed(static_cast<uint8_t>(s.a), static_cast<uint8_t>(s.b));
            // The clock does not move here; the call lets the UART see the new byte at the present
            // time, so that its frame is counted from now and not from the next wait.
            uart.advance(now);
            break;
        case Op::lines:
            // Unpacks the bits in the order in which Lines packed them: 1 is CTS, 2 DSR, 4 RI and
            // 8 DCD.
            link.set_inputs(pc::ModemInputs{bool(s.a & 1), bool(s.a & 2), bool(s.a & 4), bool(s.a & 8)});
            uart.advance(now);
            break;
        case Op::irq: EXPECT_EQ(irq, bool(s.a)); break;
        case Op::sent: EXPECT_EQ(link.sent().size(), static_cast<std::size_t>(s.a)); break;
        case Op::dtr_rts:
            EXPECT_EQ(link.dtr(), bool(s.a));
            EXPECT_EQ(link.rts(), bool(s.b));
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, UartTable, testing::ValuesIn(kCases), [](const auto &info) {
    // The index keeps the test names distinct, as GoogleTest requires, even if two case names come
    // out alike.
    return support::ParamName(info.param.name) + "_" + std::to_string(info.index);
});

// Speed from the divisor latch, frame from LCR: start, data, parity and stop
// bits all count.
struct Timing {
    // Divides 115 200, the rate at divisor 1: 96 gives 1 200 bits a second.
    int divisor;
    // Bits 0 and 1 give the data bits less 5, bit 2 the longer stop, bit 3 parity and bit 4 even
    // parity. 0x1A is thus 7 data bits, even parity and one stop bit; with the start bit, 10 bits.
    // Bit 7 must stay clear, or the test's later THR write would go to the divisor latch.
    int lcr;
    // Rounded down to whole nanoseconds: 10 bits at 9 600 a second are 1'041'666.67 ns, kept as
    // 1'041'666.
    int64_t char_ns;
};

class UartTiming : public testing::TestWithParam<Timing> {};

// Sends one character and then receives one, looking one nanosecond before each is due and again
// at the exact time, so an error of a single nanosecond in either direction fails.
TEST_P(UartTiming, ACharacterTakesItsFrameAtTheLineSpeed) {
    const Timing &t = GetParam();
    pc::Uart16550 uart;
    auto owned = std::make_unique<pc::WireLink>();
    pc::WireLink &link = *owned;
    uart.attach(std::move(owned));
    // DLAB has to be set first: without it the next two writes would reach THR and IER, sending a
    // character instead of setting the speed.
    uart.write(reg::lcr, 0x80);
    uart.write(reg::dll, static_cast<uint8_t>(t.divisor));
    // The latch is two bytes wide: 384 is 0x180, so DLL gets 0x80 and DLM 0x01.
    uart.write(reg::dlm, static_cast<uint8_t>(t.divisor >> 8));
    // Sets the frame and, with bit 7 clear, closes the divisor latch again so that offset 0 is THR
    // and RBR below.
    uart.write(reg::lcr, static_cast<uint8_t>(t.lcr));
    EXPECT_EQ(uart.char_time_ns(), t.char_ns);

    uart.write(reg::thr, 'T');
    uart.advance(t.char_ns - 1);
    EXPECT_TRUE(link.sent().empty());
    // Bit 6 of LSR is set only when the holding register and the shift register are both empty, so
    // it must stay clear until the last stop bit is out.
    EXPECT_EQ(uart.read(reg::lsr) & 0x40, 0);
    uart.advance(t.char_ns);
    // Stops the test here if nothing was sent, since the next line indexes the first entry.
    ASSERT_EQ(link.sent().size(), 1u);
    EXPECT_EQ(link.sent()[0].at_ns, t.char_ns);
    EXPECT_EQ(uart.read(reg::lsr) & 0x40, 0x40);

    link.feed('R');
    // Same time as before, so the received frame starts at char_ns and is complete at twice that.
    uart.advance(t.char_ns);
    uart.advance(2 * t.char_ns - 1);
    EXPECT_EQ(uart.read(reg::lsr) & 0x01, 0);
    uart.advance(2 * t.char_ns);
    EXPECT_EQ(uart.read(reg::lsr) & 0x01, 1);
}

INSTANTIATE_TEST_SUITE_P(Frames, UartTiming,
                         testing::Values(Timing{1, 0x03, 86'805},         // 115 200 8N1: 10 bits
                                         Timing{12, 0x03, 1'041'666},     // 9 600 8N1
                                         Timing{12, 0x1F, 1'250'000},     // 9 600 8E2: 12 bits
                                         Timing{96, 0x1A, 8'333'333},     // 1 200 7E1: 10 bits
                                         Timing{384, 0x04, 25'000'000},   // 300 5N1.5: 7.5 bits
                                         Timing{3, 0x00, 182'291}),       // 38 400 5N1: 7 bits
                         [](const auto &info) {
                             char name[32];
                             // Both values are needed: divisor 12 appears with two frames, giving
                             // divisor12_lcr03 and divisor12_lcr1F.
                             std::snprintf(name, sizeof name, "divisor%d_lcr%02X", info.param.divisor, info.param.lcr);
                             return std::string(name);
                         });

// A transmitter-empty interrupt that takes 16 characters into the FIFO comes
// again when the last of them moves into the shift register, 15 character
// times later; the next, with only 4, when the last of those moves on.
TEST(UartTransmitter, TheFifoEmptiesSixteenCharactersAfterAFullWrite) {
    pc::Uart16550 uart;
    auto owned = std::make_unique<pc::WireLink>();
    pc::WireLink &link = *owned;
    uart.attach(std::move(owned));
    uart.write(reg::fcr, 0x01);
    // Enabling the source while the transmitter is empty raises THRE at once, which the IIR read
    // below reports and clears.
    uart.write(reg::ier, 0x02);
    // Sets OUT2, without which the interrupt output stays low.
    uart.write(reg::mcr, 0x08);
    ASSERT_EQ(uart.read(reg::iir), 0xC2);
    const int64_t ct = uart.char_time_ns();
    for (int n = 0; n < 16; ++n) uart.write(reg::thr, static_cast<uint8_t>(n));
    // The first character goes straight to the shift register, which leaves 15 of the 16 waiting.
    EXPECT_EQ(uart.tx_level(), 15u);
    EXPECT_FALSE(uart.irq());
    // Times given to advance are absolute. Character n starts at n * ct, so the last, number 15,
    // leaves the FIFO at 15 * ct.
    uart.advance(15 * ct - 1);
    EXPECT_FALSE(uart.irq());
    uart.advance(15 * ct);
    EXPECT_TRUE(uart.irq());
    EXPECT_EQ(uart.read(reg::lsr) & 0x60, 0x20);  // FIFO empty, the last one still shifting
    // Written at 15 * ct while character 15 is still shifting, so all four wait. They start at 16
    // to 19 * ct, and the FIFO empties when number 19 moves on.
    for (int n = 16; n < 20; ++n) uart.write(reg::thr, static_cast<uint8_t>(n));
    EXPECT_FALSE(uart.irq());
    uart.advance(19 * ct - 1);
    EXPECT_FALSE(uart.irq());
    uart.advance(19 * ct);
    EXPECT_TRUE(uart.irq());
    // The twentieth character is out at 20 * ct; one more character time leaves room to spare.
    uart.advance(21 * ct);
    ASSERT_EQ(link.sent().size(), 20u);
    for (int n = 0; n < 20; ++n) {
        EXPECT_EQ(link.sent()[n].byte, n);
        // Evenly spaced end times show that the line never fell idle between the two batches.
        EXPECT_EQ(link.sent()[n].at_ns, (n + 1) * ct);
    }
}

// One character written to an empty FIFO: the 16550A holds the empty
// indication back until the character is almost out (one character time less
// the stop bit), except for the first after the FIFOs were switched on.
TEST(UartTransmitter, ALoneCharacterDelaysTheFifoEmptyInterrupt) {
    pc::Uart16550 uart;
    uart.write(reg::fcr, 0x01);
    uart.write(reg::ier, 0x02);
    // The read also clears the THRE raised by enabling it, so the next 0xC2 can only come from the
    // character written below.
    ASSERT_EQ(uart.read(reg::iir), 0xC2);
    const int64_t ct = uart.char_time_ns();
    uart.write(reg::thr, 'a');
    EXPECT_EQ(uart.read(reg::iir), 0xC2);  // the first after FCR bit 0 changed: at once
    // Lets the first character finish, so that the second again meets an empty FIFO and an idle
    // shift register.
    uart.advance(ct);
    uart.write(reg::thr, 'b');
    EXPECT_EQ(uart.read(reg::iir), 0xC1);
    // With ct at 86'805 ns the stop bit is 8'680, so the indication is held for 78'125 ns, counted
    // from the write at ct.
    const int64_t held = ct - ct / 10;  // 10 bits, less 1 stop bit
    uart.advance(ct + held - 1);
    EXPECT_EQ(uart.read(reg::iir), 0xC1);
    uart.advance(ct + held);
    EXPECT_EQ(uart.read(reg::iir), 0xC2);
}

}  // namespace
