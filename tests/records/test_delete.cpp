// Deleting the shown record.
#include <gtest/gtest.h>

#include "book_ops.h"
#include "pc/bios/dos.h"
#include "pc/bios/memory.h"
#include "records/delete.h"

using namespace testing_support;

namespace {

// DeleteRecord is called directly inside a started program, and the file it leaves is compared
// byte for byte with a book built in memory. BookRun writes the starting file and runs the test's
// body at the first key wait; the body picks a record with ShowRecord, or sets cur_rec_num itself,
// and then deletes. Faults are armed in the body just before the call. The file and the collected
// messages are checked after the run has ended.
TEST(Delete, RemovesTheCurrentRecordAndShowsANeighbour) {
    struct Case { int size; int current; int position_after; };
    // The position afterwards is one less than before, but stays 0 for the first record: deleting
    // 40 of 70 leaves 39, deleting 0 of 5 leaves 0.
    const Case cases[] = {
        {1, 0, 0},     // the only record: an empty book
        {5, 0, 0},     // the first: the one that followed it
        {5, 4, 3},     // the last: the one before it
        {5, 2, 1},
        {33, 32, 31},  // alone in its chunk
        {70, 40, 39},
    };
    for (const Case &c : cases) {
        std::vector<DATAREC> book = NumberedBook(c.size);
        std::string bytes = BookBytes(book);
        BookRun run;
        run.Run(&bytes, [&] {
            ShowRecord(c.current);
            EXPECT_EQ(DeleteRecord(), 0);
            EXPECT_EQ(cur_rec_num, c.position_after) << c.size << "/" << c.current;
            EXPECT_EQ(max_records, c.size - 1);
            if (c.size == 1) {
                EXPECT_EQ(Name(*currec), std::string(33, ' ')) << "the null record is shown";
            }
        });
        std::vector<DATAREC> expected = book;
        expected.erase(expected.begin() + c.current);
        EXPECT_EQ(run.Book(), BookBytes(expected)) << c.size << "/" << c.current;
        EXPECT_FALSE(run.TempExists());
    }
}

TEST(Delete, AnEmptyBookOrAPositionOutsideChangesNothing) {
    // These are the two positions that browsing an empty book can leave behind.
    for (int16_t position : {int16_t{-1}, int16_t{0}}) {
        BookRun run;
        std::string empty;
        run.Run(&empty, [&] {
            cur_rec_num = position;
            DeleteRecord();
            EXPECT_EQ(max_records, 0);
        });
        EXPECT_EQ(run.Book(), "");
    }
}

TEST(Delete, AnIncompleteTailIsDropped) {
    std::vector<DATAREC> book = NumberedBook(3);
    std::string bytes = BookBytes(book) + std::string(100, 'x');
    BookRun run;
    run.Run(&bytes, [&] {
        ShowRecord(1);
        DeleteRecord();
    });
    EXPECT_EQ(run.Book(), BookBytes({book[0], book[2]}));
}

TEST(Delete, FailuresLeaveTheBookByteForByte) {
    struct Case { pc::DosFault fault; int nth; const char *message; };
    const Case cases[] = {
        {pc::DosFault::read, 1, "Unable to read the data file 901"},  // the check of the record shown
        {pc::DosFault::read, 2, "Unable to read the data file 901"},
        {pc::DosFault::read, 3, "Unable to read the data file 901"},  // not the end of the book
        {pc::DosFault::write, 1, "Unable to write to temp file"},
        {pc::DosFault::write, 2, "Unable to write to temp file"},
    };
    // Forty records take more than one chunk to copy, so there is a second write left to fail.
    std::string bytes = BookBytes(NumberedBook(40));
    for (const Case &c : cases) {
        BookRun run;
        run.Run(&bytes, [&] {
            ShowRecord(10);
            // Armed after ShowRecord, whose own read would otherwise count as the first one.
            pc::dos_fail(c.fault, c.nth);
            DeleteRecord();
            // The display moves from 10 to 9 although the record was not deleted.
            EXPECT_EQ(cur_rec_num, 9);
        });
        EXPECT_EQ(run.Book(), bytes) << c.message << " " << c.nth;
        EXPECT_FALSE(run.TempExists());
        EXPECT_TRUE(run.Saw(c.message)) << c.message;
    }
}

TEST(Delete, WithoutItsBufferNothingHappens) {
    std::string bytes = BookBytes(NumberedBook(3));
    BookRun run;
    run.Run(&bytes, [&] {
        cur_rec_num = 1;
        // Unlike a failed read or write, a failed allocation returns before anything moves: the
        // position stays 1 and the result is 10.
        pc::mem_fail_allocation(1);
        EXPECT_EQ(DeleteRecord(), 10);
        EXPECT_EQ(cur_rec_num, 1);
    });
    EXPECT_EQ(run.Book(), bytes);
}

TEST(Delete, AnUnopenableTempFileLeavesTheBookAndStillMoves) {
    std::string bytes = BookBytes(NumberedBook(3));
    BookRun run;
    run.Run(&bytes, [&] {
        std::filesystem::create_directory(run.program.File("TALVERO.$$$"));  // cannot be opened as a file
        ShowRecord(2);
        DeleteRecord();
        // Moves from 2 to 1, just as after a successful delete.
        EXPECT_EQ(cur_rec_num, 1);
    });
    EXPECT_EQ(run.Book(), bytes);
    EXPECT_TRUE(run.Saw("Unable to open the temp file"));
}

}  // namespace
