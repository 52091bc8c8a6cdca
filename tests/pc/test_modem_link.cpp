// The built-in modem dialling real sockets on 127.0.0.1.
#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>

#include "pc/links/com_config.h"
#include "pc/links/modem_link.h"
#include "pc/links/telnet.h"
#include "support/loopback.h"

namespace {

using Clock = std::chrono::steady_clock;

// A listening socket on 127.0.0.1 with a port of its own.
struct Server {
    int listener = -1, peer = -1;
    int port = 0;
    Server() {
        uint16_t p = 0;
        listener = testing_support::ListenOnLoopback(p);
        port = p;
    }
    ~Server() {
        if (peer >= 0) ::close(peer);
        ::close(listener);
    }
    void Accept() { peer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC); }
    void Send(const std::string &s) { ::send(peer, s.data(), s.size(), MSG_NOSIGNAL); }
    std::string Receive(std::size_t want, int ms = 2000) {
        std::string got;
        auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (got.size() < want && Clock::now() < end) {
            pollfd p{peer, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0) {
                char b[256];
                ssize_t n = ::recv(peer, b, sizeof b, 0);
                if (n <= 0) break;
                got.append(b, static_cast<size_t>(n));
            }
        }
        return got;
    }
};

struct ModemLinkTest : ::testing::Test {
    pc::ModemLink link;
    int64_t now = 0;

    // The start of the machine's next wait, where the link writes what it
    // gathered to send.
    void NextWait() {
        std::vector<pollfd> fds;
        link.add_pollfds(fds);
    }
    // Sent as the UART would.
    void Type(const std::string &s) {
        for (char c : s) link.transmit(static_cast<uint8_t>(c), now += 1'000'000);
        NextWait();
    }
    // Runs the link's descriptors until `done` or `ms` of real time.
    template <class Done>
    void RunUntil(Done done, int ms = 3000) {
        auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (!done() && Clock::now() < end) {
            std::vector<pollfd> fds;
            link.add_pollfds(fds);
            ::poll(fds.data(), fds.size(), 10);
            link.pollfds_ready(fds.data(), fds.size(), now);
            link.advance(now);
        }
        NextWait();
    }
    std::string Received() {
        std::string s;
        pc::RxItem item;
        while (link.receive(item)) s += static_cast<char>(item.byte);
        return s;
    }
    std::string received;
    bool Got(const std::string &text) {
        received += Received();
        return received.find(text) != std::string::npos;
    }
    void DialAndAccept(Server &server) {
        link.set_control(true, true, now);
        Type("ATE0\rATDT127.0.0.1:" + std::to_string(server.port) + "\r");
        RunUntil([&] { return Got("CONNECT"); });
        server.Accept();
    }
};

TEST_F(ModemLinkTest, DialsAHostAndCarriesDataBothWaysUntilTheFarEndCloses) {
    Server server;
    link.set_control(true, true, now);
    EXPECT_TRUE(link.inputs().dsr);
    EXPECT_FALSE(link.inputs().dcd);
    Type("ATE0\r");
    Type("ATDT127.0.0.1:" + std::to_string(server.port) + "\r\n");
    RunUntil([&] { return Got("CONNECT 115200"); });
    ASSERT_TRUE(Got("CONNECT 115200")) << received;
    EXPECT_TRUE(link.inputs().dcd);
    server.Accept();
    server.Send(std::string("hello \xff", 7));  // not telnet: 0xFF is data
    RunUntil([&] { return Got("hello \xff"); });
    EXPECT_TRUE(Got("hello \xff"));
    Type("typed\xff");
    EXPECT_EQ(server.Receive(6), "typed\xff");
    ::close(server.peer);
    server.peer = -1;
    RunUntil([&] { return (now += 100'000'000, Got("NO CARRIER")); });
    EXPECT_TRUE(Got("NO CARRIER"));
    EXPECT_FALSE(link.inputs().dcd);
}

