// A book of 32 767 records is full: one more would overflow the record numbers.
#include <gtest/gtest.h>

#include <fstream>

#include "book_ops.h"
#include "records/record.h"
#include "records/delete.h"
#include "records/save.h"

using namespace testing_support;

namespace {

// The limit of MAX_RECORDS is tested from below, exactly at it and beyond it, with saves, edits
// and deletes made by direct calls in a BookRun or by keys queued on a Program. Afterwards the
// file is compared with the expected bytes, or by size and first records where it is very large.
// The full book is built once, on first use, and shared as a constant, so a test that needs a
// variant makes its own copy.
const std::vector<DATAREC> &FullBook() {
    static const std::vector<DATAREC> book = NumberedBook(MAX_RECORDS);
    return book;
}

TEST(FullBook, ASaveIsRefusedAndNothingIsWritten) {
    struct Case { const char *what; std::string bytes; };
    const Case cases[] = {
        {"full", BookBytes(FullBook())},
        {"full with an incomplete tail", BookBytes(FullBook()) + std::string(100, 'x')},
    };
    for (const Case &c : cases) {
        BookRun run;
        run.Run(&c.bytes, [&] {
            cur_rec_num = 5;
            int16_t counted = max_records;
            // Aaron sorts before every "Person" record, so a save that went ahead would land at 0
            // and disturb the position set above.
            SetNewRec(Record("Aaron"));
            EXPECT_EQ(SaveRecord(), 1) << c.what;
            EXPECT_EQ(Text(10, 26, 22), "The phone book is full") << c.what;
            EXPECT_EQ(Attr(10, 26), 0x9C) << c.what;
            EXPECT_EQ(cur_rec_num, 5) << c.what;
            EXPECT_EQ(max_records, counted) << c.what;
        });
        // Compared inside EXPECT_TRUE so that a mismatch does not print two whole books.
        EXPECT_TRUE(run.Book() == c.bytes) << c.what;
        EXPECT_FALSE(run.TempExists()) << c.what;
    }
}

TEST(FullBook, TheLastFreePlaceIsStillTaken) {
    // Without its first record the book has 32 766, one below the limit. Saving that record puts
    // it back at position 0 and brings the count to exactly MAX_RECORDS.
    std::vector<DATAREC> book(FullBook().begin() + 1, FullBook().end());
    std::string bytes = BookBytes(book);
    BookRun run;
    run.Run(&bytes, [&] {
        SetNewRec(FullBook()[0]);
        EXPECT_EQ(SaveRecord(), 0);
        EXPECT_EQ(cur_rec_num, 0);
        EXPECT_EQ(max_records, MAX_RECORDS);
    });
    EXPECT_TRUE(run.Book() == BookBytes(FullBook()));
    EXPECT_FALSE(run.Saw("The phone book is full"));
}

TEST(FullBook, AnEditReplacesTheRecordInAFullBook) {
    Program p;
    WriteBook(p.File("TALVERO.DAT"), FullBook());
    p.host.key(KEY_F2).key(KEY_CTRL_Y).type("Zed").key(KEY_F5).then([] {
        // An edit takes one record out for the one it puts in, so the limit does not stop it. Zed
        // sorts last, at 32 766.
        EXPECT_EQ(cur_rec_num, MAX_RECORDS - 1);
        EXPECT_EQ(max_records, MAX_RECORDS);
        EXPECT_NE(Text(10, 26, 22), "The phone book is full");
    }).key(KEY_ESC);
    EXPECT_EQ(p.Run(), 0);
    std::vector<DATAREC> expected(FullBook().begin() + 1, FullBook().end());
    DATAREC renamed = FullBook()[0];
    // The whole name is zeroed first: copying "Zed" and its terminator overwrites four bytes only
    // and would leave "on 00000" behind them, which the byte comparison would notice.
    std::memset(renamed.name, 0, sizeof renamed.name);
    std::strcpy(renamed.name, "Zed");
    expected.push_back(renamed);
    EXPECT_TRUE(ReadFile(p.File("TALVERO.DAT")) == BookBytes(expected));
}

}  // namespace

namespace {

// Reads the first bytes only, as a book past 2 GB is too large to load whole. A shorter file gives
// a shorter string.
std::string Head(const std::filesystem::path &path, size_t count) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(count, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(count));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

// Written by another tool: more records than a record number can reach.
TEST(PastFull, TheFirst32767AreShownAndNothingIsAddedOrEdited) {
    struct Case { const char *what; std::function<void(const std::filesystem::path &)> make; };
    const Case cases[] = {
        {"32 768 records", [](const std::filesystem::path &p) { WriteBook(p, NumberedBook(MAX_RECORDS + 1)); }},
        {"a sparse book past 2 GB", [](const std::filesystem::path &p) {
             WriteBook(p, NumberedBook(MAX_RECORDS));
             // Extends the file with zero bytes to 2 147 484 648, more than a signed 32-bit size
             // can hold. The shift is done in uintmax_t because it would overflow an int.
             std::filesystem::resize_file(p, (uintmax_t{1} << 31) + 1000);
         }},
    };
    for (const Case &c : cases) {
        Program p;
        c.make(p.File("TALVERO.DAT"));
        uintmax_t size = std::filesystem::file_size(p.File("TALVERO.DAT"));
        std::string head = Head(p.File("TALVERO.DAT"), 384 * 40);
        p.host.key(KEY_END).then([&] {
            EXPECT_EQ(cur_rec_num, MAX_RECORDS - 1) << c.what;
            EXPECT_EQ(Text(5, 30, 12), "Person 32766") << c.what;
        });
        // Found only past the last record number: nothing is shown.
        p.host.key(KEY_F4).type("Person 32767").key(KEY_ENTER).then([&] {
            EXPECT_EQ(cur_rec_num, MAX_RECORDS - 1) << c.what;
        });
        p.host.key(KEY_F1).type("Aaron").key(KEY_F5).then([&] {
            EXPECT_EQ(Text(10, 26, 22), "The phone book is full") << c.what;
        });
        // In a book past the limit an edit is refused too, unlike in one that is exactly full, and
        // the old record is shown again.
        p.host.keys({KEY_HOME, KEY_F2, KEY_CTRL_Y}).type("Zed").key(KEY_F5).then([&] {
            EXPECT_EQ(Text(10, 26, 22), "The phone book is full") << c.what;
            EXPECT_EQ(Text(5, 30, 13), "Person 00000 ") << c.what;
        }).key(KEY_ESC);
        EXPECT_EQ(p.Run(), 0);
        EXPECT_EQ(std::filesystem::file_size(p.File("TALVERO.DAT")), size) << c.what;
        EXPECT_TRUE(Head(p.File("TALVERO.DAT"), 384 * 40) == head) << c.what;
    }
}

TEST(PastFull, ADeleteRemovesTheRecordShownAndNoOther) {
    // 65 538 records: a 16-bit counter would come round to the record shown.
    std::vector<DATAREC> book = NumberedBook(65538);
    std::string bytes = BookBytes(book);
    BookRun run;
    run.Run(&bytes, [&] {
        ShowRecord(1);
        DeleteRecord();
        EXPECT_EQ(cur_rec_num, 0);
    });
    // The last index is 65 537, which is 1 in 16 bits, the same as the record deleted. The
    // expected book loses index 1 alone and keeps the last one, though browsing cannot reach it.
    book.erase(book.begin() + 1);
    EXPECT_TRUE(run.Book() == BookBytes(book));
}

}  // namespace
