// The CSV reader and writer.
#include <gtest/gtest.h>

#include "book/csv.h"
#include "read_alike.h"

using namespace book;

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Drops the line numbers, so that rows compare directly with the literals in the tests.
Rows Fields(const std::vector<CsvRow> &rows) {
    Rows out;
    for (const CsvRow &r : rows) out.push_back(r.fields);
    return out;
}

TEST(CsvRead, QuotingAndLineBreaks) {
    struct Case { const char *what; std::string text; Rows rows; std::vector<int> lines; };
    const Case cases[] = {
        {"plain, CR LF", "a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}, {1, 2}},
        {"LF only, no last break", "a,b\nc,d", {{"a", "b"}, {"c", "d"}}, {1, 2}},
        {"a lone CR ends a line", "a\rb\r", {{"a"}, {"b"}}, {1, 2}},
        {"empty fields", ",,\r\n", {{"", "", ""}}, {1}},
        {"spaces are kept", " a , b \r\n", {{" a ", " b "}}, {1}},
        {"quoted comma and doubled quote", "\"Smith, J\",\"say \"\"hi\"\"\"\r\n",
         {{"Smith, J", "say \"hi\""}}, {1}},
        {"line breaks inside quotes are kept and counted", "\"one\r\ntwo\",x\r\nnext,y\r\n",
         {{"one\r\ntwo", "x"}, {"next", "y"}}, {1, 3}},
        {"empty lines are no rows", "\r\na\r\n\r\n\nb\r\n", {{"a"}, {"b"}}, {2, 5}},
        {"a quoted empty field is a row", "\"\"\r\n", {{""}}, {1}},
        {"byte order mark", "\xEF\xBB\xBFname\r\n", {{"name"}}, {1}},
        {"nothing", "", {}, {}},
    };
    for (const Case &c : cases) {
        std::vector<CsvRow> rows;
        InputError error;
        // An assertion rather than an expectation, because after a failed read the rows say
        // nothing about the case.
        ASSERT_TRUE(ReadCsv(c.text, rows, error)) << c.what << ": " << error.message;
        EXPECT_EQ(Fields(rows), c.rows) << c.what;
        std::vector<int> lines;
        lines.reserve(rows.size());
        for (const CsvRow &r : rows) lines.push_back(r.line);
        EXPECT_EQ(lines, c.lines) << c.what;
    }
}

TEST(CsvRead, InvalidTextIsRefusedWithItsLineAndOffset) {
    struct Case { const char *what; std::string text; size_t offset; const char *where; };
    const Case cases[] = {
        {"quote inside an unquoted field", "name\r\nab\"c\r\n", 8, "line 2"},
        {"text after a closing quote", "x\r\n\"ab\"c,d\r\n", 7, "line 2"},
        {"a quote never closed", "a\r\nb\r\n\"open,\r\nmore\r\n", 6, "line 3"},
    };
    for (const Case &c : cases) {
        std::vector<CsvRow> rows;
        InputError error;
        EXPECT_FALSE(ReadCsv(c.text, rows, error)) << c.what;
        EXPECT_EQ(error.offset, c.offset) << c.what;
        EXPECT_EQ(error.where, c.where) << c.what;
    }
}

// Commas, quotes, CR and LF make a field need quotes; blanks at its ends do not, since the reader
// keeps them. A row of one empty field is written as a pair of quotes, because a bare line break
// would be read back as no row at all.
TEST(CsvWrite, QuotesOnlyWhatNeedsItAndReadsBackTheSame) {
    Rows rows = {
        {"plain", " spaced ", ""},
        {"a,b", "say \"x\"", "two\r\nlines", "lf\nonly"},
        {""},
        {"Émile ☺"},
    };
    std::string text;
    for (const auto &r : rows) AppendCsvRow(text, r);
    EXPECT_EQ(text,
              "plain, spaced ,\r\n"
              "\"a,b\",\"say \"\"x\"\"\",\"two\r\nlines\",\"lf\nonly\"\r\n"
              "\"\"\r\n"
              "Émile ☺\r\n");
    std::vector<CsvRow> back;
    InputError error;
    ASSERT_TRUE(ReadCsv(text, back, error));
    EXPECT_EQ(Fields(back), rows);
}

// Header names match without regard to case or to blanks around them, as "Phone" and " NAME "
// show. Notes follow the numbers in their column names, not the order of the columns, and empty
// ones at the end are dropped, so Bob has none. An unknown column gives a warning and does not
// stop the import.
TEST(CsvEntries, ColumnsAreFoundByTheirNamesInAnyOrder) {
    std::string text =
        "Phone, NAME ,email,note2,note1\r\n"
        "555,Ann,ann@example.org,second,first\r\n"
        "556,Bob,,,\r\n";
    std::vector<Entry> entries;
    std::vector<std::string> warnings;
    InputError error;
    ASSERT_TRUE(CsvEntries(text, CsvLayout::detect, entries, warnings, error)) << error.message;
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "Ann");
    EXPECT_EQ(entries[0].phone, "555");
    EXPECT_EQ(entries[0].notes, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(entries[0].where, "line 2");
    EXPECT_TRUE(entries[1].notes.empty());
    EXPECT_EQ(warnings, (std::vector<std::string>{"line 1: the column \"email\" is not imported"}));
}

TEST(CsvEntries, WhatStopsTheImport) {
    struct Case { const char *what; std::string text; const char *where; size_t offset; };
    const Case cases[] = {
        {"no header", "", "line 1", 0},
        {"no name column", "phone,csz\r\n1,2\r\n", "line 1", 0},
        {"a column named twice", "name,Name\r\n", "line 1", 0},
        {"a row with too few fields", "name,phone\r\nAnn,1\r\nBob\r\n", "line 3", 19},
        {"not UTF-8", "name\r\nAnn\r\nB\xC3\x28\r\n", "line 3", 12},
        {"an overlong form", "name\r\n\xC0\xAF\r\n", "line 2", 6},
        {"a surrogate", "name\r\n\xED\xA0\x80\r\n", "line 2", 6},
    };
    for (const Case &c : cases) {
        std::vector<Entry> entries;
        std::vector<std::string> warnings;
        InputError error;
        EXPECT_FALSE(CsvEntries(c.text, CsvLayout::detect, entries, warnings, error)) << c.what;
        EXPECT_EQ(error.where, c.where) << c.what;
        EXPECT_EQ(error.offset, c.offset) << c.what;
    }
}

// Read a piece at a time, the input gives what it gives read whole: rows,
// lines, quoted line breaks and UTF-8 characters across the pieces' seams,
// and a CR LF split between two pieces, which stays one line break.
TEST(CsvEntries, ReadAPieceAtATimeAsReadWhole) {
    std::string body = "name,note1,phone\r\n";
    // The changing run of x makes the rows differ in length, so that the seams do not meet them
    // all at the same place. The body spans at least three pieces.
    for (int k = 0; body.size() < 3 * Chunks::kPiece; ++k)
        body += "Person \u00e9" + std::string(k % 7, 'x') + ",\"two\r\nlines \u263a\"," + std::to_string(k) + "\r\n";
    // Looking for the break together with "Person" passes over the quoted break inside a note,
    // which is followed by "lines".
    size_t cr = body.find("\r\nPerson", Chunks::kPiece - 200);  // a row's end
    // Also stops the test when nothing was found, since npos is larger than any piece. Without
    // this the unsigned padding length below could wrap around to a huge number.
    ASSERT_LT(cr, Chunks::kPiece);
    // Blank lines ahead of the header move the CR to the last byte of the first piece.
    for (const std::string &tail : {std::string(), std::string("\"open,1\r\n")}) {
        // Padding of kPiece - 1 - cr bytes puts the CR at index kPiece - 1 and its LF first in the
        // second piece. The blank lines are no rows, so the header is still the first row. The
        // second tail opens a quote that is never closed, so that reading must end in an error
        // after many good rows.
        std::string text = std::string(Chunks::kPiece - 1 - cr, '\n') + body + tail;
        ASSERT_EQ(text.substr(Chunks::kPiece - 1, 2), "\r\n");
        std::vector<std::string> warnings;
        // The lambda calls the form of CsvEntries that takes Chunks and an EntrySink, where the
        // other tests pass the whole text and a vector.
        ExpectReadAlike(text, tail.empty(), 5000, [&](Chunks &input, const EntrySink &take, InputError &error) {
            return CsvEntries(input, CsvLayout::detect, take, warnings, error);
        });
    }
}

}  // namespace

