// The phone field of an SSH call: `ssh:[USER@]HOST[:PORT]` or `ssh://...`.
// Only plain characters of names and addresses are taken, and neither part
// may begin with `-`, so nothing from a book can ever act as an option or
// reach a shell wherever the user or host is passed on.
#ifndef PC_SSH_ADDRESS_H
#define PC_SSH_ADDRESS_H

#include <string>
#include <string_view>

namespace pc {

struct SshAddress {
    std::string user;  // empty: the login name of the process
    std::string host;  // a name, an IPv4 address, or an IPv6 address without its brackets
    int port = 22;
};

// The field asks for SSH (it begins with `ssh:`, in any letter case).
bool is_ssh_field(std::string_view field);

// Fills `address` from an SSH phone field; false with `cause` a short
// sentence saying what was refused.
bool parse_ssh_address(std::string_view field, SshAddress &address, std::string &cause);

// A user name of the allowed characters (letters, digits, `.`, `_`, `-`),
// not beginning with `-`.
bool plain_user_name(std::string_view user);

}  // namespace pc

#endif
