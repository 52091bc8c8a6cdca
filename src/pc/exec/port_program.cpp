#include "pc/exec/port_program.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "pc/bios/keyboard.h"
#include "pc/board/ports.h"
#include "pc/board/uart16550.h"
#include "pc/links/link.h"
#include "pc/machine.h"

extern char **environ;

namespace pc {
namespace {

// Received characters the program has not read yet, and its output not yet
// sent: beyond these the other side waits (the socket fills, or the UART's
// FIFO is read no more).
constexpr std::size_t kHeld = 1 << 20;
constexpr std::size_t kMessagesKept = 64 * 1024;
constexpr std::size_t kChunk = 64 * 1024;  // handed to the link per look

class PortProgram : public Device {
public:
    pid_t pid = -1;
    int sock = -1;  // the program's standard input and output
    int peer = -1;  // the program's end of it, kept to take back what it never read
    int err = -1;   // its standard error
    int status = -1;
    bool out_ended = false;
    bool carrier_lost = false;
    bool had_carrier = false;
    int com = 0;
    std::unique_ptr<Link> link;
    std::size_t link_fds = 0;
    std::string to_program, from_program, messages;

    void advance(int64_t now_ns) override {
        if (link) link->advance(now_ns);
    }
    int64_t next_event_ns() const override { return link ? link->next_event_ns() : kNever; }
    int64_t wake_by_ns() const override { return link ? link->wake_by_ns() : kNever; }

    void add_pollfds(std::vector<pollfd> &fds) override {
        std::size_t first = fds.size();
        if (link) link->add_pollfds(fds);
        link_fds = fds.size() - first;
        if (sock >= 0) {
            short events = 0;
            if (!out_ended && from_program.size() < kHeld) events |= POLLIN;
            if (!to_program.empty()) events |= POLLOUT;
            if (events) fds.push_back(pollfd{sock, events, 0});
        }
        if (err >= 0) fds.push_back(pollfd{err, POLLIN, 0});
    }

    void pollfds_ready(const pollfd *fds, std::size_t count, int64_t now_ns) override {
        if (link) link->pollfds_ready(fds, std::min(count, link_fds), now_ns);
    }

    bool running() const { return pid > 0 && status < 0; }

    bool finished() const { return !running() && out_ended && from_program.empty(); }

    void pump() {
        sync();
        reap(WNOHANG);
        if (running()) from_line();  // after its end, what arrives is the caller's
        to_socket();
        from_socket();
        from_stderr();
        ModemInputs in = link->inputs();
        if (in.dcd) had_carrier = true;
        else if (had_carrier && running()) {
            carrier_lost = true;
            end_program();
            return;
        }
        if (in.cts) to_line();
    }

    void from_line() {
        RxItem item;
        while (to_program.size() < kHeld && link->receive(item)) {
            to_program.push_back(static_cast<char>(item.byte));
        }
    }

    void to_line() {
        int64_t now = now_ns();
        std::size_t n = std::min(kChunk, from_program.size());
        for (std::size_t i = 0; i < n; ++i) link->transmit(static_cast<uint8_t>(from_program[i]), now);
        from_program.erase(0, n);
    }

    void to_socket() {
        if (sock < 0 || to_program.empty()) return;
        ssize_t n = ::send(sock, to_program.data(), to_program.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) to_program.erase(0, static_cast<std::size_t>(n));
        else if (n < 0 && errno != EAGAIN && errno != EINTR) to_program.clear();  // no reader any more
    }

