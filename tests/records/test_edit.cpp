// Adding and editing through the field walk.
#include <gtest/gtest.h>

#include <cstring>

#include "screen/keys.h"
#include "support/harness.h"

using namespace testing_support;

namespace {

// Adding and editing are driven from the keyboard: F1 blanks the fields for a new record, F2 opens
// the shown one, F5 stores if there is a name, and Esc abandons the entry. Keys and text are
// queued on the host, with callbacks between them that check the screen and the position. The file
// is read back once Run has returned, when a last Esc has ended the program.
std::vector<std::string> Names(const std::filesystem::path &book) {
    std::vector<std::string> names;
    for (const DATAREC &r : ReadBook(book)) names.push_back(Name(r));
    return names;
}

// Reads 12 columns only, so expected names are padded to that width: "Bob" and nine blanks.
std::string Shown() { return Text(5, 30, 12); }

TEST(Add, ANamedRecordIsStoredAtItsPlaceWithUntouchedFieldsBlankFilled) {
    Program p;
    WriteBook(p.File("TALVERO.DAT"), {Record("Ann"), Record("Cy")});
    p.host.key(KEY_F1).then([] {
        EXPECT_EQ(Text(5, 30, 33), std::string(33, ' ')) << "the fields are blanked";
    }).type("Bob").key(KEY_TAB).type("1 Main St").key(KEY_F5).then([] {
        // Bob sorts between Ann (0) and Cy, which moves up to 2.
        EXPECT_EQ(cur_rec_num, 1);
        EXPECT_EQ(max_records, 3);
        EXPECT_EQ(Shown(), "Bob         ");
        EXPECT_EQ(Attr(5, 30), 0x1E);
    }).key(KEY_ESC);
    EXPECT_EQ(p.Run(), 0);
    std::vector<DATAREC> book = ReadBook(p.File("TALVERO.DAT"));
    ASSERT_EQ(book.size(), 3u);
    // The two typed fields keep zero bytes after their text, while fields the walk never entered
    // are stored as blanks over their full width, without a terminator. The comparison covers the
    // whole record, so both kinds of filling matter.
    DATAREC expected = Record("Bob", "1 Main St");
    std::memset(expected.address2, ' ', 33);
    std::memset(expected.csz, ' ', 33);
    std::memset(expected.phone, ' ', 33);
    for (auto &line : expected.notes) std::memset(line, ' ', 40);
    EXPECT_EQ(std::memcmp(&book[1], &expected, sizeof expected), 0);
}

TEST(Add, EscOrABlankNameStoresNothingAndShowsThePreviousRecord) {
    // The key 0x1E41 is a capital A as the BIOS reports it: scan code 1E in the high byte, ASCII
    // 41 in the low one.
    struct Case { const char *what; std::vector<uint16_t> keys; };
    const Case cases[] = {
        {"F5 at once", {KEY_F1, KEY_F5}},
        {"Esc in a later field", {KEY_F1, 0x1E41, KEY_ENTER, KEY_DOWN, KEY_ESC}},
        {"blank name left with F5 elsewhere", {KEY_F1, KEY_TAB, 0x1E41, KEY_F5}},
        {"name typed then blanked", {KEY_F1, 0x1E41, KEY_CTRL_Y, KEY_F5}},
    };
    for (const Case &c : cases) {
        Program p;
        WriteBook(p.File("TALVERO.DAT"), {Record("Ann"), Record("Cy")});
        std::string before = ReadFile(p.File("TALVERO.DAT"));
        // Moves to Cy first, so that coming back to the previous record differs from falling back
        // to record 0.
        p.host.key(KEY_PGDN);
        for (uint16_t k : c.keys) p.host.key(k);
        p.host.then([&] {
            EXPECT_EQ(Shown(), "Cy          ") << c.what;
            EXPECT_EQ(cur_rec_num, 1) << c.what;
        }).key(KEY_ESC);
        EXPECT_EQ(p.Run(), 0);
        EXPECT_EQ(ReadFile(p.File("TALVERO.DAT")), before) << c.what;
    }
}

TEST(Add, UpFromTheNameReachesTheLastNoteAndDownFromItTheName) {
    Program p;
    // The walk is circular: Up from the name goes to notes[4], and Down from there returns to the
    // name, where "Zed" is typed.
    p.host.key(KEY_F1).key(KEY_UP).type("last line").key(KEY_DOWN).type("Zed").key(KEY_F5).key(KEY_ESC);
    EXPECT_EQ(p.Run(), 0);
    std::vector<DATAREC> book = ReadBook(p.File("TALVERO.DAT"));
    ASSERT_EQ(book.size(), 1u);
    EXPECT_EQ(Name(book[0]), "Zed");
    EXPECT_STREQ(book[0].notes[4], "last line");
}

TEST(Add, AfterAddingEndShowsTheLastRecord) {
    Program p;
    WriteBook(p.File("TALVERO.DAT"), {Record("Ann"), Record("Cy")});
    p.host.key(KEY_F1).type("Bob").key(KEY_F5).key(KEY_END).then([] {
        EXPECT_EQ(Shown(), "Cy          ");
        // The count must already include Bob: End goes to 3 - 1 = 2, where the old count would
        // give 1.
        EXPECT_EQ(cur_rec_num, 2);
    }).key(KEY_ESC);
    EXPECT_EQ(p.Run(), 0);
}

TEST(Edit, ARenamedRecordMovesToItsNewPlace) {
    Program p;
    WriteBook(p.File("TALVERO.DAT"), {Record("Ann", "kept"), Record("Bob"), Record("Cy")});
    p.host.key(KEY_F2).then([] {
        EXPECT_EQ(Attr(5, 30), 0x1C) << "shown in the edit colour";
        EXPECT_EQ(Attr(6, 30), 0x1C);
    }).key(KEY_CTRL_Y).type("Dave").key(KEY_F5).then([] {
        // Ann leaves place 0, Bob and Cy each move down one, and Dave sorts last, at 2.
        EXPECT_EQ(cur_rec_num, 2);
        EXPECT_EQ(Shown(), "Dave        ");
    }).key(KEY_ESC);
    EXPECT_EQ(p.Run(), 0);
    EXPECT_EQ(Names(p.File("TALVERO.DAT")), (std::vector<std::string>{"Bob", "Cy", "Dave"}));
    EXPECT_STREQ(ReadBook(p.File("TALVERO.DAT"))[2].address1, "kept");
}

TEST(Edit, EscOrAClearedNameChangesNothing) {
    // With the name cleared, F5 has the same effect as Esc: the old record is shown again in the
    // normal colour.
    for (uint16_t last : {KEY_ESC, KEY_F5}) {
        Program p;
        WriteBook(p.File("TALVERO.DAT"), {Record("Ann"), Record("Bob")});
        std::string before = ReadFile(p.File("TALVERO.DAT"));
        p.host.key(KEY_PGDN).key(KEY_F2).key(KEY_CTRL_Y).key(last).then([] {
            EXPECT_EQ(Shown(), "Bob         ");
            EXPECT_EQ(Attr(5, 30), 0x1E);
            EXPECT_EQ(cur_rec_num, 1);
        }).key(KEY_ESC);
        EXPECT_EQ(p.Run(), 0);
        EXPECT_EQ(ReadFile(p.File("TALVERO.DAT")), before);
    }
}

TEST(Edit, EditingTheNullRecordOfAnEmptyBookStoresItsOnlyRecord) {
    Program p;
    // There is no stored record to replace here, so the edit ends up adding one.
    p.host.key(KEY_F2).type("Ann").key(KEY_F5).key(KEY_ESC);
    EXPECT_EQ(p.Run(), 0);
    EXPECT_EQ(Names(p.File("TALVERO.DAT")), (std::vector<std::string>{"Ann"}));
}

TEST(Edit, ChangingAnotherFieldKeepsThePlace) {
    Program p;
    WriteBook(p.File("TALVERO.DAT"), {Record("Ann"), Record("Bob", "", "", "", "555-0000"), Record("Cy")});
    // Four times Down leads from the name over address1, address2 and csz to the phone; Ctrl-Y
    // clears the old number, which the typed one would otherwise join.
    p.host.key(KEY_PGDN).key(KEY_F2).keys({KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_CTRL_Y})
        .type("555-1234").key(KEY_F5).then([] { EXPECT_EQ(cur_rec_num, 1); }).key(KEY_ESC);
    EXPECT_EQ(p.Run(), 0);
    std::vector<DATAREC> book = ReadBook(p.File("TALVERO.DAT"));
    ASSERT_EQ(book.size(), 3u);
    EXPECT_STREQ(book[1].phone, "555-1234");
}

}  // namespace
