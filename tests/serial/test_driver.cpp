// The serial driver on the stand-in's 8259 and UART models, through the
// machine's interrupt delivery.
#include <cstring>
#include <random>

#include "driver_fixture.h"
#include "pc/board/pic8259.h"

namespace {

using serial_test::Driver;
namespace reg = pc::uart_reg;

// Compares raw bytes, padding included, which works because the fixture gets the record from
// calloc.
bool all_zero(const t_port_info &p) {
    const auto *bytes = reinterpret_cast<const unsigned char *>(&p);
    for (std::size_t n = 0; n < sizeof p; ++n)
        if (bytes[n]) return false;
    return true;
}

// --- Port table -------------------------------------------------------------

struct PortRow {
    // The character '1' to '4' given to setport; `port` is the same port counted from 0 and also
    // serves as the index for wire() and run_chars().
    uint8_t portnum;
    uint16_t port, base, irq, vector;
};

// Both tests written against this class run for each row. COM1 and COM3 share IRQ 4, COM2 and COM4
// share IRQ 3, and the vector is the IRQ plus 8: 4 gives 0x0C.
class PortTable : public Driver, public testing::WithParamInterface<PortRow> {};

TEST_P(PortTable, SetportFillsTheRecordFromTheTable) {
    const PortRow &r = GetParam();
    EXPECT_EQ(setport(r.portnum), 0);
    EXPECT_EQ(info->port, r.port);
    EXPECT_EQ(info->base_address, r.base);
    EXPECT_EQ(info->irq, r.irq);
    EXPECT_EQ(info->int_vec_num, r.vector);
}

INSTANTIATE_TEST_SUITE_P(Ports, PortTable,
                         testing::Values(PortRow{'1', 0, 0x3F8, 4, 0x0C}, PortRow{'2', 1, 0x2F8, 3, 0x0B},
                                         PortRow{'3', 2, 0x3E8, 4, 0x0C}, PortRow{'4', 3, 0x2E8, 3, 0x0B}),
                         [](const auto &info) { return "COM" + std::string(1, char(info.param.portnum)); });

TEST_F(Driver, SetportRefusesAnyOtherCharacterAndLeavesTheRecordAlone) {
    // '1' + 0x80 is there to catch a check that ignores the top bit. The other values include both
    // neighbours of the valid range, '0' and '5'.
    for (int c : {int('0'), int('5'), int('A'), 0, '1' + 0x80}) {
        EXPECT_EQ(setport(static_cast<uint8_t>(c)), 90) << c;
        EXPECT_TRUE(all_zero(*info));
    }
}

// The port table agrees with the board: a character received on each port
// comes through its own line and vector.
TEST_P(PortTable, ACharacterArrivesThroughThePortsOwnLineAndVector) {
    const PortRow &r = GetParam();
    pc::WireLink &link = wire(r.port);
    link.set_inputs({true, true, false, true});
    install(r.portnum);
    EXPECT_EQ(pc::getvect(r.vector), &asynch_driver);
    link.feed('Q');
    // Counted after install, so that interrupts raised while the driver is being set up do not
    // pass for the character's own.
    uint64_t before = pc::interrupts_delivered();
    run_chars(2, r.port);
    EXPECT_GT(pc::interrupts_delivered(), before);
    EXPECT_EQ(drain(), std::vector<int>{'Q'});
    reset_vects();
}

// --- Installation and removal -----------------------------------------------

struct ChipRow {
    pc::UartType type;
    int max_tx_chars;
};

class Chips : public Driver, public testing::WithParamInterface<ChipRow> {};

TEST_P(Chips, MaxTxCharsFollowsWhetherTheFifosWork) {
    // The chip must be chosen before install, because setvects works out max_tx_chars at that
    // point.
    pc::com_port(0).set_type(GetParam().type);
    install();
    EXPECT_EQ(info->max_tx_chars, GetParam().max_tx_chars);
    reset_vects();
}

INSTANTIATE_TEST_SUITE_P(Uarts, Chips,
                         testing::Values(ChipRow{pc::UartType::ns16550a, 16}, ChipRow{pc::UartType::ns16450, 1}),
                         [](const auto &info) {
                             return std::string(info.param.type == pc::UartType::ns16450 ? "ns16450" : "ns16550a");
                         });

struct LinesRow {
    pc::ModemInputs in;
    uint16_t cts, dsr, dcd;
};

class LineStates : public Driver, public testing::WithParamInterface<LinesRow> {};

TEST_P(LineStates, SetvectsTakesTheLineStatesFromMsr) {
    // The inputs are set before the driver is in place, so no change interrupt can report them:
    // setvects has to read the levels itself. The row with RI alone must leave all three states at
    // 0.
    wire().set_inputs(GetParam().in);
    install();
    EXPECT_EQ(info->cts_state, GetParam().cts);
    EXPECT_EQ(info->dsr_state, GetParam().dsr);
    EXPECT_EQ(info->dcd_state, GetParam().dcd);
    reset_vects();
}

INSTANTIATE_TEST_SUITE_P(Inputs, LineStates,
                         testing::Values(LinesRow{{true, false, false, true}, 1, 0, 1},
                                         LinesRow{{false, true, false, false}, 0, 1, 0},
                                         LinesRow{{false, false, true, false}, 0, 0, 0},
                                         LinesRow{{true, true, false, true}, 1, 1, 1}),
                         [](const auto &info) {
                             const pc::ModemInputs &in = info.param.in;
                             return "cts" + std::to_string(in.cts) + "_dsr" + std::to_string(in.dsr) + "_ri" +
                                    std::to_string(in.ri) + "_dcd" + std::to_string(in.dcd);
                         });

TEST_F(Driver, WhileInstalledTheHandlerOwnsTheVectorLineAndUart) {
    pc::WireLink &link = wire();
    pc::InterruptHandler before = pc::getvect(0x0C);
    info->tx_head = 7;  // leftovers that setvects must reset
    info->rx_tail = 12;
    info->non_int_chars = 5;
    install();
    EXPECT_EQ(orig_asynch_vector, before);
    EXPECT_EQ(pc::getvect(0x0C), &asynch_driver);
    // Bit 4 of the 8259's mask register stands for IRQ 4; a clear bit lets the line through.
    EXPECT_EQ(pc::inportb(0x21) & 0x10, 0);
    // 0x0B is DTR (0x01), RTS (0x02) and OUT2 (0x08), the last of which gates the UART's interrupt
    // onto the bus on a PC. The 0x0F in IER enables all four interrupt sources.
    EXPECT_EQ(pc::inportb(0x3F8 + reg::mcr), 0x0B);
    EXPECT_EQ(pc::inportb(0x3F8 + reg::ier), 0x0F);
    EXPECT_TRUE(link.dtr());
    EXPECT_TRUE(link.rts());
    EXPECT_EQ(info->obey_rts_cts, 1);
    EXPECT_EQ(info->tx_head, 0);
    EXPECT_EQ(info->rx_tail, 0);
    EXPECT_EQ(info->non_int_chars, 0);
    EXPECT_TRUE(pc::interrupts_enabled());
    // An empty in-service register means that any interrupt taken during installation has been
    // acknowledged.
    EXPECT_EQ(pc::pic().isr(), 0);
    reset_vects();
}

TEST_F(Driver, LineControlAndDivisorLatchAreTheSameBeforeAndAfter) {
    // 9 600 bps 7E1, as some other program might have left the port.
    pc::outportb(0x3F8 + reg::lcr, 0x80);
    // With bit 7 of LCR set, the first two registers are the divisor latch: 115200 / 12 gives 9600
    // bps. Writing 0x1A afterwards closes the latch and sets 7 data bits, even parity and one stop
    // bit.
    pc::outportb(0x3F8 + reg::dll, 12);
    pc::outportb(0x3F8 + reg::dlm, 0);
    pc::outportb(0x3F8 + reg::lcr, 0x1A);
    install();
    EXPECT_EQ(pc::com_port(0).format().bps, 9600u);
    reset_vects();
    EXPECT_EQ(pc::inportb(0x3F8 + reg::lcr), 0x1A);
    // 0x9A is 0x1A with bit 7 set, which opens the latch for reading and keeps the format as it
    // is.
    pc::outportb(0x3F8 + reg::lcr, 0x9A);
    EXPECT_EQ(pc::inportb(0x3F8 + reg::dll), 12);
    EXPECT_EQ(pc::inportb(0x3F8 + reg::dlm), 0);
}

// What removal leaves, whatever was pending when IIR was read for the FIFO
// control value.
enum class AtRemoval { nothing, transmitter_empty, received_data };

class Removal : public Driver, public testing::WithParamInterface<AtRemoval> {};

TEST_P(Removal, MasksTheLineZeroesMcrAndIerRestoresTheVectorAndTurnsTheFifosOff) {
    pc::WireLink &link = wire();
    link.set_inputs({false, false, false, false});  // CTS off: nothing is sent
    pc::outportb(0x21, pc::inportb(0x21) & ~0x10);   // the line was unmasked before
    pc::InterruptHandler before = pc::getvect(0x0C);
    install();
    if (GetParam() == AtRemoval::transmitter_empty) {  // IIR will report THRE (0xC2)
        // Interrupts go off first, so the request that rearm_tx raises is still pending when
        // reset_vects reads IIR; otherwise the handler would have dealt with it already.
        pc::disable();
        rearm_tx();
    }
    if (GetParam() == AtRemoval::received_data) {  // IIR will report received data (0xC4)
        // Without bit 0 of IER the arrival of 'r' does not call the handler, so the character
        // stays in the UART. The source is enabled again only after interrupts are off, which
        // leaves the request pending for reset_vects.
        pc::outportb(0x3F8 + reg::ier, 0x0E);
        link.feed('r');
        run_chars(2);
        pc::disable();
        pc::outportb(0x3F8 + reg::ier, 0x0F);
    }
    reset_vects();
    // The line ends up masked even though it was unmasked before install: removal does not bring
    // back the earlier mask bit.
    EXPECT_EQ(pc::inportb(0x21) & 0x10, 0x10);
    EXPECT_EQ(pc::inportb(0x3F8 + reg::mcr), 0x00);
    EXPECT_EQ(pc::inportb(0x3F8 + reg::ier), 0x00);
    EXPECT_EQ(pc::getvect(0x0C), before);
    // The top two bits of IIR read as ones while the FIFOs are enabled.
    EXPECT_EQ(pc::inportb(0x3F8 + reg::iir) & 0xC0, 0x00);
    EXPECT_FALSE(pc::com_port(0).fifo_enabled());
    EXPECT_FALSE(link.dtr());
    EXPECT_FALSE(link.rts());
    // In two of the three cases interrupts were off when reset_vects was called, so it must turn
    // them on itself.
    EXPECT_TRUE(pc::interrupts_enabled());
}

std::string RemovalName(const testing::TestParamInfo<AtRemoval> &info) {
    // Indexed by the enumerator's value, so the order here must match that of AtRemoval.
    const char *names[] = {"nothing", "transmitter_empty", "received_data"};
    return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Pending, Removal,
                         testing::Values(AtRemoval::nothing, AtRemoval::transmitter_empty, AtRemoval::received_data),
                         RemovalName);

// --- Transmitting -----------------------------------------------------------

TEST_F(Driver, SendCharOnAnEmptyRingRearmsOnANonEmptyOneOnlyQueues) {
    wire().set_inputs({false, true, false, true});  // CTS off holds what is queued
    install();
    uint64_t before = pc::interrupts_delivered();
    EXPECT_EQ(Send_char('a'), 1);
    // The first character finds the ring empty and rearms the transmitter. With CTS off the
    // handler leaves it queued, so the second one finds a ring that is not empty and raises no
    // interrupt.
    EXPECT_EQ(pc::interrupts_delivered(), before + 1);  // the fresh transmitter-empty interrupt
    EXPECT_EQ(Send_char('b'), 1);
    EXPECT_EQ(pc::interrupts_delivered(), before + 1);
    EXPECT_EQ(info->tx_head, 2);
    EXPECT_EQ(info->tx_tail, 0);
    EXPECT_EQ(info->a_transmit_buffer[0], 'a');
    EXPECT_EQ(info->a_transmit_buffer[1], 'b');
    reset_vects();
}

TEST_F(Driver, A1024thCharacterDoesNotFitTheTransmitRing) {
    wire().set_inputs({false, true, false, true});
    install();
    // One slot always stays free, since equal head and tail mean an empty ring. After 1023
    // characters the head is at 1023 and the tail at 0; one more would wrap the head onto the
    // tail.
    for (int n = 0; n < 1023; ++n) ASSERT_EQ(Send_char(static_cast<uint8_t>(n)), 1) << n;
    EXPECT_EQ(Send_char('x'), -1);
    EXPECT_EQ(info->tx_head, 1023);
    EXPECT_EQ(info->tx_tail, 0);
    reset_vects();
}

TEST_F(Driver, OutputWaitsWhileCtsIsOffAndGoesWhenItComesOn) {
    pc::WireLink &link = wire();
    link.set_inputs({false, true, false, true});
    install();
    for (uint8_t c : {'h', 'e', 'l', 'l', 'o'}) Send_char(c);
    run_chars(50);
    EXPECT_TRUE(link.sent().empty());
    EXPECT_EQ(info->cts_state, 0);
    // Nothing is queued after this point, so the modem-status interrupt for CTS must itself get
    // the output going.
    link.set_inputs({true, true, false, true});
    run_chars(50);
    EXPECT_EQ(info->cts_state, 1);
    EXPECT_EQ(link.sent_bytes(), (std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'}));
    EXPECT_EQ(info->tx_tail, info->tx_head);
    // CTS off again holds new output back.
    link.set_inputs({false, true, false, true});
    run_chars(2);
    EXPECT_EQ(info->cts_state, 0);
    Send_char('!');
    run_chars(20);
    // sent() keeps what went out earlier, so five entries mean that '!' is still waiting.
    EXPECT_EQ(link.sent().size(), 5u);
    reset_vects();
}

// Characters written to THR by each entry of the handler.
std::vector<uint64_t> g_burst;
// Stands in for asynch_driver on the vector and calls it, comparing the THR write count before and
// after. Entries that write nothing are left out, so g_burst holds transmit bursts alone. It looks
// at COM1 only.
void counting_handler() {
    uint64_t before = pc::com_port(0).thr_writes();
    asynch_driver();
    uint64_t written = pc::com_port(0).thr_writes() - before;
    if (written) g_burst.push_back(written);
}

TEST_F(Driver, OneTransmitterEmptyInterruptWrites16AndTheNext4) {
    pc::WireLink &link = wire();
    link.set_inputs({true, true, false, true});
    install();
    ASSERT_EQ(info->max_tx_chars, 16);
    // Must follow install, which puts asynch_driver on this vector.
    pc::setvect(0x0C, counting_handler);
    g_burst.clear();
    // All 20 characters have to be in the ring before the handler first runs; otherwise 'A' would
    // go out on its own. The first interrupt then fills the 16-byte FIFO and the next one writes
    // the 4 left over.
    pc::disable();
    for (int n = 0; n < 20; ++n) Send_char(static_cast<uint8_t>('A' + n));
    pc::enable();
    run_chars(40);
    EXPECT_EQ(g_burst, (std::vector<uint64_t>{16, 4}));
    ASSERT_EQ(link.sent().size(), 20u);
    for (int n = 0; n < 20; ++n) EXPECT_EQ(link.sent()[n].byte, 'A' + n);
    pc::setvect(0x0C, asynch_driver);
    reset_vects();
}

TEST_F(Driver, WithoutFifosEveryCharacterStillGoesInOrder) {
    pc::com_port(0).set_type(pc::UartType::ns16450);
    pc::WireLink &link = wire();
    link.set_inputs({true, true, false, true});
    install();
    ASSERT_EQ(info->max_tx_chars, 1);
    pc::disable();
    for (int n = 0; n < 20; ++n) Send_char(static_cast<uint8_t>('a' + n));
    pc::enable();
    // Twenty characters need 20 character times on the line; the other ten leave room for the
    // interrupts that fetch the next one.
    run_chars(30);
    ASSERT_EQ(link.sent().size(), 20u);
    for (int n = 0; n < 20; ++n) EXPECT_EQ(link.sent()[n].byte, 'a' + n);
    reset_vects();
}

// --- Receiving --------------------------------------------------------------

TEST_F(Driver, ReadCharOnAnEmptyRingReturnsMinus2AndChangesNothing) {
    install();
    // -2 cannot be mistaken for a received word, which has the character in the low byte and flags
    // above it.
    EXPECT_EQ(Read_char(), -2);
    EXPECT_EQ(info->rx_head, 0);
    EXPECT_EQ(info->rx_tail, 0);
    wire().feed('z');  // fed just now: nothing of it was received yet
    EXPECT_EQ(Read_char(), -2);
    reset_vects();
}

TEST_F(Driver, A1024CharacterBurstLeaves1023WordsTheLastMarkedAsOverflow) {
    pc::WireLink &link = wire();
    install();
    // The ring holds 1023 words, so the last character pushes out the oldest. Character 0 is gone,
    // words[0] is character 1 (value 7), and the final word is 1023 * 7 = 0x1BF9, cut to 0xF9 and
    // marked: 0x20F9.
    for (int n = 0; n < 1024; ++n) link.feed(static_cast<uint8_t>(n * 7));
    run_chars(1030);
    std::vector<int> words = drain();
    ASSERT_EQ(words.size(), 1023u);
    for (int n = 0; n < 1022; ++n) ASSERT_EQ(words[n], (n + 1) * 7 & 0xFF) << n;
    EXPECT_EQ(words.back(), 0x2000 | (1023 * 7 & 0xFF));
    reset_vects();
}

TEST_F(Driver, AFramingErrorMarksItsWordAndDiscardsQueuedOutput) {
    pc::WireLink &link = wire();
    // CTS off keeps '1', '2' and '3' in the ring until the framing error arrives.
    link.set_inputs({false, true, false, true});
    install();
    for (uint8_t c : {'1', '2', '3'}) Send_char(c);
    link.feed('a');
    link.feed('b', pc::kFramingError);
    link.feed('c');
    run_chars(5);
    EXPECT_EQ(drain(), (std::vector<int>{'a', 0x0400 | 'b', 'c'}));
    EXPECT_EQ(info->tx_tail, info->tx_head);
    // Turning CTS on tells discarded output from output merely held back: anything still queued
    // would go now.
    link.set_inputs({true, true, false, true});
    run_chars(10);
    EXPECT_TRUE(link.sent().empty());
    reset_vects();
}

struct ErrorRow {
    uint8_t errors;
    int bits;
};

class LineErrors : public Driver, public testing::WithParamInterface<ErrorRow> {};

// The character stays in the low byte and errors add up above it: a break with a framing error
// gives 0x0800 | 0x0400 = 0x0C00, so 'e' arrives as 0x0C65.
TEST_P(LineErrors, EachErrorSetsItsBitInTheWord) {
    pc::WireLink &link = wire();
    install();
    link.feed('e', GetParam().errors);
    run_chars(2);
    EXPECT_EQ(drain(), std::vector<int>{GetParam().bits | 'e'});
    reset_vects();
}

std::string ErrorName(const testing::TestParamInfo<ErrorRow> &info) {
    std::string name;
    if (info.param.errors & pc::kParityError) name += "_parity";
    if (info.param.errors & pc::kFramingError) name += "_framing";
    if (info.param.errors & pc::kBreak) name += "_break";
    // Drops the leading underscore. A row must have at least one of these three errors, because
    // substr(1) throws on an empty string.
    return name.substr(1);
}

INSTANTIATE_TEST_SUITE_P(Errors, LineErrors,
                         testing::Values(ErrorRow{pc::kParityError, 0x0200}, ErrorRow{pc::kFramingError, 0x0400},
                                         ErrorRow{pc::kBreak, 0x0800},
                                         ErrorRow{pc::kBreak | pc::kFramingError, 0x0C00}),
                         ErrorName);

TEST_F(Driver, AnOverrunMarksTheNextWordTaken) {
    pc::WireLink &link = wire();
    install();
    pc::disable();  // nobody takes the FIFO's characters for a while
    // The FIFO holds 16 characters, so 'a' to 'p' survive and the last two are lost to the
    // overrun.
    for (int n = 0; n < 18; ++n) link.feed(static_cast<uint8_t>('a' + n));
    run_chars(20);
    pc::enable();
    std::vector<int> words = drain();
    ASSERT_EQ(words.size(), 16u);
    EXPECT_EQ(words[0], 0x0100 | 'a');  // the line status interrupt comes first
    for (int n = 1; n < 16; ++n) EXPECT_EQ(words[n], 'a' + n);
    reset_vects();
}

TEST_F(Driver, DcdOffReachesDcdStateInTheSameInterruptDsrAndCtsLeaveIt) {
    pc::WireLink &link = wire();
    link.set_inputs({true, true, false, true});
    install();
    ASSERT_EQ(info->dcd_state, 1);
    uint64_t before = pc::interrupts_delivered();
    link.set_inputs({true, true, false, false});
    // sync() lets the machine act on the changed line at once, with no character times in between.
    // Exactly one interrupt may result.
    pc::sync();
    EXPECT_EQ(pc::interrupts_delivered(), before + 1);
    EXPECT_EQ(info->dcd_state, 0);
    link.set_inputs({true, true, false, true});
    pc::sync();
    EXPECT_EQ(info->dcd_state, 1);
    // Both lines drop together, so one modem-status interrupt has to update two states without
    // disturbing the third.
    link.set_inputs({false, false, false, true});
    pc::sync();
    EXPECT_EQ(info->dsr_state, 0);
    EXPECT_EQ(info->cts_state, 0);
    EXPECT_EQ(info->dcd_state, 1);
    reset_vects();
}

TEST_F(Driver, TheTrailingEdgeOfRingStoresTheRingWord) {
    pc::WireLink &link = wire();
    install();
    link.set_inputs({false, false, true, false});
    pc::sync();
    EXPECT_EQ(Read_char(), -2);  // RI coming on is not a ring yet
    link.set_inputs({false, false, false, false});
    pc::sync();
    // The ring word carries no character: its low byte is 0, and only the flag 0x1000 is set.
    EXPECT_EQ(drain(), std::vector<int>{0x1000});
    reset_vects();
}

TEST_F(Driver, PollingStopsAfter12CharactersUntilTheNextReceivedDataInterrupt) {
    pc::WireLink &link = wire();
    install();
    // Bit 0 of IER is the received-data source. With it off, 16 characters fill the FIFO exactly,
    // none is lost and the handler is not called for them.
    pc::outportb(0x3F8 + reg::ier, 0x0E);  // no received-data interrupt for now
    for (int n = 0; n < 16; ++n) link.feed(static_cast<uint8_t>('A' + n));
    run_chars(17);
    ASSERT_EQ(Read_char(), -2);
    // A modem-status interrupt brings the handler in; it polls the FIFO.
    link.set_inputs({false, false, false, true});
    pc::sync();
    EXPECT_EQ(info->dcd_state, 1);
    // The handler counts the characters it takes without a received-data interrupt and stops at
    // 12, which leaves 16 - 12 = 4 in the FIFO.
    EXPECT_EQ(info->non_int_chars, 12);
    EXPECT_EQ(pc::com_port(0).rx_level(), 4u);
    std::vector<int> words = drain();
    ASSERT_EQ(words.size(), 12u);
    // The next received-data interrupt sets the count back and takes the rest.
    pc::outportb(0x3F8 + reg::ier, 0x0F);
    // No machine time is run here: data is already waiting, so enabling the source brings the
    // interrupt within the write to IER.
    EXPECT_EQ(info->non_int_chars, 0);
    EXPECT_EQ(pc::com_port(0).rx_level(), 0u);
    std::vector<int> rest = drain();
    // Joined in reading order, the two parts must give 'A' to 'P' with no gap or repeat at the
    // point where polling stopped.
    words.insert(words.end(), rest.begin(), rest.end());
    ASSERT_EQ(words.size(), 16u);
    for (int n = 0; n < 16; ++n) EXPECT_EQ(words[n], 'A' + n);
    reset_vects();
}

TEST_F(Driver, TheHandlerAcknowledgesTheControllerOncePerEntry) {
    pc::WireLink &link = wire();
    install();
    link.feed('x');
    link.feed('y');
    run_chars(3);
    // A bit left set in the in-service register would make the 8259 hold back IRQ 4 and all lower
    // priorities.
    EXPECT_EQ(pc::pic().isr(), 0);
    EXPECT_EQ(drain(), (std::vector<int>{'x', 'y'}));
    reset_vects();
}

// A stream at line speed while the main program reads as the terminal does.
TEST_F(Driver, AHundredThousandRandomBytesArriveInOrderWithoutOverflow) {
    pc::WireLink &link = wire();
    link.set_inputs({true, true, false, true});
    install();
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(4711);
    std::vector<uint8_t> bytes(100'000);
    for (uint8_t &b : bytes) b = static_cast<uint8_t>(random());
    link.feed_all(bytes);
    std::size_t got = 0;
    int64_t start = pc::now_ns();
    // The whole stream gets its own line time plus 100 characters, so a reader that falls behind
    // ends the loop early and fails the count below.
    const int64_t limit = start + static_cast<int64_t>(bytes.size() + 100) * pc::com_port(0).char_time_ns();
    while (got < bytes.size() && pc::now_ns() < limit) {
        (void)pc::bios_key_ready();
        // There is no run_chars in this loop: machine time moves on through the calls that the
        // program itself makes.
        int w = Read_char();
        if (w == -2) continue;
        ASSERT_EQ(w & 0x2000, 0) << "overflow at " << got;
        // The whole word is compared, not just the low byte, so any error flag fails here as well.
        ASSERT_EQ(w, bytes[got]) << "at " << got;
        ++got;
    }
    EXPECT_EQ(got, bytes.size());
    // Line speed: 10 bits a byte at 115 200 bps.
    EXPECT_GE(pc::now_ns() - start, static_cast<int64_t>(bytes.size()) * 86'805);
    reset_vects();
}

}  // namespace
