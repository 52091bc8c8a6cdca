// The processes the benches measure, each on a pseudo-terminal of 80 x 25:
// the program itself (run in process on the terminal host, in a child) and
// the peers found on PATH.
#ifndef BENCH_ON_PTY_H
#define BENCH_ON_PTY_H

#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pc/host/tty_host.h"
#include "pc/links/com_config.h"
#include "run_program.h"

namespace bench {

// A child on its pseudo-terminal, `master` the terminal's side.
struct PtyChild {
    pid_t pid = -1;
    int master = -1;

    void Type(const char *keys) const {
        ssize_t ignored = ::write(master, keys, std::strlen(keys));
        (void)ignored;
    }
    void Stop() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (master >= 0) ::close(master);
        pid = master = -1;
    }
};

inline winsize Size() {
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = 25;
    return ws;
}

// The program in `dir`, COM1 attached as `com1` says.
inline PtyChild StartProgram(const std::filesystem::path &dir, const pc::ComSetting &com1) {
    PtyChild p;
    winsize ws = Size();
    p.pid = ::forkpty(&p.master, nullptr, nullptr, &ws);
    if (p.pid == 0) {
        pc::TerminalOptions options;
        options.term = "xterm-256color";
        options.colorterm = "";
        options.handle_signals = false;
        std::unique_ptr<pc::Host> host = pc::make_terminal_host(options);
        pc::ComLinks links;
        links[0] = pc::make_link(com1);
        RunProgram(*host, (dir / "talvero").string(), std::move(links));
        _exit(0);
    }
    return p;
}

// Another program, found on PATH, with TERM set; nullopt when it is not there.
inline std::optional<PtyChild> StartPeer(const std::vector<std::string> &args, const char *term) {
    if (std::system(("command -v " + args[0] + " >/dev/null 2>&1").c_str()) != 0) return std::nullopt;
    PtyChild p;
    winsize ws = Size();
    p.pid = ::forkpty(&p.master, nullptr, nullptr, &ws);
    if (p.pid == 0) {
        ::setenv("TERM", term, 1);
        std::vector<char *> argv;
        argv.reserve(args.size() + 1);
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        _exit(127);
    }
    return p;
}

}  // namespace bench

#endif
