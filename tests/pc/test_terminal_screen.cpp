// The text screen as sent to a terminal: colours, glyphs, the cursor, and
// frames that carry only what changed. A small model of an ANSI terminal
// reads the bytes back into cells.
#include <gtest/gtest.h>
#include <tickit.h>

#include <array>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "pc/bios/cp437.h"
#include "pc/host/tty_screen.h"

namespace {

// Enough of an xterm to follow what the screen sends: cursor addressing,
// erase display, SGR colours, cursor visibility and shape, UTF-8 text.
class TerminalModel {
public:
    // -1 means that no SGR has set a colour, which keeps a cell drawn in the default colours apart
    // from one drawn in black, 0.
    struct Cell {
        char32_t ch = U' ';
        int fg = -1, bg = -1;
        bool bold = false, blink = false;
    };

    TerminalModel() { clear(); }

    // Position and pen carry over from one call to the next, but a sequence or UTF-8 character
    // must be complete within one string.
    void feed(const std::string &bytes) {
        std::size_t i = 0;
        while (i < bytes.size()) {
            unsigned char c = static_cast<unsigned char>(bytes[i]);
            if (c == 0x1B) {
                i = escape(bytes, i + 1);
            } else if (c < 0x20 || c == 0x7F) {
                // Control codes are counted and not acted on, so a CR or LF would not move the
                // cursor. Tests use the count to show that no screen code went out raw.
                control_chars++;
                ++i;
            } else {
                // The lead byte gives the length and 0x7F >> len masks its payload. E2 94 80 has
                // length 3, so E2 & 0F is 2, and two rounds of six bits make 94h and then 2500h,
                // the horizontal line.
                int len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
                char32_t u = len == 1 ? c : c & (0x7F >> len);
                for (int k = 1; k < len; ++k) u = u << 6 | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
                put(u);
                i += len;
            }
        }
    }

    const Cell &at(int row, int col) const { return cells[row][col]; }

    int row = 0, col = 0;
    bool cursor_visible = true;
    int cursor_style = -1;  // DECSCUSR parameter last set
    int clears = 0;
    int control_chars = 0;
    std::string sgr_params;  // all SGR parameter strings seen, ';'-joined

private:
    // Blanks the cells but leaves cursor and pen as they are.
    void clear() {
        for (auto &r : cells) r.fill(Cell{});
    }

    void put(char32_t u) {
        // A glyph in column 79 leaves col at 80, and the wrap happens only when another glyph
        // follows. The last cell of a row can so be filled without moving to the next.
        if (col >= 80) {  // deferred wrap
            col = 0;
            ++row;
        }
        // There is no scrolling. A glyph below the last row is dropped, though the column still
        // advances.
        if (row < 25) {
            Cell &c = cells[row][col];
            c.ch = u;
            c.fg = pen.fg;
            c.bg = pen.bg;
            c.bold = pen.bold;
            c.blink = pen.blink;
        }
        ++col;
    }

