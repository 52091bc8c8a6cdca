#include "pc/links/com_config.h"

#include <sys/stat.h>

#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "pc/links/link.h"
#include "pc/links/modem_link.h"
#include "pc/links/serial_device_link.h"
#include "pc/links/tcp_link.h"

namespace pc {
namespace {

std::array<ComSetting, 4> g_settings;

bool valid_host(std::string_view host) {
    if (host.empty()) return false;
    for (char c : host) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u <= ' ' || u >= 0x7F || c == '/' || c == '[' || c == ']') return false;
    }
    return true;
}

}  // namespace

std::optional<ComSetting> parse_com_setting(std::string_view value) {
    ComSetting s;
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
        if (close == std::string_view::npos || close + 1 >= rest.size() || rest[close + 1] != ':') return std::nullopt;
        host = rest.substr(1, close - 1);
        port = rest.substr(close + 2);
        if (host.find(':') == std::string_view::npos) return std::nullopt;  // brackets are for IPv6 only
        for (char c : host)
            if (!(std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.')) return std::nullopt;
    } else {
        std::size_t colon = rest.find(':');
        if (colon == std::string_view::npos) return std::nullopt;
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
        if (!valid_host(host) || host.find(':') != std::string_view::npos) return std::nullopt;
    }
    if (host.empty() || port.empty()) return std::nullopt;
    unsigned number = 0;
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
    if (ec != std::errc() || end != port.data() + port.size() || number == 0 || number > 65535) return std::nullopt;
    s.kind = ComSetting::Kind::tcp;
    s.host = std::string(host);
    s.port = static_cast<uint16_t>(number);
    return s;
}

bool load_com_settings(std::string &message, const std::function<const char *(const char *)> &lookup) {
    std::array<ComSetting, 4> settings;
    settings[0].kind = ComSetting::Kind::modem;  // a modem to dial with, out of the box
    for (int i = 0; i < 4; ++i) {
        std::string name = "TALVERO_COM" + std::to_string(i + 1);
        const char *value = lookup ? lookup(name.c_str()) : std::getenv(name.c_str());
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
                       "(such as /dev/ttyS0); tcp:HOST:PORT (such as tcp:127.0.0.1:2323).\n";
            return false;
        }
        settings[i] = *s;
    }
    g_settings = settings;
    return true;
}

int configure_com_ports() {
    std::string message;
    if (load_com_settings(message)) return 0;
    std::fputs(message.c_str(), stdout);
    std::fflush(stdout);
    return 10;
}

const ComSetting &com_setting(int index) { return g_settings.at(static_cast<std::size_t>(index)); }

void set_com_setting(int index, const ComSetting &setting) { g_settings.at(static_cast<std::size_t>(index)) = setting; }

std::unique_ptr<Link> make_link(const ComSetting &setting) {
    switch (setting.kind) {
    case ComSetting::Kind::device: return std::make_unique<SerialDeviceLink>(setting.path);
    case ComSetting::Kind::tcp: return std::make_unique<TcpLink>(setting.host, setting.port);
    case ComSetting::Kind::modem: return std::make_unique<ModemLink>();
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
