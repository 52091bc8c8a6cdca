// The console: teletype output and the ANSI driver, data in and cells out.
#include <gtest/gtest.h>

#include <string>

#include "pc/bios/console.h"
#include "support/headless_host.h"
#include "pc/machine.h"
#include "pc/bios/video.h"

namespace {

class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override { pc::machine_start(host); }
    void TearDown() override { pc::machine_stop(); }

    static void Write(const std::string &bytes) { pc::console_write(bytes.data(), bytes.size()); }
    static uint16_t Cell(int row, int col) { return pc::display().cells[row * 80 + col]; }
    static std::string Row(int row, int col, int count) {
        std::string s;
        for (int i = 0; i < count; ++i) s += static_cast<char>(Cell(row, col + i) & 0xFF);
        return s;
    }
    static std::pair<int, int> Cursor() { return {pc::display().cursor_row, pc::display().cursor_col}; }

    pc::HeadlessHost host{3};
};

struct Case {
    const char *what;
    std::string input;
    int row, col;          // cursor afterwards
    int check_row, check_col;
    std::string text;      // expected characters from (check_row, check_col)
    uint8_t attr;          // attribute of that first cell
};

TEST_F(ConsoleTest, SequencesAndTheirEffectOnTheTextBuffer) {
    const Case cases[] = {
        {"plain text", "Hi", 0, 2, 0, 0, "Hi", 0x07},
        {"line feed is CR LF", "ab\ncd", 1, 2, 1, 0, "cd", 0x07},
        {"carriage return", "abc\rX", 0, 1, 0, 0, "Xbc", 0x07},
        {"backspace", "ab\bX", 0, 2, 0, 0, "aX", 0x07},
        {"tab to column 8", "a\tb", 0, 9, 0, 8, "b", 0x07},
        {"bell draws nothing", "a\ab", 0, 2, 0, 0, "ab", 0x07},
        {"form feed is a glyph", "\x0c", 0, 1, 0, 0, "\x0c", 0x07},
        {"cursor position", "\x1b[5;10HX", 4, 10, 4, 9, "X", 0x07},
        {"position f, defaults", "abc\x1b[fX", 0, 1, 0, 0, "Xbc", 0x07},
        {"position clamped", "\x1b[99;99H\x1b[DX", 24, 79, 24, 78, "X", 0x07},
        {"up down forward back", "\x1b[10;10H\x1b[2A\x1b[3B\x1b[4C\x1b[DX", 10, 13, 10, 12, "X", 0x07},
        {"moves stop at the edges", "\x1b[50A\x1b[50DX", 0, 1, 0, 0, "X", 0x07},
        {"colours", "\x1b[1;33;44mY", 0, 1, 0, 0, "Y", 0x1E},
        {"red is CGA 4", "\x1b[31mR", 0, 1, 0, 0, "R", 0x04},
        {"blink and reset", "\x1b[5;32mG\x1b[0mN", 0, 2, 0, 0, "GN", 0x82},
        {"reverse", "\x1b[7mV", 0, 1, 0, 0, "V", 0x70},
        {"concealed", "\x1b[37;44;8mC", 0, 1, 0, 0, "C", 0x11},
        {"empty m resets", "\x1b[1;31m\x1b[mZ", 0, 1, 0, 0, "Z", 0x07},
        {"save and restore", "ab\x1b[s\x1b[3;3Hxy\x1b[uC", 0, 3, 0, 0, "abC", 0x07},
        {"6n draws and answers nothing", "a\x1b[6nb", 0, 2, 0, 0, "ab", 0x07},
        {"unknown and private sequences", "a\x1b[?25l\x1b[2 qb\x1b(Bc", 0, 3, 0, 0, "abc", 0x07},
        {"a control breaks a sequence off", "\x1b[12\rX", 0, 1, 0, 0, "X", 0x07},
        {"wrap at column 80", std::string(80, '-') + "W", 1, 1, 1, 0, "W", 0x07},
    };
    for (const Case &c : cases) {
        pc::machine_stop();
        pc::machine_start(host);
        Write(c.input);
        EXPECT_EQ(Cursor(), std::make_pair(c.row, c.col)) << c.what;
        EXPECT_EQ(Row(c.check_row, c.check_col, static_cast<int>(c.text.size())), c.text) << c.what;
        EXPECT_EQ(Cell(c.check_row, c.check_col) >> 8, c.attr) << c.what;
    }
}

TEST_F(ConsoleTest, EraseDisplayAndLine) {
    for (int r = 0; r < 25; ++r) Write(std::string(80, 'x'));  // the last line scrolled up
    Write("\x1b[3;5H\x1b[K");
    EXPECT_EQ(Row(2, 0, 6), "xxxx  ");
    EXPECT_EQ(Cell(2, 79) & 0xFF, ' ');
    Write("\x1b[4;5H\x1b[1K");
    EXPECT_EQ(Row(3, 0, 6), "     x");
    Write("\x1b[5;5H\x1b[2K");
    EXPECT_EQ(Row(4, 0, 80), std::string(80, ' '));
    Write("\x1b[10;10H\x1b[1J");
    EXPECT_EQ(Row(8, 0, 3), "   ");
    EXPECT_EQ(Row(9, 9, 2), " x");
    Write("\x1b[20;1H\x1b[0J");
    EXPECT_EQ(Row(19, 0, 1), " ");
    EXPECT_EQ(Row(18, 0, 1), "x");
    Write("\x1b[44m\x1b[2J");
    EXPECT_EQ(Cursor(), std::make_pair(0, 0)) << "ESC [2J homes the cursor";
    EXPECT_EQ(Cell(12, 40), 0x1720) << "erased in the current attribute";
}

TEST_F(ConsoleTest, ScrollingAtTheBottomAndASequenceSplitAcrossWrites) {
    Write("\x1b[25;1Hlast\n");
    EXPECT_EQ(Row(23, 0, 4), "last");
    EXPECT_EQ(Cursor(), std::make_pair(24, 0));
    Write("\x1b[");
    Write("2;");
    Write("3HX");
    EXPECT_EQ(Row(1, 2, 1), "X");
}

TEST_F(ConsoleTest, SurvivesLongAndOverflowingParameters) {
    std::string s = "\x1b[";
    for (int i = 0; i < 100; ++i) s += "99999999;";
    s += "mok";
    Write(s);
    EXPECT_EQ(Row(0, 0, 2), "ok");
    Write("\x1b[99999999999999999999Hend");
    EXPECT_EQ(Row(24, 0, 3), "end") << "clamped to the last row";
}

TEST(ConsoleNoDisplay, OutputGoesToTheHostsStandardOutput) {
    pc::HeadlessHost host(1);
    pc::machine_start(host);
    pc::console_puts("message\n");
    pc::machine_stop();
    EXPECT_EQ(host.stdout_text(), "message\n");
}

}  // namespace
