// Entries to records and back: code page 437, field widths, the note lines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace std::string_literals;

#include "book/convert.h"
#include "support/harness.h"

using namespace book;
using testing_support::Record;

namespace {

Entry Named(const std::string &name) {
    Entry e;
    e.where = "line 2";
    e.name = name;
    return e;
}

// The bound of 41 is forty characters and the NUL. Every line gives a string, empty ones too, so a
// comparison has to expect the unused lines as well.
std::vector<std::string> Notes(const DATAREC &r) {
    std::vector<std::string> lines;
    for (const auto &line : r.notes) lines.emplace_back(line, strnlen(line, 41));
    return lines;
}

// Bytes such as 0x0A and 0x0D must survive the way through an Entry, although a real line break in
// an entry's field turns into a blank. The comparison covers the whole record, so bytes after the
// text count too.
TEST(Convert, EveryCodePage437ByteComesBackAsItWas) {
    DATAREC r = Record("");
    // Bytes 0x01-0xFF spread over the fields, each field with its NUL.
    int code = 1;
    for (char *field : {r.name, r.address1, r.address2, r.csz, r.phone}) {
        for (int i = 0; i < 33 && code < 256; ++i) field[i] = static_cast<char>(code++);
    }
    for (auto &line : r.notes)
        for (int i = 0; i < 40 && code < 256; ++i) line[i] = static_cast<char>(code++);
    // The five fields take 5 * 33 = 165 bytes and the notes the other 90: two full lines and ten
    // bytes of the third.
    ASSERT_EQ(code, 256);
    r.name[0] = 'A';  // a name, so that the entry is not refused
    Conversion c = EntriesToRecords({RecordEntry(r)});
    ASSERT_EQ(c.records.size(), 1u);
    EXPECT_EQ(std::memcmp(&c.records[0], &r, sizeof r), 0);
    EXPECT_EQ(c.missing, 0);
    EXPECT_TRUE(c.warnings.empty());
}

// The count is of characters, not bytes: the three Japanese characters are nine bytes of UTF-8 but
// give three question marks and a count of 3. A tab or NUL counts as missing too, while a line
// break, CR LF included, becomes one blank and is not counted. The s suffix keeps the text behind
// the embedded NUL.
TEST(Convert, CharactersWithoutACodePage437FormBecomeQuestionMarks) {
    struct Case { std::string utf8; std::string cp437; int missing; };
    const Case cases[] = {
        {"Émile Çà ñ ß", "\x90mile \x80\x85 \xA4 \xE1", 0},
        {"☺ ♥ ░▒▓ ╬ ⌂ π", "\x01 \x03 \xB0\xB1\xB2 \xCE \x7F \xE3", 0},
        {"日本語 ok", "??? ok", 3},
        {"euro € and emoji 😀", "euro ? and emoji ?", 2},
        {"tab\there, nul\0in"s, "tab?here, nul?in", 2},
        {"two\r\nlines\nthree", "two lines three", 0},
    };
    for (const Case &c : cases) {
        Entry e = Named("Ann");
        e.address1 = c.utf8;
        Conversion conv = EntriesToRecords({e});
        ASSERT_EQ(conv.records.size(), 1u);
        EXPECT_EQ(std::string(conv.records[0].address1), c.cp437) << c.utf8;
        EXPECT_EQ(conv.missing, c.missing) << c.utf8;
        // An entry counts once here, however many of its characters were replaced.
        EXPECT_EQ(conv.missing_entries, c.missing > 0 ? 1 : 0) << c.utf8;
    }
}

// The cut falls after 33 characters of the converted text, even when the last one kept is a blank,
// as in the name here. The warnings come in field order and quote the name uncut.
TEST(Convert, LongFieldsAreCutWithAWarningNamingTheEntry) {
    Entry e = Named("A name of more than thirty-three characters");
    e.csz = std::string(20, 'e') + std::string(20, 'x') ;
    e.phone = "ÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉ";  // 34 characters, 68 bytes of UTF-8
    Conversion c = EntriesToRecords({e});
    ASSERT_EQ(c.records.size(), 1u);
    const DATAREC &r = c.records[0];
    EXPECT_EQ(std::string(r.name), "A name of more than thirty-three ");
    EXPECT_EQ(std::string(r.csz), std::string(20, 'e') + std::string(13, 'x'));
    EXPECT_EQ(std::string(r.phone), std::string(33, '\x90'));
    EXPECT_EQ(c.warnings, (std::vector<std::string>{
        "line 2 (A name of more than thirty-three characters): name cut to 33 characters",
        "line 2 (A name of more than thirty-three characters): csz cut to 33 characters",
        "line 2 (A name of more than thirty-three characters): phone cut to 33 characters"}));
    // Comparing strings stops at the first NUL; comparing with a whole expected record also
    // catches leftover bytes behind the text.
    DATAREC expected = Record("A name of more than thirty-three ", "", "", std::string(20, 'e') + std::string(13, 'x'),
                              std::string(33, '\x90'));
    EXPECT_EQ(std::memcmp(&r, &expected, sizeof r), 0) << "text, then NULs to each field's end";
}

// Breaking happens only in lines over forty characters, so leading blanks and lines of blanks that
// fit are kept. In the fox case "lazy" ends at character 39 and the blank after it is the
// fortieth, so "dog" starts the next line.
TEST(Convert, NotesSplitAtWordBoundariesOverTheFiveLines) {
    const std::string forty(40, 'w');
    struct Case { const char *what; std::vector<std::string> in; std::vector<std::string> out; bool cut; };
    const Case cases[] = {
        {"lines that fit stay as they are", {"  lead", "", std::string(40, ' '), "x"},
         {"  lead", "", std::string(40, ' '), "x"}, false},
        {"a long line breaks at its last blank within forty",
         {"the quick brown fox jumps over the lazy dog and runs far away"},
         {"the quick brown fox jumps over the lazy", "dog and runs far away"}, false},
        {"a blank right after forty characters", {forty + " next"}, {forty, "next"}, false},
        {"blanks at the break are dropped", {std::string(30, 'a') + "      " + std::string(10, 'b')},
         {std::string(30, 'a'), std::string(10, 'b')}, false},
        {"a word longer than a line is cut", {std::string(90, 'z')},
         {std::string(40, 'z'), std::string(40, 'z'), std::string(10, 'z')}, false},
        {"line breaks inside a note start lines", {"one\ntwo\r\nthree"}, {"one", "two", "three"}, false},
        {"more than five lines are cut", {"1", "2", "3", "4", "5", "6"}, {"1", "2", "3", "4", "5"}, true},
        {"empty lines at the end are no lines", {"1", "2", "3", "4", "5", "", ""}, {"1", "2", "3", "4", "5"}, false},
    };
    for (const Case &c : cases) {
        Entry e = Named("Ann");
        e.notes = c.in;
        Conversion conv = EntriesToRecords({e});
        ASSERT_EQ(conv.records.size(), 1u);
        std::vector<std::string> expected = c.out;
        // Notes returns all five lines, so the expectation is filled up with empty strings.
        expected.resize(5);
        EXPECT_EQ(Notes(conv.records[0]), expected) << c.what;
        EXPECT_EQ(conv.warnings.size(), c.cut ? 1u : 0u) << c.what;
    }
}

// Blanks alone or a line break alone are no name either. A refusal leaves the other entries alone:
// Bob still becomes the one record, and the warnings keep the order of the input.
TEST(Convert, AnEntryWithoutANameIsRefusedWithWhereItIs) {
    std::vector<Entry> entries = {Named(""), Named("Bob"), Named("   "), Named("\r\n")};
    entries[0].where = "card 1 (line 1)";
    entries[2].where = "card 3 (line 9)";
    entries[3].where = "card 4 (line 14)";
    Conversion c = EntriesToRecords(entries);
    ASSERT_EQ(c.records.size(), 1u);
    EXPECT_STREQ(c.records[0].name, "Bob");
    EXPECT_EQ(c.refused, 3);
    EXPECT_EQ(c.warnings, (std::vector<std::string>{"card 1 (line 1): no name; the entry is refused",
                                                    "card 3 (line 9): no name; the entry is refused",
                                                    "card 4 (line 14): no name; the entry is refused"}));
}

}  // namespace
