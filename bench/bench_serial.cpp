// Receiving at 115 200 bps over a TCP link while the main program polls as the
// terminal does (key test, one Read_char, the character to the console, the
// carrier test): CPU time of the process and bytes lost.
//
//   bench_serial              2 s, the sender writing what is due every 1 ms
//   bench_serial --full       10 s
//   bench_serial --seconds N  N s
//   bench_serial --dribble    the sender writes each byte on its own at line rate
//   bench_serial --no-floor   without the bare receiver beside it (for profiling)
//
// The sender is a child process, so its CPU time is not counted. Targets: at
// most 2 % of one core (3 % byte by byte), no byte lost; waiting for carrier
// at most 0.1 % and 5 wake-ups a second.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "pc/bios/console.h"
#include "pc/host.h"
#include "pc/bios/keyboard.h"
#include "pc/machine.h"
#include "pc/board/ports.h"
#include "pc/links/tcp_link.h"
#include "pc/board/uart16550.h"
#include "serial/comm.h"
#include "serial/comm_low.h"
#include "support/loopback.h"
#include "measure.h"
#include "talvero.h"

namespace {

constexpr int64_t kBytesPerSecond = 11520;  // 115 200 bps, 10 bits a byte

using bench::CpuSeconds;
using bench::NowNs;

class BenchHost : public pc::Host {
public:
    uint8_t startup_mode() override { return 3; }
    int64_t now_ns() override { return NowNs(); }
    void present(bool) override {}
    void wait(int64_t deadline_ns, bool, std::vector<pollfd> &fds) override {
        for (pollfd &p : fds) p.revents = 0;
        bool key_due = key_at >= 0 && (deadline_ns < 0 || key_at <= deadline_ns);
        if (key_due) deadline_ns = key_at;
        timespec ts{};
        timespec *timeout = nullptr;
        if (deadline_ns >= 0) {
            int64_t left = std::max<int64_t>(0, deadline_ns - NowNs());
            ts.tv_sec = left / 1'000'000'000;
            ts.tv_nsec = left % 1'000'000'000;
            timeout = &ts;
        }
        ++waits;
        int r = ::ppoll(fds.data(), fds.size(), timeout, nullptr);
        if (r == 0 && deadline_ns >= 0) {
            int64_t late = NowNs() - deadline_ns;
            if (late > max_late) max_late = late;
            if (late > 200000) ++late_count;
        }
        if (key_due && NowNs() >= key_at) {
            key_at = -1;
            pc::keyboard_push(0x011B);  // Esc
        }
    }
    int64_t key_at = -1;  // a key typed then, ending a wait for one
    void write_stdout(const char *, std::size_t) override {}
    bool input_lost() override { return false; }
    uint64_t waits = 0;
    int64_t max_late = 0;
    uint64_t late_count = 0;
};

// The byte stream: a fixed pseudo-random sequence both sides can make.
uint8_t stream_byte(uint64_t n) { return static_cast<uint8_t>((n * 2654435761u + (n >> 7)) >> 13); }

[[noreturn]] void sender(int listener, double seconds, bool dribble) {
    int peer = ::accept(listener, nullptr, nullptr);
    if (peer < 0) std::_Exit(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the carrier is seen first
    const uint64_t total = static_cast<uint64_t>(seconds * kBytesPerSecond);
    int64_t start = NowNs();
    uint64_t sent = 0;
    std::vector<uint8_t> chunk;
    while (sent < total) {
        uint64_t due = std::min<uint64_t>(total, static_cast<uint64_t>((NowNs() - start) * kBytesPerSecond / 1'000'000'000) + 1);
        if (dribble) due = std::min(due, sent + 1);
        chunk.clear();
        for (uint64_t n = sent; n < due; ++n) chunk.push_back(stream_byte(n));
        if (!chunk.empty() && ::send(peer, chunk.data(), chunk.size(), MSG_NOSIGNAL) != ssize_t(chunk.size())) break;
        sent = due;
        if (dribble) {
            int64_t next = start + static_cast<int64_t>(sent) * 1'000'000'000 / kBytesPerSecond;
            std::this_thread::sleep_for(std::chrono::nanoseconds(std::max<int64_t>(0, next - NowNs())));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::close(peer);
    std::_Exit(0);
}

// The floor: the same stream read by a bare poll and recv loop, as the
// leanest program receiving it would. Returns its share of one core.
double floor_share(double seconds, bool dribble) {
    uint16_t port = 0;
    int listener = testing_support::ListenOnLoopback(port, 1);
    if (listener < 0) return -1;
    pid_t child = ::fork();
    if (child == 0) sender(listener, seconds, dribble);
    ::close(listener);
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) return -1;
    const uint64_t expected = static_cast<uint64_t>(seconds * kBytesPerSecond);
    uint64_t received = 0;
    double cpu_start = 0;
    int64_t wall_start = 0;
    uint8_t buf[4096];
    while (received < expected) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, -1) < 0) break;
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        if (received == 0) {
            cpu_start = CpuSeconds();
            wall_start = NowNs();
        }
        received += static_cast<uint64_t>(n);
    }
    double share = (CpuSeconds() - cpu_start) / (double(NowNs() - wall_start) / 1e9);
    ::close(fd);
    ::waitpid(child, nullptr, 0);
    return share;
}

}  // namespace

int main(int argc, char **argv) {
    double seconds = 2;
    double idle_seconds = 2;
    bool dribble = false;
    bool with_floor = true;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--full") seconds = 10;
        else if (a == "--dribble") dribble = true;
        else if (a == "--no-floor") with_floor = false;
        else if (a == "--seconds" && i + 1 < argc) seconds = std::atof(argv[++i]);
        else if (a == "--idle-seconds" && i + 1 < argc) idle_seconds = std::atof(argv[++i]);
        else {
            std::fprintf(stderr, "usage: %s [--full] [--seconds N] [--idle-seconds N] [--dribble] [--no-floor]\n", argv[0]);
            return 2;
        }
    }

