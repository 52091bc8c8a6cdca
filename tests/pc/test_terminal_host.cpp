// The terminal host as a whole, on a pseudo-terminal: which mode it reports,
// what it does to the terminal and gives back, keys from the terminal, and
// the end of input.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <memory>
#include <string>

#include "pc/bios/keyboard.h"
#include "pc/machine.h"
#include "pc/host/tty_host.h"
#include "pc/bios/video.h"
#include "support/pty.h"

namespace {

using testing_support::Pty;


// An in_fd below zero means the pty's slave side, and output goes to the slave in either case. The
// host works on the descriptors of `pty`, so the Pty has to outlive it.
std::unique_ptr<pc::Host> HostOn(const Pty &pty, const char *term, int in_fd = -1,
                                 bool handle_signals = false) {
    pc::TerminalOptions options;
    options.in_fd = in_fd >= 0 ? in_fd : pty.slave;
    options.out_fd = pty.slave;
    options.term = term;
    options.colorterm = "";
    options.handle_signals = handle_signals;
    return pc::make_terminal_host(options);
}

// Mode 3 is the colour display, 7 the monochrome one, and 1 means no usable display, with the
// reason from terminal_refusal. 80 by 25 is the smallest size accepted, so 79 columns or 24 rows
// are refused, each one short.
TEST(TerminalHostMode, FromSizeColoursAndTtys) {
    const std::string example = "; set it to the terminal's type, for example TERM=xterm-256color";
    const struct {
        int cols, rows;
        const char *term;
        uint8_t mode;
        std::string refusal;
    } cases[] = {
        {80, 25, "xterm-256color", 3, ""},
        {132, 50, "linux", 3, ""},
        {80, 25, "vt100", 7, ""},
        {79, 25, "xterm-256color", 1, "this terminal is 79 x 25; make it at least 80 x 25"},
        {80, 24, "xterm-256color", 1, "this terminal is 80 x 24; make it at least 80 x 25"},
        {80, 25, "dumb", 1, "TERM=dumb cannot place the cursor; run it in a full-screen terminal such as xterm or tmux"},
        {80, 25, "no-such-terminal", 1,
         "TERM=no-such-terminal is a terminal type this system does not know" + example},
        {80, 25, "", 1, "TERM is not set" + example},
    };
    for (const auto &c : cases) {
        // Declared before the host, so that at the end of each round the host goes first, while
        // its descriptors are still open.
        Pty pty(c.cols, c.rows);
        ASSERT_GE(pty.master, 0);
        auto host = HostOn(pty, c.term);
        EXPECT_EQ(host->startup_mode(), c.mode) << c.cols << "x" << c.rows << " " << c.term;
        EXPECT_EQ(pc::terminal_refusal(*host), c.refusal);
    }
    // Input or output that is not a terminal: no display either.
    Pty pty(80, 25);
    // The pty has a good size and type, which leaves the pipe as the only ground for refusal in
    // the two checks below.
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    auto host = HostOn(pty, "xterm-256color", pipe_fds[0]);
    EXPECT_EQ(host->startup_mode(), 1);
    EXPECT_EQ(pc::terminal_refusal(*host), "standard input is not a terminal");
    // Filled in by hand because HostOn can replace the input but not the output.
    pc::TerminalOptions to_pipe;
    to_pipe.in_fd = pty.slave;
    to_pipe.out_fd = pipe_fds[1];
    to_pipe.term = "xterm-256color";
    to_pipe.handle_signals = false;
    auto piped = pc::make_terminal_host(to_pipe);
    EXPECT_EQ(piped->startup_mode(), 1);
    EXPECT_EQ(pc::terminal_refusal(*piped), "standard output is not a terminal");
    close(pipe_fds[0]);
    close(pipe_fds[1]);
}

// Takes a refused host through its whole life, from start through present and wait to stop, and
// then checks that the terminal got no byte and kept its modes.
TEST(TerminalHostMode, UnusableTerminalIsLeftUntouched) {
    Pty pty(79, 25);
    termios before{};
    ASSERT_EQ(tcgetattr(pty.slave, &before), 0);
    {
        // The inner block destroys the host before the second tcgetattr, so anything its
        // destructor did would show up too.
        auto host = HostOn(pty, "xterm-256color");
        pc::machine_start(*host);
        host->present(true);
        std::vector<pollfd> none;
        host->wait(host->now_ns(), false, none);
        // With no usable terminal there will be no keys, so the host must report the end of input
        // for callers not to wait for them.
        EXPECT_TRUE(host->input_lost());
        pc::machine_stop();
    }
    termios after{};
    ASSERT_EQ(tcgetattr(pty.slave, &after), 0);
    EXPECT_EQ(pty.Drain(), "");
    // c_lflag holds ICANON, ECHO and ISIG, the bits that are cleared when a terminal is taken
    // over.
    EXPECT_EQ(before.c_lflag, after.c_lflag);
}

// Each test calls Start itself, since the terminal type and signal handling differ. Members are
// destroyed in reverse order, so the host would go before the pty even without TearDown.
class TerminalHostTest : public ::testing::Test {
protected:
    void Start(const char *term = "xterm-256color", bool handle_signals = false) {
        ASSERT_GE(pty.master, 0);
        // Saved before the host exists, so that `original` holds the modes from before any
        // takeover.
        ASSERT_EQ(tcgetattr(pty.slave, &original), 0);
        host = HostOn(pty, term, -1, handle_signals);
        pc::machine_start(*host);
    }
    void TearDown() override {
        // The machine was started on a reference to the host, so it has to stop before the host is
        // freed. The check is for tests that have already stopped it themselves.
        if (pc::machine_running()) pc::machine_stop();
        host.reset();
    }