    // `i` is the offset just after the ESC, and the result is the offset of the first byte after
    // the sequence. One cut off by the end of the string is ignored.
    std::size_t escape(const std::string &b, std::size_t i) {
        if (i >= b.size()) return i;
        if (b[i] != '[') return i + 1;  // ESC = , ESC > and the like
        ++i;
        bool priv = i < b.size() && b[i] == '?';
        if (priv) ++i;
        std::string params;
        while (i < b.size() && ((b[i] >= '0' && b[i] <= '9') || b[i] == ';' || b[i] == ':')) params += b[i++];
        std::string inter;
        while (i < b.size() && b[i] >= 0x20 && b[i] <= 0x2F) inter += b[i++];
        if (i >= b.size()) return i;
        char final = b[i++];
        std::vector<int> p;
        {
            int n = -1;
            // The added ';' closes the last number, so "0;93;44" gives 0, 93, 44. An empty
            // parameter stays -1, and an empty string gives a single -1.
            for (char c : params + ";") {
                if (c == ';' || c == ':') {
                    p.push_back(n);
                    n = -1;
                } else {
                    n = (n < 0 ? 0 : n * 10) + (c - '0');
                }
            }
        }
        // Gives the default for a parameter that is absent or empty, so ESC [ H goes to the top
        // left corner.
        auto arg = [&](std::size_t k, int def) { return k < p.size() && p[k] >= 0 ? p[k] : def; };
        // Private sequences end here, so their h and l are not mistaken for ordinary finals. Of
        // them only mode 25, the cursor's visibility, is followed.
        if (priv) {
            if (arg(0, 0) == 25 && final == 'h') cursor_visible = true;
            if (arg(0, 0) == 25 && final == 'l') cursor_visible = false;
            return i;
        }
        if (inter == " " && final == 'q') {
            cursor_style = arg(0, 0);
            return i;
        }
        switch (final) {
        case 'H':
            // The terminal counts from 1 and the model from 0: ESC [ 7 ; 29 H is row 6, column 28.
            row = arg(0, 1) - 1;
            col = arg(1, 1) - 1;
            break;
        case 'G': col = arg(0, 1) - 1; break;
        case 'J':
            if (arg(0, 0) == 2) {
                clear();
                ++clears;
            }
            break;
        case 'm':
            // The bar keeps the parameters of neighbouring sequences from running together into
            // other numbers.
            sgr_params += params + "|";
            for (std::size_t k = 0; k < (p.empty() ? 1 : p.size()); ++k) {
                int n = arg(k, 0);
                // A bare ESC [ m arrives here as 0 too. The pen returns to default colours, so
                // each colour has to be sent again after a reset.
                if (n == 0) pen = Cell{};
                else if (n == 1) pen.bold = true;
                else if (n == 5) pen.blink = true;
                else if (n >= 30 && n <= 37) pen.fg = n - 30;
                else if (n >= 90 && n <= 97) pen.fg = n - 90 + 8;
                else if (n >= 40 && n <= 47) pen.bg = n - 40;
                else if (n >= 100 && n <= 107) pen.bg = n - 100 + 8;
                else if (n == 38 || n == 48) k += 4;  // 24-bit: not modelled
            }
            break;
        default: break;
        }
        return i;
    }

    std::array<std::array<Cell, 80>, 25> cells;
    // Only colours, bold and blink are used from it. The character comes with each put.
    Cell pen;
};

// The output callback for libtickit. `user` is the fixture's `out`, set in Open, and the bytes are
// taken by length.
void Collect(TickitTerm *, const char *bytes, size_t length, void *user) {
    static_cast<std::string *>(user)->append(bytes, length);
}

class TermScreenTest : public ::testing::Test {
protected:
    // Builds a libtickit terminal without a tty: output goes to Collect, and the size has to be
    // set by hand, rows first, as there is no tty to ask. The screen gets the same `out` string,
    // which is cleared at the end so that start-up output is not taken for part of a frame.
    void Open(const char *term, pc::ColourDepth depth) {
        TickitTermBuilder builder{};
        builder.termtype = term;
        builder.open = TickitTermBuilder::TICKIT_NO_OPEN;
        builder.output_func = Collect;
        builder.output_func_user = &out;
        tt = tickit_term_build(&builder);
        ASSERT_NE(tt, nullptr);
        tickit_term_set_size(tt, 25, 80);
        screen = std::make_unique<pc::TermScreen>(tt, out, depth, pc::cursor_style_for(term));
        out.clear();
    }
    void SetUp() override {
        // 0720h is a space in light grey on black, the blank text screen.
        cells.fill(0x0720);
        Open("xterm-256color", pc::ColourDepth::sixteen);
    }
    void TearDown() override {
        // The screen was built on `tt`, so it goes before the terminal is released.
        screen.reset();
        if (tt) tickit_term_unref(tt);
    }

