#include "pc/links/serial_device_link.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace pc {
namespace {

constexpr int64_t kLinePollNs = 10'000'000;  // how often the modem lines are read

uint32_t bps_of(speed_t s) {
    switch (s) {
    case B50: return 50;
    case B75: return 75;
    case B110: return 110;
    case B134: return 134;
    case B150: return 150;
    case B200: return 200;
    case B300: return 300;
    case B600: return 600;
    case B1200: return 1200;
    case B1800: return 1800;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    case B230400: return 230400;
    case B460800: return 460800;
    case B921600: return 921600;
    default: return 0;
    }
}

}  // namespace

std::optional<LineFormat> line_format_of(const termios &t) {
    LineFormat f;
    f.bps = bps_of(cfgetospeed(&t));
    if (f.bps == 0) return std::nullopt;
    switch (t.c_cflag & CSIZE) {
    case CS5: f.data_bits = 5; break;
    case CS6: f.data_bits = 6; break;
    case CS7: f.data_bits = 7; break;
    default: f.data_bits = 8; break;
    }
    f.stop_bits = (t.c_cflag & CSTOPB) ? 2 : 1;
    if (!(t.c_cflag & PARENB)) f.parity = 'N';
#ifdef CMSPAR
    else if (t.c_cflag & CMSPAR) f.parity = (t.c_cflag & PARODD) ? 'M' : 'S';
#endif
    else f.parity = (t.c_cflag & PARODD) ? 'O' : 'E';
    return f;
}

SerialDeviceLink::SerialDeviceLink(std::string path, bool direct, uint32_t speed)
    : path_(std::move(path)), direct_(direct), speed_(speed) {}

SerialDeviceLink::~SerialDeviceLink() { close_device(); }

void SerialDeviceLink::shut_down() {
    close_device();
    dtr_ = rts_ = false;
}

std::optional<LineFormat> SerialDeviceLink::own_format() {
    // Opening a serial port raises its DTR for a moment; the modem behind it
    // has no call to drop then.
    int fd = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    termios t{};
    std::optional<LineFormat> f;
    if (::tcgetattr(fd, &t) == 0) f = line_format_of(t);
    ::close(fd);
    if (speed_) {
        if (!f) f = LineFormat{};
        f->bps = speed_;
    }
    return f;
}

void SerialDeviceLink::set_control(bool dtr, bool rts, int64_t now_ns) {
    dtr_ = dtr;
    rts_ = rts;
    // DTR alone dropped is a modem's hang-up, with commands still to follow:
    // the device stays open with its DTR line low. Both dropped is the port
    // given back.
    if (fd_ < 0) {
        if (dtr) open_device(now_ns);
        return;
    }
    if (!dtr && !rts) return close_device();
    int set = (dtr ? TIOCM_DTR : 0) | (rts ? TIOCM_RTS : 0);
    int clear = (dtr ? 0 : TIOCM_DTR) | (rts ? 0 : TIOCM_RTS);
    if (set) ::ioctl(fd_, TIOCMBIS, &set);
    if (clear) ::ioctl(fd_, TIOCMBIC, &clear);
}

void SerialDeviceLink::open_device(int64_t now_ns) {
    fd_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return;  // as if nothing were attached
    has_termios_ = ::tcgetattr(fd_, &saved_) == 0;
    if (has_termios_) {
        termios t = saved_;
        t.c_iflag &= ~(IGNBRK | BRKINT | IGNPAR | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | IMAXBEL);
        t.c_iflag |= INPCK | PARMRK;  // errors and breaks come marked in the data
        t.c_oflag &= ~OPOST;
        t.c_lflag &= ~(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
        t.c_cflag |= CREAD | CLOCAL | HUPCL;
        t.c_cflag &= ~CRTSCTS;  // the program does its own flow control
        t.c_cc[VMIN] = 0;
        t.c_cc[VTIME] = 0;
        ::tcsetattr(fd_, TCSANOW, &t);
        marks_.set_parity(t.c_cflag & PARENB);
    }
    int bits = TIOCM_DTR;
    ::ioctl(fd_, TIOCMBIS, &bits);
    bits = TIOCM_RTS;
    ::ioctl(fd_, rts_ ? TIOCMBIS : TIOCMBIC, &bits);
    marks_.reset();
    hung_up_ = false;
    in_.clear();
    out_.clear();
    device_full_ = false;
    read_lines(now_ns);
}

void SerialDeviceLink::close_device() {
    if (fd_ < 0) return;
    flush();  // what was gathered goes before the lines drop
    int bits = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd_, TIOCMBIC, &bits);
    if (has_termios_) ::tcsetattr(fd_, TCSANOW, &saved_);
    ::close(fd_);
    fd_ = -1;
    in_.clear();
    out_.clear();
    lines_ = {};
}

