// The 8259 model against the chip: each case is a sequence of line changes,
// port accesses and CPU acknowledgements with what each must give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/board/pic8259.h"
#include "support/param_name.h"

namespace {

// Plays scripted bus and interrupt-line activity against an interrupt-controller model. The small
// helper functions build the steps, each case in the table strings steps together, and the
// parameterised test runs a case on a controller of its own. State builds up from step to step
// within a case, so the order of steps is part of what is tested, and nothing carries over to the
// next case.
enum class Op {
    up,       // raise request line `a`
    down,     // lower it
    write,    // write `b` to port 0x20 + `a`
    read,     // read port 0x20 + `a`: expect `expect`
    ack,      // the CPU takes an interrupt: expect vector `expect` (-1: none)
    pending,  // expect pending() == `expect`
};

// Which fields count depends on `op`: `a` is a request line for up and down but a port offset for
// read and write. Fields an operation does not use stay 0 and are not looked at.
struct Step {
    Op op;
    int a = 0;
    int b = 0;
    int expect = 0;
};

struct Case {
    const char *name;
    std::vector<Step> steps;
};

Step up(int line) { return {Op::up, line}; }
Step down(int line) { return {Op::down, line}; }
// Takes the full port address, so that cases read like real port accesses, and stores the offset:
// out(0x21, 0x5A) becomes a = 1, b = 0x5A.
Step out(int port, int value) { return {Op::write, port - 0x20, value}; }
Step in(int port, int expect) { return {Op::read, port - 0x20, 0, expect}; }
Step ack(int vector) { return {Op::ack, 0, 0, vector}; }
Step pending(int line) { return {Op::pending, 0, 0, line}; }
// The first 0x20 is the port, the second the non-specific end-of-interrupt command.
Step eoi() { return out(0x20, 0x20); }
// Needed before most requests because the power-on mask 0xB8 has bits 3, 4, 5 and 7 set, which
// would hold those lines back.
Step unmask_all() { return out(0x21, 0x00); }

const std::vector<Case> kCases = {
    {"power-on mask as the BIOS leaves it", {in(0x21, 0xB8), in(0x20, 0x00)}},
    {"mask register reads back", {out(0x21, 0x5A), in(0x21, 0x5A), out(0x21, 0xE7), in(0x21, 0xE7)}},
    {"a rising edge requests, the CPU takes it on its vector",
     {unmask_all(), up(4), in(0x20, 0x10), pending(4), ack(0x0C), in(0x20, 0x00), ack(-1)}},
    {"in service until the end of interrupt",
     {unmask_all(), up(4), ack(0x0C), out(0x20, 0x0B), in(0x20, 0x10), eoi(), in(0x20, 0x00)}},
    {"a line that stays high raises no second request",
     {unmask_all(), up(3), ack(0x0B), eoi(), ack(-1), up(3), ack(-1), down(3), up(3), ack(0x0B)}},
    {"a line that falls before it is taken withdraws its request",
     {unmask_all(), up(4), down(4), in(0x20, 0x00), ack(-1)}},
    {"a masked request waits and comes when unmasked",
     {out(0x21, 0x10), up(4), ack(-1), in(0x20, 0x10), out(0x21, 0x00), ack(0x0C)}},
    {"masking one line leaves the others",
     {out(0x21, 0x08), up(3), up(4), ack(0x0C), eoi(), ack(-1)}},
    {"line 0 has the highest priority",
     {unmask_all(), up(7), up(3), up(0), ack(0x08), eoi(), ack(0x0B), eoi(), ack(0x0F)}},
    {"a lower or equal request waits while one is in service",
     {unmask_all(), up(3), ack(0x0B), up(4), ack(-1), pending(-1), eoi(), ack(0x0C)}},
    {"a higher request nests inside a lower one in service",
     {unmask_all(), up(4), ack(0x0C), up(3), ack(0x0B), out(0x20, 0x0B), in(0x20, 0x18)}},
    {"non-specific EOI ends the highest-priority level in service",
     {unmask_all(), up(4), ack(0x0C), up(3), ack(0x0B), eoi(), out(0x20, 0x0B), in(0x20, 0x10), eoi(),
      in(0x20, 0x00)}},
    {"specific EOI ends the level it names",
     {unmask_all(), up(4), ack(0x0C), up(3), ack(0x0B), out(0x20, 0x64), out(0x20, 0x0B), in(0x20, 0x08)}},
    {"OCW3 selects the register port 0x20 reads",
     {unmask_all(), up(5), out(0x20, 0x0B), in(0x20, 0x00), out(0x20, 0x0A), in(0x20, 0x20)}},
    {"initialisation moves the vectors and clears the mask",
     {out(0x20, 0x11), out(0x21, 0x70), out(0x21, 0x04), out(0x21, 0x01), in(0x21, 0x00), up(2), ack(0x72)}},
    {"initialisation without ICW3 and ICW4 takes only ICW2",
     {out(0x20, 0x12), out(0x21, 0x50), out(0x21, 0x02), in(0x21, 0x02), up(1), ack(-1), up(0), ack(0x50)}},
    {"initialisation forgets a line that was already high",
     {up(4), out(0x20, 0x13), out(0x21, 0x08), out(0x21, 0x01), ack(-1), down(4), up(4), ack(0x0C)}},
};

class PicTable : public testing::TestWithParam<Case> {};

TEST_P(PicTable, BehavesAsTheChip) {
    pc::Pic8259 pic;
    const Case &c = GetParam();
    for (std::size_t n = 0; n < c.steps.size(); ++n) {
        const Step &s = c.steps[n];
        // A failed EXPECT does not stop the loop, so later steps may fail as a result; the lowest
        // step number reported is the one to look at.
        SCOPED_TRACE("step " + std::to_string(n));
        switch (s.op) {
        case Op::up: pic.set_line(s.a, true); break;
        case Op::down: pic.set_line(s.a, false); break;
        case Op::write: pic.write(s.a, static_cast<uint8_t>(s.b)); break;
        case Op::read: EXPECT_EQ(pic.read(s.a), s.expect); break;
        case Op::ack: EXPECT_EQ(pic.acknowledge(), s.expect); break;
        case Op::pending: EXPECT_EQ(pic.pending(), s.expect); break;
        }
    }
}

// Test names may hold only letters, digits and underscores, so the sentences in the table go
// through ParamName. Names must still differ after that.
INSTANTIATE_TEST_SUITE_P(Cases, PicTable, testing::ValuesIn(kCases),
                         [](const auto &info) { return support::ParamName(info.param.name); });

}  // namespace
