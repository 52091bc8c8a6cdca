// The console: teletype output and the ANSI driver, data in and cells out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/bios/console.h"
#include "support/headless_host.h"
#include "pc/machine.h"
#include "pc/bios/video.h"

namespace {

// Feeds bytes to the console emulator and compares what the display then holds: characters,
// attributes, cursor position and shape, and the blink switch. Most expectations are table rows:
// RunEverySplit cuts one input in different ways, and Run restarts the machine for each cut,
// writes the pieces and checks the result. The tests built on ConsoleTest alone keep one machine
// through several writes, so their later steps depend on what the earlier ones left on the screen.
// Rows and columns are counted from 0 here but from 1 inside the escape sequences, so ESC [5;10H
// is cell (4, 9).
class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override { pc::machine_start(host); }
    void TearDown() override { pc::machine_stop(); }

    static void Write(const std::string &bytes) { pc::console_write(bytes.data(), bytes.size()); }
    // The low byte of a cell is the character, the high byte its attribute: 0x1720 is a blank in
    // attribute 0x17. Nothing is range-checked, so callers keep to rows 0-24 and columns 0-79.
    static uint16_t Cell(int row, int col) { return pc::display().cells[row * 80 + col]; }
    static std::string Row(int row, int col, int count) {
        std::string s;
        for (int i = 0; i < count; ++i) s += static_cast<char>(Cell(row, col + i) & 0xFF);
        return s;
    }
    // Row first, then column, the order in which the expectations build their pairs.
    static std::pair<int, int> Cursor() { return {pc::display().cursor_row, pc::display().cursor_col}; }

    pc::HeadlessHost host{3};
};

// One expected run of cells in a single attribute. The length of the text decides how many cells
// are compared, so an empty text checks nothing, and a run in two colours needs two entries.
struct Cells {
    int row, col;
    std::string text;  // from (row, col) on
    int attr = 0x07;   // of every one of them
};

// The trailing members have defaults but are filled by position: a row that expects sixteen
// backgrounds has to spell out the two before it as well, hence the endings "false, 6, false".
// Cells that are not listed are not compared, so a row that must prove something stayed untouched
// lists it too.
struct Case {
    const char *what;
    std::string input;
    int row, col;              // cursor afterwards
    std::vector<Cells> cells;
    bool lettered = false;     // starts on a full screen: 'A' + (row + col) % 26 in every cell
    uint8_t cursor_start = 6;  // bit 5 set: the cursor hidden
    bool blink = true;         // the adapter's blink switch afterwards (false: sixteen backgrounds)
};

std::string Blanks(int n) { return std::string(static_cast<size_t>(n), ' '); }
// What a lettered row holds from column col on.
std::string Letters(int row, int col, int n) {
    // Each row is the one above shifted by a letter: row 0 begins "ABC", row 2 "CDE". With 25 rows
    // and 26 letters no two rows are alike, so text that moved by any number of lines is told from
    // text that stayed. Columns repeat after 26: column 77 of row 0 is 'Z', as 77 % 26 is 25.
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>('A' + (row + col + i) % 26);
    return s;
}

// Every case is written whole, in two pieces split at every byte, and one byte
// at a time: a sequence has the same effect however it arrives.
class ConsoleTable : public ConsoleTest {
protected:
    void Run(const Case &c, const std::vector<std::string> &pieces, const std::string &how) {
        // SetUp has already started a machine, so it is stopped first. The restart keeps colours,
        // tab stops, modes and half-read sequences of the previous run out of this one.
        pc::machine_stop();
        pc::machine_start(host);
        if (c.lettered) {
            // The letters go straight into video memory. Sent through the console, 2000 characters
            // would move the cursor and scroll the screen before the case began.
            uint16_t *cells = pc::video_segment(pc::kColourSegment);
            for (int r = 0; r < 25; ++r)
                for (int k = 0; k < 80; ++k) cells[r * 80 + k] = static_cast<uint16_t>(0x0700 | ('A' + (r + k) % 26));
        }
        for (const std::string &p : pieces) Write(p);
        // Names the case and the split in each failure reported below, since the same expectations
        // run for hundreds of inputs.
        SCOPED_TRACE(std::string(c.what) + ", " + how);
        EXPECT_EQ(Cursor(), std::make_pair(c.row, c.col));
        EXPECT_EQ(pc::display().cursor_start, c.cursor_start);
        EXPECT_EQ(pc::display().blink, c.blink);
        for (const Cells &e : c.cells) {
            EXPECT_EQ(Row(e.row, e.col, static_cast<int>(e.text.size())), e.text) << "at " << e.row << "," << e.col;
            for (size_t i = 0; i < e.text.size(); ++i)
                EXPECT_EQ(Cell(e.row, e.col + static_cast<int>(i)) >> 8, e.attr) << "attribute at " << e.row << "," << e.col + i;
        }
    }

