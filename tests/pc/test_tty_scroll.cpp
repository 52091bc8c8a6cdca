// Text that scrolls up, presented on a pseudo-terminal: the terminal is told
// to scroll and is sent only the new rows, and the screen that tmux builds
// from the bytes is the text buffer.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "pc/host/tty_host.h"
#include "pc/machine.h"
#include "pc/bios/video.h"
#include "support/pty.h"

namespace {

void PutLine(uint16_t *cells, int row, const std::string &text) {
    for (int col = 0; col < pc::kScreenCols; ++col) {
        char c = col < static_cast<int>(text.size()) ? text[static_cast<std::size_t>(col)] : ' ';
        cells[row * pc::kScreenCols + col] = static_cast<uint16_t>(0x0700 | static_cast<uint8_t>(c));
    }
}

std::string LineText(int n) {
    std::string s = "line " + std::to_string(n) + ":";
    while (s.size() < 78) s += static_cast<char>('a' + (s.size() * 7 + static_cast<std::size_t>(n)) % 26);
    return s;
}

// The rows as tmux shows them after it has been sent `bytes`.
std::vector<std::string> TmuxScreen(const std::string &bytes) {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("talvero-scroll-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "bytes", std::ios::binary) << bytes;
    std::string socket = "talvero-scroll-" + std::to_string(getpid());
    std::string tm = "tmux -L " + socket + " -f /dev/null ";
    std::string start = tm + "new-session -d -x 80 -y 25 \"cat '" + (dir / "bytes").string() + "'; touch '" +
                        (dir / "done").string() + "'; sleep 60\"";
    std::vector<std::string> rows;
    if (std::system(start.c_str()) == 0) {
        for (int i = 0; i < 100 && !std::filesystem::exists(dir / "done"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::string capture = tm + "capture-pane -p -t 0 > '" + (dir / "screen").string() + "'";
        if (std::system(capture.c_str()) == 0) {
            std::ifstream in(dir / "screen");
            for (std::string line; std::getline(in, line);) rows.push_back(line);
        }
    }
    std::string stop = tm + "kill-server 2>/dev/null";
    (void)std::system(stop.c_str());
    std::filesystem::remove_all(dir);
    return rows;
}

// With and without back-colour erase: the rows a scroll brings in are known
// blank, or drawn whole.
class TerminalScroll : public testing::TestWithParam<const char *> {};

TEST_P(TerminalScroll, ScrolledTextGoesOutAsAScrollAndItsNewRows) {
    testing_support::Pty pty(80, 25);
    ASSERT_GE(pty.master, 0);
    pc::TerminalOptions options;
    options.in_fd = pty.slave;
    options.out_fd = pty.slave;
    options.term = GetParam();
    options.colorterm = "";
    options.handle_signals = false;
    std::unique_ptr<pc::Host> host = pc::make_terminal_host(options);
    pc::machine_start(*host);
    uint16_t *cells = pc::video_segment(pc::kColourSegment);
    for (int row = 0; row < pc::kScreenRows; ++row) PutLine(cells, row, LineText(row));
    host->present(false);
    std::string bytes = pty.Drain(50);

    const int kNew = 3;
    int next = pc::kScreenRows;
    for (int step = 0; step < 2; ++step) {
        std::copy(cells + kNew * pc::kScreenCols, cells + pc::kScreenCells, cells);
        for (int row = pc::kScreenRows - kNew; row < pc::kScreenRows; ++row) PutLine(cells, row, LineText(next++));
        host->present(false);
        std::string frame = pty.Drain(50);
        // The new rows (80 cells, a cursor move each), one colour, the scroll
        // and the cursor's return; drawing the moved rows again would be
        // some 2 000 bytes.
        EXPECT_LE(frame.size(), std::size_t{kNew * (80 + 10) + 12 + 40}) << "step " << step;
        bytes += frame;
    }
    pc::machine_stop();
    host.reset();
    bytes += pty.Drain(50);

    std::vector<std::string> shown = TmuxScreen(bytes);
    ASSERT_GE(shown.size(), static_cast<std::size_t>(pc::kScreenRows));
    for (int row = 0; row < pc::kScreenRows; ++row)
        EXPECT_EQ(shown[static_cast<std::size_t>(row)], LineText(next - pc::kScreenRows + row)) << "row " << row;
}

INSTANTIATE_TEST_SUITE_P(Terms, TerminalScroll, testing::Values("tmux-256color", "xterm-256color"));

}  // namespace
