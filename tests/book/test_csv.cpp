// The CSV reader and writer.
#include <gtest/gtest.h>

#include "book/csv.h"
#include "read_alike.h"

using namespace book;

namespace {

using Rows = std::vector<std::vector<std::string>>;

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
    for (int k = 0; body.size() < 3 * Chunks::kPiece; ++k)
        body += "Person \u00e9" + std::string(k % 7, 'x') + ",\"two\r\nlines \u263a\"," + std::to_string(k) + "\r\n";
    size_t cr = body.find("\r\nPerson", Chunks::kPiece - 200);  // a row's end
    ASSERT_LT(cr, Chunks::kPiece);
    // Blank lines ahead of the header move the CR to the last byte of the first piece.
    for (const std::string &tail : {std::string(), std::string("\"open,1\r\n")}) {
        std::string text = std::string(Chunks::kPiece - 1 - cr, '\n') + body + tail;
        ASSERT_EQ(text.substr(Chunks::kPiece - 1, 2), "\r\n");
        std::vector<std::string> warnings;
        ExpectReadAlike(text, tail.empty(), 5000, [&](Chunks &input, const EntrySink &take, InputError &error) {
            return CsvEntries(input, CsvLayout::detect, take, warnings, error);
        });
    }
}

}  // namespace
