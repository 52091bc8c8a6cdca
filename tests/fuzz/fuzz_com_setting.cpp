// Any TALVERO_COMn value: understood as exactly one attachment, or refused;
// what is understood says the same when written back and read again.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "pc/links/com_config.h"

namespace {

// The value a setting is written as.
std::string Written(const pc::ComSetting &s) {
    std::string v;
    switch (s.kind) {
    case pc::ComSetting::Kind::none: v = "none"; break;
    case pc::ComSetting::Kind::modem: v = "modem"; break;
    case pc::ComSetting::Kind::device: v = s.path; break;
    case pc::ComSetting::Kind::tcp:
        // A host with a colon in it needs brackets to keep its own colons apart from the port's:
        // "::1" with port 23 becomes "tcp:[::1]:23", while "bbs" becomes "tcp:bbs:23".
        v = "tcp:" + (s.host.find(':') != std::string::npos ? "[" + s.host + "]" : s.host) + ":" + std::to_string(s.port);
        break;
    }
    if (s.direct) v += ",direct";
    // Speed 0 means none is set and writes nothing. A device with both options reads
    // "/dev/ttyS0,direct,speed=115200".
    if (s.speed) v += ",speed=" + std::to_string(s.speed);
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string value(reinterpret_cast<const char *>(data), size);
    std::optional<pc::ComSetting> s = pc::parse_com_setting(value);
    if (!s) return 0;
    using K = pc::ComSetting::Kind;
    if (s->speed != 0 && s->speed != 115200 && s->speed != 230400 && s->speed != 460800 && s->speed != 921600)
        __builtin_trap();
    if (s->direct && s->kind != K::device) __builtin_trap();
    // The path must open the value exactly as typed, with any options after it.
    if (s->kind == K::device && (s->path.empty() || s->path[0] != '/' || !value.starts_with(s->path))) __builtin_trap();
    if (s->kind == K::tcp) {
        if (s->host.empty() || s->port == 0 || value.find(s->host) == std::string::npos) __builtin_trap();
        for (char c : s->host) {
            unsigned char u = static_cast<unsigned char>(c);
            // The unsigned copy matters: where char is signed, bytes of 80h and over would be
            // negative and miss the 0x7F test. Colons pass, as IPv6 hosts need them.
            if (u <= ' ' || u >= 0x7F || c == '/' || c == '[' || c == ']') __builtin_trap();
        }
    }
    if (s->kind != K::device && !s->path.empty()) __builtin_trap();
    // Comparing the settings and not the texts leaves the spelling free to differ.
    std::optional<pc::ComSetting> again = pc::parse_com_setting(Written(*s));
    if (!again || !(*again == *s)) __builtin_trap();
    return 0;
}