    // The loop includes both ends, so the whole input is also written in one go, with an empty
    // write before or after it. "Hi" gives the splits 0, 1 and 2 and then the run of single bytes:
    // four runs, each expecting the same screen.
    void RunEverySplit(const Case &c) {
        for (size_t split = 0; split <= c.input.size(); ++split)
            Run(c, {c.input.substr(0, split), c.input.substr(split)}, "split at " + std::to_string(split));
        std::vector<std::string> bytes;
        for (char ch : c.input) bytes.emplace_back(1, ch);
        Run(c, bytes, "a byte at a time");
    }
};

// The cursor is checked after the last glyph has moved it: ESC [5;10H and X leaves the X at (4, 9)
// and the cursor at (4, 10). A glyph in column 80 moves on at once, without waiting for the next
// one: Z in the last cell scrolls the screen, ends up on row 23 and leaves the cursor at (24, 0).
TEST_F(ConsoleTable, TheDosDriversSet) {
    // Exactly one full row, so that the W after it has to land in the first column of the next.
    const std::string wrap80 = std::string(80, '-');
    // Colour numbers change on the way to the attribute, as ANSI and the adapter swap red and
    // blue: 31 gives 4 and 44 gives background 1. In 1;33;44 the 33 becomes 6, bold adds 8 and the
    // background adds 0x10, which makes 0x1E. Blink is bit 7, so 5;32 is 0x80 + 2. Lettered rows
    // prove what an erase must spare: after ESC [3;5H, 1K blanks five cells, the one under the
    // cursor included, while K keeps the four before it.
    const Case cases[] = {
        {"plain text", "Hi", 0, 2, {{0, 0, "Hi"}}},
        {"line feed is CR LF", "ab\ncd", 1, 2, {{1, 0, "cd"}}},
        {"carriage return", "abc\rX", 0, 1, {{0, 0, "Xbc"}}},
        {"backspace", "ab\bX", 0, 2, {{0, 0, "aX"}}},
        {"tab to column 8", "a\tb", 0, 9, {{0, 0, "a       b"}}},
        {"a tab writes nothing", "0123456789abcdefghij\r\tX", 0, 9, {{0, 0, "01234567X9abcdefghij"}}},
        {"a tab paints no colour", "\x1b[44m\tX", 0, 9, {{0, 0, Letters(0, 0, 8)}, {0, 8, "X", 0x17}}, true},
        {"a tab stops at the margin, never wraps", "\x1b[1;76H\t\tX", 1, 0, {{0, 79, "X"}, {1, 0, Letters(1, 0, 1)}}, true},
        {"bell draws nothing", "a\ab", 0, 2, {{0, 0, "ab"}}},
        {"form feed is a glyph", "\x0c", 0, 1, {{0, 0, "\x0c"}}},
        {"cursor position", "\x1b[5;10HX", 4, 10, {{4, 9, "X"}}},
        {"position f, defaults", "abc\x1b[fX", 0, 1, {{0, 0, "Xbc"}}},
        {"position clamped", "\x1b[99;99H\x1b[DX", 24, 79, {{24, 78, "X"}}},
        {"up down forward back", "\x1b[10;10H\x1b[2A\x1b[3B\x1b[4C\x1b[DX", 10, 13, {{10, 12, "X"}}},
        {"moves stop at the edges", "\x1b[50A\x1b[50DX\x1b[25;1H\x1b[9B\x1b[99C", 24, 79, {{0, 0, "X"}}},
        {"save and restore", "ab\x1b[s\x1b[3;3Hxy\x1b[uC", 0, 3, {{0, 0, "abC"}, {2, 2, "xy"}}},
        {"2J blanks and homes", "\x1b[3;3H\x1b[2J", 0, 0, {{0, 0, Blanks(80)}, {24, 0, Blanks(80)}}, true},
        {"2J in the current colours", "\x1b[44m\x1b[2J", 0, 0, {{12, 40, " ", 0x17}}, true},
        {"0J to the end of the screen", "\x1b[3;5H\x1b[0J", 2, 4, {{1, 76, Letters(1, 76, 4)}, {2, 0, Letters(2, 0, 4) + Blanks(76)}, {24, 0, Blanks(80)}}, true},
        {"J is 0J", "\x1b[3;5H\x1b[J", 2, 4, {{2, 0, Letters(2, 0, 4) + Blanks(76)}, {3, 0, Blanks(80)}}, true},
        {"1J from the start of the screen", "\x1b[3;5H\x1b[1J", 2, 4, {{0, 0, Blanks(80)}, {2, 0, Blanks(5)}, {2, 5, Letters(2, 5, 75)}, {3, 0, Letters(3, 0, 1)}}, true},
        {"K to the end of the line", "\x1b[3;5H\x1b[K", 2, 4, {{2, 0, Letters(2, 0, 4) + Blanks(76)}, {3, 0, Letters(3, 0, 80)}}, true},
        {"0K is K", "\x1b[3;5H\x1b[0K", 2, 4, {{2, 0, Letters(2, 0, 4) + Blanks(76)}}, true},
        {"1K from the start of the line", "\x1b[3;5H\x1b[1K", 2, 4, {{2, 0, Blanks(5) + Letters(2, 5, 75)}, {1, 79, Letters(1, 79, 1)}}, true},
        {"2K the whole line", "\x1b[3;5H\x1b[2K", 2, 4, {{1, 0, Letters(1, 0, 80)}, {2, 0, Blanks(80)}, {3, 0, Letters(3, 0, 80)}}, true},
        {"bold and colours", "\x1b[1;33;44mY", 0, 1, {{0, 0, "Y", 0x1E}}},
        {"red is CGA 4", "\x1b[31mR", 0, 1, {{0, 0, "R", 0x04}}},
        {"underline is blue", "\x1b[4mU\x1b[1mB", 0, 2, {{0, 0, "U", 0x01}, {0, 1, "B", 0x09}}},
        {"a colour after underline replaces the blue", "\x1b[4;32mG", 0, 1, {{0, 0, "G", 0x02}}},
        {"blink and reset", "\x1b[5;32mG\x1b[0mN", 0, 2, {{0, 0, "G", 0x82}, {0, 1, "N"}}},
        {"reverse", "\x1b[7mV", 0, 1, {{0, 0, "V", 0x70}}},
        {"concealed", "\x1b[37;44;8mC", 0, 1, {{0, 0, "C", 0x11}}},
        {"empty m resets", "\x1b[1;31m\x1b[mZ", 0, 1, {{0, 0, "Z"}}},
        {"=7l: the last column is overwritten, the cursor stays", "\x1b[=7l\x1b[1;79Habc", 0, 79, {{0, 78, "ac"}, {1, 0, " "}}},
        {"?7l likewise", "\x1b[?7l\x1b[1;79Habc", 0, 79, {{0, 78, "ac"}, {1, 0, " "}}},
        {"wrap off: the last cell does not scroll", "\x1b[?7l\x1b[25;80HZ", 24, 79, {{0, 0, Letters(0, 0, 80)}, {24, 79, "Z"}}, true},
        {"wrap off: a tab stops at the edge", "\x1b[?7l\x1b[1;79H\tx", 0, 79, {{0, 78, " x"}}},
        {"=7h wraps again", "\x1b[=7l\x1b[=7h\x1b[1;80Hab", 1, 1, {{0, 79, "a"}, {1, 0, "b"}}},
        {"?7h wraps again", "\x1b[?7l\x1b[?7h\x1b[1;80Hab", 1, 1, {{0, 79, "a"}, {1, 0, "b"}}},
        {"wrap at column 80", wrap80 + "W", 1, 1, {{0, 79, "-"}, {1, 0, "W"}}},
        {"the last cell scrolls at once", "\x1b[25;80HZ", 24, 0, {{0, 0, Letters(1, 0, 80)}, {23, 79, "Z"}, {24, 0, Blanks(80)}}, true},
        {"scrolling blanks in the current colours", "\x1b[25;1H\x1b[41m\n", 24, 0, {{24, 0, Blanks(80), 0x47}}},
        {"other =Nh modes do nothing", "a\x1b[=3hb\x1b[=1lc\x1b[1;80Hd", 1, 0, {{0, 0, "abc"}, {0, 79, "d"}}},
        {"6n draws and answers nothing", "a\x1b[6nb", 0, 2, {{0, 0, "ab"}}},
    };
    for (const Case &c : cases) RunEverySplit(c);
}