// A board that says it is busy and closes at once: the carrier stays until the
// UART has taken the words, and two seconds more; then NO CARRIER.
TEST_F(ModemLinkTest, TheCarrierOutlastsTheFarEndsLastWordsByTwoSeconds) {
    Server server;
    DialAndAccept(server);
    Received();
    server.Send("All nodes are busy, call back later.\r\n");
    ::close(server.peer);
    server.peer = -1;
    // Read and closed, all of it still held for the UART.
    RunUntil([&] { return link.rx_held() >= 38 && link.next_event_ns() != pc::kNever; });
    ASSERT_GE(link.rx_held(), 38u);
    for (int i = 0; i < 30; ++i) link.advance(now += 100'000'000);
    EXPECT_TRUE(link.inputs().dcd) << "three seconds on, the words not yet taken";
    EXPECT_EQ(Received(), "All nodes are busy, call back later.\r\n");
    EXPECT_TRUE(link.inputs().dcd);
    link.advance(now);
    const int64_t taken = now;
    EXPECT_EQ(link.next_event_ns(), taken + pc::kPartingHoldNs) << "the drop is an exact event";
    link.advance(taken + pc::kPartingHoldNs - 1);
    EXPECT_TRUE(link.inputs().dcd);
    EXPECT_EQ(Received(), "");
    link.advance(taken + pc::kPartingHoldNs);
    EXPECT_FALSE(link.inputs().dcd);
    EXPECT_EQ(Received(), "\r\nNO CARRIER\r\n");
    EXPECT_EQ(link.next_event_ns(), pc::kNever);
}

// Dropping DTR during the hold hangs up at once.
TEST_F(ModemLinkTest, DtrDroppedDuringTheHoldEndsItAtOnce) {
    Server server;
    DialAndAccept(server);
    ::close(server.peer);
    server.peer = -1;
    RunUntil([&] { return link.next_event_ns() != pc::kNever && link.rx_held() == 0 && (Received(), true); });
    link.advance(now);
    EXPECT_TRUE(link.inputs().dcd);
    link.set_control(false, false, now);
    EXPECT_FALSE(link.inputs().dcd);
    EXPECT_EQ(Received(), "\r\nNO CARRIER\r\n");
    link.advance(now + 3 * pc::kPartingHoldNs);
    EXPECT_EQ(Received(), "") << "no second result";
}

TEST_F(ModemLinkTest, SpeaksTelnetWhenTheFarEndStartsWithIac) {
    Server server;
    DialAndAccept(server);
    using T = pc::Telnet;
    server.Send(std::string{char(T::IAC), char(T::DO), char(T::kTtype), char(T::IAC), char(T::WILL), char(T::kEcho)} + "Welcome");
    RunUntil([&] { return Got("Welcome"); });
    EXPECT_EQ(received.find('\xff'), std::string::npos) << "negotiation is not shown";
    std::string answer = server.Receive(6);
    EXPECT_EQ(answer, (std::string{char(T::IAC), char(T::WILL), char(T::kTtype), char(T::IAC), char(T::DO), char(T::kEcho)}));
    Type(std::string(1, '\xff'));
    EXPECT_EQ(server.Receive(2), std::string(2, '\xff')) << "IAC doubled towards a telnet far end";
}

TEST_F(ModemLinkTest, ConnectShowsTheLineSpeed) {
    Server server;
    link.set_format(pc::LineFormat{9600, 8, 'N', 1});
    link.set_control(true, true, now);
    Type("ATE0\rATDT127.0.0.1:" + std::to_string(server.port) + "\r");
    RunUntil([&] { return Got("CONNECT"); });
    EXPECT_TRUE(Got("CONNECT 9600\r\n")) << received;
}

TEST_F(ModemLinkTest, ARefusedConnectionIsBusyAndAPhoneNumberHasNoDialTone) {
    int port;
    {
        Server gone;
        port = gone.port;
    }  // closed: nothing listens there now
    link.set_control(true, true, now);
    Type("ATE0\rATDT127.0.0.1:" + std::to_string(port) + "\r");
    RunUntil([&] { return Got("BUSY"); });
    EXPECT_TRUE(Got("\r\nConnection refused: 127.0.0.1:" + std::to_string(port) + "\r\nBUSY\r\n")) << received;
    Type("ATDT555-1234\r");
    EXPECT_TRUE(Got("\r\nNo telephone line: dial HOST:PORT\r\nNO DIALTONE\r\n")) << received;
}

