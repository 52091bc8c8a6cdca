// Any phone field: an accepted user or host holds only the plain characters
// of names and addresses and never begins with `-`.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pc/links/ssh_address.h"

namespace {

bool plain(const std::string &s, std::string_view extra) {
    for (char c : s) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  extra.find(c) != std::string_view::npos;
        if (!ok) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string field(reinterpret_cast<const char *>(data), size);
    pc::SshAddress a;
    std::string cause;
    bool taken = pc::parse_ssh_address(field, a, cause);
    if (!taken) {
        if (cause.empty()) std::abort();
        return 0;
    }
    if (!cause.empty() || a.host.empty() || a.host[0] == '-' || a.port < 1 || a.port > 65535) std::abort();
    if (!a.user.empty() && (a.user[0] == '-' || !plain(a.user, "._-"))) std::abort();
    if (!plain(a.host, a.host.find(':') != std::string::npos ? ":." : ".-_")) std::abort();
    return 0;
}