// Inserting or deleting lines also takes the cursor to column 0, which is why those rows start at
// column 5 and expect 0. With 2L on row 2, old row 2 reappears on row 4 and old row 22 on row 24;
// the last two rows are lost. G past the margin is clamped to column 80, and the X drawn there
// wraps, so its cursor ends on the next row.
TEST_F(ConsoleTable, TheExtendedSet) {
    const Case cases[] = {
        {"L inserts lines", "\x1b[3;5H\x1b[2L", 2, 0, {{1, 0, Letters(1, 0, 80)}, {2, 0, Blanks(80)}, {3, 0, Blanks(80)}, {4, 0, Letters(2, 0, 80)}, {24, 0, Letters(22, 0, 80)}}, true},
        {"L is 1L", "\x1b[3;5H\x1b[L", 2, 0, {{2, 0, Blanks(80)}, {3, 0, Letters(2, 0, 80)}}, true},
        {"L past the bottom", "\x1b[24;1H\x1b[9L", 23, 0, {{22, 0, Letters(22, 0, 80)}, {23, 0, Blanks(80)}, {24, 0, Blanks(80)}}, true},
        {"M deletes lines", "\x1b[3;5H\x1b[2M", 2, 0, {{1, 0, Letters(1, 0, 80)}, {2, 0, Letters(4, 0, 80)}, {22, 0, Letters(24, 0, 80)}, {23, 0, Blanks(80)}, {24, 0, Blanks(80)}}, true},
        {"M past the bottom, in the current colours", "\x1b[24;1H\x1b[44m\x1b[12M", 23, 0, {{22, 0, Letters(22, 0, 80)}, {23, 0, Blanks(80), 0x17}, {24, 0, Blanks(80), 0x17}}, true},
        {"@ inserts blanks", "\x1b[1;3H\x1b[2@", 0, 2, {{0, 0, "AB  CDE"}, {0, 79, Letters(0, 77, 1)}}, true},
        {"@ past the end", "\x1b[1;78H\x1b[9@", 0, 77, {{0, 76, Letters(0, 76, 1) + "   "}}, true},
        {"P deletes characters", "\x1b[1;3H\x1b[2P", 0, 2, {{0, 0, "ABEFG"}, {0, 77, Letters(0, 79, 1) + "  "}}, true},
        {"P past the end", "\x1b[1;78H\x1b[9P", 0, 77, {{0, 76, Letters(0, 76, 1) + "   "}}, true},
        {"X erases in place", "\x1b[1;3H\x1b[2X", 0, 2, {{0, 0, "AB  EF"}}, true},
        {"X stops at the end of the line", "\x1b[1;79H\x1b[5X", 0, 78, {{0, 77, Letters(0, 77, 1) + "  "}, {1, 0, Letters(1, 0, 1)}}, true},
        {"b repeats the last glyph", "a\x1b[3b", 0, 4, {{0, 0, "aaaa "}}},
        {"b in the glyph's colours", "\x1b[31mx\x1b[2b", 0, 3, {{0, 0, "xxx", 0x04}}},
        {"b wraps", "\x1b[1;79Hq\x1b[2b", 1, 1, {{0, 78, "qq"}, {1, 0, "q"}}},
        {"b with nothing drawn yet", "\x1b[3bz", 0, 1, {{0, 0, "z "}}},
        {"d line absolute", "\x1b[5;7H\x1b[12dX", 11, 7, {{11, 6, "X"}}},
        {"d clamped", "\x1b[5;7H\x1b[99dX", 24, 7, {{24, 6, "X"}}},
        {"G column absolute", "\x1b[3;7H\x1b[14GX", 2, 14, {{2, 13, "X"}}},
        {"G clamped", "\x1b[3;7H\x1b[200GX", 3, 0, {{2, 79, "X"}}},
        {"` is G", "\x1b[3;7H\x1b[14`X", 2, 14, {{2, 13, "X"}}},
        {"E next line", "\x1b[3;7H\x1b[2EX", 4, 1, {{4, 0, "X"}}},
        {"E stops at the bottom", "\x1b[25;5H\x1b[E", 24, 0, {{0, 0, Letters(0, 0, 1)}}, true},
        {"F previous line", "\x1b[5;7H\x1b[3FX", 1, 1, {{1, 0, "X"}}},
        {"F stops at the top", "\x1b[2;7H\x1b[9FX", 0, 1, {{0, 0, "X"}}},
        {"S scrolls up", "\x1b[5;5H\x1b[2S", 4, 4, {{0, 0, Letters(2, 0, 80)}, {22, 0, Letters(24, 0, 80)}, {23, 0, Blanks(80)}, {24, 0, Blanks(80)}}, true},
        {"T scrolls down", "\x1b[5;5H\x1b[2T", 4, 4, {{0, 0, Blanks(80)}, {1, 0, Blanks(80)}, {2, 0, Letters(0, 0, 80)}, {24, 0, Letters(22, 0, 80)}}, true},
        {"I and Z tab forward and back", "\x1b[1;3H\x1b[2IX\x1b[1;20H\x1b[ZY", 0, 17, {{0, 16, "Y"}}},
        {"22 bold off", "\x1b[1;32m\x1b[22mG", 0, 1, {{0, 0, "G", 0x02}}},
        {"24 underline off", "\x1b[31;4m\x1b[24mU", 0, 1, {{0, 0, "U", 0x04}}},
        {"25 blink off", "\x1b[5m\x1b[25mB", 0, 1, {{0, 0, "B"}}},
        {"27 reverse off", "\x1b[7m\x1b[27mR", 0, 1, {{0, 0, "R"}}},
        {"28 concealed off", "\x1b[8;31m\x1b[28mC", 0, 1, {{0, 0, "C", 0x04}}},
        {"39 default foreground", "\x1b[31;44m\x1b[39mx", 0, 1, {{0, 0, "x", 0x17}}},
        {"49 default background", "\x1b[31;44m\x1b[49mx", 0, 1, {{0, 0, "x", 0x04}}},
        {"90-97 bright foreground, 22 leaves it", "\x1b[91mR\x1b[97;22mW", 0, 2, {{0, 0, "R", 0x0C}, {0, 1, "W", 0x0F}}},
        {"100-107 with bit 7 blinking: the plain background", "\x1b[104mB\x1b[107mW", 0, 2, {{0, 0, "B", 0x17}, {0, 1, "W", 0x77}}},
        {"10, 11 and other renditions change nothing", "\x1b[31;10;11;3;9;21;53mR\x1b[11m\x1b[10mS", 0, 2, {{0, 0, "RS", 0x04}}},
        {"?25l hides the cursor", "\x1b[?25lx", 0, 1, {{0, 0, "x"}}, false, 0x26},
        {"?25h shows it again", "\x1b[?25l\x1b[?25l\x1b[?25h", 0, 0, {}, false, 6},
        {"ESC 7 and ESC 8 with the colours", "\x1b[3;4H\x1b[31m\x1b" "7\x1b[10;10H\x1b[0m\x1b" "8X", 2, 4, {{2, 3, "X", 0x04}}},
        {"ESC c resets", "\x1b[31;44m\x1b[?25l\x1b[?7l\x1b[5;5H\x1b" "cX\x1b[1;80Hab", 1, 1, {{0, 0, "X"}, {0, 79, "a"}, {1, 0, "b"}, {5, 0, Blanks(80)}}, true},
    };
    for (const Case &c : cases) RunEverySplit(c);
}

