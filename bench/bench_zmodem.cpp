// A 1 MB ZMODEM download from a telnet board through the built-in modem, the
// program running in tmux as a user would run it: wall time against the time
// the UART's line speed gives (10 bits a byte at 115 200 bps), and CPU time
// beside lrzsz's rz receiving from the same sender directly over TCP.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "measure.h"
#include "support/harness.h"

namespace fs = std::filesystem;

namespace {

// At ten bits a byte and 115200 bps these 1048576 bytes take about 91.02 s, which puts the limit
// of 1.1 times near 100.12 s.
constexpr long kBytes = 1 << 20;

bool Run(const std::string &command) { return std::system(command.c_str()) == 0; }

// Gives what the command wrote to standard output, without the newlines and blanks at its end, so
// that callers can splice it into another command or turn it into a number. It is empty when the
// shell could not be started or nothing was printed.
std::string Out(const std::string &command) {
    std::string out;
    if (FILE *p = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
        pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

// CPU seconds of a process and of the children it has waited for.
double ProcessCpu(const std::string &pid) {
    std::ifstream in("/proc/" + pid + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name stands in parentheses and may itself hold blanks or a ')', so the fields
    // are counted from the last ')'. The scan starts two bytes on, at the state letter, and skips
    // to user and system time, first the process's own, then its waited-for children's.
    std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    long fields[20] = {};
    std::sscanf(stat.c_str() + close + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %ld %ld %ld %ld", &fields[0],
                &fields[1], &fields[2], &fields[3]);
    // The kernel counts in clock ticks: at 100 a second, a sum of 250 is 2.5 s.
    return double(fields[0] + fields[1] + fields[2] + fields[3]) / double(sysconf(_SC_CLK_TCK));
}

int FreePort() {
    // Binding to port 0 makes the kernel pick an unused port; the socket closes as python3 exits,
    // which leaves the number for socat to listen on.
    return std::atoi(Out("python3 -c 'import socket; s = socket.socket(); s.bind((\"127.0.0.1\", 0)); "
                         "print(s.getsockname()[1])'")
                         .c_str());
}

// A missing file gives -1, which never equals kBytes, so main can poll for the download before it
// exists.
long FileSize(const fs::path &p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 ? long(st.st_size) : -1;
}

}  // namespace

int main() {
    // Without the tools the bench is skipped, not failed: the exit status is 0.
    if (!Run("command -v rz >/dev/null && command -v socat >/dev/null && command -v tmux >/dev/null")) {
        std::printf("bench_zmodem: needs lrzsz, socat and tmux\n");
        return 0;
    }
    fs::path dir = fs::temp_directory_path() / ("talvero-bench-zmodem-" + std::to_string(getpid()));
    fs::create_directories(dir / "far");
    fs::create_directories(dir / "direct");
    Run("head -c " + std::to_string(kBytes) + " /dev/urandom >" + (dir / "far/random.bin").string());
    const std::string far = (dir / "far").string();
    const double line_s = double(kBytes) * 10 / 115200;

    // rz directly against sz over TCP.
    int port = FreePort();
    // The sender runs in the background and is not waited for, so its CPU time stays out of the
    // children's total. The 0.3 s lets it start listening before rz connects.
    Run("cd " + far + " && (socat TCP-LISTEN:" + std::to_string(port) +
        ",bind=127.0.0.1,reuseaddr EXEC:'sz -q -b random.bin',pipes &) ; sleep 0.3");
    // The children's total only grows, so the direct run's share is the difference of two
    // readings.
    double children_cpu = bench::ChildrenCpuSeconds();
    double direct_s = bench::TimeCommand("cd " + (dir / "direct").string() + " && socat TCP:127.0.0.1:" +
                                         std::to_string(port) + " EXEC:'rz -q -b',pipes");
    double direct_cpu = bench::ChildrenCpuSeconds() - children_cpu;

    // The program: the board speaks telnet, the call goes through the built-in modem.
    const std::string server = std::string(TALVERO_SOURCE_DIR) + "/tests/e2e/bbs_server.py";
    // After sz ends, cat goes on reading, so the board's command does not end with the transfer.
    Run("cd " + far + " && (python3 " + server + " " + (dir / "port").string() + " " + (dir / "log.json").string() +
        " exec 'sz -q -b random.bin; exec cat >/dev/null' &)");
    // Waits up to 5 s (100 times 50 ms) for the port file, which has to be there before the phone
    // number is made from it.
    for (int i = 0; i < 100 && !fs::exists(dir / "port"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::string phone = "127.0.0.1:" + Out("cat " + (dir / "port").string());
    testing_support::WriteBook(dir / "TALVERO.DAT", {testing_support::Record("Board", "", "", "", phone)});
    // A copy in the folder: the program keeps its book beside itself.
    fs::copy_file(TALVERO_PROGRAM, dir / "talvero");
    // A socket name of its own and an empty configuration keep the user's tmux sessions and
    // settings out, and let kill-server below end this server alone.
    const std::string tmux = "tmux -L talvero-bench-" + std::to_string(getpid()) + " -f /dev/null ";
    Run(tmux + "new-session -d -x 80 -y 25 'cd " + dir.string() + " && TERM=xterm TALVERO_DOWNLOADS=" +
        (dir / "in").string() + " ./talvero; sleep 60'");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // The anchor matters: the shells that carry ./talvero further along in their command lines do
    // not match.
    std::string pid = Out("pgrep -f '^./talvero' -n");
    double cpu0 = ProcessCpu(pid);
    auto start = bench::Clock::now();
    Run(tmux + "send-keys -t 0 F7");
    fs::path landed = dir / "in/random.bin";
    // The file grows while it is received, so its full size is awaited, not its appearance. The
    // wait gives up after three line times, about 273 s.
    while (FileSize(landed) != kBytes && bench::Seconds(bench::Clock::now() - start) < 3 * line_s)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    double program_s = bench::Seconds(bench::Clock::now() - start);
    double program_cpu = ProcessCpu(pid) - cpu0;
    bool same = Run("cmp -s " + (dir / "far/random.bin").string() + " " + landed.string());
    Run(tmux + "send-keys -t 0 F10; sleep 0.5; " + tmux + "send-keys -t 0 Escape; sleep 0.3; " + tmux + "kill-server");
    fs::remove_all(dir);

    std::printf("bench_zmodem: 1 MB download through the built-in modem (telnet)\n");
    std::printf("  line time at 115200 bps     %7.2f s (limit 1.1 x: %.2f s)\n", line_s, 1.1 * line_s);
    std::printf("  program, F7 to file landed  %7.2f s %s, CPU %.2f s (program and rz)\n", program_s,
                same ? "byte for byte" : "FILE DIFFERS", program_cpu);
    std::printf("  rz directly over TCP        %7.2f s, CPU %.2f s (rz and socat)\n", direct_s, direct_cpu);
    // Only this line tells the verdict; the exit status is 0 either way.
    std::printf("  %s\n", same && program_s <= 1.1 * line_s ? "within the limit" : "OVER THE LIMIT");
    return 0;
}
