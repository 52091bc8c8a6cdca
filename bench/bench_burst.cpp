// A burst from the far end shown through the terminal at 115 200 bps (or a
// faster line, the modem given `speed=N` as TALVERO_COM1=modem,speed=N does): the
// program runs on the terminal host (on a pseudo-terminal), F7 dials a sender
// on 127.0.0.1 through the built-in modem, and the sender writes its bytes at
// line rate, then hangs up. Measured: bytes lost (every byte must reach the
// console, in order), CPU of the program's process during the burst, and the
// frames sent to the terminal.
//
//   bench_burst               1 MB, about 91 s at 115 200 bps
//   bench_burst --bytes N     N bytes
//   bench_burst --speed N     the line at N bps (230400, 460800, 921600)
//
// Targets: no byte lost, CPU under 10 % of one core, at most one frame every
// 16 ms.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "pc/links/com_config.h"
#include "pc/bios/console.h"
#include "pc/host.h"
#include "pc/machine.h"
#include "pc/bios/process.h"
#include "pc/host/tty_host.h"
#include "shell/talvero.h"
#include "support/harness.h"
#include "support/loopback.h"
#include "measure.h"
#include "run_program.h"
#include "talvero.h"

namespace {

int64_t g_bps = 115200;
int64_t g_bytes_per_second = 11520;  // 10 bits a character
const char kMarker[] = "<<<BURST>>>";
const char kF7[] = "\x1b[18~";
const char kEsc[] = "\x1b";

using bench::CpuSeconds;
using bench::NowNs;

// The burst: printable characters and a line end every 64.
char BurstByte(uint64_t n) {
    if (n % 64 == 63) return '\n';
    return static_cast<char>(0x21 + ((n * 2654435761u) >> 11) % 94);
}

// The far end: after the marker, what is due every millisecond, then hang up.
[[noreturn]] void Sender(int listener, uint64_t bytes) {
    int peer = ::accept(listener, nullptr, nullptr);
    if (peer < 0) _exit(1);
    // As a board does, once the call is up: the dialler is done with its
    // commands and the terminal runs.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ::send(peer, kMarker, sizeof kMarker - 1, MSG_NOSIGNAL);
    int64_t start = NowNs();
    uint64_t sent = 0;
    std::string chunk;
    while (sent < bytes) {
        uint64_t due = std::min<uint64_t>(bytes, uint64_t(static_cast<double>(NowNs() - start) / 1e9 * static_cast<double>(g_bytes_per_second)) + 1);
        chunk.clear();
        for (; sent < due; ++sent) chunk += BurstByte(sent);
        if (!chunk.empty() && ::send(peer, chunk.data(), chunk.size(), MSG_NOSIGNAL) < 0) _exit(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));  // let the last bytes be shown
    ::close(peer);
    _exit(0);
}

struct Result {
    uint64_t in_order = 0, wrong = 0;
    uint64_t first_wrong_at = 0;  // how many had come in order before the first wrong one
    double cpu = 0, wall = 0;
    uint64_t frames = 0, terminal_bytes = 0;
    double min_frame_gap_ms = 1e9;
    int exit_code = -1;
};

Result g_result;
uint64_t g_expected = 0;
std::string g_window;   // looking for the marker
bool g_in_burst = false;
double g_cpu_start = 0;
int64_t g_wall_start = 0;
int g_master = -1;

void Type(const char *keys) {
    ssize_t ignored = ::write(g_master, keys, std::strlen(keys));
    (void)ignored;
}

// Sees everything the terminal writes to the console.
void Tap(const char *text, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        if (!g_in_burst) {
            g_window += text[i];
            if (g_window.size() > 64) g_window.erase(0, g_window.size() - 64);
            if (g_window.ends_with(kMarker)) {
                g_in_burst = true;
                g_cpu_start = CpuSeconds();
                g_wall_start = NowNs();
            }
            continue;
        }
        if (g_result.in_order >= g_expected) continue;
        if (text[i] == BurstByte(g_result.in_order)) {
            if (++g_result.in_order == g_expected) {
                g_result.cpu = CpuSeconds() - g_cpu_start;
                g_result.wall = double(NowNs() - g_wall_start) / 1e9;
            }
        } else {
            if (g_result.wrong++ == 0) g_result.first_wrong_at = g_result.in_order;
        }
    }
}

// The terminal host, with frames counted and keys typed at the key waits.
class BenchHost : public pc::Host {
public:
    explicit BenchHost(std::unique_ptr<pc::Host> inner) : inner_(std::move(inner)) {}
    uint8_t startup_mode() override { return inner_->startup_mode(); }
    int64_t now_ns() override { return inner_->now_ns(); }
    void write_stdout(const char *text, std::size_t length) override { inner_->write_stdout(text, length); }
    bool input_lost() override { return inner_->input_lost(); }
    bool virtual_clock() const override { return false; }
    void present(bool force) override {
        uint64_t before = pc::terminal_bytes_written(*inner_);
        inner_->present(force);
        uint64_t after = pc::terminal_bytes_written(*inner_);
        if (g_in_burst && g_result.in_order < g_expected && after > before) {
            int64_t now = NowNs();
            if (last_frame_ > 0) g_result.min_frame_gap_ms = std::min(g_result.min_frame_gap_ms, static_cast<double>(now - last_frame_) / 1e6);
            last_frame_ = now;
            ++g_result.frames;
            g_result.terminal_bytes += after - before;
        }
    }
    void wait(int64_t deadline_ns, bool for_key, std::vector<pollfd> &fds) override {
        if (for_key && key_waits_ == 0) Type(kF7);
        if (for_key && key_waits_ == 1) Type(kEsc);  // back from the call
        if (for_key) ++key_waits_;
        inner_->wait(deadline_ns, for_key, fds);
    }

private:
    std::unique_ptr<pc::Host> inner_;
    int key_waits_ = 0;
    int64_t last_frame_ = 0;
};

