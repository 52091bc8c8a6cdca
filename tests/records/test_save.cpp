// Saving a record at its place in name order.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <csignal>

#include "book_ops.h"
#include "pc/bios/dos.h"
#include "records/save.h"

using namespace testing_support;

namespace {

// Takes an insertion index k and builds a name that belongs there in a NumberedBook. Between(32)
// is "Person 00031a": longer than its prefix "Person 00031", so after it, and before "Person
// 00032", where the last digit decides. Index 0 has no predecessor to extend, hence the fixed
// "Aaron".
std::string Between(int k) {
    // Sorts after "Person %05d" of k - 1 and before that of k.
    char name[32];
    std::snprintf(name, sizeof name, "Person %05da", k - 1);
    // Both branches decay to a char pointer, and the std::string is built from it before the local
    // array goes out of scope.
    return k == 0 ? "Aaron" : name;
}

// The positions are both ends of the 70-record book and the neighbours of 32 and 64, where a count
// kept per chunk instead of over the whole file would show up. k = 70 is an append after the last
// record.
TEST(Save, InsertsAtItsPlaceAcrossChunkBoundaries) {
    const int size = 70;
    std::vector<DATAREC> book = NumberedBook(size);
    for (int k : {0, 1, 31, 32, 33, 63, 64, 65, 69, 70}) {
        BookRun run;
        std::string bytes = BookBytes(book);
        DATAREC added = Record(Between(k), "addr", "", "", "555");
        int result = -1;
        run.Run(&bytes, [&] {
            SetNewRec(added);
            result = SaveRecord();
            EXPECT_EQ(cur_rec_num, k) << "after " << k;
            EXPECT_EQ(max_records, size + 1) << "after " << k;
            EXPECT_EQ(std::memcmp(currec, &added, sizeof added), 0);
        });
        EXPECT_EQ(result, 0);
        // The expected book is the old one cut at k with the new record between the halves; for k
        // = 0 the first half is empty, for k = 70 the second.
        std::vector<DATAREC> expected(book.begin(), book.begin() + k);
        expected.push_back(added);
        expected.insert(expected.end(), book.begin() + k, book.end());
        EXPECT_EQ(run.Book(), BookBytes(expected)) << "after " << k;
        EXPECT_FALSE(run.TempExists());
        EXPECT_TRUE(run.messages.empty());
    }
}

// A new name goes before the first one that is not smaller, ignoring case, so "SMITH" lands at 1,
// ahead of both "smith" and "Smith". "Smith_" at 4 pins the direction of the folding: '_' (5Fh) is
// above 'E' (45h) but below 'e' (65h), so comparing in small letters would put it at 3, before
// "Smithers".
TEST(Save, EqualNamesGoAheadOfTheFirstEqualIgnoringCase) {
    std::vector<DATAREC> book = {Record("Abel"), Record("smith"), Record("Smith"), Record("Smithers")};
    struct Case { const char *name; int position; };
    for (const Case &c : {Case{"SMITH", 1}, Case{"abel", 0}, Case{"Smith_", 4}, Case{"Smithz", 4},
                          Case{"Smithe", 3}, Case{"Smitherz", 4}}) {
        BookRun run;
        std::string bytes = BookBytes(book);
        run.Run(&bytes, [&] {
            SetNewRec(Record(c.name));
            SaveRecord();
            EXPECT_EQ(cur_rec_num, c.position) << c.name;
        });
        std::vector<DATAREC> after = ReadBook(run.program.File("TALVERO.DAT"));
        // This has to be an ASSERT, because the next line indexes up to element 4.
        ASSERT_EQ(after.size(), 5u);
        EXPECT_EQ(Name(after[static_cast<size_t>(c.position)]), c.name);
    }
}

TEST(Save, AnEmptyOrMissingBookGetsTheRecordDirectlyEvenWithoutAName) {
    for (bool missing : {true, false}) {
        BookRun run;
        std::string empty;
        DATAREC unnamed = Record("");
        run.Run(missing ? nullptr : &empty, [&] {
            // The state of the file is set inside the callback, just before the save, so that it
            // does not depend on what Run prepared. Removing a file that is not there is no error
            // for std::filesystem::remove.
            std::filesystem::remove(run.program.File("TALVERO.DAT"));
            if (!missing) WriteFile(run.program.File("TALVERO.DAT"), "");
            SetNewRec(unnamed);
            EXPECT_EQ(SaveRecord(), 0);
            EXPECT_EQ(cur_rec_num, 0);
            EXPECT_EQ(max_records, 1);
        });
        EXPECT_EQ(run.Book(), BookBytes({unnamed}));
        EXPECT_FALSE(run.TempExists());
    }
}

TEST(Save, AnEmptyNameIntoABookChangesNothing) {
    BookRun run;
    std::string bytes = BookBytes(NumberedBook(3));
    run.Run(&bytes, [&] {
        // The number is moved to 2 without loading that record, so currec still holds record 0. A
        // save that reloaded or replaced the shown record would therefore be noticed by the name
        // check below.
        cur_rec_num = 2;
        SetNewRec(Record(""));
        EXPECT_EQ(SaveRecord(), 1);
        EXPECT_EQ(cur_rec_num, 2);
        EXPECT_EQ(Name(*currec), "Person 00000");
    });
    EXPECT_EQ(run.Book(), bytes);
}

// The 100 bytes are less than one record, so they stay behind the last whole record and do not
// count in positions. "Zulu" after Alpha and Mike must give 2, not 3. With 32 whole records the
// tail comes on its own after them, and with nothing but a tail the new record goes in front of
// it.
TEST(Save, AnIncompleteTailIsCopiedAndNeverTakenForAName) {
    std::string tail(100, 'A');  // would sort before everything if read as a name
    struct Case { std::string book; const char *name; int position; std::string expected; };
    DATAREC a = Record("Alpha"), m = Record("Mike"), z = Record("Zulu");
    const Case cases[] = {
        {BookBytes({a, z}) + tail, "Mike", 1, BookBytes({a, m, z}) + tail},
        {BookBytes({a, m}) + tail, "Zulu", 2, BookBytes({a, m, z}) + tail},
        {tail, "Mike", 0, BookBytes({m}) + tail},
        {BookBytes(NumberedBook(32)) + tail, "Zulu", 32, BookBytes(NumberedBook(32)) + BookBytes({z}) + tail},
    };
    for (const Case &c : cases) {
        BookRun run;
        run.Run(&c.book, [&] {
            SetNewRec(Record(c.name));
            SaveRecord();
            EXPECT_EQ(cur_rec_num, c.position) << c.name;
        });
        EXPECT_EQ(run.Book(), c.expected) << c.name;
    }
}

// Filling all 34 bytes leaves no terminator inside the name. The two names still have to compare
// equal, which puts the new one ahead of the damaged one at 1; a result of 2 would mean it
// compared greater.
TEST(Save, NamesWithoutNulCompareWithinTheirField) {
    DATAREC wide = Record("");
    std::memset(wide.name, 'M', 34);
    std::vector<DATAREC> book = {Record("Alpha"), wide, Record("Zulu")};
    BookRun run;
    std::string bytes = BookBytes(book);
    DATAREC longest = Record("");
    std::memset(longest.name, 'M', 34);  // equal to the damaged one
    run.Run(&bytes, [&] {
        SetNewRec(longest);
        SaveRecord();
        EXPECT_EQ(cur_rec_num, 1);
    });
    EXPECT_EQ(ReadBook(run.program.File("TALVERO.DAT")).size(), 4u);
}

// Each read of a save into a book of 40 records after record 35, in order:
// the scan's two chunk reads with the read-ahead between them, then the copy's
// whole chunk, its rest, and the rest of the book.
TEST(Save, AFailedReadOrWriteLeavesTheBookByteForByte) {
    // Record 36 is the insertion point, so the copy ahead of it is one chunk of 32 and a rest of
    // 4. Reads 1 and 3 expect the same text because both are chunk reads of the scan; the
    // read-ahead and the three copy reads each have a number of their own.
    struct Case { pc::DosFault fault; int nth; const char *message; };
    const Case cases[] = {
        {pc::DosFault::read, 1, "Unable to read the data file 516"},
        {pc::DosFault::read, 2, "Unable to read the data file 563"},
        {pc::DosFault::read, 3, "Unable to read the data file 516"},
        {pc::DosFault::read, 4, "Unable to read the data file 597"},
        {pc::DosFault::read, 5, "Unable to read the data file 615"},
        {pc::DosFault::read, 6, "Unable to read the data file 628"},
        {pc::DosFault::write, 1, "Unable to write to temp file"},
        {pc::DosFault::write, 3, "Unable to write to temp file"},
        {pc::DosFault::write, 4, "Unable to write to temp file"},
    };
    std::string bytes = BookBytes(NumberedBook(40));
    for (const Case &c : cases) {
        BookRun run;
        DATAREC added = Record(Between(36));
        run.Run(&bytes, [&] {
            SetNewRec(added);
            // The fault is armed right before the save, so that nth counts the save's own reads
            // and writes.
            pc::dos_fail(c.fault, c.nth);
            // A failed save returns 0 just like a successful one, and the new record stays the
            // current one. The failure shows in the message and in the unchanged file; the result
            // 1 belongs to the empty name.
            EXPECT_EQ(SaveRecord(), 0);
            EXPECT_EQ(Name(*currec), Name(added));
        });
        EXPECT_EQ(run.Book(), bytes) << c.message;
        EXPECT_FALSE(run.TempExists()) << c.message;
        EXPECT_TRUE(run.Saw(c.message)) << c.message;
    }
}

TEST(Save, AFileSizeLimitStopsTheCopyAndTheBookStays) {
    std::string bytes = BookBytes(NumberedBook(20));
    BookRun run;
    // Exceeding the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
    // write fail with an error that the save can report.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    run.Run(&bytes, [&] {
        rlimit small = old;
        // 20 records are 7680 bytes, so the limit is 7780 while the new book needs 8064. The soft
        // limit alone is lowered, which is why it can be raised again afterwards.
        small.rlim_cur = bytes.size() + 100;  // the new book is 384 bytes longer
        setrlimit(RLIMIT_FSIZE, &small);
        SetNewRec(Record("Zed"));
        SaveRecord();
        // The limit holds for the whole process, so it is lifted before the callback ends and
        // before the signal gets its default action back.
        setrlimit(RLIMIT_FSIZE, &old);
    });
    std::signal(SIGXFSZ, SIG_DFL);
    EXPECT_EQ(run.Book(), bytes);
    EXPECT_FALSE(run.TempExists());
    EXPECT_TRUE(run.Saw("Unable to write to temp file"));
}

// An empty book is written directly instead of through a temp file, hence the message about the
// data file. The count has to stay at 0 when that write fails.
TEST(Save, TheFirstRecordsFailedWriteLeavesTheBookEmpty) {
    BookRun run;
    std::string empty;
    run.Run(&empty, [&] {
        SetNewRec(Record("Ann"));
        pc::dos_fail(pc::DosFault::write, 1);
        SaveRecord();
        EXPECT_EQ(cur_rec_num, 0);
        EXPECT_EQ(max_records, 0);
    });
    EXPECT_EQ(run.Book(), "");
    EXPECT_TRUE(run.Saw("Unable to write to data file"));
}

}  // namespace
