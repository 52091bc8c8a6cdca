// What sits behind a COM port's connector. The UART drives DTR, RTS and the
// transmitted characters into its link; the link supplies received characters
// (with their line errors) and the modem-status inputs CTS, DSR, RI and DCD.
//
// Links never call back into the stand-in: they queue what arrives and the
// UART takes it when it advances, so every change lands at a known time.
#ifndef PC_LINK_H
#define PC_LINK_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <poll.h>
#include <vector>

#include "pc/machine.h"  // kNever

namespace pc {

// Line-error flags of a received character, in the positions of the UART's
// line status register.
constexpr uint8_t kParityError = 0x04;
constexpr uint8_t kFramingError = 0x08;
constexpr uint8_t kBreak = 0x10;

// Links take received characters from the host only while fewer than this
// wait for the UART; the rest waits in the kernel.
constexpr std::size_t kReceiveLimit = std::size_t{2} * 1024;

// What a link is given to send is gathered and written at the next wait, or
// at once when this much waits.
constexpr std::size_t kSendBatch = 4096;

struct RxItem {
    uint8_t byte = 0;
    uint8_t errors = 0;  // kParityError, kFramingError, kBreak
};

// The modem-status inputs as the connector sees them (true = on).
struct ModemInputs {
    bool cts = false;
    bool dsr = false;
    bool ri = false;
    bool dcd = false;
    bool operator==(const ModemInputs &) const = default;
};

// Speed and character frame of a line.
struct LineFormat {
    uint32_t bps = 115200;
    int data_bits = 8;   // 5 to 8
    char parity = 'N';   // N, O, E, M (mark), S (space)
    int stop_bits = 1;   // 1 or 2 (2 stands for 1.5 with 5 data bits)
    bool operator==(const LineFormat &) const = default;
};

class Link {
public:
    virtual ~Link() = default;

    // The UART's DTR and RTS outputs as the connector carries them.
    virtual void set_control(bool dtr, bool rts, int64_t now_ns) = 0;
    // The transmitter holds the line in the break state (LCR bit 6).
    virtual void set_break(bool on, int64_t now_ns) { (void)on, (void)now_ns; }
    // Speed or frame of the UART changed.
    virtual void set_format(const LineFormat &format) { (void)format; }
    // A character has left the UART's transmitter.
    virtual void transmit(uint8_t byte, int64_t now_ns) = 0;

    // A received character is waiting to go onto the UART's serial input.
    virtual bool rx_ready() const = 0;
    // How many wait (a lower bound will do): the UART paces its reads of the
    // link's descriptors by how long they take to shift in.
    virtual std::size_t rx_held() const { return rx_ready() ? 1 : 0; }
    // Takes the next one; false when none waits.
    virtual bool receive(RxItem &item) = 0;
    virtual ModemInputs inputs() const = 0;

    // A speed and frame of its own that the UART should start with.
    virtual std::optional<LineFormat> own_format() { return std::nullopt; }

    // Time: `advance` brings the link to `now_ns`. `next_event_ns` is the exact
    // time of its next change of its own (simulated links); `wake_by_ns` the
    // latest time a real-time machine should look at it again (real links that
    // must be polled). Both kNever when there is nothing.
    virtual void advance(int64_t now_ns) { (void)now_ns; }
    virtual int64_t next_event_ns() const { return kNever; }
    virtual int64_t wake_by_ns() const { return next_event_ns(); }

    // Descriptors to wait on, and their results after the wait.
    virtual void add_pollfds(std::vector<pollfd> &fds) { (void)fds; }
    virtual void pollfds_ready(const pollfd *fds, std::size_t count, int64_t now_ns) {
        (void)fds, (void)count, (void)now_ns;
    }

    // The machine is switched off: let go of whatever is open.
    virtual void shut_down() {}
};

// Takes the oldest byte of a link's queue as a character received without error.
inline bool take_received(std::deque<uint8_t> &queue, RxItem &item) {
    if (queue.empty()) return false;
    item = RxItem{queue.front(), 0};
    queue.pop_front();
    return true;
}

// Nothing attached: every input off, what is sent goes nowhere.
class NullLink : public Link {
public:
    void set_control(bool, bool, int64_t) override {}
    void transmit(uint8_t, int64_t) override {}
    bool rx_ready() const override { return false; }
    bool receive(RxItem &) override { return false; }
    ModemInputs inputs() const override { return {}; }
};

// What is behind the connectors of COM1 to COM4 (nullptr: nothing), handed
// to machine_start. Whoever powers the machine on builds them: the process
// from its COM settings (pc/links/com_config.h), a test from the links it
// drives; the board knows only this interface.
struct ComLinks : std::array<std::unique_ptr<Link>, 4> {};

}  // namespace pc

#endif
