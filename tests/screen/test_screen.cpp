// Direct screen output, reading cells back, and the cursor.
#include <gtest/gtest.h>

#include <cstring>

#include "support/headless_host.h"
#include "pc/machine.h"
#include "pc/bios/video.h"
#include "screen/screen.h"
#include "support/harness.h"
#include "talvero.h"

using namespace testing_support;

namespace {

// The screen globals outlive a test, so SetUp puts origdpage and scr_address back each time; the
// monochrome test leaves scr_address on the other segment.
class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        pc::machine_start(host);
        origdpage = 0;
        scr_address = pc::video_segment(pc::kColourSegment);
    }
    void TearDown() override { pc::machine_stop(); }
    pc::HeadlessHost host{3};
};

TEST_F(ScreenTest, PrintfWritesCellsInTheAttributeAndWrapsPastColumn79) {
    // Columns 70 to 79 take ten characters and the other five go on at column 0 of row 4. The
    // attribute comes in the high byte, so 'A' (0x41) is stored as 0x1E41.
    ScrPrintf(3, 70, "ABCDEFGHIJKLMNO", 0x1E00);
    EXPECT_EQ(Text(3, 70, 10), "ABCDEFGHIJ");
    EXPECT_EQ(Text(4, 0, 5), "KLMNO");
    EXPECT_EQ(Cell(4, 5), 0x0720) << "nothing written after the string";
    EXPECT_EQ(Cell(3, 70), 0x1E41);
    EXPECT_EQ(Attr(4, 4), 0x1E);
}

TEST_F(ScreenTest, EmptyStringWritesNothing) {
    ScrPrintf(0, 0, "", 0x1F00);
    EXPECT_EQ(Cell(0, 0), 0x0720);
}

TEST_F(ScreenTest, PutcAndGetScrCharRoundTripHighCodes) {
    // 0xC4 has its top bit set: sign-extended, it would read back as -60 instead of 196.
    ScrPutc(24, 79, 0xC4, 0x1F00);
    EXPECT_EQ(Cell(24, 79), 0x1FC4);
    EXPECT_EQ(GetScrChar(24, 79), 196);
}

TEST_F(ScreenTest, MonochromeSegmentDrawsEverythingInAttribute07) {
    scr_address = pc::video_segment(pc::kMonoSegment);
    // Neither 0x9C nor 0x1F may reach this segment; 'H' (0x48) must be stored as 0x0748.
    ScrPrintf(0, 0, "Hi", 0x9C00);
    ScrPutc(0, 2, '!', 0x1F00);
    const uint16_t *mono = pc::video_segment(pc::kMonoSegment);
    EXPECT_EQ(mono[0], 0x0748);
    EXPECT_EQ(mono[1], 0x0769);
    EXPECT_EQ(mono[2], 0x0721);
}

TEST_F(ScreenTest, SaveStrTrimsOnlyTrailingBlanks) {
    struct Case { const char *cells; int length; const char *expected; };
    const Case cases[] = {
        {"AB  C   ", 8, "AB  C"},
        {"        ", 8, ""},
        {"  AB", 4, "  AB"},
        {"X\tY  ", 5, "X\tY"},  // only the space counts as blank
    };
    for (const Case &c : cases) {
        ScrPrintf(7, 10, c.cells, 0x1E00);
        char out[16];
        // The filler makes a byte that SaveStr fails to write show up as 'z'.
        std::memset(out, 'z', sizeof out);
        EXPECT_EQ(SaveStr(7, 10, c.length, out), 0);
        EXPECT_STREQ(out, c.expected) << c.cells;
        // The trimmed tail is zeroed too, up to and including out[length], so a caller must
        // provide length + 1 bytes. For "AB  C   " these are bytes 5 to 8.
        for (int i = static_cast<int>(std::strlen(c.expected)); i <= c.length; ++i)
            EXPECT_EQ(out[i], '\0') << "byte " << i << " of " << c.cells;
    }
}

TEST_F(ScreenTest, CursorShapesFollowTheEndScanLine) {
    struct Case { uint8_t cursend, line_start, line_end, block_start, block_end; };
    const Case cases[] = {{7, 6, 7, 4, 7}, {13, 10, 12, 6, 12}, {15, 10, 14, 6, 12}};
    for (const Case &c : cases) {
        cursend = c.cursend;
        uint8_t row, col, start, end;
        CursLine();
        pc::bios_get_cursor(0, row, col, start, end);
        EXPECT_EQ(start, c.line_start);
        EXPECT_EQ(end, c.line_end);
        CursBlk();
        pc::bios_get_cursor(0, row, col, start, end);
        EXPECT_EQ(start, c.block_start);
        EXPECT_EQ(end, c.block_end);
    }
}

TEST_F(ScreenTest, GetCursInfoTakesTheEndLineSetsOverwriteAndHidesTheCursor) {
    insert = 1;
    GetCursInfo();
    EXPECT_EQ(cursend, 7);
    EXPECT_EQ(insert, 0);
    pc::Display d = pc::display();
    // Row 50 is below the last text row, 24, which hides the cursor without touching its shape.
    EXPECT_EQ(d.cursor_row, 50);
    EXPECT_EQ(d.cursor_start, 6);
    EXPECT_EQ(d.cursor_end, 7);
    CursBlk();
    CursOff();
    CursPos(5, 30);  // shown again, with the shape it had
    d = pc::display();
    EXPECT_EQ(d.cursor_row, 5);
    EXPECT_EQ(d.cursor_col, 30);
    EXPECT_EQ(d.cursor_start, 4);
}

TEST(ScreenMono, ReadCursorReportsEndLine13InMode7) {
    // The fixture's host starts in mode 3, so this test has to start and stop a machine of its
    // own.
    pc::HeadlessHost host(7);
    pc::machine_start(host);
    origdpage = 0;
    GetCursInfo();
    EXPECT_EQ(cursend, 13);
    uint8_t row, col, start, end;
    pc::bios_get_cursor(0, row, col, start, end);
    EXPECT_EQ(start, 10);
    EXPECT_EQ(end, 12);
    pc::machine_stop();
}

}  // namespace