// The cells as ECMA-48 and the `ansi` description have them: stops every 8
// columns, HTS (ESC H) sets one, TBC 0 (CSI g) clears the one at the cursor,
// TBC 3 all; past the last stop lies column 80.
TEST_F(ConsoleTable, TabStops) {
    // In the first row ESC H sets a stop at index 3, so after A the tab leads to 3, and the next
    // one from 4 to the default stop at 8. Going back works on the same list: 3Z from column 19
    // passes 16 and 8 and halts at 3. A cursor that stands on a stop does not count it, so Z from
    // 16 goes to 8. With no stop left, a tab goes to column 79, where the next glyph wraps.
    const Case cases[] = {
        {"HTS adds a stop", "\x1b[1;4H\x1bH\rA\tB\tC", 0, 9, {{0, 0, "A  B    C"}}},
        {"TBC clears the stop at the cursor", "\x1b[1;9H\x1b[g\rA\tB", 0, 17, {{0, 0, "A"}, {0, 16, "B"}}},
        {"TBC 0 likewise", "\x1b[1;17H\x1b[0g\r\t\tB", 0, 25, {{0, 24, "B"}}},
        {"TBC 3 clears all: a tab goes to the margin", "\x1b[3g\tB", 1, 0, {{0, 79, "B"}}},
        {"a stop set after TBC 3", "\x1b[3g\x1b[1;31H\x1bH\r\tB\tC", 1, 0, {{0, 30, "B"}, {0, 79, "C"}}},
        {"stops hold on every row", "\x1b[1;6H\x1bH\x1b[5;1H\tX", 4, 6, {{4, 5, "X"}}},
        {"CHT counts stops", "\x1b[1;4H\x1bH\r\x1b[2IX", 0, 9, {{0, 8, "X"}}},
        {"CHT past the last stop", "\x1b[99IX", 1, 0, {{0, 79, "X"}}},
        {"CBT counts stops back", "\x1b[1;4H\x1bH\x1b[1;20H\x1b[3ZX", 0, 4, {{0, 3, "X"}}},
        {"CBT stops at column 1", "\x1b[1;20H\x1b[9ZX", 0, 1, {{0, 0, "X"}}},
        {"CBT from a stop goes to the one before", "\x1b[1;17H\x1b[ZX", 0, 9, {{0, 8, "X"}}},
        {"ESC c brings the default stops back", "\x1b[3g\x1b" "c\tX", 0, 9, {{0, 8, "X"}}},
    };
    for (const Case &c : cases) RunEverySplit(c);
}

