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
#include "pc/links/link_tap.h"
#include "pc/machine.h"

extern char **environ;

namespace pc {
namespace {

// Received characters the program has not read yet, and its output not yet
// sent: beyond these the other side waits (the socket fills, or the link is
// read no more).
constexpr std::size_t kHeld = 1 << 20;
constexpr std::size_t kMessagesKept = 64 * 1024;
constexpr std::size_t kChunk = 64 * 1024;  // handed to the link per look

int g_com = -1;  // the port whose line is lent, or -1

// The tap behind the lent port, looked up each time: whoever replaces the
// port's link (a test, the machine switched off) takes the tap with it.
LinkTap *tap() { return g_com < 0 ? nullptr : dynamic_cast<LinkTap *>(&com_port(g_com).link()); }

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
    std::string to_program, from_program, messages, unread;
    // What the screen has not let through yet, and the screen.
    std::string screened;
    InputScreen screen = nullptr;
    void *screen_context = nullptr;
    bool refused = false;

    // The line is the UART's device still; the program brings only its own
    // descriptors into the waits.
    void advance(int64_t) override {}
    void add_pollfds(std::vector<pollfd> &fds) override {
        if (sock >= 0) {
            short events = 0;
            if (!out_ended && from_program.size() < kHeld) events |= POLLIN;
            if (!to_program.empty()) events |= POLLOUT;
            if (events) fds.push_back(pollfd{sock, events, 0});
        }
        if (err >= 0) fds.push_back(pollfd{err, POLLIN, 0});
    }

    bool running() const { return pid > 0 && status < 0; }

    bool finished() const { return !running() && out_ended && from_program.empty(); }

    void pump(LinkTap &line) {
        sync();
        reap(WNOHANG);
        if (running()) from_line(line);  // after its end, what arrives is the caller's
        to_socket();
        from_socket();
        from_stderr();
        ModemInputs in = line.inputs();
        if (in.dcd) had_carrier = true;
        else if (had_carrier && running()) {
            carrier_lost = true;
            end_program();
            return;
        }
        if (in.cts) to_line(line);
    }

    void from_line(LinkTap &line) {
        uint8_t buffer[4096];
        while (to_program.size() + screened.size() < kHeld) {
            std::size_t n = line.read(buffer, std::min(sizeof buffer, kHeld - to_program.size() - screened.size()));
            if (n == 0) break;
            screened.append(reinterpret_cast<const char *>(buffer), n);
        }
        admit();
    }

    // What the screen lets through goes on to the program; a refusal ends it
    // before it reads any of what is refused.
    void admit() {
        if (screened.empty()) return;
        long pass = static_cast<long>(screened.size());
        if (screen) pass = screen(screen_context, reinterpret_cast<const uint8_t *>(screened.data()), screened.size());
        if (pass < 0) {
            refused = true;
            end_program();
            return;
        }
        std::size_t n = std::min(static_cast<std::size_t>(pass), screened.size());
        to_program.append(screened, 0, n);
        screened.erase(0, n);
    }

