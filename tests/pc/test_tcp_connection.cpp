// Back-pressure of the one TCP connection, through both links that use it,
// against a real peer on 127.0.0.1 that reads and sends only when told.
#include <gtest/gtest.h>
#include <poll.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "pc/links/modem_link.h"
#include "pc/links/tcp_connection.h"
#include "pc/links/tcp_link.h"
#include "support/loopback.h"

namespace {

using Clock = std::chrono::steady_clock;

using testing_support::LoopbackPeer;

// The kernel would take megabytes before it refuses: the link's own socket
// (the one whose far end is `port`) is given a small send buffer, so that the
// queue behind it fills in milliseconds.
bool ShrinkSendBufferOfSocketTo(uint16_t port) {
    for (int fd = 3; fd < 1024; ++fd) {
        sockaddr_in far{};
        socklen_t length = sizeof far;
        if (::getpeername(fd, reinterpret_cast<sockaddr *>(&far), &length) != 0) continue;
        if (far.sin_family != AF_INET || ntohs(far.sin_port) != port) continue;
        int small = 4096;
        return ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small) == 0;
    }
    return false;
}

// Lets the link see its descriptors once, waiting up to `ms`.
void Pump(pc::Link &link, int ms = 0) {
    std::vector<pollfd> fds;
    link.add_pollfds(fds);
    ::poll(fds.data(), fds.size(), ms);
    link.pollfds_ready(fds.data(), fds.size(), 0);
}

bool PumpUntil(pc::Link &link, const std::function<bool()> &done, int ms = 3000) {
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (Clock::now() > end) return false;
        Pump(link, 5);
    }
    return true;
}

std::string Take(pc::Link &link) {
    std::string got;
    pc::RxItem item;
    while (link.receive(item)) got += static_cast<char>(item.byte);
    return got;
}

std::string Pattern(std::size_t from, std::size_t count) {
    std::string s;
    for (std::size_t i = from; i < from + count; ++i) s += static_cast<char>(i % 251);
    return s;
}

// Each link connected to its own peer, nothing received waiting.
struct Connected {
    LoopbackPeer peer{true};
    std::unique_ptr<pc::Link> link;
};

std::unique_ptr<Connected> TcpLinkTo() {
    auto c = std::make_unique<Connected>();
    c->link = std::make_unique<pc::TcpLink>("127.0.0.1", c->peer.port());
    c->link->set_control(true, true, 0);
    if (!c->peer.accept(2000)) return nullptr;
    if (!PumpUntil(*c->link, [&] { return c->link->inputs().dcd; })) return nullptr;
    return c;
}

std::unique_ptr<Connected> ModemLinkTo() {
    auto c = std::make_unique<Connected>();
    c->link = std::make_unique<pc::ModemLink>();
    pc::Link &link = *c->link;
    link.set_control(true, true, 0);
    int64_t now = 0;
    for (char ch : "ATE0\rATDT127.0.0.1:" + std::to_string(c->peer.port()) + "\r")
        link.transmit(static_cast<uint8_t>(ch), now += 1'000'000);
    if (!c->peer.accept(2000)) return nullptr;
    std::string said;
    if (!PumpUntil(link, [&] { return (said += Take(link)).find("CONNECT") != std::string::npos; })) return nullptr;
    PumpUntil(link, [&] { return (said += Take(link)).find("\r\n", said.find("CONNECT")) != std::string::npos; });
    return c;
}

struct Kind {
    const char *name;
    std::unique_ptr<Connected> (*connect)();
    friend void PrintTo(const Kind &kind, std::ostream *os) { *os << kind.name; }
};

class BackPressure : public testing::TestWithParam<Kind> {};

// What the far end does not take backs up: the socket says EAGAIN, the bytes
// wait in the link, and once 64 KiB wait CTS drops. When the far end reads,
// they follow in order and CTS comes back.
TEST_P(BackPressure, CtsDropsWhile64KiBWaitUnsentAndEverythingFollowsInOrder) {
    std::unique_ptr<Connected> c = GetParam().connect();
    ASSERT_TRUE(c);
    pc::Link &link = *c->link;
    ASSERT_TRUE(ShrinkSendBufferOfSocketTo(c->peer.port()));
    std::size_t sent = 0;
    const std::size_t cap = 1u << 20;
    int64_t now = 1'000'000'000;
    while (link.inputs().cts && sent < cap) {
        for (char ch : Pattern(sent, 1024)) link.transmit(static_cast<uint8_t>(ch), now += 1000);
        sent += 1024;
        Pump(link);
    }
    ASSERT_FALSE(link.inputs().cts) << "CTS still on after " << sent << " bytes the far end never read";
    EXPECT_GE(sent, pc::TcpConnection::kSendLimit);

    // Held, not growing: what is sent without CTS is still queued, the
    // driver having no way to know the line is slow otherwise.
    std::string got;
    ASSERT_TRUE(PumpUntil(link, [&] {
        got += c->peer.take();
        return got.size() == sent;
    })) << got.size() << " of " << sent;
    EXPECT_TRUE(got == Pattern(0, sent)) << "bytes lost or reordered";
    EXPECT_TRUE(link.inputs().cts);
}

