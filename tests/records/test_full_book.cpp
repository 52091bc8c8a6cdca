// A book of 32 767 records is full: one more would overflow the record numbers.
#include <gtest/gtest.h>

#include "book_ops.h"
#include "records/record.h"
#include "records/save.h"

using namespace testing_support;

namespace {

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
            SetNewRec(Record("Aaron"));
            EXPECT_EQ(SaveRecord(), 1) << c.what;
            EXPECT_EQ(Text(10, 26, 22), "The phone book is full") << c.what;
            EXPECT_EQ(Attr(10, 26), 0x9C) << c.what;
            EXPECT_EQ(cur_rec_num, 5) << c.what;
            EXPECT_EQ(max_records, counted) << c.what;
        });
        EXPECT_TRUE(run.Book() == c.bytes) << c.what;
        EXPECT_FALSE(run.TempExists()) << c.what;
    }
}

TEST(FullBook, TheLastFreePlaceIsStillTaken) {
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

TEST(FullBook, AnEditMakesRoomByItsDeleteFirst) {
    Program p;
    WriteBook(p.File("TALVERO.DAT"), FullBook());
    p.host.key(KEY_F2).key(KEY_CTRL_Y).type("Zed").key(KEY_F5).then([] {
        EXPECT_EQ(cur_rec_num, MAX_RECORDS - 1);
        EXPECT_EQ(max_records, MAX_RECORDS);
        EXPECT_NE(Text(10, 26, 22), "The phone book is full");
    }).key(KEY_ESC);
    EXPECT_EQ(p.Run(), 0);
    std::vector<DATAREC> expected(FullBook().begin() + 1, FullBook().end());
    DATAREC renamed = FullBook()[0];
    std::memset(renamed.name, 0, sizeof renamed.name);
    std::strcpy(renamed.name, "Zed");
    expected.push_back(renamed);
    EXPECT_TRUE(ReadFile(p.File("TALVERO.DAT")) == BookBytes(expected));
}

}  // namespace
