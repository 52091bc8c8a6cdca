// The built-in modem's command interpreter against a fake network.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/links/hayes.h"

namespace {

using Result = pc::HayesModem::Result;

// Records what the modem asks of the network and answers nothing: the outcome of a call is
// supplied by the test through call_result. A dial is kept as "host port timeout", so one string
// comparison covers all three.
struct FakeNetwork : pc::HayesModem::Network {
    std::vector<std::string> dials;
    int hang_ups = 0;
    std::string sent;
    void dial(const std::string &host, int port, int timeout_s) override {
        dials.push_back(host + " " + std::to_string(port) + " " + std::to_string(timeout_s));
    }
    void dial_ssh(const pc::SshAddress &a, int timeout_s) override {
        dials.push_back("ssh " + a.user + "@" + a.host + " " + std::to_string(a.port) + " " + std::to_string(timeout_s));
    }
    void hang_up() override { ++hang_ups; }
    void send(const std::string &bytes) override { sent += bytes; }
};

struct ModemTest : ::testing::Test {
    FakeNetwork net;
    // Declared after the network it is given, so it is built later and destroyed first. The 115200
    // comes back in the CONNECT line.
    pc::HayesModem modem{net, 115200};
    int64_t now = 0;

    // Moves the clock on before each character, by 1 ms unless told otherwise, because the modem
    // judges the escape by the times it is given. The return value is what has gathered since the
    // last take_output.
    std::string Type(const std::string &s, int64_t step_ns = 1'000'000) {
        for (char c : s) {
            now += step_ns;
            modem.from_dte(static_cast<uint8_t>(c), now);
        }
        return modem.take_output();
    }
    // Leaves the modem online without echo and with its output emptied, so a test sees only what
    // its own steps cause.
    void Connect() {
        Type("ATE0\r");
        Type("ATDT bbs.board.lan\r");
        modem.call_result(Result::connect);
        modem.take_output();
    }
};

// One modem goes through all the rows, so each depends on those before it: ATE0 removes the echo
// from the replies that follow until &F or ATZ brings it back, and ATV0 turns the results into
// digits. Settings already apply within their own line: ATV1S7? answers in words.
TEST_F(ModemTest, CommandsAndTheirResults) {
    struct Case { const char *in; const char *out; };
    const Case cases[] = {
        {"AT\r", "AT\r\r\nOK\r\n"},
        {"at\r\n", "at\r\r\nOK\r\n"},            // the LF after the CR is ignored
        {"ATE0\r", "ATE0\r\r\nOK\r\n"},
        {"AT\r", "\r\nOK\r\n"},                  // no echo now
        {"ATV0\r", "0\r"},
        {"ATX\r", "4\r"},
        {"ATV1S7?\r", "\r\n050\r\n\r\nOK\r\n"},
        {"ATS7=30S12=25\r", "\r\nOK\r\n"},
        {"ATS7?S12?\r", "\r\n030\r\n\r\n025\r\n\r\nOK\r\n"},
        {"ATS99?\r", "\r\nERROR\r\n"},
        {"ATS2=300\r", "\r\nERROR\r\n"},
        {"AT&C0&D3&F\r", "\r\nOK\r\n"},
        {"ATE0\r", "ATE0\r\r\nOK\r\n"},      // &F put the echo back on
        {"AT&D4\r", "\r\nERROR\r\n"},
        {"ATI\r", "\r\nTALVERO built-in modem\r\n\r\nOK\r\n"},
        {"ATH0\r", "\r\nOK\r\n"},
        {"ATO\r", "\r\nNO CARRIER\r\n"},
        {"ATQ1\r", ""},
        {"ATQ0\r", "\r\nOK\r\n"},
        {"hello\r", ""},                          // not a command: ignored
        {"ATZ\r", "\r\nOK\r\n"},                 // typed without echo; the reset puts it back on
        {"A/", "A/\r\n\r\nOK\r\n"},               // repeats ATZ
        // A telephone number: the cause on a line of its own, then the result.
        {"ATDT555-1234\r", "ATDT555-1234\r\r\nNo telephone line: dial HOST:PORT\r\nNO DIALTONE\r\n"},
        {"ATDP (555) 123 4567\r", "ATDP (555) 123 4567\r\r\nNo telephone line: dial HOST:PORT\r\nNO DIALTONE\r\n"},
        {"ATV0\r", "ATV0\r0\r"},
        {"ATDT5551234\r", "ATDT5551234\r6\r"},  // digits: no cause line to mistake for a result
        {"ATV1Q1\r", "ATV1Q1\r"},
        {"ATDT5551234\r", "ATDT5551234\r"},      // quiet: nothing at all
        {"ATQ0\r", "ATQ0\r\r\nOK\r\n"},
        {"ATE1\bE0\r", "ATE1\bE0\r\r\nOK\r\n"},  // backspace takes back a character
    };
    for (const Case &c : cases) EXPECT_EQ(Type(c.in), c.out) << c.in;
    // Telephone numbers are refused by the modem itself and never reach the network.
    EXPECT_TRUE(net.dials.empty());
}

TEST_F(ModemTest, WhatIsDialledAsAHost) {
    struct Case { const char *in; const char *dial; };
    // Without a port 23 is used, and the brackets around an IPv6 address are dropped. The 50
    // seconds match the value that S7 reports before it is changed.
    const Case cases[] = {
        {"ATDTbbs.board.lan:2323\r", "bbs.board.lan 2323 50"},
        {"ATDT bbs.board.lan\r", "bbs.board.lan 23 50"},
        {"ATD127.0.0.1:2323\r", "127.0.0.1 2323 50"},
        {"ATDT10.0.0.1\r", "10.0.0.1 23 50"},
        {"ATDT[::1]:2323\r", "::1 2323 50"},
        {"ATDTlocalhost\r", "localhost 23 50"},
    };
    for (const Case &c : cases) {
        net.dials.clear();
        Type("ATE0\r");
        EXPECT_EQ(Type(c.in), "") << c.in;
        ASSERT_EQ(net.dials.size(), 1u) << c.in;
        EXPECT_EQ(net.dials[0], c.dial);
        // Ends the call, otherwise the first key of the next row would abort it and not begin a
        // command.
        modem.call_result(Result::busy);
        EXPECT_EQ(modem.take_output(), "\r\nBUSY\r\n");
    }
    // The port is above 65535, so the line is refused as a whole.
    EXPECT_EQ(Type("ATDThost:99999\r"), "\r\nERROR\r\n");
    // A name with a control character or a byte beyond ASCII is never looked up.
    for (const char *bad : {"ATDTho\tst:23\r", "ATDT.\x01x:23\r", "ATDTh\xcfst\r", "ATDT[::1\x7f]:23\r", "ATDTa/b:23\r"}) {
        net.dials.clear();
        EXPECT_EQ(Type(bad), "\r\nERROR\r\n") << bad;
        EXPECT_TRUE(net.dials.empty()) << bad;
    }
}

TEST_F(ModemTest, CallOutcomesAndLines) {
    Type("ATE0\r");
    EXPECT_FALSE(modem.dcd());
    Type("ATDT bbs.board.lan\r");
    EXPECT_TRUE(modem.dialling());
    modem.call_result(Result::connect);
    EXPECT_EQ(modem.take_output(), "\r\nCONNECT 115200\r\n");
    EXPECT_TRUE(modem.dcd());
    EXPECT_TRUE(modem.online());
    modem.from_network("welcome");
    EXPECT_EQ(modem.take_output(), "welcome");
    Type("hi");
    EXPECT_EQ(net.sent, "hi");
    modem.remote_closed();
    EXPECT_EQ(modem.take_output(), "\r\nNO CARRIER\r\n");
    EXPECT_FALSE(modem.dcd());
    std::string outcomes;
    // Both outcomes must return the modem to command state, or the second ATDT would not be taken
    // as a command.
    for (Result r : {Result::no_answer, Result::no_carrier}) {
        outcomes += Type("ATDT bbs.board.lan\r");
        modem.call_result(r);
        EXPECT_FALSE(modem.dcd());
        outcomes += modem.take_output();
    }
    EXPECT_EQ(outcomes, "\r\nNO ANSWER\r\n\r\nNO CARRIER\r\n");
    Type("AT&C0\r");
    EXPECT_TRUE(modem.dcd()) << "&C0 keeps DCD on";
}

TEST_F(ModemTest, AKeyWhileDiallingAbortsTheCall) {
    Type("ATE0\r");
    Type("ATDT bbs.board.lan\r\n");
    EXPECT_TRUE(modem.dialling()) << "the LF after the CR is no key";
    EXPECT_EQ(Type("x"), "\r\nNO CARRIER\r\n");
    EXPECT_EQ(net.hang_ups, 1);
    EXPECT_FALSE(modem.dialling());
    // The aborted call may still report its outcome; it must not put the modem online after NO
    // CARRIER has been sent.
    modem.call_result(Result::connect);  // too late: ignored
    EXPECT_FALSE(modem.online());
}

TEST_F(ModemTest, EscapeNeedsItsGuardTimesAndOnlineComesBack) {
    Connect();
    const int64_t second = 1'000'000'000;
    // The silence required before the first plus.
    now += 2 * second;
    // The pluses are 100 ms apart, and now stands at the last of them, from which the second guard
    // time counts: half a second is too early, a full second is enough.
    Type("+++", 100'000'000);
    EXPECT_EQ(net.sent, "+++") << "the pluses are still sent";
    modem.tick(now + second / 2);
    EXPECT_TRUE(modem.online()) << "not before the guard time after";
    modem.tick(now + second);
    EXPECT_FALSE(modem.online());
    EXPECT_TRUE(modem.dcd()) << "the call stays up";
    EXPECT_EQ(modem.take_output(), "\r\nOK\r\n");
    EXPECT_EQ(Type("ATO\r"), "\r\nCONNECT 115200\r\n");
    EXPECT_TRUE(modem.online());
    // Pluses without the guard time before them are data.
    Type("x+++", 100'000'000);
    // The x came only 100 ms before the first plus, so even a long silence afterwards does not
    // complete an escape.
    modem.tick(now + 2 * second);
    EXPECT_TRUE(modem.online());
    // A byte after the pluses breaks the escape.
    now += 2 * second;
    Type("+++a", 100'000'000);
    modem.tick(now + 2 * second);
    EXPECT_TRUE(modem.online());
}

TEST_F(ModemTest, DroppingDtrFollowsAmpersandD) {
    struct Case { const char *setting; bool online_after; bool dcd_after; const char *out; };
    const Case cases[] = {
        {"AT&D0\r", true, true, ""},
        {"AT&D1\r", false, true, "\r\nOK\r\n"},
        {"AT&D2\r", false, false, "\r\nNO CARRIER\r\n"},
        {"AT&D3\r", false, false, ""},
    };
    for (const Case &c : cases) {
        // The previous row dropped DTR, so it is raised again, and ATZ then clears that row's &D
        // setting.
        modem.dtr(true, now);
        Type("ATZ\r");
        Type(c.setting);
        Connect();
        modem.dtr(false, now);
        EXPECT_EQ(modem.online(), c.online_after) << c.setting;
        EXPECT_EQ(modem.dcd(), c.dcd_after) << c.setting;
        EXPECT_EQ(modem.take_output(), c.out) << c.setting;
        EXPECT_FALSE(modem.dsr());
        // After &D0 the modem is still online and after &D1 the call is still up. The far end
        // closes it here, so that the next row's ATZ is read as a command and not sent as data.
        if (modem.online() || modem.dcd()) {
            Type("+++");
            modem.remote_closed();
            modem.take_output();
        }
    }
}

}  // namespace
