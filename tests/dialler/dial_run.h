// A program dialling out through wires on its COM ports, for the tests of
// the dialler and the terminal.
#ifndef TESTS_DIALLER_DIAL_RUN_H
#define TESTS_DIALLER_DIAL_RUN_H

#include <memory>
#include <string>
#include <vector>

#include "pc/board/ports.h"
#include "pc/board/uart16550.h"
#include "screen/keys.h"
#include "support/harness.h"
#include "support/wire_link.h"

namespace testing_support {

// A wire that also notes DTR for each character sent; with `follows_dtr` the
// far end drops its carrier when DTR falls, as a modem set to &D2 does.
struct Wire : pc::WireLink {
    bool follows_dtr = false;
    std::vector<bool> dtr_at_sent;
    int64_t dtr_fell_ns = -1;
    void set_control(bool dtr, bool rts, int64_t now_ns) override {
        if (this->dtr() && !dtr) dtr_fell_ns = now_ns;
        pc::WireLink::set_control(dtr, rts, now_ns);
        if (!dtr && follows_dtr) set_inputs(pc::ModemInputs{});
    }
    void transmit(uint8_t byte, int64_t now_ns) override {
        dtr_at_sent.push_back(dtr());
        pc::WireLink::transmit(byte, now_ns);
    }
};

// A program whose COM ports have wires this test holds the far ends of.
struct DialRun {
    Program p;
    Wire *wire[4] = {};
    std::vector<pc::WireLink::Sent> sent[4];  // taken before the machine goes off

    explicit DialRun(const std::string &phone = "555-1234", int16_t port = 1) {
        WriteBook(p.File("TALVERO.DAT"), {Record("Ann", "", "", "", phone), Record("Bob")});
        WriteFile(p.File("TALVERO.CFG"), ConfigBytes(port));
        for (int i = 0; i < 4; ++i) {
            auto w = std::make_unique<Wire>();
            wire[i] = w.get();
            p.links[static_cast<std::size_t>(i)] = std::move(w);
        }
    }
    void Carrier(bool on, int com = 0) { wire[com]->set_inputs(pc::ModemInputs{on, on, false, on}); }
    // Ends the script: keeps what was sent, then Esc.
    void Finish() {
        p.host.then([this] {
            for (int i = 0; i < 4; ++i) sent[i] = wire[i]->sent();
        }).key(KEY_ESC);
        EXPECT_EQ(p.Run(), 0);
    }
    std::string Sent(int com = 0) const {
        std::string s;
        for (const auto &x : sent[com]) s += static_cast<char>(x.byte);
        return s;
    }
};

// Connects, then feeds what the far end sends.
inline void Connect(DialRun &run, const std::string &far_end) {
    run.p.host.key(KEY_F7).after(500, [&run, far_end] {
        run.Carrier(true);
        run.wire[0]->feed_all(far_end);
    });
}

}  // namespace testing_support

#endif