TEST_F(ModemLinkTest, AHostThatNeverAnswersIsNoAnswerAfterS7Seconds) {
    // A listener with a full backlog lets new connections hang unanswered.
    Server server;
    ::listen(server.listener, 0);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(server.port));
        // Non-blocking: in progress, or hanging in the full backlog.
        EXPECT_TRUE(::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 || errno == EINPROGRESS);
        fillers.push_back(fd);
    }
    link.set_control(true, true, now);
    Type("ATE0\rATS7=2\rATDT127.0.0.1:" + std::to_string(server.port) + "\r");
    RunUntil([&] { return false; }, 300);  // a while of real time: still no answer
    now += 1'500'000'000;
    link.advance(now);
    EXPECT_FALSE(Got("NO ANSWER")) << "not before S7 seconds";
    now += 1'000'000'000;
    link.advance(now);
    EXPECT_TRUE(Got("\r\nNo answer from 127.0.0.1:" + std::to_string(server.port) + "\r\nNO ANSWER\r\n")) << received;
    for (int fd : fillers) ::close(fd);
}

// The lookup must not leave the machine: this process (and the resolver's
// child) gets a private /etc/resolv.conf naming a server nobody runs, so an
// unknown name fails here; that needs a mount namespace, which only root may make.
bool ResolverKeptLocal() {
    char path[] = "/tmp/talvero-resolv-XXXXXX";
    int fd = ::mkstemp(path);
    if (fd < 0) return false;
    static const char conf[] = "nameserver 127.0.0.1\noptions timeout:1 attempts:1\n";
    bool ok = ::write(fd, conf, sizeof conf - 1) == static_cast<ssize_t>(sizeof conf - 1);
    ::close(fd);
    ok = ok && ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         ::mount(path, "/etc/resolv.conf", nullptr, MS_BIND, nullptr) == 0;
    ::unlink(path);
    return ok;
}

TEST_F(ModemLinkTest, AnUnknownHostIsNoCarrierAndAKnownNameIsLookedUp) {
    if (!ResolverKeptLocal()) GTEST_SKIP() << "needs root, for a private /etc/resolv.conf";
    link.set_control(true, true, now);
    Type("ATE0\rATDTno-such-host.nowhere\r");
    RunUntil([&] { return Got("NO CARRIER"); });
    EXPECT_TRUE(Got("NO CARRIER")) << received;
    Server server;
    Type("ATDTlocalhost:" + std::to_string(server.port) + "\r");
    RunUntil([&] { return Got("CONNECT"); });
    EXPECT_TRUE(Got("CONNECT")) << received;
}

TEST_F(ModemLinkTest, DroppingDtrHangsUp) {
    Server server;
    link.set_control(true, true, now);
    Type("ATE0\rATDT127.0.0.1:" + std::to_string(server.port) + "\r");
    RunUntil([&] { return Got("CONNECT"); });
    server.Accept();
    link.set_control(false, false, now);
    EXPECT_FALSE(link.inputs().dcd);
    EXPECT_FALSE(link.inputs().dsr);
    EXPECT_EQ(server.Receive(1, 500), "") << "the far end sees the call end";
}

// A telnet daemon's answer to an interrupt: IAC DM with the DM as urgent data.
TEST_F(ModemLinkTest, ASynchDropsTheDataBeforeItsDmAndEnterIsCrNulToATelnetFarEnd) {
    Server server;
    DialAndAccept(server);
    using T = pc::Telnet;
    // All of it waits in the kernel before the modem reads any.
    server.Send(std::string{char(T::IAC), char(T::WILL), char(T::kEcho)} + "flushed output");
    server.Send(std::string(1, char(T::IAC)));
    ASSERT_EQ(::send(server.peer, "\xf2", 1, MSG_OOB), 1);
    server.Send("^C$ ");
    RunUntil([&] { return Got("^C$ "); });
    EXPECT_TRUE(Got("CONNECT 115200\r\n^C$ ")) << "the data before the DM dropped, the DM not shown: " << ::testing::PrintToString(received);
    EXPECT_EQ(server.Receive(3), (std::string{char(T::IAC), char(T::DO), char(T::kEcho)}));
    Type("ls\rx\r\n");
    EXPECT_EQ(server.Receive(7), std::string("ls\r\0x\r\n", 7));
    server.Send("later");  // no urgent data now: nothing is dropped
    RunUntil([&] { return Got("later"); });
    EXPECT_TRUE(Got("^C$ later")) << received;
}

