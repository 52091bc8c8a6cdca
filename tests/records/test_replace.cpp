// An edit replaces the shown record in one rewrite; a delete removes only the
// record on screen; a rewrite waits for another program's.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "book_ops.h"
#include "pc/bios/dos.h"
#include "records/delete.h"
#include "records/save.h"

using namespace testing_support;

namespace {

// Builds the edited form of a record: a copy with a new name and phone, its other fields kept.
// Both fields are zeroed first so that no byte of a longer old value stays behind, since the tests
// compare whole records and whole books byte for byte. The strings must fit their fields, as
// nothing here cuts them.
DATAREC With(DATAREC r, const std::string &name, const std::string &phone) {
    DATAREC changed = r;
    std::memset(changed.name, 0, sizeof changed.name);
    std::memcpy(changed.name, name.data(), name.size());
    std::memset(changed.phone, 0, sizeof changed.phone);
    std::memcpy(changed.phone, phone.data(), phone.size());
    return changed;
}

// The two Smiths have names that are equal apart from letter case, so only their second value
// tells which one a rewrite touched.
const DATAREC kAnn = Record("Ann", "1 Main St"), kBob = Record("Bob"), kCy = Record("Cy"),
              kSmithA = Record("Smith", "first"), kSmithB = Record("smith", "second"), kZed = Record("Zed");
// In name order, as a book is kept: Ann is 0, Bob 1, Cy 2, the Smiths 3 and 4, Zed 5.
const std::vector<DATAREC> kBook = {kAnn, kBob, kCy, kSmithA, kSmithB, kZed};

TEST(Replace, OneRewriteGivesTheBookWithTheEditedRecordAtItsPlace) {
    struct Case {
        const char *what;
        int shown;
        DATAREC edited;
        std::vector<DATAREC> expected;
        // Counted in the book after the edit, so with the old record already taken out: Bob, shown
        // at 1 and renamed Dave, lands at 2, because Cy has moved down to 1.
        int position;
    };
    const DATAREC dave = With(kBob, "Dave", ""), aaron = With(kCy, "Aaron", "");
    const DATAREC smith_b = With(kSmithB, "smith", "555"), upper = With(kSmithB, "SMITH", "");
    // A changed name is placed like a new record, ahead of its equals: with Ann gone the first
    // Smith is at 2, and the renamed record takes that place.
    const DATAREC ann_smith = With(kAnn, "Smith", ""), zzz = With(kZed, "Zzz", "9");
    const Case cases[] = {
        {"renamed forward", 1, dave, {kAnn, kCy, dave, kSmithA, kSmithB, kZed}, 2},
        {"renamed to the front", 2, aaron, {aaron, kAnn, kBob, kSmithA, kSmithB, kZed}, 0},
        // The placement of a new record would put these ahead of the first Smith.
        {"another field of the second of two equal names", 4, smith_b, {kAnn, kBob, kCy, kSmithA, smith_b, kZed}, 4},
        {"the name's letter case only", 4, upper, {kAnn, kBob, kCy, kSmithA, upper, kZed}, 4},
        {"renamed to an equal name of others", 0, ann_smith, {kBob, kCy, ann_smith, kSmithA, kSmithB, kZed}, 2},
        {"the last renamed, still last", 5, zzz, {kAnn, kBob, kCy, kSmithA, kSmithB, zzz}, 5},
    };
    for (const Case &c : cases) {
        BookRun run;
        std::string bytes = BookBytes(kBook);
        run.Run(&bytes, [&] {
            ShowRecord(c.shown);
            SetNewRec(c.edited);
            EXPECT_EQ(ReplaceRecord(), 0) << c.what;
            EXPECT_EQ(cur_rec_num, c.position) << c.what;
            // One record goes out and one comes in, so the count stays at 6.
            EXPECT_EQ(max_records, 6) << c.what;
            EXPECT_EQ(std::memcmp(currec, &c.edited, sizeof(DATAREC)), 0) << c.what;
        });
        EXPECT_TRUE(run.Book() == BookBytes(c.expected)) << c.what;
        EXPECT_FALSE(run.TempExists()) << c.what;
        EXPECT_TRUE(run.messages.empty()) << c.what;
    }
}

// The book here is larger than the 40 records that already take two chunks in the failure test
// below, so the old place and the new one can lie in different chunks, in either order.
TEST(Replace, MovesAcrossChunks) {
    std::vector<DATAREC> book = NumberedBook(70);
    struct Case { int shown; const char *name; int position; };
    // The added "a" sorts a name just behind the numbered one. Record 3 renamed to Person 00065a:
    // without record 3, Person 00065 is at 64, so the edited record goes to 65. The last two cases
    // go from end to end.
    for (const Case &c : {Case{40, "Person 00004a", 5}, Case{3, "Person 00065a", 65}, Case{31, "Person 00032a", 32},
                          Case{69, "Aaron", 0}, Case{0, "Zed", 69}}) {
        BookRun run;
        std::string bytes = BookBytes(book);
        DATAREC edited = With(book[static_cast<size_t>(c.shown)], c.name, "1");
        run.Run(&bytes, [&] {
            ShowRecord(c.shown);
            SetNewRec(edited);
            EXPECT_EQ(ReplaceRecord(), 0);
            EXPECT_EQ(cur_rec_num, c.position) << c.name;
        });
        std::vector<DATAREC> expected = book;
        // The erase must come before the insert, because the position is counted without the old
        // record.
        expected.erase(expected.begin() + c.shown);
        expected.insert(expected.begin() + c.position, edited);
        EXPECT_TRUE(run.Book() == BookBytes(expected)) << c.name;
    }
}

// An edit of record 10 of 40 that moves it to 35 reads the record shown, the
// two chunks and the end, and writes the two chunks and the empty end.
TEST(Replace, AFailureAtAnyReadOrWriteLeavesTheBookAndTheOldRecordShown) {
    // The fault hits the nth call of its kind. The cases that go one past the last call and
    // succeed prove that the list covers every read and write of the rewrite.
    struct Case { pc::DosFault fault; int nth; bool fails; const char *message; };
    const Case cases[] = {
        {pc::DosFault::read, 1, true, "Unable to read the data file 901"},
        {pc::DosFault::read, 2, true, "Unable to read the data file 901"},
        {pc::DosFault::read, 3, true, "Unable to read the data file 901"},
        {pc::DosFault::read, 4, true, "Unable to read the data file 901"},
        {pc::DosFault::read, 5, false, nullptr},  // past the last read
        {pc::DosFault::write, 1, true, "Unable to write to temp file"},
        {pc::DosFault::write, 2, true, "Unable to write to temp file"},
        {pc::DosFault::write, 3, true, "Unable to write to temp file"},
        {pc::DosFault::write, 4, false, nullptr},  // past the last write
    };
    std::vector<DATAREC> book = NumberedBook(40);
    std::string bytes = BookBytes(book);
    DATAREC edited = With(book[10], "Person 00035a", "555");
    for (const Case &c : cases) {
        BookRun run;
        run.Run(&bytes, [&] {
            ShowRecord(10);
            SetNewRec(edited);
            // Set only after the record is shown, so that the reads of ShowRecord are not counted.
            pc::dos_fail(c.fault, c.nth);
            EXPECT_EQ(ReplaceRecord(), c.fails ? 1 : 0);
            // In the cases past the last call the fault has not struck yet; it must not hit a
            // later read or write.
            pc::dos_fail(c.fault, 0);
            const DATAREC &shown = c.fails ? book[10] : edited;
            EXPECT_EQ(std::memcmp(currec, &shown, sizeof(DATAREC)), 0) << c.nth;
            // Without record 10, Person 00035 is at 34, so the edited record lands at 35.
            EXPECT_EQ(cur_rec_num, c.fails ? 10 : 35) << c.nth;
        });
        if (c.fails) {
            EXPECT_TRUE(run.Book() == bytes) << c.message << " " << c.nth;
            EXPECT_TRUE(run.Saw(c.message)) << c.message << " " << c.nth;
        } else {
            EXPECT_EQ(ReadBook(run.program.File("TALVERO.DAT")).size(), 40u);
            EXPECT_TRUE(run.messages.empty());
        }
        EXPECT_FALSE(run.TempExists());
    }
}

TEST(Replace, FromTheKeysAFailedEditShowsTheOldRecordAgain) {
    Program p;
    WriteBook(p.File("TALVERO.DAT"), kBook);
    std::string before = ReadFile(p.File("TALVERO.DAT"));
    // The fault is set as a step between the typing and F5, so the writes it counts are those of
    // this edit.
    p.host.key(KEY_PGDN).key(KEY_F2).key(KEY_CTRL_Y).type("Zara").then([] {
        pc::dos_fail(pc::DosFault::write, 2);
    }).key(KEY_F5).then([] {
        // The fourth column must be blank again: Zara is one letter longer than Bob.
        EXPECT_EQ(Text(5, 30, 4), "Bob ");
        EXPECT_EQ(Attr(5, 30), 0x1E);
        // Had the edit gone through, Zara would be shown at 4, just ahead of Zed.
        EXPECT_EQ(cur_rec_num, 1);
        EXPECT_EQ(Text(10, 26, 28), "Unable to write to temp file");
    }).key(KEY_ESC);
    EXPECT_EQ(p.Run(), 0);
    EXPECT_EQ(ReadFile(p.File("TALVERO.DAT")), before);
}

// The record on screen as another program, or a failed save, left it.
TEST(Replace, OnlyTheRecordShownIsReplacedOrDeleted) {
    // Sorts ahead of Ann and so moves Bob from 1 to 2 while this program still has him at 1.
    const DATAREC inserted = Record("Abe");
    const DATAREC unsaved = Record("Bill");  // never reached the book
    struct Case {
        const char *what;
        bool edit;
        std::vector<DATAREC> book_now;  // what the file holds when the key comes
        DATAREC shown;
        std::vector<DATAREC> expected;
        bool refused;
    };
    const DATAREC bob2 = With(kBob, "Bob", "2");
    const Case cases[] = {
        {"delete after another program inserted before it", false, {inserted, kAnn, kBob, kCy}, kBob,
         {inserted, kAnn, kCy}, false},
        {"delete after another program deleted before it", false, {kBob, kCy}, kBob, {kCy}, false},
        {"delete of a record not in the book", false, {kAnn, kCy, kZed}, unsaved, {kAnn, kCy, kZed}, true},
        {"delete of a record another program deleted", false, {kAnn, kCy}, kBob, {kAnn, kCy}, true},
        {"edit after another program inserted before it", true, {inserted, kAnn, kBob, kCy}, kBob,
         {inserted, kAnn, bob2, kCy}, false},
        {"edit of a record not in the book", true, {kAnn, kCy, kZed}, unsaved, {kAnn, kCy, kZed}, true},
    };
    for (const Case &c : cases) {
        BookRun run;
        std::string bytes = BookBytes({kAnn, kBob, kCy, kZed});
        run.Run(&bytes, [&] {
            ShowRecord(1);  // Bob, as this program saw the book
            // Puts the case's record on screen while the position stays 1, as a failed save leaves
            // it.
            std::memcpy(currec, &c.shown, sizeof(DATAREC));
            // The file changes behind the program's back, so position 1 may now hold another
            // record: Ann after the insert, Cy after the delete. Going by position alone would
            // take the wrong one.
            WriteBook(run.program.File("TALVERO.DAT"), c.book_now);
            if (c.edit) {
                SetNewRec(bob2);
                ReplaceRecord();
            } else {
                DeleteRecord();
            }
        });
        EXPECT_TRUE(run.Book() == BookBytes(c.expected)) << c.what;
        // Checks both ways: the message must come when the record is missing and must not come
        // when it was found at another place.
        EXPECT_EQ(run.Saw("The record shown is not in the book"), c.refused) << c.what;
        EXPECT_FALSE(run.TempExists()) << c.what;
    }
}

// Bill's place would be 1, where the book has Bob, so a delete by position would remove Bob.
TEST(Replace, AFailedSaveThenF3RemovesNothing) {
    Program p;
    WriteBook(p.File("TALVERO.DAT"), {kAnn, kBob, kCy});
    std::string before = ReadFile(p.File("TALVERO.DAT"));
    p.host.key(KEY_F1).type("Bill").then([] { pc::dos_fail(pc::DosFault::write, 1); }).key(KEY_F5).then([] {
        EXPECT_EQ(Text(10, 26, 28), "Unable to write to temp file");
        // Unlike a failed edit, which brings the old record back, a failed save leaves the new one
        // on screen.
        EXPECT_EQ(Text(5, 30, 5), "Bill ");
    }).keys({KEY_F3, KEY_Y}).then([] {
        EXPECT_EQ(Text(10, 26, 35), "The record shown is not in the book");
        EXPECT_EQ(Attr(10, 26), 0x9C);
    }).key(KEY_ESC);
    EXPECT_EQ(p.Run(), 0);
    EXPECT_EQ(ReadFile(p.File("TALVERO.DAT")), before);
}

// Another program holds the folder's lock for the whole of this one's wait.
TEST(Replace, ARewriteThatCannotHaveTheLockChangesNothing) {
    enum Op { save, edit, del };
    for (Op op : {save, edit, del}) {
        BookRun run;
        std::string bytes = BookBytes(kBook);
        run.Run(&bytes, [&] {
            ShowRecord(2);
            // A flock lock belongs to the open file, not to the process, so this second opening of
            // the folder stands in for another program.
            int folder = ::open(run.program.dir.path().c_str(), O_RDONLY | O_DIRECTORY);
            ASSERT_EQ(::flock(folder, LOCK_EX), 0);
            SetNewRec(With(kCy, "Carl", ""));
            if (op == save) {
                // Only the book and the message are checked for a save, since the record shown
                // after a failed one is the unsaved one.
                SaveRecord();
            } else {
                int result = op == edit ? ReplaceRecord() : DeleteRecord();
                // The two report differently: without the lock ReplaceRecord returns 1, but
                // DeleteRecord returns 0.
                EXPECT_EQ(result, op == edit ? 1 : 0);
                EXPECT_EQ(cur_rec_num, 2) << "the record stays shown";
            }
            ::close(folder);
        });
        EXPECT_TRUE(run.Book() == bytes) << op;
        EXPECT_TRUE(run.Saw("Unable to lock the data file")) << op;
    }
}

}  // namespace