// Colours by number (of 256) and by RGB come out as the nearest of the
// sixteen; what follows 38 and 48 is theirs, never codes of their own.
TEST_F(ConsoleTable, ExtendedColours) {
    // Read as codes of their own, the 5 in 38;5;196 would blink and the 7 in 38;2;1;5;7 would
    // reverse, and the expected attributes rule that out. Pure red (196) must come out as plain
    // red but pure green (46) as bright green, so the match cannot treat the three parts alike. In
    // the row that ends in 7, red with bold on blue is 0x1C; reversing swaps the two colours but
    // leaves the intensity bit with the foreground, which gives 0x49.
    const Case cases[] = {
        {"38;5;196 is red, no blink", "\x1b[38;5;196mX", 0, 1, {{0, 0, "X", 0x04}}},
        {"38;5;46 is bright green, no cyan background", "\x1b[38;5;46mX", 0, 1, {{0, 0, "X", 0x0A}}},
        {"38;2;255;0;0 resets nothing", "\x1b[1;44m\x1b[38;2;255;0;0mX", 0, 1, {{0, 0, "X", 0x1C}}},
        {"38;2;1;5;7 is black, no bold, blink or reverse", "\x1b[38;2;1;5;7mX", 0, 1, {{0, 0, "X", 0x00}}},
        {"the first sixteen are the ANSI colours", "\x1b[38;5;4mA\x1b[38;5;9mB\x1b[38;5;3mC", 0, 3, {{0, 0, "A", 0x01}, {0, 1, "B", 0x0C}, {0, 2, "C", 0x06}}},
        {"the cube and the greys", "\x1b[38;5;226mA\x1b[38;5;201mB\x1b[38;5;51mC\x1b[38;5;22mD\x1b[38;5;232mE\x1b[38;5;255mF", 0, 6,
         {{0, 0, "A", 0x0E}, {0, 1, "B", 0x0D}, {0, 2, "C", 0x0B}, {0, 3, "D", 0x02}, {0, 4, "E", 0x00}, {0, 5, "F", 0x0F}}},
        {"48;5 and 48;2 set the background", "\x1b[48;5;124mA\x1b[48;2;0;170;170mB", 0, 2, {{0, 0, "A", 0x47}, {0, 1, "B", 0x37}}},
        {"codes after the colour still count", "\x1b[38;5;196;1;48;2;0;0;170;7mX", 0, 1, {{0, 0, "X", 0x49}}},
        {"colon, indexed", "\x1b[38:5:46mX", 0, 1, {{0, 0, "X", 0x0A}}},
        {"colon, RGB with an empty colour space", "\x1b[38:2::255:255:85;44mX", 0, 1, {{0, 0, "X", 0x1E}}},
        {"colon, RGB with a colour space", "\x1b[48:2:0:170:0:0mX", 0, 1, {{0, 0, "X", 0x47}}},
        {"colon, RGB without one", "\x1b[38:2:85:255:85mX", 0, 1, {{0, 0, "X", 0x0A}}},
        {"a bright 48 needs the intensity switch", "\x1b[48;5;12mA\x1b[?33h\x1b[48;5;12mB", 0, 2, {{0, 0, "A", 0x17}, {0, 1, "B", 0x97}}, false, 6, false},
        {"an index past 255 sets nothing", "\x1b[31m\x1b[38;5;300mX", 0, 1, {{0, 0, "X", 0x04}}},
        {"an RGB part past 255 sets nothing", "\x1b[31m\x1b[38;2;256;0;0mX", 0, 1, {{0, 0, "X", 0x04}}},
        {"cut short: nothing", "\x1b[38;5mA\x1b[38mB\x1b[48;2;255mC", 0, 3, {{0, 0, "ABC", 0x07}}},
        {"an unknown selector is theirs alone", "\x1b[38;7;1mX", 0, 1, {{0, 0, "X", 0x0F}}},
        {"58, the underline's colour, takes its parameters and shows nothing", "\x1b[58;5;196mA\x1b[58:2::255:0:0mB\x1b[58;2;1;5;7mC", 0, 3, {{0, 0, "ABC", 0x07}}},
        {"another code's sub-parameters are skipped", "\x1b[4:3;31mX", 0, 1, {{0, 0, "X", 0x04}}},
        {"':' outside SGR: no effect", "\x1b[3:4HX", 0, 1, {{0, 0, "X"}}},
    };
    for (const Case &c : cases) RunEverySplit(c);
}