void RunProgram(int slave, const std::filesystem::path &dir) {
    pc::TerminalOptions options;
    options.in_fd = slave;
    options.out_fd = slave;
    options.term = "xterm-256color";
    options.handle_signals = false;
    BenchHost host(pc::make_terminal_host(options));
    pc::console_set_tap(Tap);
    pc::ComSetting modem;
    modem.kind = pc::ComSetting::Kind::modem;
    if (g_bps != 115200) modem.speed = static_cast<uint32_t>(g_bps);
    pc::ComLinks links;
    links[0] = pc::make_link(modem);
    g_result.exit_code = bench::RunProgram(host, (dir / "talvero").string(), std::move(links));
}

}  // namespace

int main(int argc, char **argv) {
    uint64_t bytes = 1 << 20;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--bytes" && i + 1 < argc) bytes = std::strtoull(argv[++i], nullptr, 10);
        else if (std::string(argv[i]) == "--speed" && i + 1 < argc) g_bps = std::atoll(argv[++i]);
        else {
            std::fprintf(stderr, "usage: %s [--bytes N] [--speed BPS]\n", argv[0]);
            return 2;
        }
    }
    g_expected = bytes;
    g_bytes_per_second = g_bps / 10;

    uint16_t port = 0;
    int listener = testing_support::ListenOnLoopback(port, 1);
    if (listener < 0) {
        std::perror("listen");
        return 1;
    }
    pid_t sender = ::fork();
    if (sender == 0) Sender(listener, bytes);
    ::close(listener);

    char pattern[] = "/tmp/talvero-burst-XXXXXX";
    std::filesystem::path dir = ::mkdtemp(pattern);
    testing_support::WriteBook(dir / "TALVERO.DAT",
                               {testing_support::Record("Burst Board", "", "", "", "127.0.0.1:" + std::to_string(port))});

    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = 25;
    int master = -1, slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, &ws) != 0) return 1;
    int report[2];
    if (::pipe(report) != 0) return 1;
    pid_t program = ::fork();
    if (program == 0) {
        // The program; its parent drains the terminal, so that costs it nothing.
        ::close(report[0]);
        g_master = master;
        RunProgram(slave, dir);
        ssize_t ignored = ::write(report[1], &g_result, sizeof g_result);
        (void)ignored;
        _exit(0);
    }
    ::close(report[1]);
    ::close(slave);
    Result result;
    std::size_t got = 0;
    char buffer[65536];
    int64_t give_up = NowNs() + int64_t(bytes / g_bytes_per_second + 60) * 1'000'000'000;
    while (NowNs() < give_up) {
        pollfd p[2] = {{master, POLLIN, 0}, {report[0], POLLIN, 0}};
        if (::poll(p, 2, 1000) < 0) break;
        if ((p[0].revents & POLLIN) && ::read(master, buffer, sizeof buffer) <= 0) p[0].fd = -1;
        if (p[1].revents & (POLLIN | POLLHUP)) {
            ssize_t n = ::read(report[0], reinterpret_cast<char *>(&result) + got, sizeof result - got);
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
    }
    ::kill(program, SIGKILL);
    ::kill(sender, SIGKILL);
    ::waitpid(program, nullptr, 0);
    ::waitpid(sender, nullptr, 0);
    std::filesystem::remove_all(dir);
    if (got != sizeof result) {
        std::printf("the program did not finish\n");
        return 1;
    }
    uint64_t lost = bytes - result.in_order;
    double cpu_share = result.wall > 0 ? result.cpu / result.wall : 1;
    double frame_rate = result.wall > 0 ? static_cast<double>(result.frames) / result.wall : 0;
    std::printf("burst of %llu bytes through the terminal at %lld bps, %.1f s\n", (unsigned long long)bytes,
                (long long)g_bps, result.wall);
    std::printf("  bytes lost %llu, out of order %llu (target 0)", (unsigned long long)lost, (unsigned long long)result.wrong);
    if (result.wrong) std::printf(", the first after %llu in order", (unsigned long long)result.first_wrong_at);
    std::printf("\n");
    std::printf("  CPU %.2f s = %.2f %% of one core (target < 10 %%), %.2f us a byte\n", result.cpu, 100 * cpu_share,
                result.cpu * 1e6 / static_cast<double>(bytes));
    std::printf("  frames %llu, %.1f a second, closest two %.1f ms apart (target >= 16 ms); %llu bytes to the terminal\n",
                (unsigned long long)result.frames, frame_rate, result.min_frame_gap_ms,
                (unsigned long long)result.terminal_bytes);
    bool ok = lost == 0 && result.wrong == 0 && cpu_share < 0.10 && result.min_frame_gap_ms >= 15.5 && result.exit_code == 0;
    std::printf("  %s\n", ok ? "within targets" : "OUTSIDE TARGETS");
    return ok ? 0 : 1;
}
