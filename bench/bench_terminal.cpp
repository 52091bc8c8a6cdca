// The program on a real terminal (a pseudo-terminal, the system run in
// process on the terminal host): time from start to the first frame, bytes
// sent for that frame and for each PgDn step through a full book, and the CPU
// used while the program waits for a key. Each round runs in a fresh child
// process, as a new start of the program would.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "measure.h"
#include "run_program.h"
#include "pc/host.h"
#include "pc/machine.h"
#include "pc/bios/process.h"
#include "pc/host/tty_host.h"
#include "shell/talvero.h"
#include "support/harness.h"
#include "talvero.h"

namespace {

using bench::Median;

constexpr int kRecords = 32767;
constexpr int kRounds = 7;
constexpr int kSteps = 40;            // PgDn steps per round
constexpr int kIdleWaitMs = 300;      // the key wait whose CPU time is measured
const char kPgDn[] = "\x1b[6~";
const char kF10[] = "\x1b[21~";

struct Result {
    double first_frame_ms = 0;
    uint64_t first_frame_bytes = 0;
    uint64_t steps[kSteps] = {};
    double idle_cpu_ms = 0;
    double idle_wall_ms = 0;
    int exit_code = -1;
};

void WriteBook(const std::filesystem::path &path) {
    static const char *const kStreets[] = {"Elm", "Oak", "Maple", "Cedar", "Pine", "Birch", "Walnut", "Spruce"};
    static const char *const kCities[] = {"Springfield", "Shelbyville", "Ogdenville", "North Haverbrook",
                                          "Capital City", "Brockway", "Cypress Creek"};
    std::vector<DATAREC> book(kRecords);
    for (int i = 0; i < kRecords; ++i) {
        DATAREC &r = book[static_cast<std::size_t>(i)];
        std::memset(&r, 0, sizeof r);
        // Every field differs from the neighbour's: the most a step can change.
        std::snprintf(r.name, sizeof r.name, "Person %05d, %s", i, kStreets[(i * 3) % 8]);
        std::snprintf(r.address1, sizeof r.address1, "%d %s Street", (i * 37) % 9000 + 1, kStreets[i % 8]);
        if (i % 3 == 0) std::snprintf(r.address2, sizeof r.address2, "Apt %d", i % 400);
        std::snprintf(r.csz, sizeof r.csz, "%s, ST %05d", kCities[i % 7], (i * 13) % 90000 + 10000);
        std::snprintf(r.phone, sizeof r.phone, "(%03d) 555-%04d", 200 + i % 700, i % 10000);
        for (int n = 0; n < i % 6; ++n)
            std::snprintf(r.notes[n], sizeof r.notes[n], "note %d of %d: met at the fair in %d", n + 1, i % 6,
                          1950 + (i + n) % 70);
    }
    testing_support::WriteBook(path, book);
}

double CpuMs() { return bench::CpuSeconds() * 1e3; }

int g_alarm_fd = -1;
void TypeLater(int) {
    ssize_t ignored = write(g_alarm_fd, kPgDn, sizeof kPgDn - 1);
    (void)ignored;
}

// The terminal host with the bench's hands on the keyboard: at each wait for
// a key it notes what has been sent and types the next key into the terminal.
class BenchHost : public pc::Host {
public:
    BenchHost(std::unique_ptr<pc::Host> inner, int master, Result &result, int64_t start_ns)
        : inner_(std::move(inner)), master_(master), result_(result), start_ns_(start_ns) {}

    uint8_t startup_mode() override { return inner_->startup_mode(); }
    int64_t now_ns() override { return inner_->now_ns(); }
    void present(bool force) override { inner_->present(force); }
    void write_stdout(const char *text, std::size_t length) override { inner_->write_stdout(text, length); }
    bool input_lost() override { return inner_->input_lost(); }

    void wait(int64_t deadline_ns, bool for_key, std::vector<pollfd> &fds) override {
        if (for_key) next_key();
        inner_->wait(deadline_ns, for_key, fds);
    }

private:
    void type(const char *keys) {
        ssize_t ignored = write(master_, keys, std::strlen(keys));
        (void)ignored;
    }