// Bit 7 blinks as the PC starts; CSI ? 33 h turns the adapter's intensity
// switch (sixteen backgrounds, as BBS art wants them), CSI ? 33 l back.
TEST_F(ConsoleTable, SixteenBackgrounds) {
    // The switch changes what bit 7 means, so the same codes can give other attributes: 91;7
    // reverses bright red to 0x40 while bit 7 blinks, and to 0xC0 once it stands for a bright
    // background. Cells drawn before the switch keep their attribute, which is why A still reads
    // 0x40 at the end. Blink sets the bit in both modes: 0x80 + 0x10 + 7 is 0x97.
    const Case cases[] = {
        {"?33h: 100-107 bright", "\x1b[?33h\x1b[104mB\x1b[100mK", 0, 2, {{0, 0, "B", 0x97}, {0, 1, "K", 0x87}}, false, 6, false},
        {"?33l: plain again", "\x1b[?33h\x1b[?33l\x1b[104mB", 0, 1, {{0, 0, "B", 0x17}}},
        {"blink is bit 7 either way", "\x1b[5;44mA\x1b[?33h\x1b[5;44mB", 0, 2, {{0, 0, "AB", 0x97}}, false, 6, false},
        {"reverse of a bright foreground", "\x1b[91;7mA\x1b[?33h\x1b[91;7mB", 0, 2, {{0, 0, "A", 0x40}, {0, 1, "B", 0xC0}}, false, 6, false},
        {"ESC c: blinking again", "\x1b[?33h\x1b" "c", 0, 0, {}},
        {"other private modes leave it", "\x1b[?33h\x1b[?34l\x1b[=33l", 0, 0, {}, false, 6, false},
    };
    for (const Case &c : cases) RunEverySplit(c);
}