    // Paints the current cells; returns what was sent and feeds it to the model.
    std::string Paint() {
        out.clear();
        // Passes the fixture's current fields, so a test changes `cells`, `mode` or the cursor and
        // then paints. Clearing `out` first makes the result this frame alone.
        screen->paint(pc::Display{cells.data(), mode, cursor_row, cursor_col, cursor_start, cursor_end, true, blink});
        model.feed(out);
        return out;
    }

    // The text runs on into the next row if it passes column 79. Each character goes through
    // unsigned char, because a negative one such as C4h would overwrite the attribute with ones.
    void Put(int row, int col, const std::string &text, uint8_t attr) {
        for (std::size_t i = 0; i < text.size(); ++i)
            cells[row * 80 + col + i] = static_cast<uint16_t>(attr << 8 | static_cast<unsigned char>(text[i]));
    }

    // Works out each cell's look independently from its attribute. 9Ch with blinking on is
    // foreground 9, background 4 and blink, while with it off bit 7 joins the background, which
    // becomes 12. Bold is not compared.
    void ExpectModelShowsCells() {
        int wrong = 0;
        for (int r = 0; r < 25; ++r) {
            for (int c = 0; c < 80; ++c) {
                uint16_t cell = cells[r * 80 + c];
                uint8_t attr = cell >> 8;
                const TerminalModel::Cell &m = model.at(r, c);
                bool ok = m.ch == pc::cp437_to_unicode(cell & 0xFF) &&
                          m.fg == pc::ansi_colour(attr & 0x0F) &&
                          m.bg == pc::ansi_colour(static_cast<uint8_t>((attr >> 4) & (blink ? 0x07 : 0x0F))) &&
                          m.blink == (blink && (attr & 0x80));
                // Only the first five wrong cells are reported, so a bad frame does not bury the
                // log under 2000 messages.
                if (!ok && ++wrong <= 5)
                    ADD_FAILURE() << "cell " << r << "," << c << " holds " << std::hex << cell;
            }
        }
    }

