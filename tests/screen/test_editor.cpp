// The field editors, driven key by key on a prepared field of a running machine.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/headless_host.h"
#include "pc/bios/keymap.h"
#include "pc/machine.h"
#include "pc/bios/video.h"
#include "screen/editor.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "support/harness.h"
#include "talvero.h"

using namespace testing_support;

namespace {

constexpr int ROW = 7;
constexpr int COL = 10;
// Colours are passed in the high byte, which is why the checks compare cell attributes with SHOWN
// >> 8 and EDITOR >> 8. The two values differ so that a cell written by the editor can be told
// from one it left alone.
constexpr int SHOWN = 0x1E00;   // what the caller drew the field with
constexpr int EDITOR = 0x1F00;  // what the editor is given

// Mirrors what the editors return for a field: trailing blanks are cut, leading and inner ones
// stay, and a blank field becomes the empty string.
std::string Trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Each test gets a fresh fixture, and with it a host with an empty script. A test queues keys
// first and then calls an editor, which consumes them until it meets an exit key.
class EditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The machine has to run first, as the lines below take the video segment and the cursor
        // state from it. GetCursInfo also resets the global insert mode, so a test does not
        // inherit the mode of the one before.
        pc::machine_start(host);
        origdpage = 0;
        scr_address = pc::video_segment(pc::kColourSegment);
        GetCursInfo();  // overwrite mode, line cursor
    }
    void TearDown() override {
        pc::machine_stop();
        // Keys still queued mean that an exit key was accepted too early, even where the test
        // itself checked nothing of the kind.
        EXPECT_EQ(host.steps_left(), 0u) << "script steps left over: the editor returned early";
    }

    // The field with its blank boundary cells and a mark beyond each of them.
    void Prepare(const std::string &cells, int col = COL) {
        // For an 8-cell field at column 10 this puts '<' at 8, a blank at 9, the text at 10 to 17,
        // a blank at 18 and '>' at 19. An editor that shifts or clears one cell too many damages
        // the blank or the mark.
        ScrPrintf(ROW, col - 2, "<", 0x0700);
        ScrPrintf(ROW, col - 1, " ", SHOWN);
        ScrPrintf(ROW, col, cells.c_str(), SHOWN);
        ScrPrintf(ROW, col + static_cast<int>(cells.size()), " ", SHOWN);
        ScrPrintf(ROW, col + static_cast<int>(cells.size()) + 1, ">", 0x0700);
    }

    void ExpectSurroundingsKept(int length, int col = COL) {
        EXPECT_EQ(Text(ROW, col - 2, 2), "< ");
        EXPECT_EQ(Text(ROW, col + length, 2), " >");
        EXPECT_EQ(Attr(ROW, col - 1), SHOWN >> 8);
        EXPECT_EQ(Attr(ROW, col + length), SHOWN >> 8);
    }

    // Runs the keys, notes where the cursor stands, then leaves with Enter.
    struct Outcome { int key; std::string cells; int cursor; std::string str; };
    // The field length is the size of the cells string, so blanks in it count. The keys must not
    // contain an exit key, because Edit adds the Enter itself and fails if steps are left over.
    Outcome Edit(const std::string &cells, const std::vector<uint16_t> &keys, bool edits = false) {
        Prepare(cells);
        for (uint16_t k : keys) host.key(k);
        int cursor = -1;
        // The cursor is sampled before Enter is handled, since ScrEdits hides it on return. It is
        // noted relative to the field, so 0 is the first cell.
        host.then([&] { cursor = pc::display().cursor_col - COL; }).key(KEY_ENTER);
        int length = static_cast<int>(cells.size());
        // The filler shows how far the editor writes. For 8 cells the buffer has 12 bytes: text
        // and terminator may use indexes 0 to 8, and index 9 must still be 'z'.
        std::vector<char> str(static_cast<size_t>(length) + 4, 'z');
        int key = edits ? ScrEdits(ROW, COL, length, EDITOR, str.data())
                        : ScrGets(ROW, COL, length, EDITOR, str.data());
        EXPECT_EQ(host.steps_left(), 0u) << "the editor returned before its last key";
        EXPECT_EQ(str[static_cast<size_t>(length) + 1], 'z') << "nothing written past the buffer's length + 1";
        ExpectSurroundingsKept(length);
        return {key, Text(ROW, COL, length), cursor, std::string(str.data())};
    }

    pc::HeadlessHost host{3};
};