    void next_key() {
        uint64_t bytes = pc::terminal_bytes_written(*inner_);
        if (waits_ == 0) {
            // The working screen is up: everything so far is the first frame.
            result_.first_frame_ms = static_cast<double>(now_ns() - start_ns_) / 1e6;
            result_.first_frame_bytes = bytes;
            type(kPgDn);
        } else if (waits_ <= kSteps) {
            result_.steps[waits_ - 1] = bytes - mark_;
            if (waits_ < kSteps) {
                type(kPgDn);
            } else {
                // Nothing typed now: the key comes by timer, and the wait till
                // then should cost no CPU.
                idle_cpu_ = CpuMs();
                idle_start_ = now_ns();
                g_alarm_fd = master_;
                signal(SIGALRM, TypeLater);
                itimerval t{};
                t.it_value.tv_usec = suseconds_t{kIdleWaitMs} * 1000;
                setitimer(ITIMER_REAL, &t, nullptr);
            }
        } else if (waits_ == kSteps + 1) {
            result_.idle_cpu_ms = CpuMs() - idle_cpu_;
            result_.idle_wall_ms = static_cast<double>(now_ns() - idle_start_) / 1e6;
            type(kF10);
        }
        mark_ = bytes;
        ++waits_;
    }

    std::unique_ptr<pc::Host> inner_;
    int master_;
    Result &result_;
    int64_t start_ns_;
    int waits_ = 0;
    uint64_t mark_ = 0;
    double idle_cpu_ = 0;
    int64_t idle_start_ = 0;
};

void RunProgram(int master, int slave, const std::string &program, const char *colorterm, Result &result) {
    int64_t start = bench::NowNs();
    pc::TerminalOptions options;
    options.in_fd = slave;
    options.out_fd = slave;
    options.term = "xterm-256color";
    options.colorterm = colorterm;
    BenchHost host(pc::make_terminal_host(options), master, result, start);
    result.exit_code = bench::RunProgram(host, program);
}

// One round in a child process; the parent keeps the terminal's output drained.
bool Round(const std::string &program, const char *colorterm, Result &result) {
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = 25;
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) return false;
    int report[2];
    if (pipe(report) != 0) return false;
    pid_t child = fork();
    if (child == 0) {
        close(report[0]);
        Result r;
        RunProgram(master, slave, program, colorterm, r);
        ssize_t ignored = write(report[1], &r, sizeof r);
        (void)ignored;
        _exit(0);
    }
    close(report[1]);
    close(slave);
    std::size_t got = 0;
    char buf[65536];
    for (;;) {
        pollfd p[2] = {{master, POLLIN, 0}, {report[0], POLLIN, 0}};
        if (poll(p, 2, 10'000) <= 0) break;
        if (p[0].revents & POLLIN) {
            if (read(master, buf, sizeof buf) <= 0) p[0].fd = -1;
        }
        if (p[1].revents & (POLLIN | POLLHUP)) {
            ssize_t n = read(report[0], reinterpret_cast<char *>(&result) + got, sizeof result - got);
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    close(report[0]);
    close(master);
    return got == sizeof result && result.exit_code == 0;
}

void Report(const char *label, const std::string &program, const char *colorterm) {
    std::vector<double> first_ms, idle_cpu, idle_wall;
    std::vector<uint64_t> first_bytes, steps;
    for (int i = 0; i < kRounds; ++i) {
        Result r;
        if (!Round(program, colorterm, r)) {
            std::printf("%s: round %d failed (exit code %d)\n", label, i, r.exit_code);
            return;
        }
        first_ms.push_back(r.first_frame_ms);
        first_bytes.push_back(r.first_frame_bytes);
        steps.insert(steps.end(), std::begin(r.steps), std::end(r.steps));
        idle_cpu.push_back(r.idle_cpu_ms);
        idle_wall.push_back(r.idle_wall_ms);
    }
    double first = Median(first_ms);
    uint64_t worst = *std::max_element(steps.begin(), steps.end());
    std::printf("%s\n", label);
    std::printf("  start to first frame    %8.2f ms median of %d  (target < 20)   %s\n", first, kRounds,
                first < 20 ? "ok" : "OVER");
    std::printf("  first frame             %8llu bytes\n", static_cast<unsigned long long>(Median(first_bytes)));
    std::printf("  PgDn step               %8llu bytes median, %llu max of %zu  (target < 600)  %s\n",
                static_cast<unsigned long long>(Median(steps)), static_cast<unsigned long long>(worst),
                steps.size(), worst < 600 ? "ok" : "OVER");
    std::printf("  waiting %.0f ms for a key  %8.2f ms CPU\n", Median(idle_wall), Median(idle_cpu));
}

}  // namespace

int main() {
    char pattern[] = "/tmp/talvero-bench-term-XXXXXX";
    std::filesystem::path dir = mkdtemp(pattern);
    WriteBook(dir / "TALVERO.DAT");
    std::string program = (dir / "talvero").string();
    std::printf("book: %d records, TERM=xterm-256color, 80 x 25\n", kRecords);
    Report("16 colours", program, "");
    Report("24-bit colour (COLORTERM=truecolor)", program, "truecolor");
    std::filesystem::remove_all(dir);
    return 0;
}
