// SSH calls through the built-in modem beside OpenSSH's own client, both on
// a pseudo-terminal against the same private sshd on 127.0.0.1:
//
// - Ctrl-C during `yes`: from the Ctrl-C to the far end's prompt, the median
//   of three (the program's line runs at 115 200 bps; ssh's channel window
//   is 2 MB, the program's a few kilobytes);
// - receiving: CPU microseconds a received byte, 100 000 bytes of text (the
//   program at the line's pace, ssh as fast as the terminal reads).
//
// Target: the prompt back within 1 s. Needs root (sshd) and openssh-server;
// skips, saying so, otherwise.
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
#include <sstream>
#include <string>
#include <vector>

#include "measure.h"
#include "support/loopback.h"

namespace fs = std::filesystem;

namespace {

constexpr long kBytes = 100000;

// True only if the shell ran and the command exited with 0; a failure to start the shell also
// counts as false.
bool Run(const std::string &command) { return std::system(command.c_str()) == 0; }

// The first number in schedstat is the time spent on the CPU in nanoseconds. If the file cannot be
// opened, the result stays -1.
int64_t CpuNs(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
    int64_t ns = -1;
    in >> ns;
    return ns;
}

// A child process on its own pseudo-terminal. `out` keeps everything read so far and is never
// trimmed, because callers hold positions in it. There is no destructor, so Stop has to be called
// to end the child and close the master side.
struct OnPty {
    pid_t pid = -1;
    int master = -1;
    std::string out;

    void Start(const std::vector<std::string> &args, const fs::path &dir, const std::string &home) {
        winsize ws{};
        ws.ws_col = 80;
        ws.ws_row = 25;
        pid = ::forkpty(&master, nullptr, nullptr, &ws);
        if (pid == 0) {
            // The child leaves through _exit so that it neither runs the parent's exit handlers
            // nor flushes its copied stdio buffers a second time.
            if (::chdir(dir.c_str()) != 0) _exit(126);
            ::setenv("TERM", "xterm-256color", 1);
            ::setenv("HOME", home.c_str(), 1);
            ::setenv("LANG", "C.UTF-8", 1);
            ::unsetenv("SSH_AUTH_SOCK");
            // The pointers borrow the strings in `args`, which stay alive until execv replaces the
            // process; execv needs the closing null.
            std::vector<char *> argv;
            argv.reserve(args.size() + 1);
            for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            _exit(127);
        }
    }
    void Type(const std::string &keys) const {
        ssize_t ignored = ::write(master, keys.data(), keys.size());
        (void)ignored;
    }
    // Reads until `text` shows after `from`, at most `ms`; its position, or npos.
    std::size_t WaitFor(const std::string &text, std::size_t from, int ms) {
        int64_t end = bench::NowNs() + int64_t{ms} * 1'000'000;
        for (;;) {
            // Searching comes before reading, so text that has already arrived is found at once.
            // The whole stretch after `from` is searched again each time, since a match may be
            // split between two reads.
            std::size_t at = out.find(text, from);
            if (at != std::string::npos) return at;
            int64_t left = (end - bench::NowNs()) / 1'000'000;
            if (left <= 0) return std::string::npos;
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(std::min<int64_t>(left, 100))) > 0) {
                char buffer[65536];
                ssize_t n = ::read(master, buffer, sizeof buffer);
                // On Linux the read fails once the child has gone and its side is closed, which
                // ends the wait early instead of running to the deadline.
                if (n <= 0) return std::string::npos;
                out.append(buffer, static_cast<std::size_t>(n));
            }
        }
    }
    // SIGKILL cannot be ignored, so the waitpid that collects the child does not hang on a
    // stubborn program. Resetting both fields makes a second call harmless.
    void Stop() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (master >= 0) ::close(master);
        pid = master = -1;
    }
};

// `ok` turns true only after both measurements are done; -1 marks a value not measured.
struct Result {
    bool ok = false;
    double ctrl_c_s = -1;
    double us_per_byte = -1;
};