std::vector<uint16_t> Repeat(uint16_t key, int n) { return std::vector<uint16_t>(static_cast<size_t>(n), key); }

// The first list is taken by value and extended, so callers can chain Repeat, Typed and plain key
// lists without changing their arguments.
std::vector<uint16_t> Then(std::vector<uint16_t> a, const std::vector<uint16_t> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<uint16_t> Typed(const std::string &text) {
    std::vector<uint16_t> keys;
    // Builds the key word as the keyboard delivers it, scan code above and character below. The
    // cast to uint8_t keeps a negative char from spreading ones into the scan code.
    for (char c : text) keys.push_back(static_cast<uint16_t>(pc::scan_code_for_char(c) << 8 | static_cast<uint8_t>(c)));
    return keys;
}

// Keys that change no cell: the same outcome in both modes.
TEST_F(EditorTest, MovementsStopAtTheEndsAndAtWordsInBothModes) {
    // End aims at the cell after the last text: in "ab    c " the 'c' is in cell 6, so the cursor
    // goes to 7, while a full field would need cell 8 and stops at 7. It does not move left, so
    // from cell 4 behind "ab" it stays at 4.
    struct Case { const char *cells; std::vector<uint16_t> keys; int cursor; const char *what; };
    const std::vector<Case> cases = {
        {"abcdefgh", {}, 0, "the cursor starts on the first cell"},
        {"abcdefgh", {KEY_LEFT}, 0, "Left on the first cell"},
        {"abcdefgh", Repeat(KEY_RIGHT, 3), 3, "Right"},
        {"abcdefgh", Repeat(KEY_RIGHT, 12), 7, "Right stops on the last cell"},
        {"abcdefgh", Then(Repeat(KEY_RIGHT, 5), {KEY_LEFT, KEY_LEFT}), 3, "Left"},
        {"abcdefgh", Then(Repeat(KEY_RIGHT, 5), {KEY_HOME}), 0, "Home"},
        {"ab cd   ", {KEY_END}, 5, "End goes after the last text"},
        {"abcdefgh", {KEY_END}, 7, "End on a full field stays on the last cell"},
        {"ab      ", Then(Repeat(KEY_RIGHT, 4), {KEY_END}), 4, "End on blanks after the text does not move left"},
        {"        ", {KEY_END}, 0, "End in a blank field"},
        {"ab    c ", Then(Repeat(KEY_RIGHT, 3), {KEY_END}), 7, "End from within the blanks before more text"},
        {"ab cd   ", {KEY_CTRL_RIGHT}, 3, "Ctrl-Right to the next word"},
        {"ab cd   ", {KEY_CTRL_RIGHT, KEY_CTRL_RIGHT}, 7, "Ctrl-Right without a next word: the last cell"},
        {"  ab    ", {KEY_CTRL_RIGHT}, 2, "Ctrl-Right from blanks"},
        {"abcdefgh", {KEY_CTRL_RIGHT}, 7, "Ctrl-Right in a field of one word"},
        {"ab cd ef", {KEY_END, KEY_CTRL_LEFT}, 6, "Ctrl-Left from inside a word: its start"},
        {"ab cd ef", {KEY_END, KEY_CTRL_LEFT, KEY_CTRL_LEFT}, 3, "Ctrl-Left from a word's start: the previous word"},
        {"ab cd ef", Then({KEY_END}, Repeat(KEY_CTRL_LEFT, 4)), 0, "Ctrl-Left stops on the first cell"},
        {"  ab    ", Then(Repeat(KEY_RIGHT, 6), {KEY_CTRL_LEFT}), 2, "Ctrl-Left from blanks"},
        {"    ab  ", Then(Repeat(KEY_RIGHT, 3), {KEY_CTRL_LEFT}), 0, "Ctrl-Left with no word to the left"},
        {"abcdefgh", {KEY_CTRL_LEFT}, 0, "Ctrl-Left on the first cell"},
        {"abcdefgh", Then(Repeat(KEY_RIGHT, 3), {KEY_INS}), 3, "Ins leaves the cursor"},
        {"abcdefgh",
         Then(Repeat(KEY_RIGHT, 3), {0x0F00, KEY_PGUP, KEY_PGDN, KEY_F1, KEY_F4, KEY_F10, 0x2308, 0x0E7F, 0x00E9,
                                     0x0000, KEY_ALT_S}),
         3, "ignored keys: Shift-Tab, PgUp, PgDn, F1, F4, F10, Ctrl-H, 7Fh, E9h, NUL, Alt-S"},
    };
    for (int mode : {0, 1}) {
        for (const Case &c : cases) {
            // Set again for each case, because the cases with Ins leave the global mode switched
            // over for whatever runs next.
            insert = mode;
            Outcome o = Edit(c.cells, c.keys);
            EXPECT_EQ(o.cursor, c.cursor) << c.what << " (insert " << mode << ")";
            EXPECT_EQ(o.cells, c.cells) << c.what << " (insert " << mode << ")";
            EXPECT_EQ(o.str, Trimmed(c.cells)) << c.what;
            EXPECT_EQ(o.key, KEY_ENTER);
        }
    }
}

// Typing on the last cell replaces it and leaves the cursor there, in both modes: of "0123456789"
// the first eight fill the field, then 8 and 9 overwrite the 7, giving "01234569". Backspace and
// Del both pull the rest of the field left and put a blank into the last cell.
TEST_F(EditorTest, EditingKeysChangeTheCells) {
    struct Case { int mode; const char *cells; std::vector<uint16_t> keys; const char *after; int cursor; const char *what; };
    // The keypad case works because the character in the low byte decides: 4737h has the scan code
    // of Home but the character '7'. In the Ins case X is inserted, giving "Xabcdefg" with the
    // cursor on 'a'; after the second Ins, Y replaces that 'a' and the result is "XYbcdefg".
    const std::vector<Case> cases = {
        {0, "abcdefgh", Typed("XY"), "XYcdefgh", 2, "overwrite replaces"},
        {1, "abcdef  ", Typed("XY"), "XYabcdef", 2, "insert pushes right"},
        {1, "abcdefgh", Typed("X"), "Xabcdefg", 1, "insert into a full field drops the last character"},
        {0, "        ", Typed("0123456789"), "01234569", 7, "overwrite past the end keeps replacing the last cell"},
        {1, "        ", Typed("0123456789"), "01234569", 7, "insert past the end keeps replacing the last cell"},
        {1, "abcdefgh", Then(Repeat(KEY_RIGHT, 7), Typed("XY")), "abcdefgY", 7, "insert on the last cell"},
        {0, "ab      ", Then(Repeat(KEY_RIGHT, 4), Typed("c")), "ab  c   ", 5, "typing after blanks"},
        {0, "abcdefgh", Typed("~ !"), "~ !defgh", 3, "0x20 and 0x7E are typing keys"},
        {0, "abcdefgh", {0x4737, 0x4E2B}, "7+cdefgh", 2, "keypad digits and grey plus type their character"},
        {0, "abcdefgh", {KEY_BACKSPACE}, "abcdefgh", 0, "Backspace on the first cell"},
        {0, "abcdefgh", Then(Repeat(KEY_RIGHT, 3), {KEY_BACKSPACE}), "abdefgh ", 2, "Backspace"},
        {1, "abcdefgh", Then(Repeat(KEY_RIGHT, 3), {KEY_BACKSPACE}), "abdefgh ", 2, "Backspace in insert mode"},
        {0, "abcdefgh", Then(Repeat(KEY_RIGHT, 7), {KEY_BACKSPACE}), "abcdefh ", 6, "Backspace on the last cell"},
        {0, "abcdefgh", {KEY_DEL}, "bcdefgh ", 0, "Del on the first cell"},
        {1, "ab cdefg", Then(Repeat(KEY_RIGHT, 2), {KEY_DEL, KEY_DEL}), "abdefg  ", 2, "Del twice"},
        {0, "abcdefgh", Then(Repeat(KEY_RIGHT, 7), {KEY_DEL}), "abcdefg ", 7, "Del on the last cell blanks it"},
        {0, "abcdefgh", Then(Repeat(KEY_RIGHT, 3), {KEY_CTRL_Y}), "        ", 0, "Ctrl-Y"},
        {1, "abcdefgh", Then(Repeat(KEY_RIGHT, 3), {KEY_ALT_D}), "        ", 0, "Alt-D"},
        {0, "abcdefgh", {KEY_INS, 'X' | 0x2D00, KEY_INS, 'Y' | 0x1500}, "XYbcdefg", 2, "Ins switches the mode at once"},
    };
    for (const Case &c : cases) {
        insert = c.mode;
        Outcome o = Edit(c.cells, c.keys);
        EXPECT_EQ(o.cells, c.after) << c.what;
        EXPECT_EQ(o.cursor, c.cursor) << c.what;
        EXPECT_EQ(o.str, Trimmed(c.after)) << c.what;
    }
}

// The one cell is first and last at once, so both rules for the ends apply together: typing "12"
// leaves "2", Backspace has nothing to its left to remove, and Del blanks the cell. The cursor
// cannot leave 0.
TEST_F(EditorTest, OneCellField) {
    struct Case { int mode; const char *cell; std::vector<uint16_t> keys; const char *after; };
    const std::vector<Case> cases = {
        {0, "3", Typed("12"), "2"},
        {1, "3", Typed("12"), "2"},
        {0, "3", {KEY_HOME, KEY_END, KEY_CTRL_LEFT, KEY_CTRL_RIGHT, KEY_LEFT, KEY_RIGHT}, "3"},
        {1, " ", {KEY_END, KEY_CTRL_RIGHT, KEY_CTRL_LEFT}, " "},
        {0, "3", {KEY_BACKSPACE}, "3"},
        {0, "3", {KEY_DEL}, " "},
        {1, "3", {KEY_CTRL_Y}, " "},
    };
    for (const Case &c : cases) {
        insert = c.mode;
        // The last argument selects ScrEdits, so this test also covers that editor's handling of a
        // field.
        Outcome o = Edit(c.cell, c.keys, true);
        EXPECT_EQ(o.cells, c.after) << c.cell << " mode " << c.mode;
        EXPECT_EQ(o.cursor, 0);
        EXPECT_EQ(o.str, Trimmed(c.after));
    }
}

// All six exit keys are tried with both editors. Esc fills the buffer like the others, so it is up
// to the caller to discard the text when the returned key is Esc.
TEST_F(EditorTest, EveryExitKeyReadsTheFieldBack) {
    const uint16_t exits[] = {KEY_ESC, KEY_TAB, KEY_ENTER, KEY_F5, KEY_UP, KEY_DOWN};
    for (bool edits : {false, true}) {
        for (uint16_t exit : exits) {
            Prepare("  ab cd ");
            host.keys({KEY_RIGHT, KEY_RIGHT, exit});
            char str[12];
            // The filler makes the terminator check meaningful: the text ends at index 7, yet
            // index 8, the last byte of a buffer of length + 1, must have been cleared too.
            std::memset(str, 'z', sizeof str);
            int key = edits ? ScrEdits(ROW, COL, 8, EDITOR, str) : ScrGets(ROW, COL, 8, EDITOR, str);
            EXPECT_EQ(key, exit);
            EXPECT_STREQ(str, "  ab cd") << "leading and inner blanks stay";
            EXPECT_EQ(str[8], '\0');
            pc::Display d = pc::display();
            if (edits) {
                EXPECT_EQ(d.cursor_row, 50) << "ScrEdits hides the cursor";
            } else {
                EXPECT_EQ(d.cursor_row, ROW) << "ScrGets leaves the cursor on the field";
                EXPECT_EQ(d.cursor_col, COL + 2);
            }
        }
    }
}

// The second half leaves with Esc without changing anything and still expects "Smith", cut after
// its last letter. Nine bytes are the least an 8-cell field needs.
TEST_F(EditorTest, FieldLeftBlankGivesAnEmptyString) {
    Outcome o = Edit("abcdefgh", {KEY_CTRL_Y});
    EXPECT_EQ(o.str, "");
    Prepare("Smith   ");
    host.key(KEY_ESC);
    char str[9];
    EXPECT_EQ(ScrGets(ROW, COL, 8, EDITOR, str), KEY_ESC);
    EXPECT_STREQ(str, "Smith");
}

// The mode lives in a global, not in the call. Edit does not set it, so "Zabcdef " can come about
// only if the Ins pressed in the first field is still in force; overwriting would have given
// "Zbcdef  ". The cursor's start line goes with the mode: 4 for insert, 6 for overwrite.
TEST_F(EditorTest, InsertModeAndItsCursorShapeHoldAcrossCalls) {
    Prepare("abcdefgh");
    uint8_t shape_in_field = 0;
    host.key(KEY_INS).then([&] { shape_in_field = pc::display().cursor_start; }).key(KEY_TAB);
    char str[9];
    ScrGets(ROW, COL, 8, EDITOR, str);
    EXPECT_EQ(insert, 1);
    EXPECT_EQ(shape_in_field, 4) << "block cursor for an end line of 7";
    EXPECT_EQ(pc::display().cursor_start, 4) << "the shape is kept after the field";
    // The next field starts in insert mode.
    Outcome o = Edit("abcdef  ", Typed("Z"));
    EXPECT_EQ(o.cells, "Zabcdef ");
    host.key(KEY_INS).key(KEY_ENTER);
    ScrEdits(ROW, COL, 8, EDITOR, str);
    EXPECT_EQ(insert, 0);
    EXPECT_EQ(pc::display().cursor_start, 6) << "line cursor again";
}

// A cell changes colour when it is written, even if its character stays the same. Overwriting
// writes one cell, inserting at cell 2 writes 2 to 7, Del at 5 writes 5 to 7, and Backspace at 5
// begins one cell further left, at 4. Moving and switching modes write nothing.
TEST_F(EditorTest, CellsTheEditorWritesTakeItsAttributeAndTheOthersKeepTheirs) {
    struct Case { int mode; std::vector<uint16_t> keys; const char *attrs; };
    // 'o' the caller's attribute, 'e' the editor's.
    const std::vector<Case> cases = {
        {0, Typed("X"), "eooooooo"},
        {1, Then({KEY_RIGHT, KEY_RIGHT}, Typed("X")), "ooeeeeee"},
        {0, Then(Repeat(KEY_RIGHT, 5), {KEY_DEL}), "oooooeee"},
        {0, Then(Repeat(KEY_RIGHT, 5), {KEY_BACKSPACE}), "ooooeeee"},
        {0, {KEY_ALT_D}, "eeeeeeee"},
        {0, {KEY_RIGHT, KEY_END, KEY_CTRL_LEFT, KEY_INS, KEY_INS}, "oooooooo"},
    };
    for (const Case &c : cases) {
        insert = c.mode;
        Edit("abcdefgh", c.keys);
        EXPECT_EQ(Attrs(ROW, COL, 8, {{SHOWN >> 8, 'o'}, {EDITOR >> 8, 'e'}}), c.attrs);
    }
}

// A plain TEST, because the fixture's host is built for mode 3 and this one needs mode 7; it
// therefore starts and stops its own machine. The editor is given 1F00h as on a colour screen, and
// the cells must still end up with attribute 07h.
TEST(EditorMono, EveryCellWrittenIsLightGreyOnBlack) {
    pc::HeadlessHost host(7);
    pc::machine_start(host);
    origdpage = 0;
    scr_address = pc::video_segment(pc::kMonoSegment);
    GetCursInfo();
    // Ten blanks are the eight cells and one boundary blank on each side.
    ScrPrintf(ROW, COL - 1, "          ", 0x0700);
    host.type("ab").key(KEY_HOME).key(KEY_INS).type("c").key(KEY_ENTER);
    char str[9];
    EXPECT_EQ(ScrGets(ROW, COL, 8, 0x1F00, str), KEY_ENTER);
    EXPECT_STREQ(str, "cab");
    for (int i = 0; i < 8; ++i) EXPECT_EQ(Cell(ROW, COL + i) >> 8, 0x07);
    EXPECT_EQ(host.steps_left(), 0u);
    pc::machine_stop();
}

// Inserting XYZ into "abcd" gives "XYZa" with the cursor on the last cell. The first Del blanks
// the 'a', and three more must keep finding a blank; if Del took its filler from beyond the field,
// the text of the neighbour would move in.
TEST_F(EditorTest, TypingInOneFieldLeavesTheNextFieldAlone) {
    // Two fields on one row, one blank between them, as the setup screen lays them out.
    ScrPrintf(ROW, COL - 1, " abcd efgh ", SHOWN);
    host.key(KEY_INS).type("XYZ").keys({KEY_DEL, KEY_DEL, KEY_DEL, KEY_DEL}).key(KEY_TAB);
    char first[5];
    std::memset(first, 'z', sizeof first);
    EXPECT_EQ(ScrGets(ROW, COL, 4, EDITOR, first), KEY_TAB);
    EXPECT_STREQ(first, "XYZ");
    // The six cells are the blank between the fields, the whole second field and the blank after
    // it.
    EXPECT_EQ(Text(ROW, COL + 4, 6), " efgh ");
    EXPECT_EQ(Attr(ROW, COL + 5), SHOWN >> 8);
    // Ins was pressed once in this test, so the global mode is put back to overwrite.
    insert = 0;
}

}  // namespace
