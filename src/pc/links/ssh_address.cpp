#include "pc/links/ssh_address.h"

#include <arpa/inet.h>

#include <cctype>
#include <utility>

namespace pc {
namespace {

constexpr std::size_t kMaxUser = 64;
constexpr std::size_t kMaxHost = 253;

bool alnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// A DNS name or a dotted IPv4 address: labels of letters, digits and inner
// hyphens (underscores too, which some local names use), joined by dots.
bool plain_host_name(std::string_view host) {
    if (host.empty() || host.size() > kMaxHost) return false;
    std::size_t label = 0;
    for (std::size_t i = 0; i < host.size(); ++i) {
        char c = host[i];
        if (c == '.') {
            if (label == 0 || host[i - 1] == '-') return false;
            label = 0;
            continue;
        }
        if (!alnum(c) && c != '-' && c != '_') return false;
        if (c == '-' && label == 0) return false;
        if (++label > 63) return false;
    }
    return host.back() != '-';
}

bool ipv6_address(std::string_view host) {
    if (host.empty() || host.size() >= INET6_ADDRSTRLEN) return false;
    for (char c : host)
        if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return false;
    in6_addr parsed{};
    return ::inet_pton(AF_INET6, std::string(host).c_str(), &parsed) == 1;
}

bool parse_port(std::string_view s, int &port) {
    if (s.empty() || s.size() > 5) return false;
    int n = 0;
    for (char c : s) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        n = n * 10 + (c - '0');
    }
    if (n < 1 || n > 65535) return false;
    port = n;
    return true;
}

bool refuse(std::string &cause, const char *why) {
    cause = why;
    return false;
}

}  // namespace

bool is_ssh_field(std::string_view field) {
    return field.size() >= 4 && std::tolower(static_cast<unsigned char>(field[0])) == 's' &&
           std::tolower(static_cast<unsigned char>(field[1])) == 's' &&
           std::tolower(static_cast<unsigned char>(field[2])) == 'h' && field[3] == ':';
}

bool plain_user_name(std::string_view user) {
    if (user.empty() || user.size() > kMaxUser || user[0] == '-') return false;
    for (char c : user)
        if (!alnum(c) && c != '.' && c != '_' && c != '-') return false;
    return true;
}

bool parse_ssh_address(std::string_view field, SshAddress &address, std::string &cause) {
    if (!is_ssh_field(field)) return refuse(cause, "not an ssh: address");
    std::string_view rest = field.substr(4);
    if (rest.substr(0, 2) == "//") rest.remove_prefix(2);

    SshAddress parsed;
    std::size_t at = rest.find('@');
    if (at != std::string_view::npos) {
        std::string_view user = rest.substr(0, at);
        if (user.empty()) return refuse(cause, "the user name is empty");
        if (user[0] == '-') return refuse(cause, "the user name begins with -");
        if (!plain_user_name(user)) return refuse(cause, "the user name holds a character that is not allowed");
        parsed.user = user;
        rest.remove_prefix(at + 1);
    }

    std::string_view host, port;
    if (!rest.empty() && rest[0] == '[') {
        std::size_t close = rest.find(']');
        if (close == std::string_view::npos) return refuse(cause, "the IPv6 address has no closing ]");
        host = rest.substr(1, close - 1);
        std::string_view after = rest.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':') return refuse(cause, "only a port may follow the IPv6 address");
            port = after.substr(1);
            if (port.empty()) return refuse(cause, "the port is empty");
        }
        if (!ipv6_address(host)) return refuse(cause, "the IPv6 address is not valid");
    } else {
        std::size_t colon = rest.find(':');
        host = rest.substr(0, colon);
        if (colon != std::string_view::npos) {
            port = rest.substr(colon + 1);
            if (port.empty()) return refuse(cause, "the port is empty");
        }
        if (host.empty()) return refuse(cause, "the host is empty");
        if (host[0] == '-') return refuse(cause, "the host begins with -");
        if (!plain_host_name(host)) return refuse(cause, "the host holds a character that is not allowed");
    }
    if (!port.empty() && !parse_port(port, parsed.port)) return refuse(cause, "the port is not a number from 1 to 65535");
    parsed.host = host;
    address = std::move(parsed);
    cause.clear();
    return true;
}

}  // namespace pc
