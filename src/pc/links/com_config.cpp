/*
 * Turns the TALVERO_COM1 to TALVERO_COM4 settings into the links behind four serial ports. Each
 * string is parsed into a ComSetting, the four are kept in one table shared by the functions here,
 * and links are built from that table. Loading has to come before the links are made, since the
 * table is filled from the environment only then. A setting that cannot be used yields a message
 * and leaves the table as it was.
 */
#include "pc/links/com_config.h"

#include <sys/stat.h>

#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "pc/links/link.h"
#include "pc/links/modem_link.h"
#include "pc/links/resolver.h"
#include "pc/links/serial_device_link.h"
#include "pc/links/tcp_link.h"

namespace pc {
namespace {

// Default-constructed until a load succeeds: the modem on the first port is a default of
// load_com_settings, not of this table.
std::array<ComSetting, 4> g_settings;

// Takes a known option off the end of `value`: false when there is none.
bool take_option(std::string_view &value, ComSetting &s, bool &bad) {
    std::size_t comma = value.rfind(',');
    if (comma == std::string_view::npos) return false;
    std::string_view option = value.substr(comma + 1);
    if (option == "direct") {
        if (s.direct) bad = true;
        s.direct = true;
    } else if (option.starts_with("speed=")) {
        std::string_view digits = option.substr(6);
        unsigned n = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
        bool known = n == 115200 || n == 230400 || n == 460800 || n == 921600;
        // A failed conversion leaves n at 0, which is no known speed. The end test refuses
        // trailing characters, as in "115200x", and a nonzero s.speed means the option came twice.
        if (ec != std::errc() || end != digits.data() + digits.size() || !known || s.speed) bad = true;
        s.speed = n;
    } else {
        // An unknown option stays part of the value, so a device path may itself contain commas.
        return false;
    }
    value = value.substr(0, comma);
    return true;
}

}  // namespace

std::optional<ComSetting> parse_com_setting(std::string_view value) {
    ComSetting s;
    bool bad = false;
    while (!bad && take_option(value, s, bad)) {
    }
    if (bad) return std::nullopt;
    bool options = s.direct || s.speed;
    // Options need something to apply to, so ",direct" is refused; this also makes front() on the
    // next line valid, as `direct` implies a value that is not empty.
    if (value.empty() && options) return std::nullopt;
    if (s.direct && value.front() != '/') return std::nullopt;  // a modem's lines are its own
    if (value.empty() || value == "none") return s;
    if (value == "modem") {
        s.kind = ComSetting::Kind::modem;
        return s;
    }
    if (value.front() == '/') {
        s.kind = ComSetting::Kind::device;
        s.path = std::string(value);
        return s;
    }
    if (!value.starts_with("tcp:")) return std::nullopt;
    std::string_view rest = value.substr(4);
    std::string_view host, port;
    if (rest.starts_with('[')) {  // [IPv6]:PORT
        std::size_t close = rest.find(']');
        // The bounds test comes before rest[close + 1] is read. For "[::1]:2323" close is 4,
        // giving host "::1" and port "2323".
        if (close == std::string_view::npos || close + 1 >= rest.size() || rest[close + 1] != ':') return std::nullopt;
        host = rest.substr(1, close - 1);
        port = rest.substr(close + 2);
        if (host.find(':') == std::string_view::npos) return std::nullopt;  // brackets are for IPv6 only
        for (char c : host)
            if (!(std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.')) return std::nullopt;
    } else {
        // Splits at the first colon, so an IPv6 address without brackets leaves colons in the
        // port, which the number check refuses.
        std::size_t colon = rest.find(':');
        if (colon == std::string_view::npos) return std::nullopt;
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
        if (!plain_host(host) || host.find(':') != std::string_view::npos) return std::nullopt;
    }
    if (host.empty() || port.empty()) return std::nullopt;
    unsigned number = 0;
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
    // The whole port must be digits from 1 to 65535, so the cast to 16 bits below loses nothing.
    if (ec != std::errc() || end != port.data() + port.size() || number == 0 || number > 65535) return std::nullopt;
    s.kind = ComSetting::Kind::tcp;
    s.host = std::string(host);
    s.port = static_cast<uint16_t>(number);
    return s;
}

bool load_com_settings(std::string &message, const std::function<const char *(const char *)> &lookup) {
    // Filled locally and copied to the table only after all four variables pass, so an error in a
    // later one discards the earlier ones too.
    std::array<ComSetting, 4> settings;
    settings[0].kind = ComSetting::Kind::modem;  // a modem to dial with, out of the box
    for (int i = 0; i < 4; ++i) {
        std::string name = "TALVERO_COM" + std::to_string(i + 1);
        const char *value = lookup ? lookup(name.c_str()) : std::getenv(name.c_str());
        // An unset variable keeps the port's default; one set to an empty string is parsed and
        // replaces it.
        if (!value) continue;
        std::optional<ComSetting> s = parse_com_setting(value);
        // A serial device is a character device; a file or a folder in its
        // place would be written into, or fail at every dial. A path that is
        // not there yet (a USB adapter plugged in later) is taken.
        struct stat st;
        if (s && s->kind == ComSetting::Kind::device && ::stat(s->path.c_str(), &st) == 0 && !S_ISCHR(st.st_mode)) {
            message = name + "=" + value + " cannot be used: " + s->path + " is not a character device.\n" + name +
                      " takes the path of a serial device (such as /dev/ttyS0), modem, none or tcp:HOST:PORT.\n";
            return false;
        }
        if (!s) {
            message.assign(name).append("=").append(value).append(" cannot be used.\n").append(name);
            message += " takes one of: modem; none; the path of a serial device, beginning with '/' "
                       "(such as /dev/ttyS0), and ,direct for a line without a modem; tcp:HOST:PORT (such as "
                       "tcp:127.0.0.1:2323); each may end in ,speed=N (230400, 460800 or 921600).\n";
            return false;
        }
        settings[i] = *s;
    }
    g_settings = settings;
    return true;
}

// Returns 0 with the settings stored, or 10 after printing why they were refused.
int configure_com_ports() {
    std::string message;
    if (load_com_settings(message)) return 0;
    std::fputs(message.c_str(), stdout);
    std::fflush(stdout);
    return 10;
}

// at() throws std::out_of_range for a bad index, a negative one included, as it converts to a huge
// size_t.
const ComSetting &com_setting(int index) { return g_settings.at(static_cast<std::size_t>(index)); }

void set_com_setting(int index, const ComSetting &setting) { g_settings.at(static_cast<std::size_t>(index)) = setting; }

// Gives a link for every kind, a NullLink for none, so callers need no null check. An unset speed
// is 0: the modem gets 115200 instead, while the device and TCP links are handed the 0.
std::unique_ptr<Link> make_link(const ComSetting &setting) {
    switch (setting.kind) {
    case ComSetting::Kind::device:
        return std::make_unique<SerialDeviceLink>(setting.path, setting.direct, setting.speed);
    case ComSetting::Kind::tcp: return std::make_unique<TcpLink>(setting.host, setting.port, setting.speed);
    case ComSetting::Kind::modem: return std::make_unique<ModemLink>(setting.speed ? setting.speed : 115200);
    case ComSetting::Kind::none: break;
    }
    return std::make_unique<NullLink>();
}

ComLinks make_com_links() {
    ComLinks links;
    for (std::size_t i = 0; i < links.size(); ++i) links[i] = make_link(g_settings[i]);
    return links;
}

}  // namespace pc