TEST_F(ConsoleTable, EverythingElseIsSwallowedWhole) {
    // The lettered screen makes a wrongly obeyed sequence visible: had ESC [>1L been taken for L,
    // the rows would have moved. In the ESC # 8 row the saved cursor is at (2, 2), so an 8 taken
    // for a restore would put the X there and not at (4, 4). ESC ( and ESC # take one more byte,
    // so neither the B nor the 8 is drawn. The "\x07" "b" literals are split because b and c are
    // hex digits too.
    const Case cases[] = {
        {"private markers", "\x1b[?1M\x1b[=2J\x1b[>1L\x1b[<5P\x1b[?2004h\x1b[>0c", 0, 0, {{0, 0, Letters(0, 0, 80)}, {24, 0, Letters(24, 0, 80)}}, true},
        {"a marker after a parameter", "\x1b[3;3H\x1b[2?J", 2, 2, {{24, 0, Letters(24, 0, 1)}}, true},
        {"intermediates", "\x1b[2 J\x1b[0%m\x1b[1\"q\x1b[2 qX", 0, 1, {{0, 0, "X"}, {0, 1, Letters(0, 1, 79)}}, true},
        {"colon sub-parameters", "\x1b[4:3mu", 0, 1, {{0, 0, "u"}}},
        {"OSC to BEL", "a\x1b]0;title\x07" "b", 0, 2, {{0, 0, "ab "}}},
        {"OSC to ST", "a\x1b]2;t[x\x1b\\b", 0, 2, {{0, 0, "ab "}}},
        {"DCS", "a\x1bPzz\x1b\\b\x1bP1$r0m\x1b\\c", 0, 3, {{0, 0, "abc "}}},
        {"APC, PM and SOS", "a\x1b_x\x1b\\b\x1b^y\x07" "c\x1bXz\x1b\\d", 0, 4, {{0, 0, "abcd "}}},
        {"an escape ends a string and begins its own sequence", "\x1b]0;t\x1b[31mR", 0, 1, {{0, 0, "R", 0x04}}},
        {"ESC and one byte", "a\x1bzb\x1b=c\x1b>d\x1b(Be\x1b#8f", 0, 6, {{0, 0, "abcdef "}}},
        {"ESC # 8 is not ESC 8", "\x1b[3;3H\x1b" "7\x1b[5;5H\x1b#8X", 4, 5, {{4, 4, "X"}}},
        {"unknown finals", "a\x1b[5ib\x1b[3gc\x1b[1;24rd", 0, 4, {{0, 0, "abcd"}}},
        {"a control breaks a sequence off", "\x1b[12\rX", 0, 1, {{0, 0, "X"}}},
    };
    for (const Case &c : cases) RunEverySplit(c);
}

// Without a bound, a board that opens a string and never closes it would silence the terminal for
// good.
TEST_F(ConsoleTest, AStringWithoutItsEndIsSwallowedOnlyToABound) {
    // Exactly 4096 bytes after the opening are swallowed: one fewer would draw a z before the
    // "ok", one more would eat the o.
    Write("\x1b]" + std::string(4096, 'z') + "ok");
    EXPECT_EQ(Row(0, 0, 3), "ok ");
    // Some 95,900 bytes are past the bound, close to 1,200 rows of text, so the cursor must have
    // reached the bottom row.
    Write("\x1bP" + std::string(100000, 'z'));
    EXPECT_EQ(Cursor().first, 24) << "what is past the bound is drawn";
}

// All steps work on one screen, so their order counts: the 1J further down wipes rows 0 to 8,
// among them the three that the K checks have just read.
TEST_F(ConsoleTest, EraseDisplayAndLine) {
    // The 25th row of 80 wraps in the last cell and scrolls, which leaves x on rows 0 to 23 and
    // row 24 blank.
    for (int r = 0; r < 25; ++r) Write(std::string(80, 'x'));  // the last line scrolled up
    Write("\x1b[3;5H\x1b[K");
    EXPECT_EQ(Row(2, 0, 6), "xxxx  ");
    EXPECT_EQ(Cell(2, 79) & 0xFF, ' ');
    Write("\x1b[4;5H\x1b[1K");
    EXPECT_EQ(Row(3, 0, 6), "     x");
    Write("\x1b[5;5H\x1b[2K");
    EXPECT_EQ(Row(4, 0, 80), std::string(80, ' '));
    // The cell under the cursor is erased as well: columns 0 to 9 of row 9 go blank, and the x in
    // column 10 is the first to survive.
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
    // The line feed on the last row moves the text up by one and also returns the cursor to column
    // 0.
    Write("\x1b[25;1Hlast\n");
    EXPECT_EQ(Row(23, 0, 4), "last");
    EXPECT_EQ(Cursor(), std::make_pair(24, 0));
    // The cuts fall inside the parameters, so both the finished 2 and the place of the 3 have to
    // be remembered between writes. The X belongs at (1, 2).
    Write("\x1b[");
    Write("2;");
    Write("3HX");
    EXPECT_EQ(Row(1, 2, 1), "X");
}

TEST_F(ConsoleTest, SurvivesLongAndOverflowingParameters) {
    // A hundred parameters, each far beyond a useful value, plus an empty one before the m. The
    // sequence still has to be consumed up to its final byte, so that only "ok" is drawn.
    std::string s = "\x1b[";
    for (int i = 0; i < 100; ++i) s += "99999999;";
    s += "mok";
    Write(s);
    EXPECT_EQ(Row(0, 0, 2), "ok");
    // Twenty nines do not fit in 64 bits, so the number has to be limited while its digits are
    // read. The missing column counts as 1, which puts the text at the start of the last row.
    Write("\x1b[99999999999999999999Hend");
    EXPECT_EQ(Row(24, 0, 3), "end") << "clamped to the last row";
}

