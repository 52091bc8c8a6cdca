// A pseudo-terminal of a given size, for tests of what goes to a terminal.
#ifndef SUPPORT_PTY_H
#define SUPPORT_PTY_H

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>

namespace testing_support {

class Pty {
public:
    Pty(int cols, int rows) {
        winsize ws{};
        ws.ws_col = static_cast<unsigned short>(cols);
        ws.ws_row = static_cast<unsigned short>(rows);
        if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) master = slave = -1;
    }
    ~Pty() {
        if (master >= 0) close(master);
        if (slave >= 0) close(slave);
    }
    // Everything the program side has written so far, waiting up to
    // `wait_ms` for each further piece.
    std::string Drain(int wait_ms = 0) {
        std::string s;
        char buf[4096];
        pollfd p{master, POLLIN, 0};
        while (poll(&p, 1, wait_ms) > 0 && (p.revents & POLLIN)) {
            ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) break;
            s.append(buf, static_cast<std::size_t>(n));
        }
        return s;
    }
    void Type(const std::string &bytes) { ASSERT_EQ(write(master, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
    void HangUp() {
        close(master);
        master = -1;
    }

    int master = -1;
    int slave = -1;
};

}  // namespace testing_support

#endif
