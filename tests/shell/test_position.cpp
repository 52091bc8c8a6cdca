// The remembered position across runs.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "screen/keys.h"
#include "support/harness.h"

using namespace testing_support;

namespace {

// These tests check how the index of the current record passes from one run to the next through
// TALVERO.POS, which holds it as a signed 16-bit number, low byte first. Each puts the books and
// sometimes a position file in place, runs the program with or without /R, and compares
// cur_rec_num during the run and the file after it. The file is used only with /R, and it is
// written only when the run ends in a book that does not count as the special one.
std::string Pos(int16_t v) {
    uint16_t u = static_cast<uint16_t>(v);
    return std::string{static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
}

std::string Shown() { return Text(5, 30, 12); }

// One start: what the position file holds, how many records the book has, and where the program
// must begin.
struct Case {
    const char *what;
    bool has_file;
    std::string stored;
    int book;              // records in the regular book
    int first_shown;       // index shown at start, -1 the null record
    int16_t first_position;
};

TEST(Position, TheStartTakesTheStoredIndex) {
    // A single byte 3 is taken as the low half and gives 3. An index is valid below the record
    // count, so with five records 4 is kept while 5 and 7 fall back to 0. The index -1 is kept and
    // shows the null record.
    const Case cases[] = {
        {"no file", false, "", 5, 0, 0},
        {"empty file", true, "", 5, 0, 0},
        {"one byte", true, "\x03", 5, 3, 3},
        {"stored index", true, Pos(4), 5, 4, 4},
        {"past the end", true, Pos(7), 5, 0, 0},
        {"exactly the end", true, Pos(5), 5, 0, 0},
        {"minus one", true, Pos(-1), 5, -1, -1},
        {"large, book shrank", true, Pos(300), 200, 0, 0},
        {"past 170 records", true, Pos(190), 200, 190, 190},
    };
    for (const Case &c : cases) {
        Program p;
        std::vector<DATAREC> book = NumberedBook(c.book);
        WriteBook(p.File("TALVERO.DAT"), book);
        if (c.has_file) WriteFile(p.File("TALVERO.POS"), c.stored);
        p.host.then([&] {
            EXPECT_EQ(cur_rec_num, c.first_position) << c.what;
            std::string want = c.first_shown < 0 ? std::string(12, ' ') : Name(book[static_cast<size_t>(c.first_shown)]).substr(0, 12);
            EXPECT_EQ(Shown(), want) << c.what;
        }).key(KEY_PGDN).then([&] {
            // One step down wraps at the end: from 4 in a book of five it gives 0. From the null
            // record it also gives 0.
            int next = c.first_shown < 0 ? 0 : (c.first_shown + 1) % c.book;
            EXPECT_EQ(cur_rec_num, next) << c.what;
        }).key(KEY_ESC);
        EXPECT_EQ(p.Run({"/R"}), 0);
        int saved = c.first_shown < 0 ? 0 : (c.first_shown + 1) % c.book;
        EXPECT_EQ(ReadFile(p.File("TALVERO.POS")), Pos(static_cast<int16_t>(saved))) << c.what;
    }
}

TEST(Position, WithoutTheSwitchTheFileIsNeitherReadNorWritten) {
    Program p;
    WriteBook(p.File("TALVERO.DAT"), NumberedBook(5));
    WriteFile(p.File("TALVERO.POS"), Pos(3));
    p.host.then([] { EXPECT_EQ(cur_rec_num, 0); }).key(KEY_PGDN).key(KEY_ESC);
    EXPECT_EQ(p.Run(), 0);
    // The run moved to index 1, so a 3 left here shows that nothing was written.
    EXPECT_EQ(ReadFile(p.File("TALVERO.POS")), Pos(3));
}

TEST(Position, EndingInTheSpecialBookKeepsTheEarlierFile) {
    Program p;
    WriteBook(p.File("TALVERO.DAT"), NumberedBook(5));
    WriteBook(p.File("SPECIAL.DAT"), NumberedBook(5));
    WriteFile(p.File("TALVERO.POS"), Pos(2));
    // The regular book is left at 3 and the special one at another index, yet the file must still
    // hold the 2 it started with.
    p.host.key(KEY_PGDN).key(KEY_ALT_S).key(KEY_PGDN).key(KEY_ESC);
    EXPECT_EQ(p.Run({"/R"}), 0);
    EXPECT_EQ(ReadFile(p.File("TALVERO.POS")), Pos(2));
}

TEST(Position, BackFromTheSpecialBookTheRegularIndexIsSaved) {
    Program p;
    WriteBook(p.File("TALVERO.DAT"), NumberedBook(5));
    WriteBook(p.File("SPECIAL.DAT"), NumberedBook(5));
    // The regular book is left at 2 and resumed there, and one more step makes the 3 that is
    // saved.
    p.host.key(KEY_PGDN).key(KEY_PGDN).key(KEY_ALT_S).key(KEY_PGDN).key(KEY_ALT_R)
        .then([] { EXPECT_EQ(cur_rec_num, 2); }).key(KEY_PGDN).key(KEY_ESC);
    EXPECT_EQ(p.Run({"/R"}), 0);
    EXPECT_EQ(ReadFile(p.File("TALVERO.POS")), Pos(3));
}

TEST(Position, AnEmptyBookLeftAtMinusOneIsStoredAndComesBack) {
    Program p;
    // The book is empty, so a step up goes to -1, which is stored as two bytes of 0xFF.
    p.host.key(KEY_PGUP).key(KEY_ESC);
    EXPECT_EQ(p.Run({"/R"}), 0);
    EXPECT_EQ(ReadFile(p.File("TALVERO.POS")), Pos(-1));
    // Next run: -1 is lowered to -2, the first step gives -1 and the null record.
    WriteBook(p.File("TALVERO.DAT"), NumberedBook(3));
    p.host.then([] {
        EXPECT_EQ(cur_rec_num, -1);
        EXPECT_EQ(Shown(), std::string(12, ' '));
    }).key(KEY_PGDN).then([] { EXPECT_EQ(cur_rec_num, 0); }).key(KEY_ESC);
    EXPECT_EQ(p.Run({"/R"}), 0);
}

TEST(Position, AConfiguredNameHoldingSpecialDatIsNeverSaved) {
    Program p;
    SETUP s;
    std::memset(&s, 0, sizeof s);
    s.comm_port = 1;
    // The name only contains SPECIAL.DAT, and that is enough for the position not to be saved,
    // even with /R. Its 12 letters and the NUL fill the 13-byte field exactly.
    std::strcpy(s.data_file_name, "XSPECIAL.DAT");
    WriteFile(p.File("TALVERO.CFG"), std::string(reinterpret_cast<const char *>(&s), sizeof s));
    p.host.key(KEY_ESC);
    EXPECT_EQ(p.Run({"/R"}), 0);
    EXPECT_FALSE(std::filesystem::exists(p.File("TALVERO.POS")));
}

}  // namespace
