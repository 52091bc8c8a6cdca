// The program in terminal mode on a pseudo-terminal, beside the terminal
// programs people would use instead, all measured from outside the same way
// (CPU time and voluntary context switches from /proc, bytes read from the
// terminal's master side):
//
// - waiting: the dialler's wait for carrier with nothing attached (COM1 none),
//   the terminal with a far end that stays silent, and `telnet` to the same
//   silent far end: CPU share and wake-ups a second;
// - receiving text at 11 520 B/s (115 200 bps), lines of 78 characters, in
//   1 ms chunks: CPU microseconds per byte, and bytes sent to the terminal per
//   byte received; the program through its built-in modem, minicom through
//   socat on a pty, and telnet.
//
//   bench_receive              600 lines (48 000 bytes), 10 s of waiting
//   bench_receive --full       2 MB, 30 s of waiting
//   bench_receive --bytes N --idle-seconds S
//
// A peer that is not installed or does not start is skipped, saying so.
// Targets: waiting at most 0.1 % and 5 wake-ups a second; receiving at most
// minicom's CPU per byte, at most 1.5 bytes to the terminal per byte.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "measure.h"
#include "on_pty.h"
#include "pc/bios/process.h"
#include "pc/host/tty_host.h"
#include "pc/links/com_config.h"
#include "pc/machine.h"
#include "shell/talvero.h"
#include "support/harness.h"
#include "support/loopback.h"
#include "talvero.h"

namespace {

constexpr int64_t kBytesPerSecond = 11520;
constexpr int kLine = 78;
const char kF7[] = "\x1b[18~";

using bench::NowNs;

// On-CPU time of a process (all its threads' first, the main thread's), ns.
int64_t CpuNs(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
    int64_t ns = -1;
    in >> ns;
    return ns;
}

// Times the process blocked of its own accord: its wake-ups.
int64_t Wakeups(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::atoll(line.c_str() + 24);
    }
    return -1;
}

char StreamByte(uint64_t n) {
    uint64_t col = n % (kLine + 2);
    if (col == kLine) return '\r';
    if (col == kLine + 1) return '\n';
    return static_cast<char>('!' + ((n / (kLine + 2)) * 7 + col * 13) % 94);
}

// A process on a pseudo-terminal of 80 x 25, and what it has written to it.
struct OnPty : bench::PtyChild {
    uint64_t bytes = 0;

    // Reads what the process wrote until `until_ns`, or until it has been
    // quiet for `quiet_ns` when that is positive.
    void Drain(int64_t until_ns, int64_t quiet_ns = 0) {
        char buf[65536];
        int64_t last = NowNs();
        for (;;) {
            int64_t now = NowNs();
            if (now >= until_ns || (quiet_ns > 0 && now - last >= quiet_ns)) return;
            int64_t left = std::min(until_ns - now, quiet_ns > 0 ? last + quiet_ns - now : until_ns - now);
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left / 1'000'000) + 1) <= 0) continue;
            ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0) return;
            bytes += static_cast<uint64_t>(n);
            last = NowNs();
        }
    }
};

OnPty StartProgram(const std::filesystem::path &dir, pc::ComSetting::Kind com1) {
    pc::ComSetting setting;
    setting.kind = com1;
    OnPty p;
    static_cast<bench::PtyChild &>(p) = bench::StartProgram(dir, setting);
    return p;
}

std::optional<OnPty> StartPeer(const std::vector<std::string> &args) {
    std::optional<bench::PtyChild> c = bench::StartPeer(args, "xterm-256color");
    if (!c) return std::nullopt;
    OnPty p;
    static_cast<bench::PtyChild &>(p) = *c;
    return p;
}

// The book of one board, at `port` on this machine.
void WriteBoardBook(const std::filesystem::path &dir, uint16_t port) {
    testing_support::WriteBook(dir / "TALVERO.DAT",
                               {testing_support::Record("Silent Board", "", "", "", "127.0.0.1:" + std::to_string(port))});
}

// Accepts one connection while keeping the terminals drained.
int Accept(int listener, const std::vector<OnPty *> &ptys, int64_t give_up_ns) {
    while (NowNs() < give_up_ns) {
        pollfd p{listener, POLLIN, 0};
        if (::poll(&p, 1, 10) > 0) return ::accept(listener, nullptr, nullptr);
        for (OnPty *t : ptys) t->Drain(NowNs() + 1'000'000);
    }
    return -1;
}

// The program dialling a far end on 127.0.0.1 through its built-in modem,
// and the far end's side of the call once it is up.
struct Call {
    int listener = -1;
    int peer = -1;
    OnPty program;

