// What is attached to COM1 to COM4, as TALVERO_COM1 to TALVERO_COM4 say:
//   modem           the built-in modem, dialling hosts over TCP (COM1's default)
//   none            nothing (the default of COM2 to COM4)
//   /dev/ttyS0      a serial device: any path beginning with '/'
//   tcp:HOST:PORT   a TCP connection (HOST a name, an IPv4 address, or an IPv6
//                   address in brackets)
// followed by options, each after a comma:
//   direct          (a serial device) DCD and DSR follow DTR, as through a
//                   null-modem cable with its handshake looped
//   speed=N         the UART starts at N bps (115200, 230400, 460800 or
//                   921600), as on a faster clock
#ifndef PC_COM_CONFIG_H
#define PC_COM_CONFIG_H

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "pc/links/link.h"  // ComLinks

namespace pc {

struct ComSetting {
    enum class Kind { none, device, tcp, modem };
    Kind kind = Kind::none;
    std::string path;  // device
    std::string host;  // tcp, without brackets
    uint16_t port = 0; // tcp
    bool direct = false;   // device
    uint32_t speed = 0;    // 0: the UART's own 115 200 bps (or the device's speed)
    bool operator==(const ComSetting &) const = default;
};

// One value; nullopt when it cannot be understood. An empty value is `none`.
std::optional<ComSetting> parse_com_setting(std::string_view value);

// Reads TALVERO_COM1 to TALVERO_COM4 through `lookup` (getenv by default) and
// keeps the settings for make_com_links. On a value that cannot be
// understood, or a device path that names something other than a character
// device, nothing is kept and `message` tells which variable and the forms it
// accepts.
bool load_com_settings(std::string &message,
                       const std::function<const char *(const char *)> &lookup = nullptr);

// For the process entry: loads the settings; on a bad value writes the message
// to standard output and returns 10, the start-up failure code; else 0.
int configure_com_ports();

const ComSetting &com_setting(int index);
void set_com_setting(int index, const ComSetting &setting);

// A fresh link for a setting.
std::unique_ptr<Link> make_link(const ComSetting &setting);
// Fresh links for the four settings kept, to hand to machine_start.
ComLinks make_com_links();

}  // namespace pc

#endif