    void to_line(LinkTap &line) {
        int64_t now = now_ns();
        std::size_t n = std::min(kChunk, from_program.size());
        for (std::size_t i = 0; i < n; ++i) line.send(static_cast<uint8_t>(from_program[i]), now);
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

    // What reached the program's input and it never read, oldest first: what
    // still lies in its end of the socket, then what had not gone in yet.
    void take_unread() {
        char buffer[4096];
        ssize_t n;
        unread.clear();
        while (peer >= 0 && (n = ::recv(peer, buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
            unread.append(buffer, static_cast<std::size_t>(n));
        unread += to_program;
        unread += screened;
        to_program.clear();
        screened.clear();
    }

    void kill_now() {
        if (!running()) return;
        ::kill(-pid, SIGKILL);  // its session's process group, helpers included
        ::kill(pid, SIGKILL);
        reap(0);
    }

    void end_program() {
        kill_now();
        from_program.clear();
        to_program.clear();
        screened.clear();
        unread.clear();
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
InputScreen g_next_screen = nullptr;
void *g_next_context = nullptr;

void attach() {
    if (!g_attached) attach_device(g_program);
    g_attached = true;
}

void detach() {
    if (g_attached) detach_device(g_program);
    g_attached = false;
}

}  // namespace

void line_lend(int com) {
    line_return();
    g_com = com & 3;
    Uart16550 &uart = com_port(g_com);
    // Lent and given back at once: a character being shifted in lands in the
    // FIFO now, and nothing follows it into the UART while the tap diverts.
    std::unique_ptr<Link> link = uart.lend_link();
    auto *existing = dynamic_cast<LinkTap *>(link.get());
    std::unique_ptr<LinkTap> t;
    if (existing) t.reset(static_cast<LinkTap *>(link.release()));
    else t = std::make_unique<LinkTap>(std::move(link));
    t->divert(true);
    uart.give_back_link(std::move(t));
}

std::size_t line_read(uint8_t *buffer, std::size_t size) {
    LinkTap *t = tap();
    return t ? t->read(buffer, size) : 0;
}

std::size_t line_waiting() {
    LinkTap *t = tap();
    return t ? t->waiting() : 0;
}

void line_write(const uint8_t *bytes, std::size_t count) {
    LinkTap *t = tap();
    if (!t) return;
    int64_t now = now_ns();
    for (std::size_t i = 0; i < count; ++i) t->send(bytes[i], now);
}

void line_give_back(const uint8_t *bytes, std::size_t count) {
    if (LinkTap *t = tap()) t->give_back(bytes, count);
}

bool line_carrier() {
    LinkTap *t = tap();
    return t && t->inputs().dcd;
}

void line_return() {
    g_program.end_program();
    detach();
    if (LinkTap *t = tap()) {
        t->divert(false);
        // Nothing given back: the link goes back as it was found. Otherwise the
        // tap stays in its place until the next loan, passing all through.
        if (t->given_back() == 0) {
            Uart16550 &uart = com_port(g_com);
            std::unique_ptr<Link> link = uart.lend_link();
            uart.give_back_link(static_cast<LinkTap *>(link.get())->release());
        }
    }
    g_com = -1;
}

int exec_start(const char *const *argv, const char *dir, const uint8_t *first, std::size_t count) {
    PortProgram &p = g_program;
    // One still running is ended first.
    p.end_program();
    detach();
    p.pid = -1;
    p.status = -1;
    p.out_ended = p.carrier_lost = p.had_carrier = p.refused = false;
    p.messages.clear();
    p.screen = g_next_screen;
    p.screen_context = g_next_context;
    g_next_screen = nullptr;
    g_next_context = nullptr;
    if (!tap()) return -1;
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
    p.screened.assign(reinterpret_cast<const char *>(first), count);
    p.admit();
    attach();
    return 0;
}

bool exec_run(unsigned ms) {
    PortProgram &p = g_program;
    LinkTap *line = tap();
    if (p.pid <= 0 || !line || !g_attached) return false;
    int64_t deadline = now_ns() + static_cast<int64_t>(ms) * 1'000'000;
    for (;;) {
        p.pump(*line);
        if (p.finished()) {
            p.take_unread();
            p.close_all();
            detach();
            return false;
        }
        if (bios_key_ready() || now_ns() >= deadline) return true;
        // More for a link that takes it: no wait.
        if (!p.from_program.empty() && line->inputs().cts) continue;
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

void exec_hand_back_unread() {
    std::string &u = g_program.unread;
    line_give_back(reinterpret_cast<const uint8_t *>(u.data()), u.size());
    u.clear();
}

bool exec_carrier_lost() { return g_program.carrier_lost; }

void exec_screen(InputScreen screen, void *context) {
    g_next_screen = screen;
    g_next_context = context;
}

bool exec_refused() { return g_program.refused; }

void exec_stop() {
    g_program.from_stderr();
    g_program.end_program();
    detach();
}

void exec_end_session() {
    PortProgram &p = g_program;
    p.from_stderr();
    p.kill_now();
    p.take_unread();
    p.from_program.clear();
    p.out_ended = true;
    p.close_all();
    detach();
}

int exec_status() { return g_program.status; }

}  // namespace pc