// Logged in at the far end's shell: Ctrl-C thrice, then the stream.
Result Measure(OnPty &client) {
    Result r;
    // A prompt that the echo of its own command does not show.
    client.Type("PS1=READY$((6*7))'> '\r");
    // The shell expands $((6*7)) to 42, while the echoed command still shows the unexpanded text,
    // so this match proves that the shell has answered.
    if (client.WaitFor("READY42>", 0, 10000) == std::string::npos) return r;
    std::vector<double> times;
    for (int i = 0; i < 3; ++i) {
        client.Type("yes\r");
        // `yes` prints only "y" lines, so this wait is meant to run out: it reads the flood for
        // 1.5 s.
        client.WaitFor("never", client.out.size(), 1500);  // the flood under way
        // Taken before Ctrl-C is sent, so an earlier prompt cannot match. Output still queued from
        // the flood has to be read before the new prompt is found, and so counts in the time.
        std::size_t from = client.out.size();
        int64_t start = bench::NowNs();
        client.Type("\x03");
        if (client.WaitFor("READY42>", from, 60000) == std::string::npos) return r;
        times.push_back(double(bench::NowNs() - start) / 1e9);
    }
    r.ctrl_c_s = bench::Median(times);
    std::size_t from = client.out.size();
    // Read before the command is typed, so the cost of its echo is included too.
    int64_t cpu = CpuNs(client.pid);
    client.Type("head -c " + std::to_string(kBytes) + " /dev/zero | tr '\\0' x; echo; echo DONE$((1+1))\r");
    if (client.WaitFor("DONE2", from + 20, 60000) == std::string::npos) return r;
    // Nanoseconds become microseconds and are shared over kBytes: 50,000,000 ns is 50,000 us, or
    // 0.5 us a byte. The few bytes of echo and prompt are not in the divisor.
    r.us_per_byte = double(CpuNs(client.pid) - cpu) / 1e3 / double(kBytes);
    r.ok = true;
    return r;
}

void Print(const char *who, const Result &r) {
    if (!r.ok) {
        std::printf("  %-28s did not finish\n", who);
        return;
    }
    std::printf("  %-28s Ctrl-C to prompt %6.3f s   receiving %6.3f us CPU a byte\n", who, r.ctrl_c_s, r.us_per_byte);
}

}  // namespace