    void from_socket() {
        char buffer[4096];
        while (sock >= 0 && !out_ended && from_program.size() < kHeld) {
            ssize_t n = ::recv(sock, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0) {
                from_program.append(buffer, static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            // With the program gone, nothing more can come.
            if (n < 0 && errno == EAGAIN && running()) return;
            out_ended = true;
        }
    }

    void from_stderr() {
        char buffer[1024];
        while (err >= 0) {
            ssize_t n = ::read(err, buffer, sizeof buffer);
            if (n > 0) {
                messages.append(buffer, static_cast<std::size_t>(n));
                if (messages.size() > kMessagesKept) messages.erase(0, messages.size() - kMessagesKept);
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
            ::close(err);
            err = -1;
        }
    }

    void reap(int options) {
        if (pid <= 0 || status >= 0) return;
        int st = 0;
        pid_t r;
        do r = ::waitpid(pid, &st, options);
        while (r < 0 && errno == EINTR);
        if (r != pid) return;
        status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + (WIFSIGNALED(st) ? WTERMSIG(st) : 0);
    }

    // What reached the program's input and it never read, oldest first.
    void take_unread() {
        char buffer[4096];
        std::string unread;
        ssize_t n;
        while (peer >= 0 && (n = ::recv(peer, buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
            unread.append(buffer, static_cast<std::size_t>(n));
        unread += to_program;
        to_program = std::move(unread);
    }

    void end_program() {
        if (running()) {
            ::kill(-pid, SIGKILL);  // its session's process group, helpers included
            ::kill(pid, SIGKILL);
            reap(0);
        }
        from_program.clear();
        to_program.clear();
        out_ended = true;
        close_all();
    }

    void close_all() {
        for (int *fd : {&sock, &peer, &err}) {
            if (*fd >= 0) ::close(*fd);
            *fd = -1;
        }
    }
};

PortProgram g_program;
bool g_attached = false;

void attach() {
    if (!g_attached) attach_device(g_program);
    g_attached = true;
}

// The program is done with the port: the link goes back behind the UART.
void detach() {
    if (g_attached) detach_device(g_program);
    g_attached = false;
    if (g_program.link) com_port(g_program.com).give_back_link(std::move(g_program.link));
}

}  // namespace

int exec_start(int com, const char *const *argv, const char *dir, const uint8_t *first, std::size_t count) {
    PortProgram &p = g_program;
    // One still running is ended, and its link given back, first.
    p.end_program();
    detach();
    p.pid = -1;
    p.status = -1;
    p.out_ended = p.carrier_lost = p.had_carrier = false;
    p.messages.clear();
    int sv[2], ev[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return -1;
    if (::pipe2(ev, O_CLOEXEC) != 0) {
        ::close(sv[0]), ::close(sv[1]);
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, sv[1], 0);
    posix_spawn_file_actions_adddup2(&actions, sv[1], 1);
    posix_spawn_file_actions_adddup2(&actions, ev[1], 2);
    posix_spawn_file_actions_addchdir_np(&actions, dir);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int s : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGTSTP}) sigaddset(&defaults, s);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid;
    int rc = posix_spawnp(&pid, argv[0], &actions, &attr, const_cast<char *const *>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(ev[1]);
    if (rc != 0) {
        ::close(sv[0]), ::close(sv[1]), ::close(ev[0]);
        errno = rc;
        return -1;
    }
    ::fcntl(ev[0], F_SETFL, O_NONBLOCK);
    p.pid = pid;
    p.sock = sv[0];
    p.peer = sv[1];  // blocking, as the program's own: it shares the flags
    p.err = ev[0];
    p.com = com & 3;
    p.to_program.assign(reinterpret_cast<const char *>(first), count);

    // The driver's own set-up: no interrupts, DTR and RTS on; what the UART
    // holds already is the program's, then the line is.
    uint16_t base = kComBase[p.com];
    outportb(base + uart_reg::ier, 0x00);
    outportb(base + uart_reg::mcr, uart_bit::MCR_DTR | uart_bit::MCR_RTS);
    // Lent first: a character still being shifted in lands in the FIFO then.
    p.link = com_port(p.com).lend_link();
    while (inportb(base + uart_reg::lsr) & uart_bit::LSR_DR)
        p.to_program.push_back(static_cast<char>(inportb(base + uart_reg::rbr)));
    attach();
    return 0;
}

bool exec_run(unsigned ms) {
    PortProgram &p = g_program;
    if (p.pid <= 0 || !p.link) return false;
    int64_t deadline = now_ns() + static_cast<int64_t>(ms) * 1'000'000;
    for (;;) {
        p.pump();
        if (p.finished()) {
            p.take_unread();
            p.close_all();
            detach();
            return false;
        }
        if (bios_key_ready() || now_ns() >= deadline) return true;
        // More for a link that takes it: no wait.
        if (!p.from_program.empty() && p.link->inputs().cts) continue;
        nap(deadline);
    }
}

std::size_t exec_take_messages(char *buffer, std::size_t size) {
    if (size == 0) return 0;
    std::string &m = g_program.messages;
    std::size_t n = std::min(size - 1, m.size());
    std::memcpy(buffer, m.data(), n);
    buffer[n] = '\0';
    m.erase(0, n);
    return n;
}

std::size_t exec_take_unread(uint8_t *buffer, std::size_t size) {
    std::string &u = g_program.to_program;
    std::size_t n = std::min(size, u.size());
    std::copy_n(u.begin(), n, buffer);  // bytes, not text
    u.erase(0, n);
    return n;
}

bool exec_carrier_lost() { return g_program.carrier_lost; }

void exec_stop() {
    g_program.from_stderr();
    g_program.end_program();
    detach();
}

int exec_status() { return g_program.status; }


}  // namespace pc
