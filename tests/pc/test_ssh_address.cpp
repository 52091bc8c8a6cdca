// The phone field of an SSH call: what is taken, and what is refused.
#include <gtest/gtest.h>

#include <string>

#include "pc/links/hayes.h"
#include "pc/links/ssh_address.h"

namespace {

TEST(SshAddress, TakesUserHostAndPortInEveryForm) {
    struct Case { const char *field, *user, *host; int port; };
    // An empty user means the field named none, and a missing port gives 22. The prefix matches in
    // either case, the // is optional, and the brackets around an IPv6 address are not part of the
    // host.
    const Case cases[] = {
        {"ssh:board.example.org", "", "board.example.org", 22},
        {"SSH:bbs@board.example.org", "bbs", "board.example.org", 22},
        {"ssh://bbs@board.example.org:2222", "bbs", "board.example.org", 2222},
        {"ssh:127.0.0.1:65535", "", "127.0.0.1", 65535},
        {"ssh:[::1]", "", "::1", 22},
        {"ssh://guest.1_x-y@[2001:db8::1]:22", "guest.1_x-y", "2001:db8::1", 22},
        {"ssh:a-b.c_d.e", "", "a-b.c_d.e", 22},
    };
    for (const Case &c : cases) {
        pc::SshAddress a;
        std::string cause;
        // On failure the message shows the cause, and ASSERT ends the test since the parts below
        // would mean nothing.
        ASSERT_TRUE(pc::parse_ssh_address(c.field, a, cause)) << c.field << ": " << cause;
        EXPECT_EQ(a.user, c.user) << c.field;
        EXPECT_EQ(a.host, c.host) << c.field;
        EXPECT_EQ(a.port, c.port) << c.field;
    }
}

TEST(SshAddress, RefusesOptionsShellCharactersAndMalformedParts) {
    struct Case { const char *field, *cause; };
    // The causes also fix the order of the checks. The first field has both a leading - and a
    // space, and the - is what gets reported; ssh would read such a word as an option. In
    // bbs@host@other the user ends at the first @, so the second one counts against the host. In
    // host:1:2 the port text is 1:2, which is not a number.
    const Case cases[] = {
        {"ssh:-oProxyCommand=touch /tmp/x", "the host begins with -"},
        {"ssh:-p2222@host", "the user name begins with -"},
        {"ssh:bbs@-host", "the host begins with -"},
        {"ssh:bbs@host;reboot", "the host holds a character that is not allowed"},
        {"ssh:b$(id)@host", "the user name holds a character that is not allowed"},
        {"ssh:`id`", "the host holds a character that is not allowed"},
        {"ssh:host name", "the host holds a character that is not allowed"},
        {"ssh:bbs@host@other", "the host holds a character that is not allowed"},
        {"ssh:a b@host", "the user name holds a character that is not allowed"},
        {"ssh:host\x01", "the host holds a character that is not allowed"},
        {"ssh:h\xc3\xa9.org", "the host holds a character that is not allowed"},
        {"ssh:host-", "the host holds a character that is not allowed"},
        {"ssh:a..b", "the host holds a character that is not allowed"},
        {"ssh:", "the host is empty"},
        {"ssh://@host", "the user name is empty"},
        {"ssh:host:", "the port is empty"},
        {"ssh:host:0", "the port is not a number from 1 to 65535"},
        {"ssh:host:65536", "the port is not a number from 1 to 65535"},
        {"ssh:host:22x", "the port is not a number from 1 to 65535"},
        {"ssh:host:1:2", "the port is not a number from 1 to 65535"},
        {"ssh:[::1", "the IPv6 address has no closing ]"},
        {"ssh:[::1]x", "only a port may follow the IPv6 address"},
        {"ssh:[-oX]", "the IPv6 address is not valid"},
        {"ssh:[::g]", "the IPv6 address is not valid"},
        {"ssh:[]:22", "the IPv6 address is not valid"},
    };
    for (const Case &c : cases) {
        pc::SshAddress a;
        std::string cause;
        EXPECT_FALSE(pc::parse_ssh_address(c.field, a, cause)) << c.field;
        EXPECT_EQ(cause, c.cause) << c.field;
    }
}

// Both kinds of dial share one counter, so a count of 0 shows that neither was tried.
struct NoNetwork : pc::HayesModem::Network {
    int dials = 0;
    void dial(const std::string &, int, int) override { ++dials; }
    void dial_ssh(const pc::SshAddress &, int) override { ++dials; }
    void hang_up() override {}
    void send(const std::string &) override {}
};

TEST(SshAddress, TheModemAnswersARefusedFieldWithItsCauseAndNoCarrierAndDialsNothing) {
    NoNetwork net;
    pc::HayesModem modem(net, 115200);
    std::string out;
    // The carriage return ends each command, and ATE0 comes first so that the dial command is not
    // echoed into the output.
    for (char c : std::string("ATE0\rATDT ssh:-oProxyCommand=sh\r")) modem.from_dte(static_cast<uint8_t>(c), 0);
    out = modem.take_output();
    EXPECT_NE(out.find("\r\nssh: the host begins with -\r\nNO CARRIER\r\n"), std::string::npos) << out;
    EXPECT_EQ(net.dials, 0);
    EXPECT_FALSE(modem.dialling());
    EXPECT_FALSE(modem.dcd());
    for (char c : std::string("ATDP ssh://bbs@127.0.0.1:2222\r")) modem.from_dte(static_cast<uint8_t>(c), 0);
    EXPECT_EQ(net.dials, 1);
    EXPECT_TRUE(modem.dialling());
}

}  // namespace