int main() {
    // A skip returns 0, so a machine without these tools does not report a failure.
    if (::geteuid() != 0 || ::access("/usr/sbin/sshd", X_OK) != 0 || Run("command -v ssh >/dev/null") == false) {
        std::printf("bench_ssh: skipped (needs root, openssh-server and openssh-client)\n");
        return 0;
    }
    char tmpl[] = "/tmp/talvero-bench-ssh.XXXXXX";
    if (!::mkdtemp(tmpl)) return 1;
    fs::path dir = tmpl;
    std::string home = (dir / "home").string();
    fs::create_directories(dir / "home/.ssh");
    fs::create_directories("/run/sshd");
    std::string d = dir.string();
    // The keys have no passphrase, as nobody is there to type one. The client's public key becomes
    // the server's whole list of accepted keys.
    if (!Run("ssh-keygen -q -t ed25519 -N '' -f " + d + "/host && ssh-keygen -q -t ed25519 -N '' -f " + home +
             "/.ssh/id_ed25519 && cp " + home + "/.ssh/id_ed25519.pub " + d + "/authorized_keys"))
        return 1;
    // The listener is opened only to obtain a free port number and closed at once, so that sshd
    // can bind it.
    uint16_t port = 0;
    ::close(testing_support::ListenOnLoopback(port));
    // StrictModes is off because the key list lies below /tmp, which other users can write to, and
    // sshd would otherwise refuse it. The temporary stream closes at the end of the statement, so
    // the file is complete before sshd starts.
    std::ofstream(d + "/sshd_config") << "ListenAddress 127.0.0.1\nHostKey " << d << "/host\nPidFile " << d
                                      << "/sshd.pid\nAuthorizedKeysFile " << d
                                      << "/authorized_keys\nUsePAM no\nStrictModes no\nPermitRootLogin yes\n"
                                      << "PasswordAuthentication no\nKbdInteractiveAuthentication no\nPrintMotd no\n";
    {
        std::ifstream pub(d + "/host.pub");
        std::string type, key;
        pub >> type >> key;
        // A port other than 22 needs the [host]:port form. Only the key's type and body are
        // copied, without its trailing comment.
        std::ofstream(home + "/.ssh/known_hosts") << "[127.0.0.1]:" << port << " " << type << " " << key << "\n";
    }
    pid_t sshd = ::fork();
    if (sshd == 0) {
        // -D keeps sshd in the foreground, so the forked pid is the daemon's own and the SIGTERM
        // at the end reaches it.
        execl("/usr/sbin/sshd", "/usr/sbin/sshd", "-D", "-f", (d + "/sshd_config").c_str(), "-p", std::to_string(port).c_str(),
              "-E", (d + "/sshd.log").c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    // Up to 200 tries with 20 ms pauses, at least 4 s in all if the port never shows as listening;
    // after that the run goes on regardless.
    for (int i = 0; i < 200 && !Run("ss -ltn | grep -q '127.0.0.1:" + std::to_string(port) + " '"); ++i) ::usleep(20000);

    // The program, copied beside its book as it keeps its files.
    fs::copy_file(TALVERO_PROGRAM, dir / "talvero");
    {
        // One zero-filled 384-byte record: the name is at offset 0 and the address to call is in
        // the fifth 34-byte field, at offset 136.
        char record[384] = {};
        std::snprintf(record, 34, "SSH Host");
        std::snprintf(record + 4 * 34, 34, "ssh:root@127.0.0.1:%d", port);
        std::ofstream(dir / "TALVERO.DAT", std::ios::binary).write(record, sizeof record);
    }
    std::printf("bench_ssh: Ctrl-C during yes, and %ld bytes received, through SSH at 115 200 bps\n", kBytes);
    OnPty program;
    program.Start({(dir / "talvero").string()}, dir, home);
    Result mine;
    if (program.WaitFor("SSH Host", 0, 5000) != std::string::npos) {
        // This is F7 as xterm sends it. The "~#" awaited next is the end of root's shell prompt at
        // the far end.
        program.Type("\x1b[18~");
        if (program.WaitFor("~#", 0, 10000) != std::string::npos) mine = Measure(program);
    }
    if (!mine.ok && std::getenv("BENCH_SSH_DEBUG")) std::fwrite(program.out.data(), 1, program.out.size(), stderr);
    // Stopped before ssh starts, so the two clients do not compete for the CPU.
    program.Stop();
    Print("talvero (built-in modem)", mine);

    OnPty ssh;
    // OpenSSH looks up the home directory in the password database and not in HOME, so the key and
    // known hosts files are named outright. BatchMode makes it fail instead of asking a question.
    ssh.Start({"/usr/bin/ssh", "-F", "/dev/null", "-tt", "-o", "UserKnownHostsFile=" + home + "/.ssh/known_hosts",
               "-o", "IdentityFile=" + home + "/.ssh/id_ed25519", "-o", "BatchMode=yes", "-p", std::to_string(port),
               "root@127.0.0.1"},
              dir, home);
    Result theirs;
    if (ssh.WaitFor("~#", 0, 10000) != std::string::npos) theirs = Measure(ssh);
    ssh.Stop();
    Print("ssh (OpenSSH client)", theirs);
    if (mine.ok) std::printf("  target: the prompt back within 1 s: %s\n", mine.ctrl_c_s <= 1.0 ? "met" : "MISSED");

    ::kill(sshd, SIGTERM);
    ::waitpid(sshd, nullptr, 0);
    fs::remove_all(dir);
    return 0;
}
