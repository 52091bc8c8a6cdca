// The real program on a pseudo-terminal of its own, in a folder of the test's:
// keys typed as an xterm sends them, its output read away as it comes.
#ifndef TESTS_RECORDS_REAL_PROGRAM_H
#define TESTS_RECORDS_REAL_PROGRAM_H

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

// Keys as an xterm sends them.
inline const std::string kF1 = "\x1bOP", kF2 = "\x1bOQ", kF3 = "\x1bOR", kF5 = "\x1b[15~", kCtrlY = "\x19",
                         kHome = "\x1bOH", kEnd = "\x1bOF", kPgDn = "\x1b[6~";

inline std::filesystem::path ProgramPath() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "talvero";
}

class RealProgram {
public:
    // Starts the program as `dir`/talvero, so that its files are those of `dir`.
    RealProgram(const std::filesystem::path &dir, const std::vector<std::string> &env = {}) {
        winsize ws{};
        ws.ws_col = 80;
        ws.ws_row = 25;
        std::string program = ProgramPath().string();
        std::string name = (dir / "talvero").string();
        pid_ = forkpty(&master_, nullptr, nullptr, &ws);
        if (pid_ == 0) {
            if (chdir(dir.c_str()) != 0) _exit(120);
            setenv("TERM", "xterm", 1);
            for (const std::string &e : env) putenv(const_cast<char *>(e.c_str()));
            execl(program.c_str(), name.c_str(), static_cast<char *>(nullptr));
            _exit(121);
        }
    }
    ~RealProgram() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            Reap();
        }
        if (master_ >= 0) close(master_);
    }
    RealProgram(const RealProgram &) = delete;
    RealProgram &operator=(const RealProgram &) = delete;

    bool started() const { return pid_ > 0 && master_ >= 0; }

    // Reads what the program writes for `ms` milliseconds, or until `until`
    // appears in it (then true).
    bool Pump(int ms, const std::string &until = "") {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            if (!until.empty() && output_.find(until) != std::string::npos) return true;
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char buf[8192];
            ssize_t n = read(master_, buf, sizeof buf);
            if (n <= 0) return false;
            output_.append(buf, static_cast<size_t>(n));
            if (output_.size() > (1u << 20)) output_.erase(0, output_.size() - 4096);
        }
    }
    // Waits until something was drawn: the program is reading keys.
    bool WaitUntilDrawn() { return Pump(5000, "Name:"); }
    void ClearOutput() { output_.clear(); }
    const std::string &output() const { return output_; }

    void Type(const std::string &keys) {
        size_t done = 0;
        while (done < keys.size()) {
            ssize_t n = write(master_, keys.data() + done, keys.size() - done);
            if (n <= 0) return;
            done += static_cast<size_t>(n);
        }
    }

    void Kill() {
        kill(pid_, SIGKILL);
        Reap();
    }
    // The wait status, once it has ended.
    int Reap() {
        int status = 0;
        if (pid_ > 0) waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int master_ = -1;
    std::string output_;
};

}  // namespace testing_support

#endif
