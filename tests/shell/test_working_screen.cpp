// The working screen, cell by cell, and the display of the shown record.
#include <gtest/gtest.h>

#include <cstring>

#include "pc/bios/video.h"
#include "screen/keys.h"
#include "support/harness.h"

using namespace testing_support;

namespace {

const std::map<uint8_t, char> kLegend = {{0x1F, 'w'}, {0x1B, 'c'}, {0x1E, 'y'}, {0x17, 'g'}, {0x07, '.'}};

// Rows 4 to 19, columns 15 to 64, of the screen with no record shown.
std::vector<std::string> EmptyPicture() {
    std::vector<std::string> rows = {
        "┌" + Rep("─", 48) + "┐",
        "│        Name:" + Rep(" ", 35) + "│",
        "│     Address:" + Rep(" ", 35) + "│",
        "│" + Rep(" ", 12) + ":" + Rep(" ", 35) + "│",
        "│ City ST Zip:" + Rep(" ", 35) + "│",
        "│       Phone:" + Rep(" ", 35) + "│",
        "├" + Rep("─", 48) + "┤",
        "│ Notes" + Rep(" ", 42) + "│",
    };
    for (int i = 0; i < 4; ++i) rows.push_back("│" + Rep(" ", 48) + "│");
    rows.push_back("├" + Rep("─", 48) + "┤");
    rows.push_back("│ F1-New    F2-Edit  F3-Delete F4-Search F5-Save │");
    rows.push_back("│ F6-Setup  F7-Dial  F8-About  F9-QAX   F10-Quit │");
    rows.push_back("└── QAX " + Rep("─", 41) + "┘");
    return rows;
}

std::vector<std::string> AttributePicture() {
    std::string w5 = "ww" + Rep("c", 12) + Rep("w", 36);
    std::vector<std::string> rows = {Rep("w", 50), w5, w5, Rep("w", 13) + "c" + Rep("w", 36), w5, w5,
                                     Rep("w", 50), "ww" + Rep("c", 5) + Rep("w", 43)};
    for (int i = 0; i < 4; ++i) rows.push_back(Rep("w", 50));
    rows.push_back(Rep("w", 50));
    rows.push_back("ww" + Rep("cc" + Rep("y", 8), 1) + "cc" + Rep("y", 7) + "cc" + Rep("y", 8) + "cc" +
                   Rep("y", 8) + "cc" + Rep("y", 6) + "w");
    rows.push_back("ww" + std::string("cc") + Rep("y", 8) + "cc" + Rep("y", 7) + "cc" + Rep("y", 8) + "cc" +
                   Rep("y", 7) + "ccc" + Rep("y", 6) + "w");
    rows.push_back("wwwwggg" + Rep("w", 43));
    return rows;
}

void ExpectPicture(const std::vector<std::string> &text, const std::vector<std::string> &attrs) {
    for (int r = 0; r < 16; ++r) {
        EXPECT_EQ(Text(4 + r, 15, 50), text[static_cast<size_t>(r)]) << "row " << 4 + r;
        EXPECT_EQ(Attrs(4 + r, 15, 50, kLegend), attrs[static_cast<size_t>(r)]) << "row " << 4 + r;
    }
}

TEST(WorkingScreen, EmptyBookShowsTheBoxCellByCell) {
    Program p;
    bool checked = false;
    p.host.then([&] {
        std::vector<std::string> attrs = AttributePicture();
        // The null record is drawn over the field areas in yellow on blue.
        for (int r : {1, 2, 3, 4, 5}) attrs[static_cast<size_t>(r)].replace(15, 33, Rep("y", 33));
        for (int r : {7, 8, 9, 10, 11}) attrs[static_cast<size_t>(r)].replace(8, 40, Rep("y", 40));
        ExpectPicture(EmptyPicture(), attrs);
        // Nothing outside the box: the cleared screen stays.
        EXPECT_EQ(Cell(3, 15), 0x0720);
        EXPECT_EQ(Cell(4, 14), 0x0720);
        EXPECT_EQ(Cell(20, 40), 0x0720);
        checked = true;
    }).key(KEY_ESC);
    EXPECT_EQ(p.Run(), 0);
    EXPECT_TRUE(checked);
}

TEST(WorkingScreen, RecordFieldsLandInTheirAreasAndLeaveColumn63Alone) {
    Program p;
    std::string full33(33, 'N');
    std::string full40(40, 'q');
    WriteBook(p.File("TALVERO.DAT"),
              {Record(full33, "1 Long Road", "Flat 2", "Springfield IL 62701", "555-1234",
                      {"first", "", "", "", full40})});
    p.host.then([&] {
        EXPECT_EQ(Text(5, 30, 33), full33);
        EXPECT_EQ(Text(5, 63, 2), " │");
        EXPECT_EQ(Attr(5, 62), 0x1E);
        EXPECT_EQ(Attr(5, 63), 0x1F);
        EXPECT_EQ(Text(6, 30, 12), "1 Long Road ");
        EXPECT_EQ(Text(9, 30, 8), "555-1234");
        EXPECT_EQ(Text(11, 23, 6), "first ");
        EXPECT_EQ(Text(15, 23, 42), full40 + " │");
    }).key(KEY_ESC);
    EXPECT_EQ(p.Run(), 0);
}

TEST(WorkingScreen, ShorterValueOverLongerLeavesTheTailAndEmptyFieldsDrawNothing) {
    Program p;
    WriteBook(p.File("TALVERO.DAT"), {Record("Abe", "", "", "", "", {"note"}), Record("Zelda Long Name")});
    p.host.key(KEY_PGDN).then([&] { EXPECT_EQ(Text(5, 30, 15), "Zelda Long Name"); });
    p.host.then([&] {
        std::memcpy(currec->name, "Abe", 4);  // a shorter value drawn over the longer one
        std::memset(currec->address1, 0, 34);
    });
    p.host.key(KEY_F5).then([&] {
        EXPECT_EQ(Text(5, 30, 15), "Abeda Long Name");
        EXPECT_EQ(Text(6, 30, 5), "     ");
    }).key(KEY_ESC);
    EXPECT_EQ(p.Run(), 0);
}

TEST(WorkingScreen, FieldWithoutItsNulIsNotDrawnPastItsArea) {
    Program p;
    DATAREC r = Record("x");
    std::memset(r.name, 'A', 34);
    std::memset(r.notes[0], 'B', 41);
    std::memset(r.notes[1], 'C', 41);
    WriteBook(p.File("TALVERO.DAT"), {r});
    p.host.then([&] {
        EXPECT_EQ(Text(5, 30, 35), std::string(33, 'A') + " │");
        EXPECT_EQ(Text(11, 23, 42), std::string(40, 'B') + " │");
        EXPECT_EQ(Text(12, 23, 42), std::string(40, 'C') + " │");
    }).key(KEY_ESC);
    EXPECT_EQ(p.Run(), 0);
}

TEST(WorkingScreen, MonochromeDrawsEverythingInAttribute07) {
    Program p(7);
    WriteBook(p.File("TALVERO.DAT"), {Record("Mono")});
    p.host.then([&] {
        EXPECT_EQ(Text(5, 30, 4), "Mono");
        for (int r = 4; r <= 19; ++r)
            EXPECT_EQ(Attrs(r, 15, 50, kLegend), Rep(".", 50)) << "row " << r;
        EXPECT_EQ(pc::display().mode, 7);
    }).key(KEY_ESC);
    EXPECT_EQ(p.Run(), 0);
}

}  // namespace
