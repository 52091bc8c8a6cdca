// Ctrl-C during a flood: a real telnet daemon (inetutils telnetd behind
// socat, on 127.0.0.1) runs `yes` at the far end; after two seconds of it the
// bench types Ctrl-C and times how long the far end's words after the
// interrupt take to reach the terminal. The program through its built-in
// modem at 115 200 bps, beside `telnet` to the same daemon (no line between).
//
//   bench_interrupt            three rounds each, the median
//   bench_interrupt --rounds N
//
// Target: the program within 1 s, as a modem line of the time gave it back.
#include <poll.h>
#include <pty.h>
#include <signal.h>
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
#include "talvero.h"

namespace {

using bench::NowNs;

const char kF7[] = "\x1b[18~";
const char kMarker[] = "INTERRUPTED";

// A process on a pseudo-terminal of 80 x 25, and the tail of what it wrote.
struct OnPty : bench::PtyChild {
    std::string tail;

    // Reads until `until_ns`, or until `want` appears in what it wrote.
    bool Drain(int64_t until_ns, const char *want = nullptr) {
        char buf[65536];
        for (;;) {
            if (want && tail.find(want) != std::string::npos) return true;
            int64_t now = NowNs();
            if (now >= until_ns) return false;
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>((until_ns - now) / 1'000'000) + 1) <= 0) continue;
            ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0) return false;
            tail.append(buf, static_cast<std::size_t>(n));
            // Enough to find the marker in, whatever the screen updates around it.
            if (tail.size() > 8192) tail.erase(0, tail.size() - 4096);
        }
    }
};

OnPty Wrap(const bench::PtyChild &child) {
    OnPty p;
    static_cast<bench::PtyChild &>(p) = child;
    return p;
}

// Seconds from Ctrl-C to the marker, or a negative number when it never came.
double Round(OnPty &term) {
    // The flood shown for two seconds: every buffer on the way full.
    term.Drain(NowNs() + 2'000'000'000, "FLOOD");
    term.Drain(NowNs() + 2'000'000'000);
    if (term.tail.find('y') == std::string::npos) {
        std::fprintf(stderr, "the flood did not begin\n");
        return -1;
    }
    term.tail.clear();
    int64_t start = NowNs();
    term.Type("\x03");
    if (!term.Drain(start + 30'000'000'000, kMarker)) {
        std::fprintf(stderr, "no words after the interrupt within 60 s: %s\n", term.tail.substr(term.tail.size() > 300 ? term.tail.size() - 300 : 0).c_str());
        return -1;
    }
    return double(NowNs() - start) / 1e9;
}

}  // namespace

int main(int argc, char **argv) {
    int rounds = 3;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--rounds" && i + 1 < argc) {
            rounds = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: %s [--rounds N]\n", argv[0]);
            return 2;
        }
    }
    ::signal(SIGPIPE, SIG_IGN);
    const char *telnetd = std::filesystem::exists("/usr/sbin/telnetd") ? "/usr/sbin/telnetd" : "telnetd";
    if (std::system("command -v socat >/dev/null 2>&1") != 0 ||
        std::system((std::string("command -v ") + telnetd + " >/dev/null 2>&1").c_str()) != 0) {
        std::printf("bench_interrupt: socat or inetutils-telnetd not installed: skipped\n");
        return 0;
    }
    char pattern[] = "/tmp/talvero-bench-interrupt-XXXXXX";
    std::filesystem::path dir = ::mkdtemp(pattern);
    std::filesystem::path session = dir / "session.sh";
    std::ofstream(session) << "#!/bin/sh\n"
                              "trap 'echo; echo " << kMarker << "; sleep 30; exit' INT\n"
                              "echo FLOOD\n"
                              "yes\n";
    std::filesystem::permissions(session, std::filesystem::perms::owner_all);

    // A free port, then the daemon's listener on it.
    int port = 0;
    {
        FILE *f = ::popen("python3 -c 'import socket; s = socket.socket(); s.bind((\"127.0.0.1\", 0)); "
                          "print(s.getsockname()[1])'", "r");
        if (f && std::fscanf(f, "%d", &port) != 1) port = 0;
        if (f) ::pclose(f);
    }
    std::string exec = std::string("EXEC:") + telnetd + " -h -E " + session.string() + ",nofork";
    std::optional<bench::PtyChild> daemon =
        bench::StartPeer({"socat", "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,fork", exec}, "ansi");
    for (int i = 0; i < 100 && std::system(("ss -ltn | grep -q 127.0.0.1:" + std::to_string(port)).c_str()) != 0; ++i)
        ::usleep(50'000);

    DATAREC board;
    std::memset(&board, 0, sizeof board);
    std::strcpy(board.name, "Flood Board");
    std::snprintf(board.phone, sizeof board.phone, "127.0.0.1:%d", port);
    std::ofstream(dir / "TALVERO.DAT", std::ios::binary).write(reinterpret_cast<const char *>(&board), sizeof board);

    std::vector<double> ours, theirs;
    for (int r = 0; r < rounds; ++r) {
        pc::ComSetting modem;
        modem.kind = pc::ComSetting::Kind::modem;
        OnPty program = Wrap(bench::StartProgram(dir, modem));
        program.Drain(NowNs() + 1'000'000'000);
        program.Type(kF7);
        ours.push_back(Round(program));
        program.Stop();
        if (std::optional<bench::PtyChild> t = bench::StartPeer({"telnet", "127.0.0.1", std::to_string(port)}, "ansi")) {
            OnPty telnet = Wrap(*t);
            theirs.push_back(Round(telnet));
            telnet.Stop();
        }
    }
    if (daemon) daemon->Stop();
    std::system("pkill -P 1 -f 'telnetd -h -E /tmp/talvero-bench-interrupt' 2>/dev/null");
    std::filesystem::remove_all(dir);

    auto show = [](const char *what, const std::vector<double> &v, bool target) {
        if (v.empty()) return std::printf("  %-48s not run\n", what), true;
        double m = bench::Median(v);
        std::printf("  %-48s %6.2f s median of %zu (", what, m, v.size());
        for (std::size_t i = 0; i < v.size(); ++i) std::printf("%s%.2f", i ? ", " : "", v[i]);
        std::printf(")");
        bool ok = m >= 0 && m <= 1.0;
        if (target) std::printf("  %s", ok ? "ok" : "OVER");
        std::printf("\n");
        return !target || ok;
    };
    std::printf("Ctrl-C during `yes` through inetutils telnetd, to the far end's next words (target <= 1 s)\n");
    bool ok = show("program, built-in modem, 115 200 bps", ours, true);
    show("telnet, no line between", theirs, false);
    return ok ? 0 : 1;
}