namespace {

// Google Contacts' and abook's layouts: the rows export writes, and what
// import makes of them, the host to dial as a web page included.
TEST(CsvLayouts, ExportWritesTheColumnsEachToolReads) {
    // The values are picked to strain the layouts: commas in the name and csz, double quotes in
    // the address, and an empty note between two others.
    Entry e;
    e.name = "Smith, John";
    e.address1 = "12 Main St";
    e.address2 = "Apt \"4\"";
    e.csz = "Springfield, IL 62704";
    e.phone = "555-0100";
    e.notes = {"first", "", "third"};
    Entry board;
    board.name = "Board";
    board.phone = "bbs.board.lan:23";
    struct Case { CsvLayout layout; const char *header; const char *rows; };
    // Google gets the name split at its comma, with both address lines joined by a line break in
    // the street. For abook, double quotes turn into apostrophes and the notes are joined by
    // blanks with the empty one left out, so those two fields do not come back as they were.
    const Case cases[] = {
        {CsvLayout::google,
         "First Name,Last Name,File As,Notes,Phone 1 - Label,Phone 1 - Value,Address 1 - Label,Address 1 - Street,"
         "Address 1 - City,Website 1 - Label,Website 1 - Value\r\n",
         "John,Smith,\"Smith, John\",\"first\n\nthird\",Home,555-0100,Home,\"12 Main St\nApt \"\"4\"\"\","
         "\"Springfield, IL 62704\",,\r\n"
         ",Board,Board,,,,,,,Other,telnet://bbs.board.lan:23\r\n"},
        {CsvLayout::abook, "",
         "\"Smith, John\",,12 Main St,Apt '4',\"Springfield, IL 62704\",,,,555-0100,,,,,,first third,\r\n"
         "Board,,,,,,,,,,,,,telnet://bbs.board.lan:23,,\r\n"},
        {CsvLayout::ours, "name,address1,address2,csz,phone,note1,note2,note3,note4,note5\r\n",
         "\"Smith, John\",12 Main St,\"Apt \"\"4\"\"\",\"Springfield, IL 62704\",555-0100,first,,third,,\r\n"
         "Board,,,,bbs.board.lan:23,,,,,\r\n"},
    };
    for (const Case &c : cases) {
        std::string text;
        AppendCsvHeader(text, c.layout);
        EXPECT_EQ(text, c.header);
        std::string rows;
        AppendCsvEntry(rows, e, c.layout);
        AppendCsvEntry(rows, board, c.layout);
        EXPECT_EQ(rows, c.rows);
        // And back: ours and Google's told by the header row, abook's by its option.
        std::vector<Entry> back;
        std::vector<std::string> warnings;
        InputError error;
        CsvLayout read = c.layout == CsvLayout::abook ? CsvLayout::abook : CsvLayout::detect;
        ASSERT_TRUE(CsvEntries(text + rows, read, back, warnings, error)) << error.message;
        // The message is evaluated only when the expectation fails, so warnings[0] is not touched
        // while the list is empty.
        EXPECT_TRUE(warnings.empty()) << warnings[0];
        ASSERT_EQ(back.size(), 2u);
        EXPECT_EQ(back[0].name, e.name);
        EXPECT_EQ(back[0].address1, e.address1);
        EXPECT_EQ(back[0].address2, c.layout == CsvLayout::abook ? "Apt '4'" : e.address2);
        EXPECT_EQ(back[0].csz, e.csz);
        EXPECT_EQ(back[0].phone, e.phone);
        EXPECT_EQ(back[0].notes, c.layout == CsvLayout::abook ? std::vector<std::string>{"first third"} : e.notes);
        EXPECT_EQ(back[1].phone, board.phone);
    }
}

// Values with no place in an entry are counted in left_out: a second number behind " ::: ", a
// second address, a work phone when the mobile one was taken. The email and nick columns of
// abook's short form are dropped without being counted.
TEST(CsvLayouts, ImportTakesEachToolsColumns) {
    struct Case { const char *what; CsvLayout layout; std::string text; Entry want; };
    auto entry = [](std::string name, std::string a1, std::string a2, std::string csz, std::string phone,
                    std::vector<std::string> notes, int left_out = 0) {
        Entry e;
        e.name = std::move(name), e.address1 = std::move(a1), e.address2 = std::move(a2), e.csz = std::move(csz);
        e.phone = std::move(phone), e.notes = std::move(notes), e.left_out = left_out;
        return e;
    };
    // Address parts are joined in a fixed order, not in column order: the PO box comes before the
    // extended address in the header, yet address2 is "Unit 2, Box 9". Region and postal code are
    // joined by a blank, while city and country are set off by commas.
    const Case cases[] = {
        {"Google's older columns", CsvLayout::detect,
         "Name,Given Name,Family Name,Phone 1 - Type,Phone 1 - Value,Address 1 - PO Box,Address 1 - Extended Address,"
         "Address 1 - Street,Address 1 - Region,Address 1 - Postal Code\r\n"
         "Ann Lee,Ann,Lee,* Mobile,111 ::: 222,Box 9,Unit 2,1 Road,NSW,2000\r\n",
         entry("Ann Lee", "1 Road", "Unit 2, Box 9", "NSW 2000", "111", {}, 1)},
        {"Google's name parts, a second address", CsvLayout::google,
         "Name Prefix,First Name,Middle Name,Last Name,Address 1 - City,Address 2 - City\r\n"
         "Dr.,Ann,B.,Lee,Perth,Leeds\r\n",
         entry("Dr. Ann B. Lee", "", "", "Perth", "", {}, 1)},
        {"abook's csv export", CsvLayout::abook, "\"Ann Lee\",\"ann@example.org\",\"555\",\"a note\",\"annie\"\n",
         entry("Ann Lee", "", "", "", "555", {"a note"})},
        {"abook's allcsv, mobile and work phones after the phone", CsvLayout::abook,
         "Ann,,1 Road,,Perth,WA,6000,Australia,,work,,mobile,,,,\r\n",
         entry("Ann", "1 Road", "", "Perth, WA 6000, Australia", "mobile", {}, 1)},
    };
    for (const Case &c : cases) {
        std::vector<Entry> got;
        std::vector<std::string> warnings;
        InputError error;
        ASSERT_TRUE(CsvEntries(c.text, c.layout, got, warnings, error)) << c.what << ": " << error.message;
        ASSERT_EQ(got.size(), 1u) << c.what;
        // The fields are compared one by one, leaving out where, which the expected entries do not
        // set.
        EXPECT_EQ(got[0].name, c.want.name) << c.what;
        EXPECT_EQ(got[0].address1, c.want.address1) << c.what;
        EXPECT_EQ(got[0].address2, c.want.address2) << c.what;
        EXPECT_EQ(got[0].csz, c.want.csz) << c.what;
        EXPECT_EQ(got[0].phone, c.want.phone) << c.what;
        EXPECT_EQ(got[0].notes, c.want.notes) << c.what;
        EXPECT_EQ(got[0].left_out, c.want.left_out) << c.what;
    }
    // What cannot be read as the layout says.
    struct Bad { const char *what; CsvLayout layout; std::string text; const char *message; };
    // Without a header, abook's form is told by the width of the first row, 16 or 5, and later
    // rows must have the same width. The hint about --csv-layout belongs to detection only; with
    // Google's layout asked for, the message ends without it.
    const Bad bad[] = {
        {"abook's rows of another width", CsvLayout::abook, "a,b,c\r\n", "3 fields: abook's CSV has 16 (allcsv) or 5 (csv)"},
        {"abook's rows of two widths", CsvLayout::abook, "a,b,c,d,e\r\na,b\r\n", "2 fields where the first row has 5"},
        {"a headerless file told as ours", CsvLayout::detect, "Ann,ann@example.org,555,note,nick\r\n",
         "the header row names no name column (abook's CSV has no header row: --csv-layout abook)"},
        {"Google's columns without a name", CsvLayout::google, "Notes,Phone 1 - Value\r\nx,1\r\n",
         "the header row names no name column"},
    };
    for (const Bad &b : bad) {
        std::vector<Entry> got;
        std::vector<std::string> warnings;
        InputError error;
        EXPECT_FALSE(CsvEntries(b.text, b.layout, got, warnings, error)) << b.what;
        // The whole message is compared, so a change of wording in the reader has to be made here
        // too.
        EXPECT_EQ(error.message, b.message) << b.what;
    }
}

}  // namespace