void SerialDeviceLink::read_lines(int64_t now_ns) {
    lines_read_at_ = now_ns;
    int status = 0;
    has_lines_ = ::ioctl(fd_, TIOCMGET, &status) == 0;
    if (!has_lines_) {
        lines_ = ModemInputs{true, false, false, false};
        return;
    }
    lines_ = ModemInputs{bool(status & TIOCM_CTS), bool(status & TIOCM_DSR), bool(status & TIOCM_RNG),
                         bool(status & TIOCM_CAR)};
}

ModemInputs SerialDeviceLink::inputs() const {
    if (fd_ < 0) return ModemInputs{};
    ModemInputs in = lines_;
    // Looped in the cable, or no lines at all: DSR and DCD are the program's DTR.
    if (direct_ || !has_lines_) in.dsr = in.dcd = dtr_ && !hung_up_;
    return in;
}

void SerialDeviceLink::advance(int64_t now_ns) {
    if (fd_ >= 0 && has_lines_ && now_ns - lines_read_at_ >= kLinePollNs) read_lines(now_ns);
}

int64_t SerialDeviceLink::wake_by_ns() const {
    return (fd_ >= 0 && has_lines_) ? lines_read_at_ + kLinePollNs : kNever;
}

void SerialDeviceLink::set_break(bool on, int64_t) {
    if (fd_ >= 0) ::ioctl(fd_, on ? TIOCSBRK : TIOCCBRK);
}

void SerialDeviceLink::transmit(uint8_t byte, int64_t) {
    if (fd_ < 0) return;
    out_.push_back(byte);
    // Gathered until the next wait, unless a batch is ready.
    if (!device_full_ && out_.size() >= kSendBatch) flush();
}

void SerialDeviceLink::flush() {
    device_full_ = false;
    uint8_t chunk[4096];
    while (fd_ >= 0 && !out_.empty()) {
        std::size_t n = 0;
        for (; n < sizeof chunk && n < out_.size(); ++n) chunk[n] = out_[n];
        ssize_t written = ::write(fd_, chunk, n);
        if (written < 0) {
            if (errno == EAGAIN || errno == EINTR) {
                device_full_ = true;  // the wait's POLLOUT tells when it takes more
                return;
            }
            out_.clear();  // the device has gone
            return;
        }
        out_.erase(out_.begin(), out_.begin() + written);
    }
}

void MarkDecoder::decode(const uint8_t *bytes, std::size_t count, std::deque<RxItem> &out) {
    for (std::size_t k = 0; k < count; ++k) {
        uint8_t b = bytes[k];
        switch (state_) {
        case 0:
            if (b == 0xFF) state_ = 1;
            else out.push_back(RxItem{b, 0});
            break;
        case 1:
            if (b == 0x00) {
                state_ = 2;
            } else {
                out.push_back(RxItem{0xFF, 0});
                if (b != 0xFF) out.push_back(RxItem{b, 0});
                state_ = 0;
            }
            break;
        default:
            if (b == 0x00) out.push_back(RxItem{0x00, kBreak});
            else out.push_back(RxItem{b, parity_on_ ? kParityError : kFramingError});
            state_ = 0;
            break;
        }
    }
}

bool SerialDeviceLink::receive(RxItem &item) {
    if (in_.empty()) return false;
    item = in_.front();
    in_.pop_front();
    return true;
}

void SerialDeviceLink::add_pollfds(std::vector<pollfd> &fds) {
    if (fd_ < 0 || hung_up_) return;
    if (!out_.empty() && !device_full_) flush();
    short events = 0;
    if (in_.size() < kReceiveLimit) events |= POLLIN;
    if (!out_.empty()) events |= POLLOUT;
    if (events) fds.push_back(pollfd{fd_, events, 0});
}

void SerialDeviceLink::pollfds_ready(const pollfd *fds, std::size_t count, int64_t) {
    if (count == 0 || fd_ < 0 || fds[0].fd != fd_ || !fds[0].revents) return;
    short revents = fds[0].revents;
    // A hang-up or error is reported whatever was asked: which it is, and
    // whether data came before it, a read tells.
    if (revents & (POLLHUP | POLLERR)) revents |= POLLIN;
    if (revents & POLLIN) {
        uint8_t chunk[4096];
        ssize_t got = ::read(fd_, chunk, sizeof chunk);
        if (got > 0) marks_.decode(chunk, static_cast<std::size_t>(got), in_);
        else if (got == 0 || (errno != EAGAIN && errno != EINTR)) revents = POLLHUP;
    }
    if (revents & POLLOUT) flush();
    // A hang-up that still has data to read is noticed on the next wait.
    if ((revents & (POLLERR | POLLNVAL)) || ((revents & POLLHUP) && !(revents & POLLIN))) hung_up_ = true;
    if (hung_up_) {
        // The far end of a pseudo-terminal closed, or the adapter was pulled:
        // the lines read as off, and the device is not waited on, until it is
        // opened again.
        lines_ = ModemInputs{};
        has_lines_ = false;
        out_.clear();
    }
}

}  // namespace pc