    Pty pty{80, 25};
    termios original{};
    std::unique_ptr<pc::Host> host;
};

TEST_F(TerminalHostTest, TakesTheTerminalOnFirstPresentAndGivesItBack) {
    Start();
    EXPECT_EQ(pty.Drain(), "");  // nothing until something is shown
    uint16_t *screen = pc::video_segment(pc::kColourSegment);
    // The high byte is the attribute and the low byte the character. 1E is light yellow (93) on
    // blue (44), which gives the sequence looked for below.
    screen[0] = 0x1E00 | 'A';
    host->present(false);
    std::string first = pty.Drain();
    EXPECT_NE(first.find("\x1b[0;93;44mA"), std::string::npos);
    EXPECT_EQ(first.find("\x1b[?1049h"), std::string::npos);  // never the alternate screen
    EXPECT_EQ(pc::terminal_bytes_written(*host), first.size());

    termios raw{};
    ASSERT_EQ(tcgetattr(pty.slave, &raw), 0);
    EXPECT_FALSE(raw.c_lflag & ISIG);  // Ctrl-C, Ctrl-Z, Ctrl-\ are keys
    EXPECT_FALSE(raw.c_lflag & ICANON);
    EXPECT_FALSE(raw.c_lflag & ECHO);

    screen[1] = 0x1E00 | 'B';
    host->present(false);
    std::string step = pty.Drain();
    // One changed cell must cost a cursor move, a pen and a glyph at most, not another frame.
    EXPECT_LE(step.size(), 24u) << step;
    EXPECT_NE(step.find('B'), std::string::npos);

    // Stopped and freed here, not in TearDown, so that the restoring bytes can be drained and
    // examined.
    pc::machine_stop();
    host.reset();
    std::string restore = pty.Drain();
    EXPECT_NE(restore.find("\x1b[?1l\x1b>"), std::string::npos);  // keypad back to normal
    EXPECT_NE(restore.find("\x1b[?25h"), std::string::npos);
    EXPECT_NE(restore.find("\x1b[?69l"), std::string::npos);
    EXPECT_NE(restore.find("\x1b[0 q"), std::string::npos);  // the cursor's own shape
    EXPECT_EQ(restore.find("\x1b[2J"), std::string::npos);  // the last screen stays
    termios after{};
    ASSERT_EQ(tcgetattr(pty.slave, &after), 0);
    EXPECT_EQ(after.c_lflag, original.c_lflag);
    EXPECT_EQ(after.c_iflag, original.c_iflag);
}

// One write carries Page Down, y and Ctrl-C, and they must come out in that order, each with its
// scan code in the high byte.
TEST_F(TerminalHostTest, KeysTypedOnTheTerminalReachTheKeyboardBuffer) {
    Start();
    // The terminal is taken over at the first present. Before that the line discipline would hold
    // the keys back until a newline and turn 03h into a signal.
    host->present(false);
    pty.Type("\x1b[6~y\x03");
    EXPECT_EQ(pc::bios_read_key(), 0x5100);
    EXPECT_EQ(pc::bios_read_key(), 0x1579);
    EXPECT_EQ(pc::bios_read_key(), 0x2E03);  // Ctrl-C as a key, no signal
    // A lone Esc could be the start of a sequence, so the read has to outlast the decoder's wait
    // before it gets scan code 01 with 1Bh.
    pty.Type("\x1b");
    EXPECT_EQ(pc::bios_read_key(), 0x011B);
    EXPECT_FALSE(host->input_lost());
}

TEST_F(TerminalHostTest, TimedWaitReturnsAtItsDeadlineWithoutInput) {
    Start();
    std::vector<pollfd> none;
    // 30 million nanoseconds, so 30 ms from now on the host's own clock.
    int64_t deadline = host->now_ns() + 30'000'000;
    host->wait(deadline, false, none);
    EXPECT_GE(host->now_ns(), deadline);
    EXPECT_FALSE(pc::bios_key_ready());
}

TEST_F(TerminalHostTest, OtherDescriptorsWakeTheWaitWithTheirEvents) {
    Start();
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    // Written before the wait, so the pipe is readable at once and the open-ended wait below can
    // return.
    ASSERT_EQ(write(pipe_fds[1], "x", 1), 1);
    std::vector<pollfd> fds{{pipe_fds[0], POLLIN, 0}};
    host->wait(-1, true, fds);
    EXPECT_TRUE(fds[0].revents & POLLIN);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
}

TEST_F(TerminalHostTest, HangUpIsTheEndOfInput) {
    Start();
    host->present(false);
    pty.HangUp();
    std::vector<pollfd> none;
    host->wait(-1, true, none);  // returns rather than waiting for ever
    EXPECT_TRUE(host->input_lost());
}

TEST_F(TerminalHostTest, ResizedTerminalIsRepaintedWhole) {
    Start("xterm-256color", true);
    host->present(false);
    // Throws the first frame away, so that what is drained later was sent after the resize.
    pty.Drain();
    winsize ws{};
    ws.ws_col = 100;
    ws.ws_row = 30;
    ASSERT_EQ(ioctl(pty.master, TIOCSWINSZ, &ws), 0);
    raise(SIGWINCH);  // the pty is no controlling terminal here: nobody else sends it
    std::vector<pollfd> none;
    host->wait(host->now_ns() + 20'000'000, false, none);
    std::string repaint = pty.Drain();
    EXPECT_NE(repaint.find("\x1b[2J"), std::string::npos);
    // The screen has 80 x 25 = 2000 cells of at least one byte each, so a frame that skipped
    // unchanged cells would fall short.
    EXPECT_GT(repaint.size(), 2000u);
}

TEST_F(TerminalHostTest, HangUpSignalIsTheEndOfInputAtTheNextWait) {
    Start("xterm-256color", true);
    host->present(false);
    EXPECT_FALSE(host->input_lost());
    raise(SIGHUP);  // caught: the program is not killed in the middle of its work
    std::vector<pollfd> none;
    // The signal has already been handled when raise returns, so the wait must notice it on entry,
    // with no deadline or key to end it.
    host->wait(-1, true, none);
    EXPECT_TRUE(host->input_lost());
}

TEST_F(TerminalHostTest, MonochromeTerminalGetsNoColours) {
    Start("vt100");
    EXPECT_EQ(host->startup_mode(), 7);
    uint16_t *screen = pc::video_segment(pc::kMonoSegment);
    screen[0] = 0x0700 | 'M';
    host->present(false);
    std::string first = pty.Drain();
    EXPECT_NE(first.find('M'), std::string::npos);
    // Every SGR sequence sent is a plain reset: no colour, no attribute.
    int count = 0;
    // Walks through the CSI sequences. The search for `end` starts past ESC [ and skips
    // parameters, so it stops at the final byte, or at an intermediate such as the space in a
    // cursor shape sequence, which is then passed over.
    for (std::size_t at = first.find("\x1b["); at != std::string::npos; at = first.find("\x1b[", at + 1)) {
        std::size_t end = first.find_first_not_of("0123456789;?", at + 2);
        if (end == std::string::npos || first[end] != 'm') continue;
        std::string sgr = first.substr(at, end + 1 - at);
        // The message leaves out the ESC, so a failure does not recolour the terminal the tests
        // run in.
        EXPECT_TRUE(sgr == "\x1b[0m" || sgr == "\x1b[m") << sgr.substr(1);
        ++count;
    }
    // Without this the test would pass if no SGR sequence had been sent at all.
    EXPECT_GT(count, 0);
}

}  // namespace

