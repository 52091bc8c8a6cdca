// The real links behind a COM port, driven by the serial driver on the real
// clock: TCP against a server on 127.0.0.1, a serial device through a
// pseudo-terminal pair, and the settings that choose them.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "driver_fixture.h"
#include "pc/links/com_config.h"
#include "support/loopback.h"
#include "support/param_name.h"
#include "pc/links/serial_device_link.h"
#include "pc/links/tcp_link.h"

namespace {

using serial_test::RealTimeHost;
using Links = serial_test::DriverOn<RealTimeHost>;
namespace reg = pc::uart_reg;

// Lets machine time pass in 1 ms steps until `done` or two seconds.
bool run_until_true(const std::function<bool()> &done) {
    // The predicate is tested before the clock moves, so a condition that already holds costs no
    // machine time. It runs again after each step, which lets callers accept connections or gather
    // bytes inside it. The deadline is looked at only after a failed test.
    int64_t limit = pc::now_ns() + 2'000'000'000;
    while (!done()) {
        if (pc::now_ns() > limit) return false;
        pc::run_until(pc::now_ns() + 1'000'000);
    }
    return true;
}

using testing_support::LoopbackPeer;

// Follows one connection through its whole life: nothing before DTR, bytes queued during the
// connect, traffic both ways, then the close. The order matters, since each stage relies on the
// connection the stage before it left.
TEST_F(Links, TcpConnectsOnDtrCarriesBothWaysAndClosesOnDtrDrop) {
    LoopbackPeer server;
    auto owned = std::make_unique<pc::TcpLink>("127.0.0.1", server.port());
    // Ownership moves into the port on the next line, so this reference is taken first; it stays
    // good for as long as the port keeps the link.
    pc::TcpLink &link = *owned;
    start_with(std::move(owned));

    // An absence can't be waited for, so a fixed 5 ms passes with DTR still down before the check
    // that no connection came in.
    pc::run_until(pc::now_ns() + 5'000'000);
    EXPECT_FALSE(server.accept()) << "connected before DTR";
    install();
    // Written straight to THR while the connection is still being made, as
    // the dialler sends its commands: held, not dropped.
    for (char c : std::string("AT\r")) pc::outportb(0x3F8 + reg::thr, static_cast<uint8_t>(c));
    ASSERT_TRUE(run_until_true([&] { return server.accept(); }));
    ASSERT_TRUE(run_until_true([&] { return info->dcd_state == 1; }));
    EXPECT_EQ(info->cts_state, 1);
    EXPECT_EQ(info->dsr_state, 1);

    std::string got;
    // TCP may hand the three bytes over in pieces, so they are gathered across calls. Stopping at
    // three or more, then comparing the whole string, also shows up a duplicated byte.
    ASSERT_TRUE(run_until_true([&] { return (got += server.take()).size() >= 3; }));
    EXPECT_EQ(got, "AT\r");

    for (char c : std::string("hello")) Send_char(static_cast<uint8_t>(c));
    got.clear();
    ASSERT_TRUE(run_until_true([&] { return (got += server.take()).size() >= 5; }));
    EXPECT_EQ(got, "hello");

    // The length is given because the text holds a NUL: w, 0, r, l, d, 0xFF are six bytes, and
    // without the count the string would end after the w.
    std::string world("w\0rld\xff", 6);
    server.send_some(world);
    ASSERT_TRUE(world.empty());
    std::vector<int> words;
    ASSERT_TRUE(run_until_true([&] {
        // -2 is the ring's answer when it is empty, so each step takes all that waits. The byte
        // 0xFF has to come out as 255, and 0 as an ordinary character, neither mistaken for that
        // answer.
        for (int w = Read_char(); w != -2; w = Read_char()) words.push_back(w);
        return words.size() >= 6;
    }));
    EXPECT_EQ(words, (std::vector<int>{'w', 0, 'r', 'l', 'd', 0xFF}));

    reset_vects();
    // The link is idle as soon as the vectors are given back, with no time passing in between; the
    // far end's view of the close needs a few steps, hence the loop below.
    EXPECT_EQ(link.state(), pc::TcpLink::State::idle);
    bool closed = false;
    ASSERT_TRUE(run_until_true([&] {
        server.take(&closed);
        return closed;
    }));
}

TEST_F(Links, TcpCarrierDropsWhenTheOtherSideHangsUp) {
    LoopbackPeer server;
    start_with(std::make_unique<pc::TcpLink>("127.0.0.1", server.port()));
    install();
    ASSERT_TRUE(run_until_true([&] { return server.accept(); }));
    ASSERT_TRUE(run_until_true([&] { return info->dcd_state == 1; }));
    std::string bye = "bye";
    server.send_some(bye);
    ASSERT_TRUE(bye.empty());
    server.hang_up();
    // Only the carrier is waited for, and the ring is read afterwards. The three bytes must
    // therefore already be in the ring when DCD falls: the link may not report the hang-up ahead
    // of data it still has to deliver.
    ASSERT_TRUE(run_until_true([&] { return info->dcd_state == 0; }));
    // What it sent before hanging up still arrived.
    EXPECT_EQ(drain(), (std::vector<int>{'b', 'y', 'e'}));
    reset_vects();
}

TEST_F(Links, TcpLooksAHostNameUpWithoutBlocking) {
    LoopbackPeer server;
    start_with(std::make_unique<pc::TcpLink>("localhost", server.port()));
    install();
    // The name has to be resolved and the connection made while time moves on in 1 ms steps, all
    // within the two seconds the helper allows.
    ASSERT_TRUE(run_until_true([&] { return server.accept(); }));
    ASSERT_TRUE(run_until_true([&] { return info->dcd_state == 1; }));
    reset_vects();
}

TEST_F(Links, TcpToAPortNobodyListensOnGivesNoCarrier) {
    uint16_t port;
    {
        // The peer lives only in this inner scope. It picks a port that was free, and its end
        // leaves nobody listening there before the link is built.
        LoopbackPeer gone;
        port = gone.port();
    }
    start_with(std::make_unique<pc::TcpLink>("127.0.0.1", port));
    install();
    // No event marks the refusal, so 50 ms go by and the modem lines are then expected to be still
    // down.
    pc::run_until(pc::now_ns() + 50'000'000);
    EXPECT_EQ(info->dcd_state, 0);
    EXPECT_EQ(info->cts_state, 0);
    reset_vects();
}

// A pseudo-terminal pair playing the serial device: the link opens the slave by its path, while
// the test reads and writes the master as the far end of the cable.
class Pty {
public:
    Pty() {
        // O_NONBLOCK lets take() return when nothing waits, and O_NOCTTY keeps the terminal from
        // becoming the test process's controlling one. The slave can be opened only after the
        // grant and unlock that follow.
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        ::grantpt(master_);
        ::unlockpt(master_);
        // ptsname returns a static buffer that a later call may overwrite, so the path is copied
        // into the string at once.
        slave_ = ::ptsname(master_);
    }
    ~Pty() { ::close(master_); }
    const std::string &slave() const { return slave_; }
    int master() const { return master_; }
    std::string take() {
        std::string got;
        char buf[4096];
        // Reads until read() gives 0 or an error, which on a non-blocking master includes having
        // nothing waiting. Appending by count keeps NUL bytes.
        for (ssize_t n; (n = ::read(master_, buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
        return got;
    }

private:
    int master_ = -1;
    std::string slave_;
};

TEST_F(Links, ASerialDeviceIsOpenedOnDtrAndCarriesEveryByteRaw) {
    Pty pty;
    auto owned = std::make_unique<pc::SerialDeviceLink>(pty.slave());
    pc::SerialDeviceLink &link = *owned;
    start_with(std::move(owned));
    // Attaching the link leaves the device closed; it is install(), raising DTR, that opens it.
    EXPECT_FALSE(link.is_open());
    install();
    ASSERT_TRUE(link.is_open());
    EXPECT_EQ(info->cts_state, 1);  // a pseudo-terminal has no modem lines
    EXPECT_EQ(info->dcd_state, 1);

    // Every byte value, the terminal's special characters among them (CR,
    // ^C, ^S, ^Q, DEL, 0xFF), arrives unchanged and unmarked.
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    ASSERT_EQ(::write(pty.master(), all.data(), all.size()), 256);
    std::vector<int> words;
    // A terminal in its usual mode would turn CR into LF, act on ^C and hold output at ^S; a tty
    // that marks errors also doubles a real 0xFF. The count and the values together show that none
    // of this reaches the driver.
    ASSERT_TRUE(run_until_true([&] {
        for (int w = Read_char(); w != -2; w = Read_char()) words.push_back(w);
        return words.size() >= 256;
    }));
    ASSERT_EQ(words.size(), 256u);
    for (int b = 0; b < 256; ++b) EXPECT_EQ(words[b], b);

    for (int b = 0; b < 256; ++b) Send_char(static_cast<uint8_t>(b));
    std::string got;
    ASSERT_TRUE(run_until_true([&] { return (got += pty.take()).size() >= 256; }));
    // This is the sending direction's check: with output processing left on, the LF in the middle
    // would arrive as CR LF and the strings would differ.
    EXPECT_EQ(got, all);

    reset_vects();
    EXPECT_FALSE(link.is_open());
}

// DTR dropped alone is a modem's hang-up: the device stays open for the
// commands that follow, and a line without modem lines loses its carrier;
// the port given back closes it.
TEST_F(Links, ASerialDeviceStaysOpenWithDtrDownUntilThePortIsGivenBack) {
    Pty pty;
    // The second argument makes the line a direct one, without modem lines of its own, so DCD and
    // DSR follow the DTR the driver sets.
    auto owned = std::make_unique<pc::SerialDeviceLink>(pty.slave(), true);
    pc::SerialDeviceLink &link = *owned;
    pc::com_port(0).attach(std::move(owned));
    install();
    ASSERT_TRUE(link.is_open());
    EXPECT_EQ(info->dcd_state, 1) << "a direct line has its carrier at once";
    EXPECT_EQ(info->dsr_state, 1);
    // 0x0A sets bits 1 and 3 and clears bit 0, which is DTR. OUT2 has to stay, because on a PC it
    // gates the UART's interrupt and the driver would otherwise not hear of the carrier change.
    pc::outportb(0x3F8 + reg::mcr, 0x0A);  // RTS and OUT2 stay
    ASSERT_TRUE(run_until_true([&] { return info->dcd_state == 0; }));
    EXPECT_EQ(info->dsr_state, 0);
    EXPECT_TRUE(link.is_open());
    for (char c : std::string("ATH0\r")) pc::outportb(0x3F8 + reg::thr, static_cast<uint8_t>(c));
    std::string got;
    ASSERT_TRUE(run_until_true([&] { return (got += pty.take()).size() >= 5; }));
    EXPECT_EQ(got, "ATH0\r") << "the command reaches the device with DTR down";
    reset_vects();
    EXPECT_FALSE(link.is_open());
}

// A speed above 115 200 bps starts the UART on a faster clock: divisor 1 gives
// it, a character takes its ten bit times at it, and a divisor the driver sets
// counts on that clock.
TEST_F(Links, ASpeedOptionStartsTheUartAtThatSpeed) {
    for (uint32_t speed : {230400u, 460800u, 921600u}) {
        Pty pty;
        pc::com_port(0).attach(std::make_unique<pc::SerialDeviceLink>(pty.slave(), false, speed));
        EXPECT_EQ(pc::com_port(0).format().bps, speed);
        // Ten bits are one start, eight data and one stop bit. At 230400 bps that is
        // 10,000,000,000 / 230400 = 43402 ns, cut to a whole number.
        EXPECT_EQ(pc::com_port(0).char_time_ns(), int64_t{10} * 1'000'000'000 / speed);
        // Bit 7 of LCR puts the divisor latch in place of the data and interrupt enable registers;
        // the low bits keep eight data bits, no parity and one stop bit. Writing 0x03 later brings
        // the normal registers back.
        pc::outportb(0x3F8 + reg::lcr, 0x83);
        EXPECT_EQ(pc::inportb(0x3F8 + reg::dll), 1);
        EXPECT_EQ(pc::inportb(0x3F8 + reg::dlm), 0);
        pc::outportb(0x3F8 + reg::dll, 2);  // the driver's own divisor still counts, on that clock
        pc::outportb(0x3F8 + reg::lcr, 0x03);
        // At 230400, divisor 2 gives 115200, not the 57600 it would give on the PC's usual clock.
        EXPECT_EQ(pc::com_port(0).format().bps, speed / 2);
        pc::outportb(0x3F8 + reg::lcr, 0x83);
        // Divisor 1 is restored before the next link is attached, so the format read after the
        // loop, 115200, reflects the clock and not a divisor left over from here.
        pc::outportb(0x3F8 + reg::dll, 1);
        pc::outportb(0x3F8 + reg::lcr, 0x03);
    }
    pc::com_port(0).attach(std::make_unique<pc::TcpLink>("127.0.0.1", 9));
    EXPECT_EQ(pc::com_port(0).format().bps, 115200u) << "back to the PC's clock without the option";
}

TEST_F(Links, ADeviceThatCannotBeOpenedLeavesThePortAsIfNothingWereAttached) {
    auto owned = std::make_unique<pc::SerialDeviceLink>("/nonexistent/ttyS9");
    pc::SerialDeviceLink &link = *owned;
    start_with(std::move(owned));
    install();
    EXPECT_FALSE(link.is_open());
    EXPECT_EQ(info->cts_state, 0);
    EXPECT_EQ(info->dcd_state, 0);
    EXPECT_EQ(Send_char('x'), 1);
    // Lets the character leave the UART with no device behind it before the driver is taken down.
    pc::run_until(pc::now_ns() + 2'000'000);
    reset_vects();
}

// Errors and breaks come from the tty marked; each becomes its flag, also
// when a mark is split between two reads.
struct MarkRow {
    // Decides what a marked character means: the same bytes 0xFF 0 q give a parity error when this
    // is set and a framing error when it is not.
    bool parity;
    // Each string is one call to decode(), so a mark cut in two is written as two strings.
    std::vector<std::string> reads;
    std::vector<pc::RxItem> items;
};

class Marks : public testing::TestWithParam<MarkRow> {};

TEST_P(Marks, DecodeIntoCharactersAndFlags) {
    // One decoder and one queue serve all reads of a row, since a mark begun in one call has to be
    // finished in a later one.
    pc::MarkDecoder decoder;
    decoder.set_parity(GetParam().parity);
    std::deque<pc::RxItem> out;
    for (const std::string &r : GetParam().reads)
        decoder.decode(reinterpret_cast<const uint8_t *>(r.data()), r.size(), out);
    // Must stop the test on a mismatch, as the loop indexes both sequences by the same n.
    ASSERT_EQ(out.size(), GetParam().items.size());
    for (std::size_t n = 0; n < out.size(); ++n) {
        EXPECT_EQ(out[n].byte, GetParam().items[n].byte) << n;
        EXPECT_EQ(out[n].errors, GetParam().items[n].errors) << n;
    }
}

using std::string_literals::operator""s;
// The s suffix keeps NULs inside the literals. In the last row the reads 0xFF, 0 and q yield
// nothing until the q completes the mark and comes out with a parity error; r then follows plain.
// 0xFF 0 0 is a break, and 0xFF 0xFF a single real 0xFF.
INSTANTIATE_TEST_SUITE_P(
    Reads, Marks,
    testing::Values(MarkRow{false, {"ab"s}, {{'a', 0}, {'b', 0}}},
                    MarkRow{false, {"\xff\xff"s}, {{0xFF, 0}}},
                    MarkRow{false, {"\xff"s, "\xff"s}, {{0xFF, 0}}},
                    MarkRow{false, {"\xff\0\0"s}, {{0, pc::kBreak}}},
                    MarkRow{false, {"x\xff\0q"s}, {{'x', 0}, {'q', pc::kFramingError}}},
                    MarkRow{true, {"\xff\0q"s}, {{'q', pc::kParityError}}},
                    MarkRow{true, {"\xff"s, "\0"s, "q"s, "r"s}, {{'q', pc::kParityError}, {'r', 0}}}),
    [](const auto &info) {
        std::string name = info.param.parity ? "parity" : "plain";
        // Each read adds its own part to the name, so the same bytes split differently still get
        // distinct names, which gtest requires.
        for (const std::string &r : info.param.reads) name += "_" + support::HexName(r);
        return name;
    });

// --- Settings ---------------------------------------------------------------

struct SettingRow {
    const char *value;
    // When false, parsing must give no value at all, and the remaining fields of the row are not
    // compared.
    bool ok;
    pc::ComSetting::Kind kind;
    const char *text;  // path or host
    uint16_t port;
    bool direct = false;
    // Zero stands for no speed option given.
    uint32_t speed = 0;
};

class Settings : public testing::TestWithParam<SettingRow> {};

TEST_P(Settings, ParseAsDocumented) {
    const SettingRow &r = GetParam();
    std::optional<pc::ComSetting> s = pc::parse_com_setting(r.value);
    // Has to be an ASSERT: the lines below dereference the optional.
    ASSERT_EQ(s.has_value(), r.ok) << r.value;
    if (!r.ok) return;
    EXPECT_EQ(s->kind, r.kind);
    if (r.kind == pc::ComSetting::Kind::device) {
        EXPECT_EQ(s->path, r.text);
    }
    if (r.kind == pc::ComSetting::Kind::tcp) {
        EXPECT_EQ(s->host, r.text);
        EXPECT_EQ(s->port, r.port);
    }
    EXPECT_EQ(s->direct, r.direct);
    EXPECT_EQ(s->speed, r.speed);
}

using K = pc::ComSetting::Kind;
// The rows fix the edges: ports run from 1 to 65535, an IPv6 address needs brackets, and keywords
// are case-sensitive. Options come in either order but once each, direct is for devices only, and
// a speed of 9600 is refused while 115200 passes. An unknown suffix stays part of a device path,
// as in /dev/odd,name, but makes modem,fast invalid.
INSTANTIATE_TEST_SUITE_P(
    Values, Settings,
    testing::Values(SettingRow{"none", true, K::none, "", 0}, SettingRow{"", true, K::none, "", 0},
                    SettingRow{"/dev/ttyS0", true, K::device, "/dev/ttyS0", 0},
                    SettingRow{"/dev/serial/by-id/usb-FTDI-if00", true, K::device, "/dev/serial/by-id/usb-FTDI-if00", 0},
                    SettingRow{"tcp:127.0.0.1:2323", true, K::tcp, "127.0.0.1", 2323},
                    SettingRow{"tcp:bbs.board.lan:23", true, K::tcp, "bbs.board.lan", 23},
                    SettingRow{"tcp:[::1]:65535", true, K::tcp, "::1", 65535},
                    SettingRow{"NONE", false, K::none, "", 0}, SettingRow{"COM1", false, K::none, "", 0},
                    SettingRow{"dev/ttyS0", false, K::none, "", 0}, SettingRow{"tcp:", false, K::none, "", 0},
                    SettingRow{"tcp:host", false, K::none, "", 0}, SettingRow{"tcp:host:", false, K::none, "", 0},
                    SettingRow{"tcp::23", false, K::none, "", 0}, SettingRow{"tcp:host:0", false, K::none, "", 0},
                    SettingRow{"tcp:host:65536", false, K::none, "", 0},
                    SettingRow{"tcp:host:23x", false, K::none, "", 0},
                    SettingRow{"tcp:a b:23", false, K::none, "", 0}, SettingRow{"tcp:::1:23", false, K::none, "", 0},
                    SettingRow{"tcp:[::1]23", false, K::none, "", 0},
                    SettingRow{"tcp:[host]:23", false, K::none, "", 0},
                    SettingRow{"udp:127.0.0.1:23", false, K::none, "", 0},
                    SettingRow{"/dev/ttyUSB0,direct", true, K::device, "/dev/ttyUSB0", 0, true},
                    SettingRow{"/dev/ttyUSB0,direct,speed=921600", true, K::device, "/dev/ttyUSB0", 0, true, 921600},
                    SettingRow{"/dev/ttyUSB0,speed=460800,direct", true, K::device, "/dev/ttyUSB0", 0, true, 460800},
                    SettingRow{"/dev/odd,name", true, K::device, "/dev/odd,name", 0},
                    SettingRow{"modem,speed=921600", true, K::modem, "", 0, false, 921600},
                    SettingRow{"modem,speed=115200", true, K::modem, "", 0, false, 115200},
                    SettingRow{"tcp:127.0.0.1:23,speed=230400", true, K::tcp, "127.0.0.1", 23, false, 230400},
                    SettingRow{"tcp:[::1]:23,speed=460800", true, K::tcp, "::1", 23, false, 460800},
                    SettingRow{"modem,direct", false, K::none, "", 0},
                    SettingRow{"tcp:127.0.0.1:23,direct", false, K::none, "", 0},
                    SettingRow{"modem,speed=9600", false, K::none, "", 0},
                    SettingRow{"modem,speed=", false, K::none, "", 0},
                    SettingRow{"modem,speed=921600x", false, K::none, "", 0},
                    SettingRow{"modem,speed=-921600", false, K::none, "", 0},
                    SettingRow{"modem,speed=230400,speed=230400", false, K::none, "", 0},
                    SettingRow{"/dev/ttyS0,direct,direct", false, K::none, "", 0},
                    SettingRow{",direct", false, K::none, "", 0},
                    SettingRow{"modem,fast", false, K::none, "", 0}),
    [](const auto &info) { return support::ParamName(info.param.value) + "_" + std::to_string(info.index); });

TEST(SettingsFromTheEnvironment, ABadValueNamesItsVariableAndTheFormsAndKeepsNothing) {
    std::map<std::string, std::string> env = {{"TALVERO_COM1", "tcp:127.0.0.1:23"}, {"TALVERO_COM3", "serial"}};
    // Takes the place of getenv and, like it, returns null for an unset variable. The pointer
    // leads into the map's string, so it holds only until that entry changes.
    auto lookup = [&](const char *name) -> const char * {
        auto it = env.find(name);
        return it == env.end() ? nullptr : it->second.c_str();
    };
    std::string message;
    // COM1 is cleared first, so finding it still none after the failed load proves that its own
    // valid value was not stored when COM3 was refused.
    pc::set_com_setting(0, pc::ComSetting{});
    EXPECT_FALSE(pc::load_com_settings(message, lookup));
    EXPECT_NE(message.find("TALVERO_COM3"), std::string::npos);
    EXPECT_NE(message.find("serial"), std::string::npos);
    EXPECT_NE(message.find("none"), std::string::npos);
    EXPECT_NE(message.find("/dev/ttyS0"), std::string::npos);
    EXPECT_NE(message.find("tcp:HOST:PORT"), std::string::npos);
    EXPECT_EQ(pc::com_setting(0).kind, K::none);

    // A path there that is no character device; then one not there yet.
    for (const char *not_a_device : {"/proc/self/status", "/tmp"}) {
        env["TALVERO_COM3"] = not_a_device;
        // Without this, text left by an earlier failure could satisfy the searches below.
        message.clear();
        EXPECT_FALSE(pc::load_com_settings(message, lookup)) << not_a_device;
        EXPECT_NE(message.find("TALVERO_COM3=" + std::string(not_a_device) + " cannot be used"), std::string::npos)
            << message;
        EXPECT_NE(message.find("not a character device"), std::string::npos) << message;
    }
    // A character device passes, whatever it is. The path after it passes whether or not such an
    // adapter is plugged in, because a missing device is no error at this stage.
    env["TALVERO_COM3"] = "/dev/null";
    EXPECT_TRUE(pc::load_com_settings(message, lookup));
    env["TALVERO_COM3"] = "/dev/ttyUSB0";
    EXPECT_TRUE(pc::load_com_settings(message, lookup));
    // Variables count from 1 and settings from 0: COM1 is index 0, the unset COM2 gives none at
    // index 1, and COM3 is index 2.
    EXPECT_EQ(pc::com_setting(0).kind, K::tcp);
    EXPECT_EQ(pc::com_setting(1).kind, K::none);
    EXPECT_EQ(pc::com_setting(2).path, "/dev/ttyUSB0");
    // The settings are shared by the whole process, so all four go back to their defaults for the
    // tests that follow.
    for (int i = 0; i < 4; ++i) pc::set_com_setting(i, pc::ComSetting{});
}

// The program itself refuses a bad value before it touches the screen.
TEST(SettingsFromTheEnvironment, TheProgramEndsWithCode10AndTheMessage) {
    // The program is looked for one folder above the one holding the test binary, so this test
    // depends on the layout of the build tree.
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "talvero";
    ASSERT_TRUE(std::filesystem::exists(program)) << program;
    // A value that cannot be understood, and a folder in a device's place.
    for (const char *value : {"tcp:nowhere", "/tmp"}) {
        // The value goes into the shell command unquoted, so new rows must avoid spaces and shell
        // characters. Standard error joins the pipe, since popen carries standard output alone.
        std::string command = "TALVERO_COM2=" + std::string(value) + " " + program.string() + " </dev/null 2>&1";
        FILE *out = ::popen(command.c_str(), "r");
        ASSERT_NE(out, nullptr);
        std::string text;
        char buf[512];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, out)) > 0;) text.append(buf, n);
        int status = ::pclose(out);
        // pclose returns a wait status, not the exit code, so a normal exit is established before
        // the code is taken out of it.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 10) << value;
        EXPECT_NE(text.find("TALVERO_COM2=" + std::string(value)), std::string::npos) << text;
        EXPECT_NE(text.find("tcp:HOST:PORT"), std::string::npos) << text;
        EXPECT_EQ(text.find("80 x 25"), std::string::npos) << text;
        // Terminal control sequences begin with ESC, so its absence shows that the refusal came
        // before any screen output.
        EXPECT_EQ(text.find('\x1b'), std::string::npos) << "the terminal was touched";
    }
}

}  // namespace