// A far end that has sent more than the UART has taken, then a Synch: none of
// what came before the DM is shown, and the commands in it are still
// answered. The modem holds all it may and the rest waits at the far end
// unsent, the mark within TCP's reach of urgent data (64 KiB) or beyond it.
struct SynchBehindABlock : ModemLinkTest, ::testing::WithParamInterface<std::size_t> {};

TEST_P(SynchBehindABlock, FlushesItAtOnce) {
    Server server;
    DialAndAccept(server);
    Received();
    // Room at the far end for the whole block, as a daemon's grown buffer has.
    int big = 1 << 20;
    ::setsockopt(server.peer, SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
    using T = pc::Telnet;
    std::string text;
    while (text.size() < GetParam() / 2) text += "y\n";
    std::string block = std::string{char(T::IAC), char(T::WILL), char(T::kSga)} + text +
                         std::string{char(T::IAC), char(T::WILL), char(T::kEcho)} + text;
    std::string shown;
    auto pass = [&](std::size_t uart_bytes) {
        std::vector<pollfd> fds;
        link.add_pollfds(fds);
        ::poll(fds.data(), fds.size(), 10);
        link.pollfds_ready(fds.data(), fds.size(), now);
        pc::RxItem item;
        for (std::size_t i = 0; i < uart_bytes && link.receive(item); ++i) shown += static_cast<char>(item.byte);
    };
    auto end = Clock::now() + std::chrono::seconds(5);
    auto send_all = [&](const std::string &bytes, int flags) {
        std::size_t sent = 0;
        while (sent < bytes.size() && Clock::now() < end) {
            ssize_t n = ::send(server.peer, bytes.data() + sent, bytes.size() - sent, flags | MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) sent += static_cast<std::size_t>(n);
            pass(0);
        }
        return sent == bytes.size();
    };
    ASSERT_TRUE(send_all(block, 0));
    for (int i = 0; i < 10; ++i) pass(0);
    ASSERT_GE(link.rx_held(), std::min(GetParam(), pc::kReceiveLimit)) << "the modem holds what it may for the UART";
    int unsent = 0;
    ::ioctl(server.peer, SIOCOUTQ, &unsent);
    EXPECT_GT(unsent, 0) << "the rest waits at the far end";
    // As inetutils telnetd sends it: the IAC urgent, the DM after it in line.
    ASSERT_TRUE(send_all("\xff", MSG_OOB));
    const std::string prompt = "^C$ ";
    server.Send("\xf2" + prompt);
    auto started = Clock::now();
    while (shown.find(prompt) == std::string::npos && Clock::now() < end) pass(64);
    EXPECT_TRUE(shown.ends_with(prompt)) << shown.size() << " bytes shown";
    // What had reached this side before the urgent data could: a few kilobytes.
    EXPECT_LE(shown.size(), prompt.size() + 4 * pc::kReceiveLimit);
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(1));
    NextWait();  // where the answers are written
    EXPECT_EQ(server.Receive(6), (std::string{char(T::IAC), char(T::DO), char(T::kSga), char(T::IAC), char(T::DO), char(T::kEcho)}))
        << "a command in the flushed data is still answered";
}

INSTANTIATE_TEST_SUITE_P(Sizes, SynchBehindABlock, ::testing::Values(std::size_t{8} * 1024, std::size_t{96} * 1024));

TEST(ModemSetting, TheBuiltInModemIsCom1sDefaultAndCanBeNamed) {
    std::string message;
    ASSERT_TRUE(pc::load_com_settings(message, [](const char *) -> const char * { return nullptr; }));
    EXPECT_EQ(pc::com_setting(0).kind, pc::ComSetting::Kind::modem);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(pc::com_setting(i).kind, pc::ComSetting::Kind::none);
    EXPECT_EQ(pc::parse_com_setting("modem")->kind, pc::ComSetting::Kind::modem);
    EXPECT_NE(dynamic_cast<pc::ModemLink *>(pc::make_link(pc::com_setting(0)).get()), nullptr);
    ASSERT_TRUE(pc::load_com_settings(message, [](const char *name) -> const char * {
        return std::string(name) == "TALVERO_COM1" ? "none" : nullptr;
    }));
    EXPECT_EQ(pc::com_setting(0).kind, pc::ComSetting::Kind::none);
    for (int i = 0; i < 4; ++i) pc::set_com_setting(i, pc::ComSetting{});
}

}  // namespace