    explicit Call(const std::filesystem::path &dir) {
        uint16_t port = 0;
        listener = testing_support::ListenOnLoopback(port, 4);
        WriteBoardBook(dir, port);
        program = StartProgram(dir, pc::ComSetting::Kind::modem);
        program.Drain(NowNs() + 1'000'000'000);
        program.Type(kF7);
        peer = Accept(listener, {&program}, NowNs() + 10'000'000'000);
        port_ = port;
    }
    ~Call() {
        program.Stop();
        if (peer >= 0) ::close(peer);
        if (listener >= 0) ::close(listener);
    }
    Call(const Call &) = delete;
    Call &operator=(const Call &) = delete;
    uint16_t port() const { return port_; }

private:
    uint16_t port_ = 0;
};

struct Waiting {
    double cpu_share = 0, wakeups_per_s = 0;
};

Waiting MeasureWaiting(OnPty &p, double seconds) {
    int64_t cpu = CpuNs(p.pid), wakes = Wakeups(p.pid), start = NowNs();
    p.Drain(start + static_cast<int64_t>(seconds * 1e9));
    double wall = double(NowNs() - start) / 1e9;
    return Waiting{double(CpuNs(p.pid) - cpu) / 1e9 / wall, double(Wakeups(p.pid) - wakes) / wall};
}

void PrintWaiting(const char *what, double seconds, const Waiting &w, bool with_target) {
    std::printf("  %-44s %7.3f %% CPU, %7.1f wake-ups/s over %.0f s", what, 100 * w.cpu_share, w.wakeups_per_s, seconds);
    if (with_target) std::printf("  %s", w.cpu_share <= 0.001 && w.wakeups_per_s <= 5 ? "ok" : "OVER");
    std::printf("\n");
}

// Peak resident size of a process (VmHWM), kB; -1 when not known.
long PeakKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    long kb = -1;
    while (in >> key) {
        if (key == "VmHWM:") {
            in >> kb;
            break;
        }
        in.ignore(1 << 12, '\n');
    }
    return kb;
}

struct Receiving {
    bool ran = false;
    double us_per_byte = 0, helper_us_per_byte = 0, terminal_per_byte = 0;
    long peak_kb = -1;  // after the stream: the terminal's scrollback kept
};

// Sends `bytes` of the stream on `peer` at line rate in 1 ms chunks, keeping
// the terminal drained; CPU of `pid` (and `helper`) over the stream.
Receiving Stream(int peer, OnPty &term, pid_t helper, uint64_t bytes) {
    term.Drain(NowNs() + 1'500'000'000);  // the call is up, the terminal runs
    Receiving r;
    int64_t cpu = CpuNs(term.pid), helper_cpu = helper > 0 ? CpuNs(helper) : 0;
    uint64_t term_bytes = term.bytes;
    int64_t start = NowNs();
    uint64_t sent = 0;
    std::string chunk;
    while (sent < bytes) {
        uint64_t due = std::min<uint64_t>(bytes, uint64_t(double(NowNs() - start) / 1e9 * kBytesPerSecond) + 1);
        chunk.clear();
        for (; sent < due; ++sent) chunk += StreamByte(sent);
        if (!chunk.empty() && ::send(peer, chunk.data(), chunk.size(), MSG_NOSIGNAL) < 0) return r;
        term.Drain(NowNs() + 1'000'000);
    }
    term.Drain(NowNs() + 5'000'000'000, 300'000'000);  // until the terminal has shown it all
    r.ran = true;
    r.us_per_byte = double(CpuNs(term.pid) - cpu) / 1e3 / double(bytes);
    if (helper > 0) r.helper_us_per_byte = double(CpuNs(helper) - helper_cpu) / 1e3 / double(bytes);
    r.terminal_per_byte = double(term.bytes - term_bytes) / double(bytes);
    r.peak_kb = PeakKb(term.pid);
    return r;
}

}  // namespace

int main(int argc, char **argv) {
    uint64_t bytes = 600 * (kLine + 2);
    double idle_seconds = 10;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--full") {
            bytes = 2 << 20;
            idle_seconds = 30;
        } else if (a == "--bytes" && i + 1 < argc) {
            bytes = std::strtoull(argv[++i], nullptr, 10);
        } else if (a == "--idle-seconds" && i + 1 < argc) {
            idle_seconds = std::atof(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: %s [--full] [--bytes N] [--idle-seconds S]\n", argv[0]);
            return 2;
        }
    }
    ::signal(SIGPIPE, SIG_IGN);
    char pattern[] = "/tmp/talvero-bench-receive-XXXXXX";
    std::filesystem::path dir = ::mkdtemp(pattern);
    bool ok = true;

    std::printf("waiting, TERM=xterm-256color, 80 x 25\n");
    {
        WriteBoardBook(dir, 9);  // never dialled: nothing is attached
        OnPty p = StartProgram(dir, pc::ComSetting::Kind::none);
        p.Drain(NowNs() + 1'000'000'000);
        p.Type(kF7);
        p.Drain(NowNs() + 2'000'000'000);  // the dial command has gone out
        Waiting w = MeasureWaiting(p, idle_seconds);
        PrintWaiting("program, waiting for carrier, COM1 none", idle_seconds, w, true);
        ok = ok && w.cpu_share <= 0.001 && w.wakeups_per_s <= 5;
        p.Stop();
    }
    {
        Call call(dir);
        call.program.Drain(NowNs() + 2'000'000'000);
        Waiting w = MeasureWaiting(call.program, idle_seconds);
        PrintWaiting("program, terminal, silent far end", idle_seconds, w, true);
        ok = ok && call.peer >= 0 && w.cpu_share <= 0.001 && w.wakeups_per_s <= 5;
        call.program.Stop();
        if (std::optional<OnPty> t = StartPeer({"telnet", "127.0.0.1", std::to_string(call.port())})) {
            int tpeer = Accept(call.listener, {&*t}, NowNs() + 5'000'000'000);
            t->Drain(NowNs() + 1'000'000'000);
            if (tpeer >= 0) PrintWaiting("telnet, silent far end", idle_seconds, MeasureWaiting(*t, idle_seconds), false);
            else std::printf("  telnet did not connect: skipped\n");
            t->Stop();
            if (tpeer >= 0) ::close(tpeer);
        } else {
            std::printf("  telnet not found: skipped\n");
        }
    }

    std::printf("receiving %llu bytes of %d-character lines at %lld B/s, 1 ms chunks\n", (unsigned long long)bytes,
                kLine, (long long)kBytesPerSecond);
    double minicom = -1;
    long minicom_kb = -1;
    Receiving program;
    {
        Call call(dir);
        if (call.peer >= 0) program = Stream(call.peer, call.program, -1, bytes);
    }
    {
        uint16_t port = 0;
        int listener = testing_support::ListenOnLoopback(port, 4);
        std::string tty = (dir / "minicom-tty").string();
        std::optional<OnPty> socat = StartPeer({"socat", "PTY,link=" + tty + ",raw,echo=0",
                                                "TCP:127.0.0.1:" + std::to_string(port)});
        int peer = socat ? Accept(listener, {&*socat}, NowNs() + 5'000'000'000) : -1;
        for (int i = 0; i < 100 && peer >= 0 && !std::filesystem::exists(tty); ++i) socat->Drain(NowNs() + 10'000'000);
        std::optional<OnPty> m;
        if (peer >= 0) m = StartPeer({"minicom", "-o", "-b", "115200", "-D", tty});
        if (m) {
            Receiving r = Stream(peer, *m, socat->pid, bytes);
            if (r.ran) {
                minicom = r.us_per_byte;
                minicom_kb = r.peak_kb;
                std::printf("  %-30s %6.3f us CPU a byte (socat %.3f more), %5.2f bytes to the terminal a byte, "
                            "peak RSS %.1f MB\n",
                            "minicom (through socat)", r.us_per_byte, r.helper_us_per_byte, r.terminal_per_byte,
                            double(r.peak_kb) / 1024);
            }
            m->Stop();
        } else {
            std::printf("  minicom or socat not found or not started: skipped\n");
        }
        if (socat) socat->Stop();
        if (peer >= 0) ::close(peer);
        ::close(listener);
    }
    {
        uint16_t port = 0;
        int listener = testing_support::ListenOnLoopback(port, 4);
        if (std::optional<OnPty> t = StartPeer({"telnet", "127.0.0.1", std::to_string(port)})) {
            int peer = Accept(listener, {&*t}, NowNs() + 5'000'000'000);
            Receiving r = peer >= 0 ? Stream(peer, *t, -1, bytes) : Receiving{};
            if (r.ran)
                std::printf("  %-30s %6.3f us CPU a byte, %5.2f bytes to the terminal a byte\n", "telnet",
                            r.us_per_byte, r.terminal_per_byte);
            else
                std::printf("  telnet did not connect: skipped\n");
            t->Stop();
            if (peer >= 0) ::close(peer);
        } else {
            std::printf("  telnet not found: skipped\n");
        }
        ::close(listener);
    }
    if (program.ran) {
        bool cpu_ok = minicom < 0 || program.us_per_byte <= minicom;
        bool bytes_ok = program.terminal_per_byte <= 1.5;
        std::printf("  %-30s %6.3f us CPU a byte (target <= minicom's) %s, %5.2f bytes to the terminal a byte "
                    "(target <= 1.5) %s\n",
                    "program (built-in modem)", program.us_per_byte, cpu_ok ? "ok" : "OVER", program.terminal_per_byte,
                    bytes_ok ? "ok" : "OVER");
        ok = ok && cpu_ok && bytes_ok;
        std::printf("  %-30s peak RSS %.1f MB with its scrollback (minicom %.1f MB)\n", "program (built-in modem)",
                    double(program.peak_kb) / 1024, double(minicom_kb) / 1024);
    } else {
        std::printf("  the program did not take the call\n");
        ok = false;
    }
    std::filesystem::remove_all(dir);
    std::printf("%s\n", ok ? "within targets" : "OUTSIDE TARGETS");
    return ok ? 0 : 1;
}
