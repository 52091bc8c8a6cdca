// The serial driver installed on the stand-in's COM port, with a link whose
// far end the test plays.
#ifndef TESTS_SERIAL_DRIVER_FIXTURE_H
#define TESTS_SERIAL_DRIVER_FIXTURE_H

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

#include "pc/board/cpu.h"
#include "support/headless_host.h"
#include "pc/bios/keyboard.h"
#include "support/wire_link.h"
#include "pc/links/link.h"
#include "pc/machine.h"
#include "pc/board/ports.h"
#include "pc/board/uart16550.h"
#include "serial/comm.h"
#include "serial/comm_low.h"
#include "talvero.h"

namespace serial_test {

// A host on the real clock, waiting in poll() on the machine's descriptors.
class RealTimeHost : public pc::Host {
public:
    uint8_t startup_mode() override { return 3; }
    int64_t now_ns() override {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    void present(bool) override {}
    void wait(int64_t deadline_ns, bool, std::vector<pollfd> &fds) override;
    void write_stdout(const char *, std::size_t) override {}
    bool input_lost() override { return false; }
};

// Machine on with a link the test controls behind each COM port, the port
// state allocated and published as the dialler does.
template <class HostType>
class DriverOn : public testing::Test {
protected:
    void SetUp() override {
        pc::ComLinks links;
        for (std::size_t i = 0; i < links.size(); ++i) {
            auto link = std::make_unique<pc::WireLink>();
            wires_[i] = link.get();
            links[i] = std::move(link);
        }
        pc::machine_start(host, std::move(links));
        info = static_cast<t_port_info *>(std::calloc(1, sizeof(t_port_info)));
        gp_port_info = info;
    }
    void TearDown() override {
        pc::machine_stop();
        gp_port_info = nullptr;
        std::free(info);
    }

    // The link behind COM port `index`.
    pc::WireLink &wire(int index = 0) { return *wires_[static_cast<std::size_t>(index)]; }

    // Powers the machine on again with `link` behind COM1 (and nothing
    // behind the others), before the driver is installed.
    void start_with(std::unique_ptr<pc::Link> link) {
        pc::machine_stop();
        pc::ComLinks links;
        links[0] = std::move(link);
        wires_ = {};
        pc::machine_start(host, std::move(links));
    }

    void install(uint8_t portnum = '1') {
        ASSERT_EQ(setport(portnum), 0);
        setvects();
    }

    // Machine time passes for `chars` character times of the port.
    void run_chars(int64_t chars, int index = 0) {
        pc::run_until(pc::now_ns() + chars * pc::com_port(index).char_time_ns());
    }

    // Every word waiting in the receive ring.
    std::vector<int> drain() {
        std::vector<int> words;
        for (int w = Read_char(); w != -2; w = Read_char()) words.push_back(w);
        return words;
    }

    HostType host;
    t_port_info *info = nullptr;

private:
    std::array<pc::WireLink *, 4> wires_{};
};

using Driver = DriverOn<pc::HeadlessHost>;

}  // namespace serial_test

#endif