namespace {

// A program killed by a fault, or by a signal that ends it, dies of that
// signal with the terminal given back: modes, keypad, cursor.
TEST(TerminalHostSignals, FatalSignalRestoresTheTerminalAndDiesOfIt) {
    for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTERM}) {
        Pty pty(80, 25);
        ASSERT_GE(pty.master, 0);
        termios before{};
        ASSERT_EQ(tcgetattr(pty.slave, &before), 0);
        // The host is built only in the child, so its signal handlers and its death leave the test
        // process alone.
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            auto host = HostOn(pty, "xterm-256color", -1, true);
            pc::machine_start(*host);
            host->present(true);
            termios raw{};
            tcgetattr(pty.slave, &raw);
            // The exit codes 3 and 4 tell a terminal never taken over from a signal that did not
            // kill. Either one fails WIFSIGNALED below and is printed with the status.
            if (raw.c_lflag & ICANON) _exit(3);  // not taken over: nothing to show
            kill(getpid(), sig);
            _exit(4);
        }
        int status = 0;
        // Drained while the child runs, because a pty buffers only so much and a child blocked in
        // write would never reach its signal.
        std::string out;
        while (waitpid(child, &status, WNOHANG) == 0) out += pty.Drain();
        out += pty.Drain();
        ASSERT_TRUE(WIFSIGNALED(status)) << strsignal(sig) << " status " << status;
        EXPECT_EQ(WTERMSIG(status), sig) << strsignal(sig);
        std::size_t frame = out.find("\x1b[?1h");  // keypad on, before the frame
        // 18h is CAN, which makes a terminal abandon a half-received escape sequence, so the reset
        // after it is understood even if the signal cut a frame short.
        std::size_t restore = out.rfind("\x18\x1b[0m");
        ASSERT_NE(frame, std::string::npos) << strsignal(sig);
        ASSERT_NE(restore, std::string::npos) << strsignal(sig);
        EXPECT_LT(frame, restore);
        // Only what follows the start of the restore is searched, so sequences sent while setting
        // up cannot satisfy the checks.
        std::string tail = out.substr(restore);
        EXPECT_NE(tail.find("\x1b[?1l\x1b>"), std::string::npos) << strsignal(sig);
        EXPECT_NE(tail.find("\x1b[?25h"), std::string::npos) << strsignal(sig);
        termios after{};
        // Modes belong to the terminal and not to the process, so the parent can read here what
        // the child left behind.
        ASSERT_EQ(tcgetattr(pty.slave, &after), 0);
        EXPECT_EQ(after.c_lflag, before.c_lflag) << strsignal(sig);
        EXPECT_EQ(after.c_iflag, before.c_iflag) << strsignal(sig);
    }
}

}  // namespace
