// Stepping through books of several sizes, with wrap-around at both ends.
#include <gtest/gtest.h>

#include <filesystem>

#include "pc/bios/dos.h"
#include "screen/keys.h"
#include "support/harness.h"

using namespace testing_support;

namespace {

// Browsing is checked by queueing key presses on the program's host, each followed by a callback
// that compares the position, the record count or the name field on screen with the expected ones.
// Walk holds the common scheme: it writes a book, queues all its steps and only then runs the
// program, so the expectations execute inside Run. The other tests queue their keys by hand, for
// incomplete tails, missing books and injected read failures. Each script ends with Esc, and Run
// must then return 0.
std::string Shown() { return Text(5, 30, 33); }
// The name may have at most 33 characters, as the count of blanks is an unsigned subtraction.
// "Person 00000" has 12 and gets 21 blanks.
std::string Padded(const std::string &s) { return s + std::string(33 - s.size(), ' '); }

struct Expect {
    uint16_t key;
    int position;  // cur_rec_num afterwards
    int shown;     // index of the record shown, -1 for the null record
};

void Walk(int book_size, std::initializer_list<Expect> steps) {
    Program p;
    std::vector<DATAREC> book = NumberedBook(book_size);
    // Size 0 writes no file at all, so that walk starts from a missing book.
    if (book_size > 0) WriteBook(p.File("TALVERO.DAT"), book);
    for (const Expect &e : steps) {
        // The step is captured by value because the callback runs in p.Run(), after the loop
        // variable is gone; the book outlives the run and can be a reference.
        p.host.key(e.key).then([&book, e, book_size] {
            EXPECT_EQ(cur_rec_num, e.position) << "book of " << book_size << ", key " << std::hex << e.key;
            EXPECT_EQ(max_records, book_size);
            std::string want = e.shown < 0 ? std::string(33, ' ') : Padded(Name(book[static_cast<size_t>(e.shown)]));
            EXPECT_EQ(Shown(), want) << "book of " << book_size << ", key " << std::hex << e.key;
        });
    }
    p.host.key(KEY_ESC);
    EXPECT_EQ(p.Run(), 0);
}

TEST(Browse, EmptyOrMissingBookShowsTheNullRecordEverywhere) {
    // Without records the position still moves: End goes to the count minus one, here -1, and Home
    // to 0.
    Walk(0, {{KEY_F5, 0, -1}, {KEY_PGUP, -1, -1}, {KEY_PGDN, 0, -1}, {KEY_END, -1, -1},
             {KEY_HOME, 0, -1}, {KEY_MINUS, -1, -1}, {KEY_PLUS, 0, -1}});
}

TEST(Browse, OneRecordIsShownWhicheverWay) {
    Walk(1, {{KEY_PGDN, 0, 0}, {KEY_PGUP, 0, 0}, {KEY_HOME, 0, 0}, {KEY_END, 0, 0}});
}

TEST(Browse, ThirtyThreeRecordsWrapAtBothEnds) {
    // From 0, PgUp wraps to 32 and PgDn back to 0. Enter steps forward like PgDn, Backspace and
    // minus step back like PgUp.
    Walk(33, {{KEY_PGUP, 32, 32}, {KEY_PGDN, 0, 0}, {KEY_END, 32, 32}, {KEY_ENTER, 0, 0},
              {KEY_PGDN, 1, 1}, {KEY_HOME, 0, 0}, {KEY_BACKSPACE, 32, 32}, {KEY_MINUS, 31, 31}});
}

TEST(Browse, TwoHundredRecordsReachOffsetsPast64K) {
    Walk(200, {{KEY_END, 199, 199}, {KEY_MINUS, 198, 198}, {KEY_PGDN, 199, 199},
               {KEY_PGDN, 0, 0}, {KEY_PGUP, 199, 199}});
}

TEST(Browse, AMissingBookIsCreatedEmptyAndAPartialTailIsNotCounted) {
    Program p;
    std::vector<DATAREC> book = NumberedBook(2);
    WriteFile(p.File("TALVERO.DAT"), BookBytes(book) + std::string(100, 'x'));
    p.host.then([] { EXPECT_EQ(max_records, 2); }).key(KEY_END).then([&] {
        EXPECT_EQ(cur_rec_num, 1);
        EXPECT_EQ(Shown(), Padded(Name(book[1])));
    }).key(KEY_ESC);
    EXPECT_EQ(p.Run(), 0);

    Program q;
    q.host.key(KEY_ESC);
    EXPECT_EQ(q.Run(), 0);
    EXPECT_TRUE(std::filesystem::exists(q.File("TALVERO.DAT")));
    EXPECT_EQ(std::filesystem::file_size(q.File("TALVERO.DAT")), 0u);
}

TEST(Browse, AShortLastReadKeepsTheNullRecordsBytes) {
    Program p;
    std::string bytes = BookBytes(NumberedBook(1));
    // The configured book is one whole record; the record read past its end is short.
    WriteFile(p.File("TALVERO.DAT"), bytes);
    p.host.then([] {
        EXPECT_EQ(Name(*currec), "Person 00000");
        EXPECT_EQ(currec->future[0], 0);
    }).key(KEY_ESC);
    EXPECT_EQ(p.Run(), 0);
}

TEST(Browse, ReadFailuresShowTheirNumberedMessagesThenTheScreenComesBack) {
    struct Case { uint16_t key; const char *message; };
    for (const Case &c : {Case{KEY_PGDN, "Unable to read the data file 745"},
                          Case{KEY_PGUP, "Unable to read the data file 788"}}) {
        Program p;
        WriteBook(p.File("TALVERO.DAT"), NumberedBook(3));
        int64_t before = 0;
        p.host.then([&] {
            before = p.host.elapsed_ms();
            // Armed only once the program waits for its key, so reads made at startup cannot use
            // up the failure.
            pc::dos_fail(pc::DosFault::read, 1);
        }).key(c.key).then([&] {
            EXPECT_GE(p.host.elapsed_ms() - before, 2000) << c.message;
            EXPECT_EQ(Shown(), std::string(33, ' ')) << "the null record is shown";
            EXPECT_EQ(Text(10, 26, 10), "──────────") << "the message is gone";
        }).key(KEY_ESC);
        EXPECT_EQ(p.Run(), 0);
    }
}

}  // namespace