    std::array<uint16_t, 2000> cells{};
    // Row 50 lies below the screen, so the cursor starts out hidden and frames carry no cursor
    // moves until a test places it.
    uint8_t mode = 3, cursor_row = 50, cursor_col = 0, cursor_start = 6, cursor_end = 7;
    bool blink = true;  // the adapter's blink switch
    std::string out;
    TickitTerm *tt = nullptr;
    std::unique_ptr<pc::TermScreen> screen;
    TerminalModel model;
};

// Bits 0 and 2 trade places and bit 3, the intensity, stays: 1 becomes 4, 3 becomes 6 and 9
// becomes 12.
TEST(TermColours, CgaColoursAreAnsiColoursWithRedAndBlueSwapped) {
    const uint8_t expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    for (int c = 0; c < 16; ++c) EXPECT_EQ(pc::ansi_colour(static_cast<uint8_t>(c)), expected[c]) << c;
}

// Each expected string starts with 0, so a pen never depends on the one before it. In 9Ch the low
// digit C is light red (91), bits 4 to 6 are blue (44) and bit 7 is blink (5). With eight colours
// a bright background cannot be expressed and falls back to the plain one.
TEST(TermColours, SgrForEachDepth) {
    const struct {
        uint8_t attr;
        pc::ColourDepth depth;
        const char *sgr;
        bool blink = true;
    } cases[] = {
        {0x1E, pc::ColourDepth::sixteen, "\x1b[0;93;44m"},  // yellow on blue
        {0x9C, pc::ColourDepth::sixteen, "\x1b[0;5;91;44m"},  // blinking light red on blue
        {0x07, pc::ColourDepth::sixteen, "\x1b[0;37;40m"},
        {0x06, pc::ColourDepth::sixteen, "\x1b[0;33;40m"},  // brown is ANSI yellow
        {0x1E, pc::ColourDepth::eight, "\x1b[0;1;33;44m"},  // bright as bold
        {0x0B, pc::ColourDepth::eight, "\x1b[0;1;36;40m"},
        {0x06, pc::ColourDepth::direct, "\x1b[0;38;2;170;85;0;48;2;0;0;0m"},
        {0x1E, pc::ColourDepth::direct, "\x1b[0;38;2;255;255;85;48;2;0;0;170m"},
        {0x07, pc::ColourDepth::none, "\x1b[0m"},
        {0x0F, pc::ColourDepth::none, "\x1b[0;1m"},
        {0x70, pc::ColourDepth::none, "\x1b[0;7m"},
        {0x87, pc::ColourDepth::none, "\x1b[0;5m"},
        // With the intensity switch, bit 7 is a bright background.
        {0x9C, pc::ColourDepth::sixteen, "\x1b[0;91;104m", false},
        {0xF0, pc::ColourDepth::sixteen, "\x1b[0;30;107m", false},
        {0x9C, pc::ColourDepth::direct, "\x1b[0;38;2;255;85;85;48;2;85;85;255m", false},
        {0x9C, pc::ColourDepth::eight, "\x1b[0;1;31;44m", false},
        {0x87, pc::ColourDepth::none, "\x1b[0m", false},
    };
    for (const auto &c : cases) {
        // append_sgr adds to what it is given, so the string has to start out empty for each case.
        std::string sgr;
        pc::append_sgr(sgr, c.attr, c.depth, c.blink);
        EXPECT_EQ(sgr, c.sgr) << "attr " << std::hex << int(c.attr) << " depth " << int(c.depth) << " blink " << c.blink;
    }
}

// COLORTERM outranks the colour count, even a count of 8, but not a count of -1, which means no
// colour at all. 256 colours are still driven as sixteen.
TEST(TermColours, DepthFromTerminfoAndColorterm) {
    EXPECT_EQ(pc::colour_depth_for(256, ""), pc::ColourDepth::sixteen);
    EXPECT_EQ(pc::colour_depth_for(16, ""), pc::ColourDepth::sixteen);
    EXPECT_EQ(pc::colour_depth_for(8, ""), pc::ColourDepth::eight);
    EXPECT_EQ(pc::colour_depth_for(256, "truecolor"), pc::ColourDepth::direct);
    EXPECT_EQ(pc::colour_depth_for(8, "24bit"), pc::ColourDepth::direct);
    EXPECT_EQ(pc::colour_depth_for(-1, "truecolor"), pc::ColourDepth::none);
}

// The number of scan lines alone does not decide: 10 to 14 covers five and is a line, 4 to 7
// covers four and is a block.
TEST(TermCursor, LineAndBlockShapesOfBothCellHeights) {
    EXPECT_TRUE(pc::cursor_is_line(6, 7));
    EXPECT_FALSE(pc::cursor_is_line(4, 7));
    EXPECT_TRUE(pc::cursor_is_line(10, 12));
    EXPECT_FALSE(pc::cursor_is_line(6, 12));
    EXPECT_TRUE(pc::cursor_is_line(10, 14));
    EXPECT_TRUE(pc::cursor_is_line(11, 13));
}

TEST(TermCursor, ShapeSequencesFromTerminfoOrTheLinuxConsole) {
    pc::CursorStyle xterm = pc::cursor_style_for("xterm-256color");
    EXPECT_EQ(xterm.line, "\x1b[3 q");
    EXPECT_EQ(xterm.block, "\x1b[1 q");
    EXPECT_EQ(xterm.reset, "\x1b[0 q");  // the terminal's own shape, not Se's steady block
    pc::CursorStyle linux_console = pc::cursor_style_for("linux");
    EXPECT_EQ(linux_console.line, "\x1b[?2c");
    EXPECT_EQ(linux_console.block, "\x1b[?6c");
    EXPECT_EQ(linux_console.reset, "\x1b[?0c");
    EXPECT_TRUE(pc::cursor_style_for("vt100").line.empty());
    // Terminfo writes delays as $<...>, which would appear as text if sent. Only the delay goes,
    // and what follows it, such as the x below, stays.
    EXPECT_EQ(pc::without_padding("\x1b[H\x1b[J$<50>"), "\x1b[H\x1b[J");
    EXPECT_EQ(pc::without_padding("\x1b[m\x0f$<2/>x"), "\x1b[m\x0fx");
}

// The fixed seed makes each run draw the same frames. Frame 0 scatters 2000 runs over the screen
// and later ones at most 39, so both full and sparse updates are compared cell by cell.
TEST_F(TermScreenTest, RandomChangesLeaveTheTerminalShowingTheScreen) {
    std::mt19937 rng(437);
    for (int frame = 0; frame < 80; ++frame) {
        int changes = frame == 0 ? 2000 : static_cast<int>(rng() % 40);
        for (int k = 0; k < changes; ++k) {
            int at = static_cast<int>(rng() % 2000);
            int run = 1 + static_cast<int>(rng() % 6);
            // Few attributes, so that runs of one pen with gaps between them occur.
            uint8_t attr = static_cast<uint8_t>(std::array<int, 4>{0x1E, 0x1F, 0x9C, 0x07}[rng() % 4]);
            // Runs are cut at the last cell. Characters cover all 256 codes, including those below
            // 20h, which must reach the terminal as glyphs.
            for (int j = 0; j < run && at + j < 2000; ++j)
                cells[at + j] = static_cast<uint16_t>(attr << 8 | (rng() % 256));
        }
        Paint();
        ExpectModelShowsCells();
        // Stops at the first bad frame, since a wrong cell would stay wrong and be reported again
        // in those after it.
        if (HasFailure()) {
            ADD_FAILURE() << "after frame " << frame;
            return;
        }
    }
    EXPECT_EQ(model.control_chars, 0);  // every code went out as a glyph
    // The one clear belongs to the first frame. A second would mean that some later change caused
    // a full repaint.
    EXPECT_EQ(model.clears, 1);
}

TEST_F(TermScreenTest, OnlyChangedCellsAreSent) {
    Put(5, 15, "Name: Adams, Ann", 0x1E);
    std::string first = Paint();
    EXPECT_GT(first.size(), 2000u);
    EXPECT_EQ(Paint(), "");  // nothing changed, nothing sent

    cells[6 * 80 + 40] = 0x1E41;
    std::string one = Paint();
    // ESC [ 7 ; 41 H is 7 bytes, ESC [ 0 ; 93 ; 44 m is 10 and the A is 1, so 18 in all, within
    // the 24 allowed.
    EXPECT_LE(one.size(), 24u) << one;
    EXPECT_GT(one.size(), 0u);

    // A field of 30 characters in the pen the terminal already has.
    Put(5, 21, "Baker, Bob                    ", 0x1E);
    std::string field = Paint();
    // The 12 bytes beyond the text leave room for a cursor move of about 7, but not for a 10-byte
    // pen as well, so the pen must not be sent again.
    EXPECT_LE(field.size(), 30u + 12u) << field;
    ExpectModelShowsCells();
}

TEST_F(TermScreenTest, CursorFollowsTheBiosCursorAndHidesOffScreen) {
    Paint();
    EXPECT_FALSE(model.cursor_visible);  // row 50

    cursor_row = 6;
    cursor_col = 28;
    Paint();
    EXPECT_TRUE(model.cursor_visible);
    EXPECT_EQ(model.row, 6);
    EXPECT_EQ(model.col, 28);
    EXPECT_EQ(model.cursor_style, 3);  // 6-7: a line

    // No cell changes here, so the new shape alone has to be enough to make the screen send
    // something.
    cursor_start = 4;
    Paint();
    EXPECT_EQ(model.cursor_style, 1);  // 4-7: a block

    // Drawing elsewhere leaves the cursor where the BIOS has it.
    Put(20, 0, "x", 0x07);
    // Printing the x drags the terminal's own cursor to row 20, so the frame has to end by moving
    // it back.
    Paint();
    EXPECT_EQ(model.row, 6);
    EXPECT_EQ(model.col, 28);

    cursor_row = 50;
    Paint();
    EXPECT_FALSE(model.cursor_visible);
}

TEST_F(TermScreenTest, MonochromeModeIsDrawnWithoutColour) {
    mode = 7;
    Put(0, 0, "Hello", 0x07);
    Paint();
    // The colour codes 30 to 38 and 40 to 48 all contain a 3 or a 4, so the absence of both digits
    // rules them out.
    EXPECT_EQ(model.sgr_params.find('3'), std::string::npos) << model.sgr_params;
    EXPECT_EQ(model.sgr_params.find('4'), std::string::npos) << model.sgr_params;
    EXPECT_EQ(model.at(0, 0).ch, U'H');
    // Going back to a colour mode repaints everything in colour.
    mode = 3;
    std::string again = Paint();
    // The cells are the same as in the frame before, so this size shows that the mode alone forces
    // a full repaint.
    EXPECT_GT(again.size(), 2000u);
    ExpectModelShowsCells();
}

TEST_F(TermScreenTest, TheBlinkSwitchRedrawsBit7AsBrightBackgroundsAndBack) {
    Put(3, 0, "iCE", 0x9C);
    Put(4, 0, "art", 0xF1);
    Paint();
    ExpectModelShowsCells();
    EXPECT_TRUE(model.at(3, 0).blink);
    // The screen must compare the switch as well as the cells, or it would find nothing to send.
    blink = false;  // the cells stay; what bit 7 means changes
    Paint();
    ExpectModelShowsCells();
    EXPECT_FALSE(model.at(3, 0).blink);
    // F1h has background F once bit 7 counts as colour, which is 15. With blinking back on it is
    // background 7 and blinks.
    EXPECT_EQ(model.at(4, 0).bg, 15);
    blink = true;
    Paint();
    ExpectModelShowsCells();
    EXPECT_TRUE(model.at(4, 0).blink);
}

TEST_F(TermScreenTest, InvalidateRepaintsEverythingAndSmallTerminalsAreClipped) {
    Paint();
    screen->invalidate();
    // Nothing in the cells has changed since the last frame, so without the invalidate this would
    // be empty.
    EXPECT_GT(Paint().size(), 2000u);
    EXPECT_EQ(model.clears, 2);

    // Rows come first: 10 rows of 40 columns, so row 3 is still shown and row 20 is cut off. The
    // model keeps its full 25 rows and would show a stray glyph.
    screen->resize(10, 40);
    Put(20, 0, "unseen", 0x1E);
    Put(3, 5, "seen", 0x1E);
    Paint();
    EXPECT_EQ(model.at(3, 5).ch, U's');
    EXPECT_EQ(model.at(20, 0).ch, U' ');
}

}  // namespace

