// A serial device (/dev/ttyS0, /dev/ttyUSB0) behind a COM port. It is opened
// when DTR rises and closed when DTR and RTS have both dropped (the port given
// back; DTR alone is a modem's hang-up, with commands to follow), and used in
// raw mode at the speed and frame it already has (as `stty` set them); the
// UART starts with that speed and frame when the divisor latch can give it,
// or at the speed asked for. DTR and RTS follow MCR; CTS, DSR, RI and DCD
// follow the device's lines, or on a direct line (a null-modem cable with its
// handshake looped) DSR and DCD follow DTR. Parity and framing errors and
// breaks are marked in the received characters. A device without modem lines
// (a pseudo-terminal) reads as CTS on while it is open, DSR and DCD as DTR. A
// device that cannot be opened leaves the port as if nothing were attached.
#ifndef PC_SERIAL_DEVICE_LINK_H
#define PC_SERIAL_DEVICE_LINK_H

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include <termios.h>

#include "pc/links/link.h"

namespace pc {

// Received bytes as the tty marks them (PARMRK): \377 \377 is a data byte
// 0xFF, \377 \0 \0 a break, \377 \0 c a character with a parity or framing
// error (the tty does not say which: with parity on it is taken as a parity
// error, else as a framing error). The marks may be split across reads.
class MarkDecoder {
public:
    void set_parity(bool on) { parity_on_ = on; }
    void reset() { state_ = 0; }
    void decode(const uint8_t *bytes, std::size_t count, std::deque<RxItem> &out);

private:
    int state_ = 0;
    bool parity_on_ = false;
};

class SerialDeviceLink : public Link {
public:
    // `speed`: the UART's speed when not 0, whatever the device's own.
    explicit SerialDeviceLink(std::string path, bool direct = false, uint32_t speed = 0);
    ~SerialDeviceLink() override;
    SerialDeviceLink(const SerialDeviceLink &) = delete;
    SerialDeviceLink &operator=(const SerialDeviceLink &) = delete;

    bool is_open() const { return fd_ >= 0; }

    void set_control(bool dtr, bool rts, int64_t now_ns) override;
    void set_break(bool on, int64_t now_ns) override;
    void transmit(uint8_t byte, int64_t now_ns) override;
    bool rx_ready() const override { return !in_.empty(); }
    std::size_t rx_held() const override { return in_.size(); }
    bool receive(RxItem &item) override;
    ModemInputs inputs() const override;
    std::optional<LineFormat> own_format() override;
    void advance(int64_t now_ns) override;
    int64_t wake_by_ns() const override;
    void add_pollfds(std::vector<pollfd> &fds) override;
    void pollfds_ready(const pollfd *fds, std::size_t count, int64_t now_ns) override;
    void shut_down() override;

private:
    void open_device(int64_t now_ns);
    void close_device();
    void read_lines(int64_t now_ns);
    void flush();

    std::string path_;
    bool direct_;
    uint32_t speed_;
    int fd_ = -1;
    bool dtr_ = false, rts_ = false;
    bool has_termios_ = false;
    termios saved_{};
    bool has_lines_ = false;
    bool hung_up_ = false;
    ModemInputs lines_;
    int64_t lines_read_at_ = 0;
    MarkDecoder marks_;
    std::deque<RxItem> in_;
    std::deque<uint8_t> out_;
    bool device_full_ = false;  // the last write was refused in part
};

// Speed and frame from a terminal's settings.
std::optional<LineFormat> line_format_of(const termios &t);

}  // namespace pc

#endif
