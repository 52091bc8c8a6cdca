// Searching every field of every record, and the search screen.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "pc/bios/video.h"
#include "records/search.h"
#include "screen/keys.h"
#include "support/harness.h"

using namespace testing_support;

namespace {

// A book with "smi" in every field, in every case, and records without it.
const std::vector<DATAREC> &Book() {
    // The index of a record here is the cur_rec_num the tests expect, so inserting or moving a
    // record shifts the hit lists below. The object is static because HitOn keeps a reference to
    // it until the queued steps run. In record 0 the match occupies columns 38 to 40 of its note
    // line.
    static const std::vector<DATAREC> book = {
        Record("Adams", "", "", "", "", {"", "", "", "", Rep("x", 37) + "Smi"}),  // 0: last columns
        Record("Baker", "12 Smithfield Rd"),                                        // 1: address1
        Record("Clark", "", "Goldsmith Court"),                                     // 2: address2
        Record("Dunn", "", "", "SMITHERS BC V0J 2N0"),                              // 3: csz
        Record("Evans", "", "", "", "555-0199 ask for Smiley"),                     // 4: phone
        Record("Fox", "1 Fox Lane", "", "", "555-0100", {"likes foxes"}),           // 5: no smi
        Record("Goldsmith"),                                                        // 6: name
        Record("Hill", "", "", "", "", {"", "call Mrs SMITH"}),                     // 7: note 1
        Record("Ives", "", "", "", "", {"", "", "smithy", "", ""}),                 // 8: note 2
        Record("Jones", "", "", "", "", {"", "", "", "locksmith", ""}),             // 9: note 3
        Record("Kent", "", "", "", "", {"see smith"}),                              // 10: note 0
        Record("Smith"),                                                            // 11: name
        Record("Smithers"),                                                         // 12: name
        Record("Young", "zzz sm", "ith"),                                           // 13: split over two fields
    };
    return book;
}

// Expects a hit on book[index] while it is shown.
std::function<void()> HitOn(const std::vector<DATAREC> &book, int index) {
    // The returned step runs later, inside Program::Run, so the book is held by reference and must
    // outlive that call, while the index is copied because callers pass a loop variable.
    return [&book, index] {
        EXPECT_EQ(cur_rec_num, index);
        EXPECT_EQ(Name(*currec), Name(book[static_cast<size_t>(index)]));
        EXPECT_EQ(Text(5, 30, static_cast<int>(Name(book[static_cast<size_t>(index)]).size())),
                  Name(book[static_cast<size_t>(index)]));
        EXPECT_EQ(Text(17, 17, 6), "Find: ") << "the search screen stays while a hit is shown";
    };
}

void ExpectMenuBack() {
    EXPECT_EQ(Text(17, 15, 50), "│ F1-New    F2-Edit  F3-Delete F4-Search F5-Save │");
    EXPECT_EQ(Text(18, 15, 50), "│ F6-Setup  F7-Dial  F8-About  F9-QAX   F10-Quit │");
    // Row 50 lies below the last line of a 25-line text screen; placing the cursor there is what
    // makes it invisible.
    EXPECT_EQ(pc::display().cursor_row, 50) << "the cursor is hidden";
}

TEST(Search, SearchScreenCellsAndEscBeforeSearching) {
    Program p;
    WriteBook(p.File("TALVERO.DAT"), Book());
    // Keys and checks are only queued here and take effect in p.Run() at the end. A check queued
    // with then() sees the screen as it is after the keys before it have been handled.
    p.host.key(KEY_F4).then([&] {
        EXPECT_EQ(Text(17, 15, 50), "│ Find: " + Rep(" ", 40) + " │");
        // Attrs gives one letter per cell, mapped from the attribute byte by the table. The box
        // starts in column 15: two cells of border and blank, six of "Find: ", then 40 entry cells
        // from column 23 to 62, which is also why the cursor is expected at 23.
        EXPECT_EQ(Attrs(17, 15, 50, {{0x1F, 'w'}, {0x9C, 'r'}, {0x04, 'k'}, {0x1E, 'y'}}),
                  "ww" + Rep("r", 6) + Rep("k", 40) + "yw");
        EXPECT_EQ(Text(18, 15, 50), "│ <Enter>-Next    F4-New Sch Str    F10-Stop Sch │");
        EXPECT_EQ(Attrs(18, 15, 50, {{0x1F, 'w'}, {0x1B, 'c'}, {0x1E, 'y'}}),
                  "ww" + Rep("c", 7) + Rep("y", 9) + "cc" + Rep("y", 16) + "ccc" + Rep("y", 9) + "ww");
        EXPECT_EQ(Text(19, 15, 50), "└── QAX " + Rep("─", 41) + "┘");
        EXPECT_EQ(Attrs(19, 15, 50, {{0x1F, 'w'}, {0x17, 'g'}}), "wwww" + Rep("g", 3) + Rep("w", 43));
        pc::Display shown = pc::display();
        EXPECT_EQ(shown.cursor_row, 17);
        EXPECT_EQ(shown.cursor_col, 23);
    });
    p.host.type("Smi").then([&] {
        EXPECT_EQ(Text(17, 23, 4), "Smi ");
        EXPECT_EQ(Attrs(17, 23, 4, {{0x0C, 'r'}, {0x04, 'k'}}), "rrrk") << "typed in attr_s";
    });
    // The same key ends the search once a hit is shown, as KeysAtAHit checks; in the entry field
    // it must do nothing.
    p.host.key(KEY_F10).then([&] { EXPECT_EQ(Text(17, 17, 6), "Find: ") << "F10 is ignored in the entry field"; });
    // The first Esc leaves the entry field and brings the menu back, the second one quits the
    // program, so that Run can return.
    p.host.key(KEY_ESC).then([&] {
        ExpectMenuBack();
        EXPECT_EQ(cur_rec_num, 0);
        EXPECT_EQ(Text(5, 30, 5), "Adams");
    }).key(KEY_ESC);
    EXPECT_EQ(p.Run(), 0);
}

// Each list must be complete and in file order, because one Enter is queued per expected hit.
// "smith" leaves out records 0 and 4, which contain just "smi", and " smith" leaves out
// "Goldsmith", where no blank comes before the match.
TEST(Search, EveryHitInFileOrderThenTheLastHitStays) {
    struct Case { const char *typed; std::vector<int> hits; const char *what; };
    const std::vector<Case> cases = {
        {"smi", {0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12}, "every field, every case"},
        {"SMITH", {1, 2, 3, 6, 7, 8, 9, 10, 11, 12}, "capitals find small letters"},
        {" smith", {1, 7, 10}, "a leading blank takes part"},
        {"ask for", {4}, "an inner blank takes part"},
        {"555-01", {4, 5}, "digits and punctuation"},
        {"xSmi", {0}, "the last columns of a note line"},
        {"smith", {1, 2, 3, 6, 7, 8, 9, 10, 11, 12}, "no match across two fields (Young: \"sm\", \"ith\")"},
        {"", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, "the empty string is in every record"},
    };
    for (const Case &c : cases) {
        Program p;
        WriteBook(p.File("TALVERO.DAT"), Book());
        p.host.key(KEY_F4).type(c.typed);
        // The first Enter closes the entry field and shows the first hit; each further one moves
        // to the next.
        for (int hit : c.hits) p.host.key(KEY_ENTER).then(HitOn(Book(), hit));
        int last = c.hits.back();
        // One more key after the last hit ends the search on it.
        p.host.key('q' | 0x1000).then([&] {
            ExpectMenuBack();
            EXPECT_EQ(cur_rec_num, last) << c.what;
        });
        // Browsing wraps at the end of the 14 records: after the empty string the last hit is 13,
        // so PgDn leads to (13 + 1) % 14 = 0.
        p.host.key(KEY_PGDN).then([&] { EXPECT_EQ(cur_rec_num, (last + 1) % 14) << "browsing goes on from the hit"; });
        p.host.key(KEY_ESC);
        EXPECT_EQ(p.Run(), 0) << c.what;
    }
}

// The strings are near misses: "smithfieldx" is one letter longer than the text in Baker's
// address, and "sm ith" has a blank inside. Two PgDn first move to record 2, so that a search
// falling back to record 0 would be noticed.
TEST(Search, NothingFoundLeavesThePositionAndTheShownRecord) {
    for (const char *typed : {"zzzz", "smithfieldx", "sm ith"}) {
        Program p;
        WriteBook(p.File("TALVERO.DAT"), Book());
        p.host.keys({KEY_PGDN, KEY_PGDN, KEY_F4}).type(typed).key(KEY_TAB).then([&] {
            ExpectMenuBack();
            EXPECT_EQ(cur_rec_num, 2) << typed;
            EXPECT_EQ(Name(*currec), "Clark");
            EXPECT_EQ(Text(7, 30, 15), "Goldsmith Court");
        }).key(KEY_ESC);
        EXPECT_EQ(p.Run(), 0);
    }
}

TEST(Search, KeysAtAHit) {
    struct Case { uint16_t key; const char *what; };
    for (const Case &c : {Case{KEY_ESC, "Esc"}, Case{KEY_F10, "F10"}}) {
        Program p;
        WriteBook(p.File("TALVERO.DAT"), Book());
        p.host.key(KEY_F4).type("smith").key(KEY_ENTER).then(HitOn(Book(), 1)).key(KEY_ENTER).then(HitOn(Book(), 2));
        // If the key ended the whole program, the step below would not run and its checks would be
        // skipped silently. The flag makes that case fail.
        bool ended_on_hit = false;
        p.host.key(c.key).then([&] {
            ExpectMenuBack();
            EXPECT_EQ(cur_rec_num, 2);
            EXPECT_EQ(Text(7, 30, 15), "Goldsmith Court");
            ended_on_hit = true;
        });
        p.host.key(KEY_PGUP).then([&] { EXPECT_EQ(Name(*currec), "Baker"); }).key(KEY_ESC);
        EXPECT_EQ(p.Run(), 0) << c.what;
        EXPECT_TRUE(ended_on_hit) << c.what << " at a hit ends only the search";
    }
}

// "adams" is in record 0, ahead of the hit on 3, so it can be found only if the new search starts
// over instead of going on from the hit. Down and F5 stand in for Enter to show that they also
// submit the string.
TEST(Search, F4AtAHitAsksForANewStringAndStartsAgainAtTheFirstRecord) {
    Program p;
    WriteBook(p.File("TALVERO.DAT"), Book());
    p.host.key(KEY_F4).type("smithers").key(KEY_ENTER).then(HitOn(Book(), 3));
    p.host.key(KEY_F4).then([&] {
        EXPECT_EQ(Text(17, 23, 40), Rep(" ", 40)) << "the entry field is blanked";
        EXPECT_EQ(Attrs(17, 23, 40, {{0x0C, 'r'}}), Rep("r", 40));
        EXPECT_EQ(pc::display().cursor_col, 23);
        EXPECT_EQ(cur_rec_num, 3) << "the hit stays shown meanwhile";
    });
    p.host.type("adams").key(KEY_DOWN).then(HitOn(Book(), 0));
    p.host.key(KEY_F4).type("fox").key(KEY_F5).then(HitOn(Book(), 5));
    // Esc in the entry field after F4: no new search, the last hit stays.
    p.host.key(KEY_F4).key(KEY_ESC).then([&] {
        ExpectMenuBack();
        EXPECT_EQ(cur_rec_num, 5);
    }).key(KEY_ESC);
    EXPECT_EQ(p.Run(), 0);
}

TEST(Search, HitsAcrossChunksCountRecordsOverTheWholeFile) {
    std::vector<DATAREC> book = NumberedBook(70);
    Program p;
    // The tail is 12 + 300 = 312 bytes, less than a record, and contains a name that would match
    // "99999" if it were searched.
    WriteFile(p.File("TALVERO.DAT"), BookBytes(book) + "Person 99999" + std::string(300, '\0'));
    p.host.key(KEY_F4).type("person 0003").key(KEY_ENTER);
    // Ten hits follow one another and the runs 30 to 39 and 60 to 69 span positions 32 and 64, so
    // an index counted from the start of a chunk would be wrong. The Enter after the tenth hit
    // finds nothing more and ends the search there.
    for (int hit : {30, 31, 32, 33, 34, 35, 36, 37, 38, 39}) p.host.then(HitOn(book, hit)).key(KEY_ENTER);
    p.host.then([&] { EXPECT_EQ(cur_rec_num, 39); });
    p.host.key(KEY_F4).type("person 0006").key(KEY_ENTER);
    for (int hit : {60, 61, 62, 63, 64, 65, 66, 67, 68, 69}) p.host.then(HitOn(book, hit)).key(KEY_ENTER);
    p.host.then([&] { EXPECT_EQ(cur_rec_num, 69); });
    p.host.key(KEY_F4).type("99999").key(KEY_ENTER).then([&] {
        ExpectMenuBack();
        EXPECT_EQ(cur_rec_num, 69) << "an incomplete record at the end is not searched";
    }).key(KEY_ESC);
    EXPECT_EQ(p.Run(), 0);
}

TEST(Search, EmptyOrMissingBookShowsNothing) {
    for (bool missing : {false, true}) {
        Program p;
        WriteBook(p.File("TALVERO.DAT"), {});
        // The file is removed by a queued step, so the program has already started with an empty
        // book when it disappears.
        if (missing) p.host.then([&] { std::filesystem::remove(p.File("TALVERO.DAT")); });
        p.host.key(KEY_F4).key(KEY_ENTER).then([&] {
            ExpectMenuBack();
            EXPECT_EQ(cur_rec_num, 0);
            // With no record to show, the current record's name is 33 blanks, not an empty string.
            EXPECT_EQ(Name(*currec), std::string(33, ' '));
        }).key(KEY_ESC);
        EXPECT_EQ(p.Run(), 0);
        EXPECT_EQ(std::filesystem::exists(p.File("TALVERO.DAT")), !missing) << "the search never creates the book";
    }
}

// The damaged fields make a search that runs past a field's end visible: "AB" would match from the
// name into address1, and "nfut" from the last note line into the bytes after it. Of the 34 name
// bytes 33 can match, so 33 times 'a' is found and 34 times is not.
TEST(FindStringInRecord, StaysWithinEachFieldAndUpperCasesTheString) {
    DATAREC r = Record("x");
    std::memset(r.name, 'A', 34);           // no NUL in the name
    std::memcpy(r.address1, "BC\0smith", 8);  // text after the NUL
    std::memset(r.notes[4], 'n', 41);       // nor in the last note line
    std::memcpy(r.future, "future!!", 8);
    // The backquote (60h) and '{' (7Bh) sit directly beside 'a' to 'z'. A range one too wide would
    // turn them into '@' and '[', and E1h minus 20h is C1h; the cases "@[" and "\xC1" must
    // therefore find nothing.
    std::strcpy(r.csz, "`{\xE1~ zyxwvutsrqponmlkjihgfedcba");  // the bytes around the small letters
    struct Case { std::string schstr; int found; };
    const Case cases[] = {
        {std::string(33, 'a'), 1}, {std::string(34, 'a'), 0}, {"AB", 0}, {"abc", 0},
        {"bc", 1}, {"smith", 0}, {std::string(40, 'N'), 1}, {"nfut", 0}, {"future", 0}, {"", 1},
        {"ZYXWVUTSRQPONMLKJIHGFEDCBA", 1}, {"`{\xE1~", 1}, {"@[", 0}, {"\xC1", 0}, {"`{\xC1", 0},
    };
    for (const Case &c : cases) {
        DATAREC chunk[2] = {Record("other"), r};
        d = &chunk[1];
        char schstr[41];
        // std::string::copy adds no terminator. Clearing all 41 bytes and copying at most 40
        // guarantees one.
        std::memset(schstr, 0, sizeof schstr);
        c.schstr.copy(schstr, sizeof schstr - 1);
        EXPECT_EQ(FindStringInRecord(schstr), c.found) << c.schstr;
        std::string upper = c.schstr;
        // Folding covers ASCII 'a' to 'z' alone, so a byte such as E1h must come back unchanged
        // from the function as well.
        for (char &ch : upper) ch = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
        EXPECT_EQ(std::string(schstr), upper) << "upper-cased in place";
        EXPECT_EQ(std::memcmp(&chunk[1], &r, sizeof r), 0) << "the record itself is not changed";
    }
    // The last array it pointed into ended with the loop body, so the global must not keep that
    // address for later tests.
    d = nullptr;
}

}  // namespace
