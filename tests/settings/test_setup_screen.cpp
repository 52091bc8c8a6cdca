// The setup screen: its box, the five fields, F5 and Esc, and the reload.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "pc/bios/dos.h"
#include "pc/bios/video.h"
#include "screen/keys.h"
#include "support/harness.h"

using namespace testing_support;

namespace {

// These tests drive the setup screen by queued keys and compare three things: the characters and
// attributes on the display, the settings in memory, and the bytes of TALVERO.CFG. F6 opens the
// screen with what the file holds, in capitals. F5 writes the fields and loads the file again,
// while Esc drops the edits by loading it again. Where a write, a lock or a name is refused, the
// file must keep its bytes, and a hook on each presented frame collects the message, which is gone
// by the time the next step runs.
std::string Rep(const std::string &s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// What the five fields show, each to its width.
std::vector<std::string> Fields() {
    return {Text(11, 38, 1), Text(12, 38, 24), Text(13, 38, 24), Text(14, 38, 24), Text(15, 38, 12)};
}

// Fills each value with blanks to its field's width so that it can be compared with Fields. There
// may be at most five values, none longer than its field, because the subtraction is unsigned and
// would wrap round.
std::vector<std::string> Padded(const std::vector<std::string> &values) {
    const int widths[] = {1, 24, 24, 24, 12};
    std::vector<std::string> out;
    for (size_t i = 0; i < values.size(); ++i) out.push_back(values[i] + std::string(widths[i] - values[i].size(), ' '));
    return out;
}

// The field the cursor is in, by its row (11 to 15), or 0 when it is elsewhere.
int CursorField() {
    pc::Display d = pc::display();
    // Column 38 is the first of every field, so a cursor that has moved right inside a field also
    // gives 0.
    return d.cursor_col == 38 && d.cursor_row >= 11 && d.cursor_row <= 15 ? d.cursor_row : 0;
}

// Collects what the message place shows at any frame.
struct Messages {
    // The messages in order of appearance; one that stays for many frames, or is shown twice in a
    // row, is held once.
    std::vector<std::string> seen;
    // Takes over the on_present hook of the host and keeps a pointer to this object, which must
    // therefore stay in place until Run has returned.
    void Watch(Program &p) {
        p.host.on_present = [this] {
            std::string shown = Text(10, 26, 38);
            // The colour is checked along with the text. Texts without CFG are dropped here, which
            // the cut below relies on: find would give npos, and npos + 3 wraps to 2.
            if (shown.rfind("Unable", 0) != 0 || Attr(10, 26) != 0x9C || shown.find("CFG") == std::string::npos) return;
            // The 38 columns reach past the message into the rest of the row, so the text is cut
            // right after the file name.
            shown.resize(shown.find("CFG") + 3);
            if (seen.empty() || seen.back() != shown) seen.push_back(shown);
        };
    }
};

// Everything is in small letters so that a change to capitals shows, and the hangup string holds a
// caret-M so that the cut shows.
const std::string kLower = ConfigBytes(2, "atdt", "ath0^M", "atz", "talvero.dat");

TEST(SetupScreen, BoxFieldsAndAttributes) {
    Program p;
    WriteFile(p.File("TALVERO.CFG"), kLower);
    WriteBook(p.File("TALVERO.DAT"), {Record("Ada Lovelace", "12 Analytical Row")});
    p.host.key(KEY_F6).then([&] {
        EXPECT_EQ(Text(10, 15, 50), "┌" + Rep("─", 48) + "┐");
        EXPECT_EQ(Text(11, 15, 50), "│           Comm Port: 2" + Rep(" ", 25) + "│");
        EXPECT_EQ(Text(12, 15, 50), "│   Modem Dial String: ATDT" + Rep(" ", 20) + "  │");
        EXPECT_EQ(Text(13, 15, 50), "│ Modem Hangup String: ATH0^M" + Rep(" ", 18) + "  │")
            << "the screen shows the file, caret-M and all";
        EXPECT_EQ(Text(14, 15, 50), "│  Modem Reset String: ATZ" + Rep(" ", 21) + "  │");
        EXPECT_EQ(Text(15, 15, 50), "│   Talvero Data File: TALVERO.DAT " + Rep(" ", 14) + "│");
        EXPECT_EQ(Text(16, 15, 50), "└" + Rep("─", 48) + "┘");
        // Each attribute is mapped to a letter so that the colours of a whole row compare as one
        // string: f for frame and labels, v for the field values.
        const std::map<uint8_t, char> legend = {{0x4E, 'f'}, {0x0B, 'v'}};
        const int widths[] = {1, 24, 24, 24, 12};
        EXPECT_EQ(Attrs(10, 15, 50, legend), Rep("f", 50));
        // The box starts at column 15 and the fields at 38, hence 23 cells before the value. The
        // rest adds up to 50: the port row is 23 + 1 + 26, a string row 23 + 24 + 3.
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(Attrs(11 + i, 15, 50, legend), Rep("f", 23) + Rep("v", widths[i]) + Rep("f", 27 - widths[i]))
                << "row " << 11 + i;
        EXPECT_EQ(Attrs(16, 15, 50, legend), Rep("f", 50));
        EXPECT_EQ(CursorField(), 11) << "editing starts on the port";
        // The working screen shows above and below the box.
        EXPECT_EQ(Text(5, 30, 12), "Ada Lovelace");
        EXPECT_EQ(Text(9, 17, 12), "      Phone:");
        EXPECT_EQ(Text(17, 17, 6), "F1-New");
    });
    // The first Esc only leaves the setup screen; the one at the end of this chain ends the
    // program.
    p.host.key(KEY_ESC).then([&] {
        EXPECT_EQ(Text(10, 15, 50), "├" + Rep("─", 48) + "┤") << "the working screen is back";
        EXPECT_EQ(Text(11, 17, 5), "Notes");
        EXPECT_EQ(Text(5, 30, 12), "Ada Lovelace");
        // Row 50 is where the cursor is kept while no field is being edited.
        EXPECT_EQ(pc::display().cursor_row, 50);
    }).key(KEY_ESC);
    EXPECT_EQ(p.Run(), 0);
}

TEST(SetupScreen, F5WithoutChangesRewritesTheStringsInCapitals) {
    Program p;
    WriteFile(p.File("TALVERO.CFG"), kLower);
    // The fields are filled in capitals, so F5 writes capitals even though nothing was typed. The
    // caret-M goes back to the file with them and is cut only in memory, by the reload.
    p.host.keys({KEY_F6, KEY_F5}).then([&] {
        EXPECT_STREQ(setup->hangup_str, "ATH0") << "reloaded: the caret-M cut again";
        EXPECT_STREQ(setup->data_file_name, "TALVERO.DAT");
    }).key(KEY_ESC);
    EXPECT_EQ(p.Run(), 0);
    EXPECT_EQ(ReadFile(p.File("TALVERO.CFG")), ConfigBytes(2, "ATDT", "ATH0^M", "ATZ", "TALVERO.DAT"));
}

TEST(SetupScreen, TypedTextIsStoredAsTypedAndShownInCapitalsNextTime) {
    Program p;
    WriteFile(p.File("TALVERO.CFG"), ConfigBytes(1, "ATDT", "ATH0", "ATZ", "TALVERO.DAT"));
    // Ctrl-Y empties the dial string before typing, while End adds to the hangup string. That
    // gives ATH0 x, where only the typed letter is small.
    p.host.keys({KEY_F6, KEY_DOWN, KEY_CTRL_Y}).type("atdp").keys({KEY_TAB, KEY_END}).type(" x").key(KEY_F5);
    p.host.then([&] {
        EXPECT_EQ(ReadFile(p.File("TALVERO.CFG")), ConfigBytes(1, "atdp", "ATH0 x", "ATZ", "TALVERO.DAT"));
        EXPECT_STREQ(setup->dial_str, "atdp") << "in use as typed";
    });
    // Opening the screen again turns atdp into ATDP in the field, and the F5 that follows stores
    // it, so the file ends up in capitals after all.
    p.host.key(KEY_F6).then([&] {
        EXPECT_EQ(Fields(), Padded({"1", "ATDP", "ATH0 X", "ATZ", "TALVERO.DAT"}));
    }).key(KEY_F5);
    p.host.key(KEY_ESC);
    EXPECT_EQ(p.Run(), 0);
    EXPECT_EQ(ReadFile(p.File("TALVERO.CFG")), ConfigBytes(1, "ATDP", "ATH0 X", "ATZ", "TALVERO.DAT"));
}

TEST(SetupScreen, EscAfterChangingEveryFieldLeavesTheFileAndUsesIt) {
    Program p;
    WriteFile(p.File("TALVERO.CFG"), kLower);
    p.host.key(KEY_F6);
    p.host.type("4").key(KEY_TAB);
    // Enter moves on like Tab, so three rounds fill the dial, hangup and reset strings and leave
    // the cursor in the name field.
    for (int i = 0; i < 3; ++i) p.host.key(KEY_CTRL_Y).type("ATX").key(KEY_ENTER);
    p.host.key(KEY_CTRL_Y).type("OTHER.DAT").then([&] {
        EXPECT_EQ(setup->comm_port, 4) << "the port is converted on leaving its field";
        EXPECT_STREQ(setup->dial_str, "ATX");
    });
    // Esc brings back the file's values by loading it. That is why the port returns to 2 and the
    // dial string to small letters, though the screen had already put 4 and ATX in memory.
    p.host.key(KEY_ESC).then([&] {
        EXPECT_EQ(setup->comm_port, 2);
        EXPECT_STREQ(setup->dial_str, "atdt") << "not even the capitals stay";
        EXPECT_STREQ(setup->hangup_str, "ath0") << "the caret-M cut of the reload";
        EXPECT_EQ(std::string(data_file_path), (p.dir.path() / "talvero.dat").string());
    }).key(KEY_ESC);
    EXPECT_EQ(p.Run(), 0);
    EXPECT_EQ(ReadFile(p.File("TALVERO.CFG")), kLower);
    // The typed name was never used as a book, so no file was made for it.
    EXPECT_FALSE(std::filesystem::exists(p.File("OTHER.DAT")));
}

TEST(SetupScreen, ThePortFieldHoldsOneDigit) {
    // The port in the file, the character first shown, the keys pressed in the field and the port
    // F5 must write.
    struct Case { int16_t stored; const char *shown; std::vector<uint16_t> keys; int16_t saved; };
    // A key is a BIOS key word with the scan code in the high byte and the character in the low
    // one: 0x0231 is scan code 2 with '1', which is 0x31.
    const uint16_t one = 0x0231, two = 0x0332, x = 0x2D78, seven = 0x0837;
    // The field keeps only the first character of the number, and that character is what gets
    // converted. So 12 becomes 1, and -5 leaves a lone minus sign, which converts to 0.
    const std::vector<Case> cases = {
        {1, "1", {one, two}, 2},        // 12 cannot be entered: the 2 replaces the 1
        {1, "1", {x}, 0},               // a letter stores 0
        {3, "3", {KEY_CTRL_Y}, 0},      // so does a blank
        {12, "1", {}, 1},               // 10 or more: shown and saved as its first digit
        {-5, "-", {}, 0},
        {3, "3", {seven}, 7},           // any digit is taken; the dialler checks the range
        {3, "3", {KEY_INS, seven, KEY_INS}, 7},
    };
    for (const Case &c : cases) {
        Program p;
        WriteFile(p.File("TALVERO.CFG"), ConfigBytes(c.stored, "ATDT", "ATH0", "ATZ", "TALVERO.DAT"));
        p.host.key(KEY_F6).then([&] { EXPECT_EQ(Text(11, 38, 1), c.shown) << c.stored; });
        for (uint16_t k : c.keys) p.host.key(k);
        // Column 39 is the cell after the one-digit field; a second digit would show up there.
        p.host.then([&] { EXPECT_EQ(Text(11, 39, 1), " ") << "the field never grows"; });
        p.host.keys({KEY_F5, KEY_ESC});
        EXPECT_EQ(p.Run(), 0);
        EXPECT_EQ(ReadFile(p.File("TALVERO.CFG")), ConfigBytes(c.saved, "ATDT", "ATH0", "ATZ", "TALVERO.DAT")) << c.stored;
    }
}

TEST(SetupScreen, UpAndDownWrapAroundTheFields) {
    struct Case { std::vector<uint16_t> keys; int row; };
    // Editing starts on row 11 and rows 11 to 15 form a ring. In the last case four keys go down
    // through 12, 13 and 14 to 15, then two more Downs give 11 and 12.
    const std::vector<Case> cases = {
        {{KEY_UP}, 15},
        {{KEY_UP, KEY_UP}, 14},
        {{KEY_DOWN}, 12},
        {{KEY_UP, KEY_DOWN}, 11},
        {{KEY_UP, KEY_TAB}, 11},
        {{KEY_UP, KEY_ENTER}, 11},
        {{KEY_TAB, KEY_ENTER, KEY_DOWN, KEY_TAB}, 15},
        {{KEY_TAB, KEY_ENTER, KEY_DOWN, KEY_TAB, KEY_DOWN, KEY_DOWN}, 12},
    };
    for (const Case &c : cases) {
        Program p;
        WriteFile(p.File("TALVERO.CFG"), ConfigBytes(1, "ATDT", "ATH0", "ATZ", "TALVERO.DAT"));
        p.host.key(KEY_F6);
        for (uint16_t k : c.keys) p.host.key(k);
        p.host.then([&] { EXPECT_EQ(CursorField(), c.row) << c.keys.size() << " keys"; });
        p.host.keys({KEY_ESC, KEY_ESC});
        EXPECT_EQ(p.Run(), 0);
    }
}

TEST(SetupScreen, AMissingFileIsCreatedAndF5WritesPortZeroWithTheSettingsInMemory) {
    Program p;
    std::string original = ConfigBytes(3, "ATDT^M", "ATH1", "ATZ", "TALVERO.DAT");
    WriteFile(p.File("TALVERO.CFG"), original);
    // The settings are already in memory when the file goes, so the screen opens on a missing file
    // while setup still holds the old values.
    p.host.then([&] { std::filesystem::remove(p.File("TALVERO.CFG")); });
    p.host.key(KEY_F6).then([&] {
        // The fields are filled from the file, which is empty, and not from the settings in
        // memory.
        EXPECT_EQ(Fields(), Padded({"", "", "", "", ""}));
        EXPECT_TRUE(std::filesystem::exists(p.File("TALVERO.CFG")));
        EXPECT_EQ(ReadFile(p.File("TALVERO.CFG")), "") << "created empty";
    });
    p.host.keys({KEY_F5, KEY_ESC});
    EXPECT_EQ(p.Run(), 0);
    // The expected bytes are the original with two changes. ATDT is four letters long, so index 4
    // is the caret; the cut puts a NUL there and leaves the M behind it in the record.
    std::string expected = original;
    expected[0] = expected[1] = 0;                            // port 0
    expected[offsetof(SETUP, dial_str) + 4] = '\0';           // the caret-M cut made in memory
    EXPECT_EQ(ReadFile(p.File("TALVERO.CFG")), expected);
}

TEST(SetupScreen, LeavingTheScreenReturnsFromTheSpecialBookAtTheSameIndex) {
    for (uint16_t leave : {KEY_F5, KEY_ESC}) {
        Program p;
        WriteFile(p.File("TALVERO.CFG"), ConfigBytes(1, "ATDT", "ATH0", "ATZ", "TALVERO.DAT"));
        WriteBook(p.File("TALVERO.DAT"), NumberedBook(5, "Reg "));
        WriteBook(p.File("SPECIAL.DAT"), NumberedBook(5, "Spc "));
        // Two steps down in the special book give index 2, which is then carried over to the
        // regular book when the setup screen is left.
        p.host.keys({KEY_ALT_S, KEY_PGDN, KEY_PGDN}).then([&] { EXPECT_EQ(Text(5, 30, 9), "Spc 00002"); });
        // The field comes from the file, so it shows the configured name even while SPECIAL.DAT is
        // the book in use.
        p.host.key(KEY_F6).then([&] { EXPECT_EQ(Text(15, 38, 12), "TALVERO.DAT ") << "the configured name"; });
        p.host.key(leave).then([&] {
            EXPECT_EQ(Text(5, 30, 9), "Reg 00002");
            EXPECT_EQ(cur_rec_num, 2);
            EXPECT_EQ(std::string(data_file_path), (p.dir.path() / "TALVERO.DAT").string());
        });
        p.host.key(KEY_PGDN).then([&] { EXPECT_EQ(Text(5, 30, 9), "Reg 00003"); }).key(KEY_ESC);
        EXPECT_EQ(p.Run(), 0);
        EXPECT_EQ(ReadFile(p.File("TALVERO.CFG")), ConfigBytes(1, "ATDT", "ATH0", "ATZ", "TALVERO.DAT"));
    }
}

TEST(SetupScreen, ANewBookNameTakesEffectAtTheSameIndex) {
    Program p;
    WriteBook(p.File("TALVERO.DAT"), NumberedBook(5, "Reg "));
    WriteBook(p.File("OTHER.DAT"), NumberedBook(5, "Oth "));
    // Up from the port wraps to the name field. The name is stored in small letters as typed, yet
    // it opens the existing OTHER.DAT.
    p.host.keys({KEY_PGDN, KEY_F6, KEY_UP, KEY_CTRL_Y}).type("other.dat").key(KEY_F5).then([&] {
        EXPECT_EQ(Text(5, 30, 9), "Oth 00001");
        EXPECT_EQ(cur_rec_num, 1);
    }).key(KEY_ESC);
    EXPECT_EQ(p.Run(), 0);
    EXPECT_EQ(ReadFile(p.File("TALVERO.CFG")), ConfigBytes(1, "ATDT", "ATH0", "ATZ", "other.dat"));
}

TEST(SetupScreen, WriteFailureKeepsTheEditsInMemoryAndTheFileAsItWas) {
    Program p;
    std::string original = ConfigBytes(1, "ATDT", "ATH0", "ATZ", "TALVERO.DAT");
    WriteFile(p.File("TALVERO.CFG"), original);
    WriteBook(p.File("TALVERO.DAT"), {Record("Ada")});
    Messages messages;
    messages.Watch(p);
    int64_t before = 0;
    p.host.then([&] { before = p.host.elapsed_ms(); });
    // The fault is set after the typing, so it strikes the write made by F5. The text ^M9 tells
    // the two outcomes apart: a reload would have cut the string back to ATDT.
    p.host.keys({KEY_F6, KEY_DOWN, KEY_END}).type("^M9").then([] { pc::dos_fail(pc::DosFault::write, 1); });
    p.host.key(KEY_F5).then([&] {
        EXPECT_GE(p.host.elapsed_ms() - before, 2000);
        EXPECT_STREQ(setup->dial_str, "ATDT^M9") << "not reloaded: no caret-M cut";
        EXPECT_EQ(Text(10, 15, 50), "├" + Rep("─", 48) + "┤") << "the working screen is redrawn";
        EXPECT_EQ(Text(5, 30, 3), "Ada");
    }).key(KEY_ESC);
    EXPECT_EQ(p.Run(), 0);
    EXPECT_EQ(messages.seen, std::vector<std::string>{"Unable to write to TALVERO.CFG"});
    EXPECT_EQ(ReadFile(p.File("TALVERO.CFG")), original);
}

// Another program's rewrite holds the folder for longer than the wait.
TEST(SetupScreen, AWriteThatCannotHaveTheLockKeepsTheFileAsItWas) {
    Program p;
    std::string original = ConfigBytes(1, "ATDT", "ATH0", "ATZ", "TALVERO.DAT");
    WriteFile(p.File("TALVERO.CFG"), original);
    Messages messages;
    messages.Watch(p);
    // Declared outside the steps because one step opens the folder and a later one closes it,
    // which also releases the lock.
    int folder = -1;
    p.host.keys({KEY_F6, KEY_DOWN, KEY_END}).type("9").then([&] {
        // An flock lock belongs to the open file description, so it shuts out another open of the
        // same folder even within this process.
        folder = ::open(p.dir.path().c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_EQ(::flock(folder, LOCK_EX), 0);
    });
    p.host.key(KEY_F5).then([&] {
        EXPECT_STREQ(setup->dial_str, "ATDT9") << "the edits stay in memory";
        ::close(folder);
    }).key(KEY_ESC);
    EXPECT_EQ(p.Run(), 0);
    EXPECT_EQ(messages.seen, std::vector<std::string>{"Unable to lock TALVERO.CFG"});
    EXPECT_EQ(ReadFile(p.File("TALVERO.CFG")), original);
}

TEST(SetupScreen, AFileThatCannotBeOpenedIsNotEdited) {
    Program p;
    // A folder of that name makes both opening and creating the file fail.
    std::filesystem::create_directory(p.File("TALVERO.CFG"));  // no file can be made there
    WriteBook(p.File("TALVERO.DAT"), NumberedBook(3, "Reg "));
    Messages messages;
    messages.Watch(p);
    p.host.keys({KEY_PGDN, KEY_F6}).then([&] {
        EXPECT_EQ(pc::display().cursor_row, 50) << "no field is edited";
        EXPECT_EQ(Text(10, 15, 50), "├" + Rep("─", 48) + "┤");
        EXPECT_EQ(Text(5, 30, 9), "Reg 00001");
        EXPECT_EQ(cur_rec_num, 1);
    }).key(KEY_ESC);
    EXPECT_EQ(p.Run(), 0);
    // The same message shown again right after itself is recorded once, so this list does not tell
    // how often it appeared.
    EXPECT_EQ(messages.seen, std::vector<std::string>{"Unable to open file TALVERO.CFG"});
}

}  // namespace

namespace {

// Names that would make one of the program's own files the book, or that are
// no plain DOS file name: F5 refuses each, writes nothing and the book in use
// stays the book; a record saved afterwards lands in it.
TEST(SetupScreen, ANameThatCannotBeABookIsRefusedAndTheBookKept) {
    // Each entry fits the 12 columns of the field, so it arrives whole and is refused for its
    // form. NINECHARS has one letter too many before the dot, DATA one too many after it, and
    // A.B.C has two dots.
    const char *const names[] = {"TALVERO.$$$", "talvero.$$$", "TALVERO.CFG", "Talvero.cfg", "TALVERO.POS",
                                 "talvero.pos", "../X.DAT",    "A/B",         "NINECHARS.DA", "NAME.DATA",
                                 "NAME.",       ".DAT",        "A B.DAT",     "A*.DAT",       "A.B.C"};
    for (const char *name : names) {
        Program p;
        std::string original = ConfigBytes(1, "ATDT", "ATH0", "ATZ", "TALVERO.DAT");
        WriteFile(p.File("TALVERO.CFG"), original);
        WriteBook(p.File("TALVERO.DAT"), {Record("Ada")});
        std::vector<std::string> seen;
        // Messages.Watch cannot be used here because it ignores texts without CFG. The 33 columns
        // read are exactly the length of this message.
        p.host.on_present = [&] {
            std::string shown = Text(10, 26, 33);
            if (Attr(10, 26) == 0x9C && shown.rfind("Unable", 0) == 0 && (seen.empty() || seen.back() != shown))
                seen.push_back(shown);
        };
        int64_t before = 0;
        p.host.then([&] { before = p.host.elapsed_ms(); });
        p.host.keys({KEY_F6, KEY_UP, KEY_CTRL_Y}).type(name).key(KEY_F5).then([&] {
            EXPECT_GE(p.host.elapsed_ms() - before, 2000) << name;
            EXPECT_EQ(Text(10, 15, 50), "├" + Rep("─", 48) + "┤") << "the working screen is redrawn";
            EXPECT_EQ(Text(5, 30, 3), "Ada") << name;
        });
        // A record saved after the refusal shows which book is in use: Bea must follow Ada in
        // TALVERO.DAT.
        p.host.key(KEY_F1).type("Bea").key(KEY_F5).key(KEY_ESC);
        EXPECT_EQ(p.Run(), 0) << name;
        EXPECT_EQ(seen, std::vector<std::string>{"Unable to use that data file name"}) << name;
        EXPECT_EQ(ReadFile(p.File("TALVERO.CFG")), original) << name;
        std::vector<std::string> book;
        for (const DATAREC &r : ReadBook(p.File("TALVERO.DAT"))) book.push_back(Name(r));
        EXPECT_EQ(book, (std::vector<std::string>{"Ada", "Bea"})) << name;
        EXPECT_FALSE(std::filesystem::exists(p.File("TALVERO.$$$"))) << name;
        // This run has no /R, so a position file could only come from the refused name being used
        // as a book.
        EXPECT_FALSE(std::filesystem::exists(p.File("TALVERO.POS"))) << name;
    }
}

// The names a book may have, up to the limits, are taken.
TEST(SetupScreen, PlainDosNamesAreTaken) {
    // EIGHTCHR.DAT and the name made of signs use the full eight and three characters. TALVERO and
    // TALVERO.$$ come close to the program's own file names without being equal to one.
    for (const char *name : {"X", "EIGHTCHR.DAT", "A.B", "SPECIAL.DAT", "TALVERO", "TALVERO.$$", "{A}~!#%&.'()",
                             "-@^_`.TXT"}) {
        Program p;
        p.host.keys({KEY_F6, KEY_UP, KEY_CTRL_Y}).type(name).key(KEY_F5).key(KEY_F1).type("Cy").key(KEY_F5).key(KEY_ESC);
        EXPECT_EQ(p.Run(), 0) << name;
        EXPECT_EQ(ReadFile(p.File("TALVERO.CFG")), ConfigBytes(1, "ATDT", "ATH0", "ATZ", name)) << name;
        // The book must exist before it is read; a failure here ends the whole test, not just this
        // name.
        ASSERT_TRUE(std::filesystem::exists(p.File(name))) << name;
        EXPECT_EQ(ReadBook(p.File(name)).size(), 1u) << name;
    }
}

}  // namespace