// What the far end sends is read only while fewer than kReceiveLimit bytes
// wait for the UART; the rest waits in the kernel and comes once the UART
// takes some. The kernel's share stays small too, mostly unsent at the far
// end, where its own flow control holds the sender back: well under the
// 64 KiB that a TCP urgent mark (a telnet Synch) can reach across.
TEST_P(BackPressure, ReceivedDataWaitsInTheKernelBeyondTheLinksBound) {
    std::unique_ptr<Connected> c = GetParam().connect();
    ASSERT_TRUE(c);
    pc::Link &link = *c->link;
    const std::size_t total = std::size_t{256} * 1024;
    std::string unsent = Pattern(0, total);
    auto end = Clock::now() + std::chrono::milliseconds(300);
    while (Clock::now() < end) {
        c->peer.send_some(unsent);
        Pump(link, 5);
    }
    EXPECT_GT(unsent.size(), 0u) << "the far end was never held back";
    std::string got = Take(link);
    EXPECT_EQ(got.size(), pc::kReceiveLimit);
    std::size_t in_between = total - unsent.size() - got.size();
    EXPECT_LT(in_between, std::size_t{32} * 1024);
    ASSERT_TRUE(PumpUntil(link, [&] {
        c->peer.send_some(unsent);
        got += Take(link);
        return got.size() == total;
    })) << got.size() << " of " << total;
    EXPECT_TRUE(got == Pattern(0, total)) << "bytes lost or reordered";
}

// Characters sent one at a time between two waits leave in one write at the
// next wait (a paste is not a system call a character); a batch's worth goes
// at once, without waiting for the wait.
TEST_P(BackPressure, CharactersSentBetweenWaitsLeaveTogetherAtTheNextWait) {
    std::unique_ptr<Connected> c = GetParam().connect();
    ASSERT_TRUE(c);
    pc::Link &link = *c->link;
    c->peer.take();
    int64_t now = 1'000'000'000;
    const std::string line = "a line typed or pasted\r";
    for (char ch : line) link.transmit(static_cast<uint8_t>(ch), now += 1000);
    ::usleep(20'000);
    EXPECT_EQ(c->peer.take(), "") << "written before the wait";
    std::vector<pollfd> fds;
    link.add_pollfds(fds);
    std::string got;
    ASSERT_TRUE(PumpUntil(link, [&] { return (got += c->peer.take()).size() >= line.size(); }));
    EXPECT_EQ(got, line);

    const std::string batch = Pattern(0, pc::kSendBatch);
    for (char ch : batch) link.transmit(static_cast<uint8_t>(ch), now += 1000);
    got.clear();
    auto end = Clock::now() + std::chrono::seconds(2);
    while (got.size() < batch.size() && Clock::now() < end) got += c->peer.take();
    EXPECT_EQ(got, batch) << "a full batch waited for the wait";
}

INSTANTIATE_TEST_SUITE_P(Links, BackPressure,
                         testing::Values(Kind{"TcpLink", TcpLinkTo}, Kind{"ModemLink", ModemLinkTo}),
                         [](const testing::TestParamInfo<Kind> &info) { return std::string(info.param.name); });

// The connection on its own: a write the socket cannot take whole is kept and
// finished as the far end reads; a far end that goes is seen as closed after
// what it sent before has been read.
class Sink : public pc::TcpConnection::Receiver {
public:
    void received(const uint8_t *bytes, std::size_t count) override {
        got.append(reinterpret_cast<const char *>(bytes), count);
    }
    std::size_t held() const override { return got.size(); }
    std::string got;
};

void Pump(pc::TcpConnection &connection, int ms = 5) {
    std::vector<pollfd> fds;
    connection.add_pollfds(fds);
    ::poll(fds.data(), fds.size(), ms);
    connection.pollfds_ready(fds.data(), fds.size());
}

TEST(TcpConnection, AWriteTheSocketRefusesWaitsAndTheEndFollowsWhatCameBefore) {
    LoopbackPeer peer{true};
    Sink sink;
    pc::TcpConnection connection(sink);
    connection.open("127.0.0.1", peer.port());
    const std::string early = "sent before the connection stands";
    connection.send(reinterpret_cast<const uint8_t *>(early.data()), early.size());
    ASSERT_TRUE(peer.accept(2000));
    for (int i = 0; i < 400 && connection.state() != pc::TcpConnection::State::connected; ++i) Pump(connection);
    ASSERT_EQ(connection.state(), pc::TcpConnection::State::connected);

    const std::string block = Pattern(0, 4u << 20);
    connection.send(reinterpret_cast<const uint8_t *>(block.data()), block.size());
    EXPECT_GT(connection.unsent(), 0u) << "the socket took 4 MiB at once: EAGAIN never reached";
    std::string got;
    auto end = Clock::now() + std::chrono::seconds(5);
    while (got.size() < early.size() + block.size() && Clock::now() < end) {
        got += peer.take();
        Pump(connection, 1);
    }
    EXPECT_EQ(connection.unsent(), 0u);
    EXPECT_TRUE(got == early + block) << got.size() << " bytes of " << early.size() + block.size();

    std::string last = "last words";
    peer.send_some(last);
    ASSERT_TRUE(last.empty());
    peer.hang_up();
    for (int i = 0; i < 400 && connection.state() == pc::TcpConnection::State::connected; ++i) Pump(connection);
    EXPECT_EQ(connection.state(), pc::TcpConnection::State::closed);
    EXPECT_EQ(sink.got, "last words");
}

}  // namespace