// The console calls a plain function without a context argument, so the rows it hands over are
// collected in a global, which the test empties before use.
std::vector<std::vector<uint16_t>> g_scrolled;
// Copies the 80 cells during the call, so the list does not depend on the console's memory
// afterwards.
void KeepRow(const uint16_t *row) { g_scrolled.emplace_back(row, row + 80); }

TEST_F(ConsoleTest, RowsScrolledOffTheTopAreHandedOverAsDrawn) {
    g_scrolled.clear();
    pc::console_set_scrolled_off(KeepRow);
    // The first 24 line feeds take the cursor from row 0 to row 24, and each of the other six
    // scrolls one row off: L0 to L5. Only L2 is red, and the next line resets the colour.
    for (int i = 0; i < 30; ++i) Write((i == 2 ? "\x1b[31m" : "\x1b[0m") + std::string("L") + std::to_string(i) + "\n");
    // Stops the test on a wrong count, as the lines below index up to the sixth row.
    ASSERT_EQ(g_scrolled.size(), 6u) << "30 line feeds on 25 rows, the cursor on the last";
    for (int i = 0; i < 6; ++i) EXPECT_EQ(g_scrolled[static_cast<size_t>(i)][1] & 0xFF, '0' + i);
    EXPECT_EQ(g_scrolled[2][0], 0x0400 | 'L') << "with its colours";
    EXPECT_EQ(g_scrolled[0][79], 0x0720);
    Write("\x1b[2S");
    EXPECT_EQ(g_scrolled.size(), 8u) << "CSI S scrolls rows off as well";
    // Deletes three lines at the top, erases the screen and scrolls down: rows vanish in each
    // step, but none leaves over the top by scrolling up, so the count stays at 8.
    Write("\x1b[1;1H\x1b[3M\x1b[2J\x1b[T");
    EXPECT_EQ(g_scrolled.size(), 8u) << "deleted or erased rows did not scroll off";
    // Takes the hook out again, so that later tests do not call KeepRow. The line feed on the last
    // row then scrolls without being recorded.
    pc::console_set_scrolled_off(nullptr);
    Write("\x1b[25;1H\n");
    EXPECT_EQ(g_scrolled.size(), 8u);
}

// While diverted, output lands in the caller's copy exactly as on the screen;
// the screen itself shows what the system drew there.
TEST_F(ConsoleTest, DivertedOutputComesBackAsIfDrawnOnTheScreen) {
    // The first part leaves a blue background and a hidden cursor, which the diverted part has to
    // take over. The second then changes the colour, shows the cursor, moves it, and scrolls: of
    // the 40 line feeds after row 4, 20 reach the bottom and 20 scroll.
    const std::string before = "one\ntwo\x1b[44m\x1b[?25l", during = "\x1b[31mthree\n\x1b[?25h\x1b[5;9Hfour" + std::string(40, '\n');
    Write(before + during);
    // A copy of all 80 * 25 cells from the run without diversion, taken before the restart below
    // replaces the screen.
    std::vector<uint16_t> expected(pc::display().cells, pc::display().cells + 2000);
    auto cursor = Cursor();
    uint8_t start = pc::display().cursor_start;

    pc::machine_stop();
    pc::machine_start(host);
    Write(before);
    // The console draws into this copy until the diversion ends, so it has to exist at least until
    // console_divert(nullptr).
    static pc::ConsoleScreen aside;
    pc::console_divert(&aside);
    uint16_t *screen = pc::video_segment(pc::kColourSegment);
    std::fill(screen, screen + 2000, 0x1F2A);  // the system's own view
    Write(during);
    EXPECT_EQ(Cell(24, 79), 0x1F2A) << "the view is left alone";
    // The first part hid the cursor and the diverted one shows it again, but bit 5 must remain
    // set: the change may reach the adapter only when the diversion ends.
    EXPECT_EQ(pc::display().cursor_start & 0x20, 0x20) << "the cursor as the view has it";
    // Ending the diversion puts the text, the cursor position and the cursor shape on the screen,
    // over the system's view, and all three must equal those of the direct run.
    pc::console_divert(nullptr);
    EXPECT_EQ(std::vector<uint16_t>(pc::display().cells, pc::display().cells + 2000), expected);
    EXPECT_EQ(Cursor(), cursor);
    EXPECT_EQ(pc::display().cursor_start, start);
}

// No fixture here: the test needs a host of its own, so it starts and stops the machine itself.
// The line feed must arrive as written, without a carriage return added.
TEST(ConsoleNoDisplay, OutputGoesToTheHostsStandardOutput) {
    pc::HeadlessHost host(1);
    pc::machine_start(host);
    pc::console_puts("message\n");
    pc::machine_stop();
    EXPECT_EQ(host.stdout_text(), "message\n");
}

}  // namespace
