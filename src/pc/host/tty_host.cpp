/*
 * Runs the text display and the keyboard on a real terminal. It first probes without changing
 * anything, takes the terminal over in raw mode at the first present() or wait() that needs it,
 * and gives it back on destruction or on a fatal signal. Screen output collects in out_ until
 * flush() writes it; input is read in wait(), decoded, and pushed as keys. The handlers for
 * hang-up, resize and continue only set flags in g_signal and wake the poll through a pipe, and
 * handle_signals() does the work later, outside the handler.
 */
#include "pc/host/tty_host.h"

#include <tickit.h>
extern "C" {  // unibilium.h declares no C linkage of its own
#include <unibilium.h>
}

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>

#include "pc/bios/keyboard.h"
#include "pc/host/tty_keys.h"
#include "pc/host/tty_screen.h"
#include "pc/bios/video.h"

namespace pc {
namespace {

// libtickit's terminfo driver refuses a terminal that lacks some of the
// strings it could use (a VT100 has no insert-character), though this host
// only moves the cursor, clears, and shows or hides the cursor. The ECMA-48
// forms stand in for the missing ones.
const char *terminfo_fallback(const char *name, const char *value, void *) {
    // The terminal's own string wins; a name outside the table stays missing.
    if (value) return value;
    static const struct {
        const char *name;
        const char *value;
    } kFallbacks[] = {
        {"row_address", "\x1b[%i%p1%dd"},
        {"column_address", "\x1b[%i%p1%dG"},
        {"parm_up_cursor", "\x1b[%p1%dA"},
        {"parm_down_cursor", "\x1b[%p1%dB"},
        {"parm_right_cursor", "\x1b[%p1%dC"},
        {"parm_left_cursor", "\x1b[%p1%dD"},
        {"parm_ich", "\x1b[%p1%d@"},
        {"insert_character", "\x1b[@"},
        {"parm_dch", "\x1b[%p1%dP"},
        {"delete_character", "\x1b[P"},
        {"parm_insert_line", "\x1b[%p1%dL"},
        {"insert_line", "\x1b[L"},
        {"parm_delete_line", "\x1b[%p1%dM"},
        {"delete_line", "\x1b[M"},
        {"erase_chars", "\x1b[%p1%dX"},
        {"change_scroll_region", "\x1b[%i%p1%d;%p2%dr"},
        {"exit_attribute_mode", "\x1b[m"},
        {"set_a_foreground", "\x1b[3%p1%dm"},
        {"set_a_background", "\x1b[4%p1%dm"},
        {"cursor_normal", "\x1b[?25h"},
        {"cursor_invisible", "\x1b[?25l"},
    };
    for (const auto &f : kFallbacks) {
        if (std::strcmp(f.name, name) == 0) return f.value;
    }
    return nullptr;
}

const TickitTermBuilder::TickitTerminfoHook kTerminfoHook{terminfo_fallback, nullptr};

// What the signal handlers need; plain data, set up before they are installed.
struct SignalState {
    int in_fd = -1;
    int out_fd = -1;
    int wake_fd = -1;
    // A fixed array, because a signal handler must not allocate or touch a std::string that may be
    // half changed.
    char restore[256] = {};
    std::size_t restore_length = 0;
    termios original{};
    bool have_original = false;
    // Set by a handler and cleared by handle_signals(); volatile sig_atomic_t is a type the
    // language lets a handler write.
    volatile sig_atomic_t hangup = 0;
    volatile sig_atomic_t resized = 0;
    volatile sig_atomic_t continued = 0;
};
// One set for the whole process, as handlers get no object pointer: it serves one host at a time.
SignalState g_signal;

// Signals that end the program: the terminal is given back first. The faults
// among them run on a stack of their own, for a stack that overflowed.
constexpr int kFatalSignals[] = {SIGTERM, SIGINT, SIGQUIT, SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
// saved_actions_ follows this order, so installing and removing must walk the same array.
constexpr int kWatchedSignals[] = {SIGTERM, SIGINT, SIGQUIT, SIGSEGV, SIGBUS, SIGILL,
                                   SIGFPE,  SIGABRT, SIGHUP, SIGWINCH, SIGCONT};
alignas(16) char g_fault_stack[64 * 1024];

// The pipe does not block: when it is full the byte is dropped, and those already in it wake the
// poll just as well.
void wake() {
    if (g_signal.wake_fd >= 0) {
        char c = 0;
        ssize_t ignored = ::write(g_signal.wake_fd, &c, 1);
        (void)ignored;
    }
}

void on_fatal_signal(int sig) {
    // Only async-signal-safe calls: the restore string was prepared beforehand.
    int saved = errno;
    if (g_signal.out_fd >= 0 && g_signal.restore_length > 0) {
        ssize_t ignored = ::write(g_signal.out_fd, g_signal.restore, g_signal.restore_length);
        (void)ignored;
    }
    // TCSANOW does not wait for output to drain, unlike the TCSADRAIN in give_back(), so a stalled
    // terminal cannot hold up this step.
    if (g_signal.have_original) tcsetattr(g_signal.in_fd, TCSANOW, &g_signal.original);
    errno = saved;
    raise(sig);  // installed with SA_RESETHAND | SA_NODEFER: the default action now
}

void on_hangup(int) {
    g_signal.hangup = 1;
    wake();
}

void on_resize(int) {
    g_signal.resized = 1;
    wake();
}

void on_continue(int) {
    g_signal.continued = 1;
    wake();
}

std::string env_or_empty(const char *name) {
    const char *v = std::getenv(name);
    return v ? v : "";
}

class TerminalHost : public Host {
public:
    // An option left unset comes from the environment or the locale; one that is set is used even
    // when empty, and an empty terminal type is then refused by probe_mode().
    explicit TerminalHost(const TerminalOptions &options)
        : in_fd_(options.in_fd),
          out_fd_(options.out_fd),
          term_(options.term ? *options.term : env_or_empty("TERM")),
          colorterm_(options.colorterm ? *options.colorterm : env_or_empty("COLORTERM")),
          codeset_(options.codeset ? *options.codeset : locale_codeset()),
          handle_signals_(options.handle_signals) {}

    ~TerminalHost() override { give_back(); }

    uint8_t startup_mode() override {
        // Probed once, with -1 for not yet: a window made smaller later does not change the mode.
        if (mode_ < 0) mode_ = probe_mode();
        return static_cast<uint8_t>(mode_);
    }

    int64_t now_ns() override {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
    }

    // Leaves the terminal alone while it is unusable or the display is not 80-column text, so
    // merely presenting such a display does not take it over.
    void present(bool force) override {
        if (!usable()) return;
        Display d = display();
        if (!d.text_80) return;
        if (!take_over()) return;
        // A pending resize or continue is applied first, so that the paint below works with the
        // current size.
        handle_signals();
        if (force) screen_->invalidate();
        screen_->paint(d);
        flush();
    }

    void wait(int64_t deadline_ns, bool for_key, std::vector<pollfd> &fds) override;

    // Screen output queued earlier goes out first to keep the order. The text itself bypasses out_
    // and needs no take-over, so it works on a refused terminal too.
    void write_stdout(const char *text, std::size_t length) override {
        flush();
        write_all(text, length);
    }

    // A terminal that was refused can bring no keys, so it counts as lost from the start.
    bool input_lost() override { return lost_ || !usable(); }

    uint64_t bytes_written() const { return bytes_; }
    const std::string &refusal() {
        // Probes if nobody has yet, so the reason is filled in; it stays empty for a usable
        // terminal.
        startup_mode();
        return refusal_;
    }

private:
    bool usable() { return startup_mode() != 1; }
    uint8_t probe_mode();
    bool take_over();
    void give_back();
    void make_raw();
    void handle_signals();
    void install_signals();
    void remove_signals();
    void read_input();
    void deliver_keys();
    void refresh_size();
    void flush();
    void write_all(const char *data, std::size_t length);

    // Called by libtickit with each piece of output. It appends to the same string that TermScreen
    // is given, so sequences from both keep their order, and nothing reaches the terminal before
    // flush().
    static void output(TickitTerm *, const char *bytes, size_t length, void *user) {
        static_cast<TerminalHost *>(user)->out_.append(bytes, length);
    }

    const int in_fd_;
    const int out_fd_;
    const std::string term_;
    const std::string colorterm_;
    const std::string codeset_;
    const bool handle_signals_;

    int mode_ = -1;
    std::string refusal_;
    int max_colours_ = 0;
    bool taken_ = false;
    bool lost_ = false;
    // Set by a failed write; flush() from then on discards what it is given.
    bool output_dead_ = false;
    bool keys_delivered_ = false;
    uint64_t bytes_ = 0;

    std::string out_;
    TickitTerm *tt_ = nullptr;
    std::unique_ptr<KeyDecoder> keys_;
    std::unique_ptr<TermScreen> screen_;
    termios original_{};
    bool have_original_ = false;
    std::string keypad_on_;
    std::string restore_;
    int wake_[2] = {-1, -1};
    struct sigaction saved_actions_[std::size(kWatchedSignals)] = {};
    bool signals_installed_ = false;
    stack_t saved_stack_{};
    bool have_fault_stack_ = false;
};

// The first check that fails decides the reason and returns 1. The descriptor checks come before
// those of TERM, so redirected output is reported as such whatever TERM holds.
uint8_t TerminalHost::probe_mode() {
    // Looks, touches nothing: a run that cannot use the terminal must leave it
    // as it was and say so on standard output; why goes to `refusal_`.
    auto refuse = [this](std::string why) {
        refusal_ = std::move(why);
        return uint8_t{1};
    };
    const std::string example = "; set it to the terminal's type, for example TERM=xterm-256color";
    if (!isatty(out_fd_)) return refuse("standard output is not a terminal");
    if (!isatty(in_fd_)) return refuse("standard input is not a terminal");
    if (term_.empty()) return refuse("TERM is not set" + example);
    unibi_term *ut = unibi_from_term(term_.c_str());
    if (!ut) return refuse("TERM=" + term_ + " is a terminal type this system does not know" + example);
    bool addressable = unibi_get_str(ut, unibi_cursor_address) != nullptr;
    max_colours_ = unibi_get_num(ut, unibi_max_colors);
    unibi_destroy(ut);
    if (!addressable) return refuse("TERM=" + term_ + " cannot place the cursor; run it in a full-screen terminal such as xterm or tmux");
    winsize ws{};
    if (ioctl(out_fd_, TIOCGWINSZ, &ws) != 0) return refuse("the size of this terminal cannot be read");
    if (ws.ws_col < kScreenCols || ws.ws_row < kScreenRows) {
        return refuse("this terminal is " + std::to_string(ws.ws_col) + " x " + std::to_string(ws.ws_row) +
                      "; make it at least " + std::to_string(kScreenCols) + " x " +
                      std::to_string(kScreenRows));
    }
    // 256 colours give 3; a terminal type without a colour count, such as vt100, yields -1 and so
    // gives 7.
    return max_colours_ >= 8 ? 3 : 7;
}

void TerminalHost::make_raw() {
    if (!have_original_) return;
    // Starts from the saved settings each time, so a call after a stop gives the same result
    // whatever is in force then.
    termios raw = original_;
    // No echo, no line editing, no signal keys: Ctrl-C, Ctrl-Z and Ctrl-\ are
    // keys for the program; no flow control, so Ctrl-S and Ctrl-Q are too.
    raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    // A read returns as soon as one byte is there; wait() reads only after ppoll has reported
    // input.
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(in_fd_, TCSANOW, &raw);
}

// Runs once until give_back(). The order matters: save the settings, go raw, create decoder and
// screen, complete restore_, and only then install the handlers that use a copy of it.
bool TerminalHost::take_over() {
    // taken_ with a null tt_ records that libtickit could not be set up; later calls then fail at
    // once instead of trying again.
    if (taken_) return tt_ != nullptr;
    taken_ = true;

    // Without saved settings, as when this call fails, make_raw() and every restoring tcsetattr do
    // nothing.
    have_original_ = tcgetattr(in_fd_, &original_) == 0;

    TickitTermBuilder builder{};
    builder.termtype = term_.c_str();
    // No descriptors: input is read here and handed to the key decoder, and
    // all output goes through `output` so that it is counted and kept in order.
    builder.open = TickitTermBuilder::TICKIT_NO_OPEN;
    builder.output_func = output;
    builder.output_func_user = this;
    builder.ti_hook = &kTerminfoHook;
    tt_ = tickit_term_build(&builder);
    if (!tt_) {
        // Neither decoder nor screen exists on this path, so callers must stop at the false
        // result; input_lost() tells the program.
        lost_ = true;
        return false;
    }
    tickit_term_set_utf8(tt_, true);
    make_raw();

    // The user's erase character is read from the saved settings, with '\0' for unknown.
    keys_ = std::make_unique<KeyDecoder>(
        key_flavour_for(term_, have_original_ ? static_cast<char>(original_.c_cc[VERASE]) : '\0'));
    CursorStyle cursor = cursor_style_for(term_);
    GlyphSet glyphs(codeset_, term_);
    // Copied out here because glyphs is moved into the screen below, while restore_ still needs
    // the string.
    std::string line_drawing_off = glyphs.exit_line_drawing();
    out_ += glyphs.enable_line_drawing();
    screen_ = std::make_unique<TermScreen>(tt_, out_, colour_depth_for(max_colours_, colorterm_),
                                           cursor, std::move(glyphs));
    // Needs tt_ and screen_, as it sets the size of both.
    refresh_size();

    // The application keypad tells the grey plus and minus from the main
    // keyboard's; a terminal without smkx is sent DECKPAM.
    std::string keypad_off = "\x1b>";
    std::string cursor_normal = "\x1b[?25h";
    keypad_on_ = "\x1b=";
    // The strings above are defaults; what terminfo has replaces them, stripped of padding marks
    // because they are written as plain bytes.
    if (unibi_term *ut = unibi_from_term(term_.c_str())) {
        if (const char *s = unibi_get_str(ut, unibi_keypad_xmit)) keypad_on_ = without_padding(s);
        if (const char *s = unibi_get_str(ut, unibi_keypad_local)) keypad_off = without_padding(s);
        if (const char *s = unibi_get_str(ut, unibi_cursor_normal)) cursor_normal = without_padding(s);
        unibi_destroy(ut);
    }
    bool xterm_driver = std::strcmp(tickit_term_get_drivername(tt_), "xterm") == 0;
    // Line drawing is left first, since in that set later text would show as other shapes; then
    // come attributes, keypad, and the cursor's shape and visibility.
    restore_ = line_drawing_off + "\x1b[0m" + keypad_off + cursor.reset + cursor_normal;
    // libtickit's xterm driver turns on DECLRMM (left and right margins) and
    // leaves it on.
    if (xterm_driver) restore_ += "\x1b[?69l";

    if (handle_signals_) install_signals();
    out_ += keypad_on_;
    flush();
    return true;
}

// Undoes take_over() and clears taken_, so a second call does nothing and a later present() or
// wait() would take the terminal over afresh.
void TerminalHost::give_back() {
    if (!taken_) return;
    if (tt_) {
        flush();
        out_ += restore_;
        // Teardown may still write through output(), hence the second flush before tt_ is
        // released.
        tickit_term_teardown(tt_);
        flush();
        tickit_term_unref(tt_);
        tt_ = nullptr;
    }
    // TCSADRAIN lets the restore string leave before the settings change.
    if (have_original_) tcsetattr(in_fd_, TCSADRAIN, &original_);
    // The handlers stay until here, so a fatal signal during the steps above still restores the
    // terminal.
    remove_signals();
    screen_.reset();
    keys_.reset();
    taken_ = false;
}

void TerminalHost::install_signals() {
    // Non-blocking at both ends: a handler cannot hang on a full pipe, and the drain loop in
    // wait() ends on an empty one. If there is no pipe, no handler is installed and the host runs
    // on without them.
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        wake_[0] = wake_[1] = -1;
        return;
    }
    g_signal.in_fd = in_fd_;
    g_signal.out_fd = out_fd_;
    g_signal.wake_fd = wake_[1];
    // CAN first: a signal may strike in the middle of an escape sequence.
    std::string restore = "\x18" + restore_;
    g_signal.restore_length = std::min(restore.size(), sizeof g_signal.restore);
    std::memcpy(g_signal.restore, restore.data(), g_signal.restore_length);
    g_signal.original = original_;
    g_signal.have_original = have_original_;
    // Flags left from an earlier take-over must not act on this one.
    g_signal.hangup = 0;
    g_signal.resized = 0;
    g_signal.continued = 0;

    stack_t fault_stack{};
    fault_stack.ss_sp = g_fault_stack;
    fault_stack.ss_size = sizeof g_fault_stack;
    // If this fails, the handlers are installed without SA_ONSTACK and run on the normal stack.
    have_fault_stack_ = sigaltstack(&fault_stack, &saved_stack_) == 0;

    for (std::size_t i = 0; i < std::size(kWatchedSignals); ++i) {
        int sig = kWatchedSignals[i];
        struct sigaction sa {};
        sigemptyset(&sa.sa_mask);
        bool fatal = std::find(std::begin(kFatalSignals), std::end(kFatalSignals), sig) !=
                     std::end(kFatalSignals);
        if (fatal) {
            sa.sa_handler = on_fatal_signal;
            // SA_NODEFER leaves the signal unblocked inside its handler, so the raise() there
            // takes effect at once.
            sa.sa_flags = SA_RESETHAND | SA_NODEFER | (have_fault_stack_ ? SA_ONSTACK : 0);
        } else {
            sa.sa_handler = sig == SIGHUP ? on_hangup : sig == SIGWINCH ? on_resize : on_continue;
            // SA_RESTART resumes interrupted reads and writes, but ppoll still returns EINTR,
            // which wait() turns into another round.
            sa.sa_flags = SA_RESTART;
        }
        sigaction(sig, &sa, &saved_actions_[i]);
    }
    signals_installed_ = true;
}

// The old actions go back first, then the stack and the fields of g_signal: a handler still
// installed must not find them withdrawn. The pipe is closed last, when no handler of ours can
// write to it.
void TerminalHost::remove_signals() {
    if (signals_installed_) {
        for (std::size_t i = 0; i < std::size(kWatchedSignals); ++i)
            sigaction(kWatchedSignals[i], &saved_actions_[i], nullptr);
        if (have_fault_stack_) sigaltstack(&saved_stack_, nullptr);
        have_fault_stack_ = false;
        signals_installed_ = false;
        g_signal.wake_fd = -1;
        g_signal.out_fd = -1;
        g_signal.restore_length = 0;
        g_signal.have_original = false;
    }
    for (int &fd : wake_) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

void TerminalHost::refresh_size() {
    winsize ws{};
    // A size of zero, as a serial line may report, is not believed; the screen then gets the size
    // of the PC's own display.
    if (ioctl(out_fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
        tickit_term_set_size(tt_, ws.ws_row, ws.ws_col);
        screen_->resize(ws.ws_row, ws.ws_col);
    } else {
        screen_->resize(kScreenRows, kScreenCols);
    }
}

void TerminalHost::handle_signals() {
    if (!signals_installed_) return;
    if (g_signal.hangup) {
        // Each flag is cleared before its work is done: a signal striking meanwhile sets it again
        // and is handled by the next call.
        g_signal.hangup = 0;
        lost_ = true;
    }
    bool repaint = false;
    if (g_signal.continued) {
        // Back from a stop: whoever had the terminal meanwhile set it up anew.
        g_signal.continued = 0;
        make_raw();
        out_ += keypad_on_;
        screen_->invalidate();
        repaint = true;
    }
    if (g_signal.resized) {
        g_signal.resized = 0;
        refresh_size();
        repaint = true;
    }
    if (repaint) {
        Display d = display();
        // Outside 80-column text nothing is painted, yet the flush still sends the keypad string
        // queued after a stop.
        if (d.text_80) screen_->paint(d);
        flush();
    }
}

// Makes one read of at most 4096 bytes; more than that is reported again by the next ppoll. An
// interrupted or empty read changes nothing.
void TerminalHost::read_input() {
    char buf[4096];
    ssize_t n = ::read(in_fd_, buf, sizeof buf);
    if (n > 0) {
        keys_->feed(buf, static_cast<std::size_t>(n));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
        lost_ = true;  // end of input, or EIO once the terminal has hung up
    }
}

// Raises the flag that wait() clears on entry and tests to learn whether a key came.
void TerminalHost::deliver_keys() {
    for (uint16_t code : keys_->take_keys()) {
        keyboard_push(code);
        keys_delivered_ = true;
    }
}

// Ends when a key was pushed, a caller's descriptor has an event, or the deadline has come. With
// `for_key` false, any input ends it, even bytes that do not complete a key yet; with `for_key`
// true, it goes on until a key is complete or the input is lost.
void TerminalHost::wait(int64_t deadline_ns, bool for_key, std::vector<pollfd> &fds) {
    for (pollfd &p : fds) p.revents = 0;
    std::vector<pollfd> polled;
    // With neither a deadline nor a descriptor nothing could end the poll, so that case returns at
    // once.
    if (!usable() || !take_over()) {
        // No terminal to read: only the deadline and the other descriptors.
        if (deadline_ns < 0 && fds.empty()) return;
        int64_t now = now_ns();
        // Rounded up so that poll does not end early: 1,500,000 ns left gives 2,499,999 /
        // 1,000,000 = 2 ms. A deadline already past gives 0.
        int timeout = deadline_ns < 0 ? -1 : static_cast<int>((std::max<int64_t>(deadline_ns - now, 0) + 999'999) / 1'000'000);
        polled = fds;
        if (poll(polled.data(), polled.size(), timeout) > 0) {
            for (std::size_t i = 0; i < fds.size(); ++i) fds[i].revents = polled[i].revents;
        }
        return;
    }

    keys_delivered_ = false;
    for (;;) {
        handle_signals();
        // The decoder may be holding bytes that become a key only when time runs out; this returns
        // the milliseconds left, negative for none. Keys finished this way are delivered before
        // any sleep.
        int key_wait = keys_->check_timeout();
        deliver_keys();
        if (keys_delivered_ || (lost_ && for_key)) return;

        // To the nanosecond: a device's deadline rounded up to the next
        // millisecond would count as a hold-up of the machine.
        int64_t timeout_ns = -1;
        if (deadline_ns >= 0) {
            timeout_ns = deadline_ns - now_ns();
            if (timeout_ns <= 0) return;
        }
        // The shorter wait wins: with 50 ms for the decoder and a deadline 20 ms off, 20 ms stays;
        // without a deadline the 50 ms apply.
        if (key_wait >= 0 && (timeout_ns < 0 || int64_t{key_wait} * 1'000'000 < timeout_ns))
            timeout_ns = int64_t{key_wait} * 1'000'000;
        // For -1 this is no valid time, so ppoll gets null instead and sleeps without limit.
        timespec timeout{timeout_ns / 1'000'000'000, timeout_ns % 1'000'000'000};

        polled.clear();
        // ppoll skips a negative descriptor, so lost input does not wake the loop over and over.
        // Terminal and pipe take places 0 and 1, which is why the caller's descriptors are read
        // from i + 2.
        polled.push_back({lost_ ? -1 : in_fd_, POLLIN, 0});
        polled.push_back({wake_[0], POLLIN, 0});
        polled.insert(polled.end(), fds.begin(), fds.end());
        int ready = ppoll(polled.data(), polled.size(), timeout_ns < 0 ? nullptr : &timeout, nullptr);
        if (ready < 0) {
            // The next round acts on the flag a handler may have set and works out the remaining
            // time anew.
            if (errno == EINTR) continue;
            lost_ = true;
            return;
        }
        bool input = false;
        // Tested before hang-up, so bytes that arrived ahead of it are still read.
        if (polled[0].revents & POLLIN) {
            read_input();
            input = true;
        } else if (polled[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            lost_ = true;
        }
        if (polled[1].revents & POLLIN) {
            char drain[64];
            // The bytes carry no meaning, as the flags tell what happened; left in the pipe, they
            // would end every later ppoll at once.
            while (::read(wake_[0], drain, sizeof drain) > 0) {
            }
        }
        bool other = false;
        for (std::size_t i = 0; i < fds.size(); ++i) {
            fds[i].revents = polled[i + 2].revents;
            other = other || fds[i].revents != 0;
        }
        // Called for its effect on the decoder; the time left is asked for again at the top of the
        // loop.
        keys_->check_timeout();
        deliver_keys();
        if (keys_delivered_ || other) return;
        if (lost_ && for_key) return;
        if (!for_key && input) return;
    }
}

// Continues after partial writes, so a sequence is not cut short; bytes_ counts only what the
// descriptor accepted.
void TerminalHost::write_all(const char *data, std::size_t length) {
    std::size_t done = 0;
    while (done < length) {
        ssize_t n = ::write(out_fd_, data + done, length - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            bytes_ += static_cast<uint64_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The descriptor may be non-blocking; this waits, without limit, until it takes more.
            pollfd p{out_fd_, POLLOUT, 0};
            poll(&p, 1, -1);
        } else {
            // The terminal is gone; what it would have shown matters no more.
            output_dead_ = true;
            lost_ = true;
            return;
        }
    }
}

// The buffer is emptied even when output is dead, or it would grow with each paint.
void TerminalHost::flush() {
    if (out_.empty()) return;
    if (!output_dead_) write_all(out_.data(), out_.size());
    out_.clear();
}

}  // namespace

std::unique_ptr<Host> make_terminal_host() { return make_terminal_host(TerminalOptions{}); }

std::unique_ptr<Host> make_terminal_host(const TerminalOptions &options) {
    return std::make_unique<TerminalHost>(options);
}

// For another kind of host, such as the headless one, the cast gives null and the result is empty.
std::string terminal_refusal(Host &host) {
    auto *t = dynamic_cast<TerminalHost *>(&host);
    return t ? t->refusal() : std::string();
}

uint64_t terminal_bytes_written(const Host &host) {
    auto *t = dynamic_cast<const TerminalHost *>(&host);
    return t ? t->bytes_written() : 0;
}

}  // namespace pc