    double floor = with_floor ? floor_share(seconds, dribble) : 0;

    uint16_t port = 0;
    int listener = testing_support::ListenOnLoopback(port, 1);
    if (listener < 0) {
        std::perror("listen");
        return 1;
    }
    pid_t child = ::fork();
    if (child == 0) sender(listener, seconds, dribble);
    ::close(listener);

    BenchHost host;
    pc::ComLinks links;
    links[0] = std::make_unique<pc::TcpLink>("127.0.0.1", port);
    pc::machine_start(host, std::move(links));
    auto *info = static_cast<t_port_info *>(std::calloc(1, sizeof(t_port_info)));
    gp_port_info = info;
    setport('1');
    setvects();

    // Wait for carrier as the dialler does, then run the terminal's loop.
    while (info->dcd_state != 1) (void)pc::bios_key_ready();
    const uint64_t expected = static_cast<uint64_t>(seconds * kBytesPerSecond);
    uint64_t received = 0, out_of_order = 0, flagged = 0;
    // Measured from the first byte to the last (or to the loss of carrier).
    double cpu_start = 0, cpu = 0;
    int64_t wall_start = 0, wall_end = 0;
    uint64_t waits_start = 0, waits = 0;
    while (true) {
        if (pc::bios_key_ready()) (void)pc::bios_read_key();
        int w = Read_char();
        if (w != -2) {
            uint8_t ch = static_cast<uint8_t>(w);
            pc::console_putc(static_cast<char>(ch));
            if (w & 0xFF00) ++flagged;
            if (ch != stream_byte(received)) ++out_of_order;
            if (++received == 1) {
                cpu_start = CpuSeconds();
                wall_start = NowNs();
                waits_start = host.waits;
            }
            if (received == expected) break;
        }
        if (info->dcd_state == 0) break;
    }
    cpu = CpuSeconds() - cpu_start;
    wall_end = NowNs();
    waits = host.waits - waits_start;
    double wall = double(wall_end - wall_start) / 1e9;
    reset_vects();

    // Nothing happening: the dialler's wait for carrier on a port with
    // nothing attached, a loop of key tests alone.
    std::memset(info, 0, sizeof *info);
    setport('2');
    setvects();
    double idle_cpu_start = CpuSeconds();
    int64_t idle_start = NowNs();
    uint64_t idle_waits_start = host.waits;
    host.key_at = idle_start + static_cast<int64_t>(idle_seconds * 1e9);
    while (info->dcd_state == 0 && !pc::bios_key_ready()) {
    }
    (void)pc::bios_read_key();
    double idle_cpu = CpuSeconds() - idle_cpu_start;
    double idle_wall = double(NowNs() - idle_start) / 1e9;
    uint64_t idle_waits = host.waits - idle_waits_start;
    reset_vects();

    gp_port_info = nullptr;
    std::free(info);
    pc::machine_stop();
    int status = 0;
    ::waitpid(child, &status, 0);

    uint64_t lost = expected > received ? expected - received : 0;
    std::printf("serial receive at 115200 bps, sender %s, %.1f s\n", dribble ? "byte by byte" : "every 1 ms", wall);
    std::printf("  bytes: %llu expected, %llu received, %llu lost, %llu out of order, %llu with status bits\n",
                (unsigned long long)expected, (unsigned long long)received, (unsigned long long)lost,
                (unsigned long long)out_of_order, (unsigned long long)flagged);
    const double target = dribble ? 0.03 : 0.02;
    std::printf("  CPU: %.3f s of %.3f s = %.2f %% of one core (target <= %.0f %%), %.0f waits/s\n", cpu, wall,
                100.0 * cpu / wall, 100 * target, double(waits) / wall);
    std::printf("  floor (poll and recv of the same stream): %.2f %% of one core\n", 100 * floor);
    std::printf("  latest wake-up %.0f us after its time; %llu more than 200 us late\n", static_cast<double>(host.max_late) / 1e3, (unsigned long long)host.late_count);
    double idle_rate = double(idle_waits) / idle_wall;
    std::printf("waiting for carrier with nothing attached, %.1f s: CPU %.3f %% of one core, %.1f waits/s (target <= 0.1 %%, <= 5/s)\n",
                idle_wall, 100.0 * idle_cpu / idle_wall, idle_rate);
    bool ok = idle_cpu / idle_wall <= 0.001 && idle_rate <= 5 && lost == 0 && out_of_order == 0 && flagged == 0 &&
              cpu / wall <= target;
    std::printf("  %s\n", ok ? "within targets" : "OUTSIDE TARGETS");
    return ok ? 0 : 1;
}