namespace {

// `line_drawing` marks bytes that mean the glyph only while the terminal's line-drawing set is
// selected. Outside it the "q" of a horizontal line would appear as the letter.
TEST(TermGlyphs, EachCharacterSetShowsWhatItCanAndNeverAControl) {
    const struct {
        const char *codeset, *term;
        uint8_t code;
        std::string bytes;
        bool line_drawing;
    } cases[] = {
        {"UTF-8", "xterm-256color", 0xC4, "\xe2\x94\x80", false},
        {"ANSI_X3.4-1968", "xterm-256color", 0xC4, "q", true},   // ─
        {"ANSI_X3.4-1968", "xterm-256color", 0xC9, "l", true},   // ╔ as ┌
        {"ANSI_X3.4-1968", "linux", 0xDB, "0", true},            // █
        {"ANSI_X3.4-1968", "xterm-256color", 0xDB, "#", false},  // xterm has no block
        {"ANSI_X3.4-1968", "xterm-256color", 0xF8, "f", true},   // ° from the line-drawing set
        {"ANSI_X3.4-1968", "xterm-256color", 0x82, "?", false},  // é: no stand-in but ?
        {"ANSI_X3.4-1968", "xterm-256color", 0x00, " ", false},
        {"ANSI_X3.4-1968", "xterm-256color", 0x41, "A", false},
        {"ISO-8859-1", "xterm-256color", 0x82, "\xe9", false},   // é
        {"ISO-8859-1", "xterm-256color", 0xF8, "\xb0", false},   // ° in the set itself
        {"ISO-8859-1", "xterm-256color", 0xFF, "\xa0", false},   // no-break space
        {"ISO-8859-1", "xterm-256color", 0xB3, "x", true},       // │
        {"ISO-8859-1", "dumb", 0xC4, "-", false},                // no line drawing: curses' ASCII
        {"ISO-8859-1", "dumb", 0xDA, "+", false},
        {"ANSI_X3.4-1968", "ansi", 0xC4, "\xc4", true},          // acsc in code page 437 itself
    };
    for (const auto &c : cases) {
        pc::GlyphSet glyphs(c.codeset, c.term);
        EXPECT_EQ(glyphs[c.code].bytes, c.bytes) << c.codeset << " " << c.term << " " << std::hex << int(c.code);
        EXPECT_EQ(glyphs[c.code].line_drawing, c.line_drawing) << c.codeset << " " << std::hex << int(c.code);
    }
    for (const char *codeset : {"ANSI_X3.4-1968", "ISO-8859-1", "ISO-8859-15", "KOI8-R", "CP1252"}) {
        for (const char *term : {"xterm-256color", "linux", "vt100", "ansi", "dumb"}) {
            pc::GlyphSet glyphs(codeset, term);
            for (int code = 0; code < 256; ++code) {
                const std::string &b = glyphs[static_cast<uint8_t>(code)].bytes;
                // An empty glyph would shift the rest of its row one column to the left.
                ASSERT_FALSE(b.empty()) << codeset << " " << term << " " << code;
                for (unsigned char byte : b) {
                    // A single byte from 80h to 9Fh counts as a control, even in CP1252, which has
                    // printable characters there. In longer strings such bytes are allowed, as
                    // UTF-8 continuation bytes use that range.
                    bool control = byte < 0x20 || byte == 0x7F || (b.size() == 1 && byte >= 0x80 && byte < 0xA0);
                    EXPECT_FALSE(control) << codeset << " " << term << " code " << code;
                }
            }
        }
    }
}

TEST_F(TermScreenTest, FrameInAnAsciiLocaleIsDrawnWithLineDrawing) {
    // Replaces the screen from SetUp, which has painted nothing yet, with one on the same terminal
    // and output string.
    screen = std::make_unique<pc::TermScreen>(tt, out, pc::ColourDepth::sixteen,
                                              pc::cursor_style_for("xterm-256color"),
                                              pc::GlyphSet("ANSI_X3.4-1968", "xterm-256color"));
    Put(4, 15, "\xda\xc4\xc4\xbf", 0x1F);
    // The literal is split because a hex escape takes every hex digit that follows, and the A
    // would otherwise become part of the B3.
    Put(5, 15, "\xb3" "A\x82" "\xb3", 0x1F);
    std::string first = Paint();
    EXPECT_NE(first.find("\x1b(0lqqk"), std::string::npos) << first;
    // The set is switched only where it changes: in for the bar, out for "A?", and in again for
    // the closing bar.
    EXPECT_NE(first.find("\x1b(0x\x1b(BA?\x1b(0x"), std::string::npos) << first;
    // The last switch to ASCII must also be the last switch of any kind, or later text would come
    // out as line pieces.
    EXPECT_EQ(first.rfind("\x1b(B"), first.rfind("\x1b(")) << "left in line drawing";
    for (unsigned char b : first) EXPECT_LT(b, 0x80);
    // A change inside the line-drawing set leaves it again at the end.
    cells[4 * 80 + 16] = 0x1FC2;
    // C2h is a line with a stem downwards, "w" in the line-drawing set, and it replaces the first
    // horizontal piece of the top edge.
    std::string step = Paint();
    EXPECT_NE(step.find("\x1b(0w"), std::string::npos) << step;
    EXPECT_EQ(step.rfind("\x1b(B"), step.rfind("\x1b(")) << step;
}

}  // namespace
