// talvero-book as a user runs it: commands, files, messages and exit codes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>

#include "book/cli.h"
#include "book/store.h"
#include "book/locale_text.h"
#include "pc/bios/dos.h"
#include "records/book_ops.h"
#include "records/record.h"
#include "records/save.h"

using namespace testing_support;

namespace {

// What one run of the command leaves behind, with the two output streams kept apart so that a test
// can tell results from complaints.
struct Result {
    int code;
    std::string out, err;
};

// Runs the command inside the test process on string streams. `input` stands for standard input,
// which the import tests read by giving "-" as the file.
Result Book(const std::vector<std::string> &args, const std::string &input = "") {
    std::istringstream in(input);
    std::ostringstream out, err;
    int code = book::BookMain(args, in, out, err);
    return {code, out.str(), err.str()};
}

bool Contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

TEST(Cli, UsageHelpAndVersion) {
    // `err` is a fragment that must occur in the error output, so the rest of the wording can
    // change without breaking the case.
    struct Case { std::vector<std::string> args; int code; const char *err; };
    const Case cases[] = {
        {{}, 2, "no command given"},
        {{"frobnicate", "B"}, 2, "unknown command 'frobnicate'"},
        {{"list"}, 2, "usage: talvero-book list BOOK"},
        {{"list", "A", "B"}, 2, "usage: talvero-book list BOOK"},
        {{"export", "B"}, 2, "the format is missing"},
        {{"import", "--format", "csv", "F"}, 2, "usage: talvero-book import"},
        {{"export", "--format", "xml", "B"}, 2, "unknown format 'xml'"},
        {{"export", "--format=", "B"}, 2, "unknown format ''"},
        {{"export", "B", "--format"}, 2, "needs a format"},
        {{"check", "-f", "csv", "B"}, 2, "check takes no format"},
        {{"check", "-x", "B"}, 2, "unknown option '-x'"},
        {{"export", "-f", "csv", "--csv-layout", "outlook", "B"}, 2, "unknown CSV layout 'outlook': ours, google or abook"},
        {{"export", "-f", "csv", "B", "--csv-layout"}, 2, "needs a layout"},
        {{"export", "-f", "vcard", "--csv-layout=google", "B"}, 2, "--csv-layout goes with --format csv"},
        {{"export", "-f", "csv", "--vcard4", "B"}, 2, "--vcard4 goes with export --format vcard"},
        {{"import", "-f", "vcard", "--vcard4", "F", "B"}, 2, "--vcard4 goes with export --format vcard"},
        {{"--help"}, 0, ""},
        {{"import", "--help"}, 0, ""},
        {{"--version"}, 0, ""},
    };
    for (const Case &c : cases) {
        Result r = Book(c.args);
        std::string what = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(r.code, c.code) << what;
        EXPECT_TRUE(Contains(r.err, c.err)) << what << ": " << r.err;
        // A usage error has to point the user to the help, while a run that succeeds has to keep
        // standard error empty.
        if (c.code == 2) {
            EXPECT_TRUE(Contains(r.err, "Try 'talvero-book --help'.")) << what;
        } else {
            EXPECT_TRUE(r.err.empty()) << what;
        }
    }
    EXPECT_TRUE(Contains(Book({"--help"}).out, "Usage: talvero-book COMMAND"));
    EXPECT_EQ(Book({"--version"}).out, "talvero-book 1.0.0\n");
}

TEST(Cli, UnreadableOrInvalidInputIsExit3AndTheBookStays) {
    TempDir dir;
    std::string book = (dir / "BOOK.DAT").string();
    std::string bytes = BookBytes({Record("Ann"), Record("Bob")});
    WriteFile(book, bytes);
    WriteFile(dir / "bad.csv", "name,phone\r\nAnn,1\r\nB\"ob,2\r\n");
    // The card is never closed. Since it is also the only one, the expected output holds two
    // messages, one for the skipped card and one for the import as a whole.
    WriteFile(dir / "bad.vcf", "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:A\r\n");
    std::string missing = (dir / "nothing").string();
    struct Case { std::vector<std::string> args; std::string err; };
    // Each command is tried on a missing book, then import on a missing, a malformed and a
    // mistaken input. The last case feeds the CSV file to the vCard reader.
    const Case cases[] = {
        {{"list", missing}, ": cannot read the book: no such file"},
        {{"check", missing}, ": cannot read the book: no such file"},
        {{"repair", missing}, ": cannot read the book: no such file"},
        {{"export", "-f", "csv", missing}, ": cannot read the book: no such file"},
        {{"import", "-f", "csv", missing, book}, "nothing: cannot read: No such file or directory"},
        {{"import", "-f", "csv", (dir / "bad.csv").string(), book},
         "bad.csv: line 3, offset 20: a quote inside a field that is not quoted; nothing imported"},
        {{"import", "-f", "vcard", (dir / "bad.vcf").string(), book},
         "bad.vcf: card 1 (line 1): no END:VCARD; the card is skipped\ntalvero-book: " + (dir / "bad.vcf").string() +
             ": the one entry was refused; nothing imported"},
        {{"import", "-f", "vcard", (dir / "bad.csv").string(), book},
         "bad.csv: line 1, offset 0: no BEGIN:VCARD: not a vCard file; nothing imported"},
    };
    for (const Case &c : cases) {
        Result r = Book(c.args);
        EXPECT_EQ(r.code, 3) << c.args[0];
        EXPECT_TRUE(Contains(r.err, c.err)) << r.err;
        EXPECT_TRUE(r.out.empty()) << c.args[0];
    }
    // One comparison after the loop is enough, because none of the cases may write to this book.
    EXPECT_EQ(ReadFile(book), bytes);
}

// Tests both sides of the limit. 32760 records and 8 accepted entries make 32768, one too many,
// and then not even the entries that would have fitted are written.
TEST(Cli, AnImportThatWouldPass32767RecordsWritesNothing) {
    TempDir dir;
    std::string book = (dir / "BOOK.DAT").string();
    std::string bytes = BookBytes(NumberedBook(32760));
    WriteFile(book, bytes);
    std::string csv = "name\r\n";
    for (int i = 0; i < 8; ++i) csv += "Extra " + std::to_string(i) + "\r\n";
    csv += "\"\"\r\n";  // refused, so not counted
    Result r = Book({"import", "-f", "csv", "-", book}, csv);
    EXPECT_EQ(r.code, 3);
    EXPECT_TRUE(Contains(r.err, "8 entries would take " + book + " from 32760 to 32768 records, past 32767"));
    EXPECT_TRUE(ReadFile(book) == bytes);
    // Cuts from the eighth entry to the end of the text, which removes the refused row as well.
    // The seven left bring the book to exactly 32767, and that is still accepted.
    csv.erase(csv.find("Extra 7"));
    r = Book({"import", "-f", "csv", "-", book}, csv);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, book + ": 7 entries imported; the book holds 32767 records\n");
}

TEST(Cli, AFailedWriteIsExit4AndTheBookIsUnchanged) {
    TempDir dir;
    std::string book = (dir / "BOOK.DAT").string();
    std::string bytes = BookBytes({Record("Ann"), Record("Cy")});
    WriteFile(book, bytes);
    WriteFile(dir / "in.csv", "name\r\nBob\r\n");
    // The fault is set for this one import and cleared straight after it, so that later writes in
    // the same process are not affected.
    pc::dos_fail(pc::DosFault::write, 1);
    Result r = Book({"import", "-f", "csv", (dir / "in.csv").string(), book});
    pc::dos_fail(pc::DosFault::write, 0);
    EXPECT_EQ(r.code, 4);
    EXPECT_TRUE(Contains(r.err, "the book is unchanged")) << r.err;
    EXPECT_EQ(ReadFile(book), bytes);
    // A failed import must also clean up its temp file beside the book.
    EXPECT_FALSE(std::filesystem::exists(book + ".$$$"));

    // A missing book is a valid target for import, so the missing folder is first noticed when the
    // temp file is created. That makes it a write failure, exit 4, and not unreadable input, exit
    // 3.
    r = Book({"import", "-f", "csv", (dir / "in.csv").string(), (dir / "no-such-dir" / "BOOK.DAT").string()});
    EXPECT_EQ(r.code, 4);
    EXPECT_TRUE(Contains(r.err, "cannot create the temp file")) << r.err;
}

// The expected file is not spelled out but produced by the program's own SaveRecord from the same
// starting book. Import must therefore agree with it on where new names go, including the entries
// that differ from an existing name only in letter case.
TEST(Cli, ImportPlacesEntriesAsTheProgramSavesThem) {
    std::vector<DATAREC> book = {Record("Abel"), Record("Smith", "old"), Record("Zed")};
    std::string bytes = BookBytes(book);
    std::string csv =
        "name,address1,phone\r\n"
        "smith,new one,1\r\n"
        "Aaron,,2\r\n"
        "SMITH,newer,3\r\n"
        "Zz,,4\r\n"
        "Mike,,5\r\n";
    // The same five entries as the CSV text, in the same order. The order matters because two of
    // them share a name with each other and with a stored record.
    std::vector<DATAREC> saved = {Record("smith", "new one", "", "", "1"), Record("Aaron", "", "", "", "2"),
                                  Record("SMITH", "newer", "", "", "3"), Record("Zz", "", "", "", "4"),
                                  Record("Mike", "", "", "", "5")};
    BookRun run;
    run.Run(&bytes, [&] {
        // SaveRecord takes its input from the shared new record, so SetNewRec has to fill that
        // before each save.
        for (const DATAREC &r : saved) {
            SetNewRec(r);
            SaveRecord();
        }
    });
    TempDir dir;
    std::string path = (dir / "BOOK.DAT").string();
    WriteFile(path, bytes);
    Result r = Book({"import", "--format=csv", "-", path}, csv);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(ReadFile(path), run.Book());
    EXPECT_EQ(r.out, path + ": 5 entries imported; the book holds 8 records\n");
}

// Records made by the program itself, through its field editors: text then
// NULs, fields never passed blank-filled, equal names in the order saving
// gives them.
std::string ProgramMadeBook() {
    // The keys are only queued here; the program consumes them when Run is called at the end.
    // Every record and the final Esc must be scripted before that.
    Program p;
    auto add = [&](std::vector<std::string> fields) {
        p.host.key(KEY_F1);
        for (size_t k = 0; k < fields.size(); ++k) {
            p.host.type(fields[k]);
            // Tab is pressed between fields but not after the last one given, so the entry screen
            // never visits the fields beyond it. Those are the ones the program leaves filled with
            // blanks.
            if (k + 1 < fields.size()) p.host.key(KEY_TAB);
        }
        p.host.key(KEY_F5);
    };
    add({"Smith, John", "12 Main St; rear"});
    add({"smith, john", "second of the name", "", "Springfield, IL 62704", "555-0100"});
    // Quotes, a backslash, a colon and an empty note between two filled ones are here for the
    // exporters, which have to escape or preserve them. The commas and semicolon of the first
    // record serve the same end.
    add({"Board", "", "", "", "bbs.board.lan:23", "a BBS \"quoted\" \\ note", "", "line three"});
    // Fills all ten fields, the last with 40 characters, the most a 41-byte note line can hold
    // before its NUL.
    add({"SMITH, JOHN", "a", "b", "c", "d", "1", "2", "3", "4", std::string(40, 'x')});
    add({"Abel"});
    p.host.key(KEY_ESC);
    EXPECT_EQ(p.Run(), 0);
    return ReadFile(p.File("TALVERO.DAT"));
}

// The book with each field that holds nothing but blanks made empty.
std::string WithoutBlankFields(std::string bytes) {
    for (size_t at = 0; at + REC_SIZE <= bytes.size(); at += REC_SIZE) {
        // The record is edited in place in the string. DATAREC consists of char arrays alone, so
        // any offset is suitably aligned for it.
        auto *r = reinterpret_cast<DATAREC *>(bytes.data() + at);
        auto clear = [](char *field, int size) {
            int n = 0;
            while (n < size && field[n] == ' ') ++n;
            // Clears the field only when the blanks run up to the NUL or the end. In "  12 Elm"
            // the scan stops at the 1, so leading blanks before text survive.
            if (n > 0 && (n == size || field[n] == '\0')) std::memset(field, 0, static_cast<size_t>(n));
        };
        for (char *f : {r->name, r->address1, r->address2, r->csz, r->phone}) clear(f, NAME_SIZE);
        for (auto &line : r->notes) clear(line, NOTE_SIZE);
    }
    return bytes;
}

// The working screen of each record in turn, as the program shows the book.
std::vector<std::string> Screens(const std::string &bytes) {
    Program p;
    WriteFile(p.File("TALVERO.DAT"), bytes);
    std::vector<std::string> shown;
    for (size_t k = 0; k < bytes.size() / REC_SIZE; ++k) {
        // The callback takes its turn in the queue among the keys, so the screen is captured while
        // record k is displayed and before the PgDn queued behind it moves on.
        p.host.then([&] {
            std::string screen;
            for (int row = 0; row < 25; ++row) screen += Text(row, 0, 80) + '\n';
            shown.push_back(screen);
        });
        p.host.key(KEY_PGDN);
    }
    p.host.key(KEY_ESC);
    EXPECT_EQ(p.Run(), 0);
    return shown;
}

// Exact but for the fields the entry screen never visited: the program
// stores those as blanks, they go out empty and come back empty, and the
// program shows both alike.
TEST(Cli, ExportThenImportIntoAnEmptyBookGivesTheSameBytes) {
    std::string made = ProgramMadeBook();
    ASSERT_EQ(made.size(), 5u * 384);
    std::string expected = WithoutBlankFields(made);
    // Guards the test itself: without a blank-filled field the two books would be equal and the
    // difference this test allows for would go unexercised.
    ASSERT_NE(expected, made) << "the program made no blank-filled field";
    // Backs the allowance with evidence: the program must draw the blank-filled and the emptied
    // book identically on every screen.
    EXPECT_EQ(Screens(expected), Screens(made));
    TempDir dir;
    std::string path = (dir / "BOOK.DAT").string();
    WriteFile(path, made);
    for (const char *format : {"csv", "vcard"}) {
        Result exported = Book({"export", "--format", format, path});
        ASSERT_EQ(exported.code, 0) << exported.err;
        // The copy does not exist yet, so import has to create the book. A separate name for each
        // format keeps the second import from adding to the first.
        std::string copy = (dir / (std::string("COPY-") + format)).string();
        Result imported = Book({"import", "--format", format, "-", copy}, exported.out);
        EXPECT_EQ(imported.code, 0) << imported.err;
        // Even a warning fails the test, for instance about a character that could not be
        // converted.
        EXPECT_TRUE(imported.err.empty()) << imported.err;
        EXPECT_TRUE(ReadFile(copy) == expected) << format;
    }
}

std::string WithoutUid(std::string text) {
    // Drops the UID line and its own line end but keeps the line end before it. With the match at
    // 10 and the line's closing CR at 50, it erases 40 characters from 12, up to and including the
    // LF at 51.
    for (size_t at; (at = text.find("\r\nUID:")) != std::string::npos;) text.erase(at + 2, text.find("\r\n", at + 2) - at);
    return text;
}

// The UIDs of an export stay the same from export to export, and two cards
// never share one, even for records of the same bytes.
TEST(Cli, ExportedUidsAreStableAndUnique) {
    TempDir dir;
    std::string path = (dir / "BOOK.DAT").string();
    // The first two records are identical byte for byte, so a UID derived from the content alone
    // would repeat.
    WriteFile(path, BookBytes({Record("Ann"), Record("Ann"), Record("Bob", "1 Main St")}));
    auto uids = [&](const char *version) {
        std::vector<std::string> found;
        std::vector<std::string> args = {"export", "-f", "vcard", path};
        if (*version) args.push_back(version);
        std::string text = Book(args).out;
        // The 2 moves the search past the line end just matched, otherwise it would find the same
        // UID forever. The value starts 6 characters after the match, behind the line end and
        // "UID:".
        for (size_t at = 0; (at = text.find("\r\nUID:", at)) != std::string::npos; at += 2)
            found.push_back(text.substr(at + 6, text.find("\r\n", at + 2) - at - 6));
        return found;
    };
    std::vector<std::string> first = uids("");
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(uids(""), first);
    std::set<std::string> distinct(first.begin(), first.end());
    EXPECT_EQ(distinct.size(), 3u);
    for (const std::string &u : first) {
        // 36 characters is the text form of a UUID with its hyphens. Index 14 opens the third
        // group, after 8 + 1 + 4 + 1 characters, and holds the version digit.
        EXPECT_EQ(u.size(), 36u) << u;
        EXPECT_EQ(u[14], '8') << u;
    }
    std::vector<std::string> v4 = uids("--vcard4");
    ASSERT_EQ(v4.size(), 3u);
    // Both vCard versions must carry the same identifier, so a card exported either way can be
    // recognised as the same entry. Version 4.0 just writes it as a URN.
    EXPECT_EQ(v4[0], "urn:uuid:" + first[0]);
}

TEST(Cli, AFieldOfBlanksAloneIsExportedEmpty) {
    TempDir dir;
    std::string path = (dir / "BOOK.DAT").string();
    DATAREC blank = Record("Dora", "  12 Elm  ");
    // Filling all but the last byte leaves the NUL in place, which gives the blank-filled form
    // that the program itself stores.
    for (char *f : {blank.address2, blank.csz, blank.phone}) std::memset(f, ' ', NAME_SIZE - 1);
    for (auto &line : blank.notes) std::memset(line, ' ', NOTE_SIZE - 1);
    // Overwrites four of the 40 blanks and adds no NUL, so the line is "kept" followed by 36
    // blanks. Blanks around real text belong to the field and must be exported.
    std::memcpy(blank.notes[2], "kept", 4);  // between lines of blanks
    WriteFile(path, BookBytes({blank}));
    Result csv = Book({"export", "--format", "csv", path});
    EXPECT_EQ(csv.code, 0) << csv.err;
    EXPECT_EQ(csv.out, "name,address1,address2,csz,phone,note1,note2,note3,note4,note5\r\n"
                       "Dora,  12 Elm  ,,,,,,kept                                    ,,\r\n");
    Result vcard = Book({"export", "--format", "vcard", path});
    EXPECT_EQ(vcard.code, 0) << vcard.err;
    // The two empty notes before the kept one remain as line breaks so that it returns to the
    // third line, while the empty ones after it are dropped.
    EXPECT_EQ(WithoutUid(vcard.out), "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Dora\r\nN:Dora;;;;\r\nADR:;;  12 Elm  ;;;;\r\n"
                                     "NOTE:\\n\\nkept                                    \r\nEND:VCARD\r\n");

    // With the address and the last note blank as well, the ADR and NOTE lines must disappear from
    // the card and not appear empty.
    std::memset(blank.address1, ' ', NAME_SIZE - 1);
    std::memset(blank.notes[2], ' ', NOTE_SIZE - 1);
    WriteFile(path, BookBytes({blank}));
    EXPECT_EQ(WithoutUid(Book({"export", "--format", "vcard", path}).out),
              "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Dora\r\nN:Dora;;;;\r\nEND:VCARD\r\n");
}

TEST(Cli, AnImportWhoseEveryEntryIsRefusedIsExit3) {
    TempDir dir;
    std::string path = (dir / "BOOK.DAT").string();
    std::string bytes = BookBytes({Record("Ann")});
    WriteFile(path, bytes);
    struct Case { const char *format; std::string input; int code; const char *said; };
    // Exit 3 needs at least one entry and every one of them refused. A name that is missing or all
    // blanks causes a refusal, a partly refused import still succeeds, and so does a file with
    // just a header. The snowman cases check the counts and the singular and plural wording: two
    // in one entry and one in another make 3 characters in 2 entries.
    const Case cases[] = {
        {"csv", "name,phone\r\n,1\r\n   ,2\r\n", 3, "all 2 entries were refused; nothing imported"},
        {"vcard", "BEGIN:VCARD\r\nVERSION:4.0\r\nTEL:1\r\nEND:VCARD\r\n", 3, "the one entry was refused; nothing imported"},
        {"csv", "name,phone\r\n,1\r\nBob,2\r\n", 0, "1 entry imported, 1 refused; the book holds 2 records"},
        {"csv", "name,phone\r\n", 0, "0 entries imported; the book holds 1 record"},
        {"csv", "name\r\nB\u2603\u2603\r\nC\u2603\r\n", 0,
         "3 characters in 2 entries have no code page 437 form and became '?'"},
        {"csv", "name\r\nB\u2603\r\n", 0, "1 character in 1 entry has no code page 437 form and became '?'"},
    };
    for (const Case &c : cases) {
        // The book is written afresh for each case because the successful imports add to it, and
        // the expected record counts assume a single record.
        WriteFile(path, bytes);
        Result r = Book({"import", "--format", c.format, "-", path}, c.input);
        EXPECT_EQ(r.code, c.code) << c.input;
        // The streams are joined because a refusal is reported on one and the summary of a
        // successful import on the other.
        EXPECT_TRUE(Contains(r.out + r.err, c.said)) << r.out << r.err;
        if (c.code != 0) {
            EXPECT_EQ(ReadFile(path), bytes);
        }
    }
}

TEST(Cli, ListAndCheckAndRepair) {
    TempDir dir;
    std::string path = (dir / "BOOK.DAT").string();
    DATAREC damaged = Record("Cy");
    damaged.future[0] = 7;
    // Three kinds of damage in one file: Bob before Ann, a byte set in the future field at 2 * 384
    // + 375 = 1143, and four stray bytes from 1152.
    WriteFile(path, BookBytes({Record("Bob", "", "", "", "555"), Record("Ann", "", "", "", "", {"n1", "", "n3"}), damaged}) +
                        "tail");
    Result list = Book({"list", path});
    EXPECT_EQ(list.code, 0);
    EXPECT_EQ(list.out, "0\tBob\t\t\t\t555\t\t\t\t\t\n1\tAnn\t\t\t\t\tn1\t\tn3\t\t\n2\tCy\t\t\t\t\t\t\t\t\t\n");
    // The tail is mentioned on standard error while the listing still succeeds, so a script
    // reading the output sees nothing but records.
    EXPECT_TRUE(Contains(list.err, "offset 1152: an incomplete record of 4 bytes at the end is not listed"));

    Result check = Book({"check", path});
    EXPECT_EQ(check.code, 1);
    EXPECT_EQ(check.out, path + ": record 1, offset 384: out of name order: \"Ann\" after \"Bob\"\n" +
                             path + ": record 2, offset 1143: the future field is not zero\n" +
                             path + ": offset 1152: an incomplete record of 4 bytes at the end (the length 1156 is not a multiple of 384)\n" +
                             path + ": 3 problems\n");

    // Repair must not overwrite a file that already has the name it wants for the removed bytes.
    // It stops with exit 4 before touching the book, and succeeds once that file is out of the
    // way.
    WriteFile(path + ".bad", "in the way");
    std::string before = ReadFile(path);
    Result blocked = Book({"repair", path});
    EXPECT_EQ(blocked.code, 4);
    EXPECT_EQ(ReadFile(path), before);
    std::filesystem::remove(path + ".bad");

    // Two records count as moved, since Ann and Bob change places and Cy stays at index 2.
    Result repair = Book({"repair", path});
    EXPECT_EQ(repair.code, 0) << repair.err;
    EXPECT_EQ(repair.out, path + ": record 2, offset 1143: the future field cleared\n" +
                              path + ": 2 records moved to put the book in name order\n" +
                              path + ": offset 1152: the incomplete record of 4 bytes at the end moved to " + path + ".bad\n");
    EXPECT_EQ(ReadFile(path + ".bad"), "tail");
    EXPECT_EQ(Book({"check", path}).code, 0);
    EXPECT_EQ(Book({"check", path}).out, path + ": 3 records, no problems\n");
    // Repairing a sound book is a no-op, and the .bad file left by the first repair does not stand
    // in its way because nothing has to be set aside.
    EXPECT_EQ(Book({"repair", path}).out, path + ": nothing to repair\n");
}

TEST(Cli, ListSpeaksTheTerminalsEncoding) {
    TempDir dir;
    std::string path = (dir / "BOOK.DAT").string();
    // The literal is split before the 5 because a hex escape takes every hex digit that follows,
    // and "\x9C5" would be read as one number.
    WriteFile(path, BookBytes({Record("Ren\x82 \x01", "", "", "", "\x9C" "5")}));  // é, ☺ and £ in code page 437
    struct Case { const char *codeset; std::string line; };
    const Case cases[] = {
        {"UTF-8", "0\tRené ☺\t\t\t\t£5\t\t\t\t\t\n"},
        {"ISO-8859-1", "0\tRen\xE9 ?\t\t\t\t\xA3" "5\t\t\t\t\t\n"},
    };
    for (const Case &c : cases) {
        // The codeset is shared by the whole process, so it is put back to UTF-8 right after the
        // run. In ISO-8859-1 the accented letter and the pound sign have codes of their own, while
        // the smiling face has none and turns into '?'.
        book::SetTerminalCodeset(c.codeset);
        Result r = Book({"list", path});
        book::SetTerminalCodeset("UTF-8");
        EXPECT_EQ(r.code, 0) << c.codeset;
        EXPECT_EQ(r.out, c.line) << c.codeset;
    }
}

// The executable itself: results on standard output, complaints on standard
// error, the exit status.
TEST(Cli, TheProgramKeepsOutputAndErrorsApart) {
    TempDir dir;
    std::string out = (dir / "out").string(), err = (dir / "err").string();
    // Goes through the shell to redirect each stream into its own file. A program killed by a
    // signal gives -1, which matches none of the expected exit codes.
    auto run = [&](const std::string &args) {
        std::string command = std::string(TALVERO_BOOK_PROGRAM) + " " + args + " >" + out + " 2>" + err;
        int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(run("check " + (dir / "none").string()), 3);
    EXPECT_EQ(ReadFile(out), "");
    EXPECT_TRUE(Contains(ReadFile(err), "none: cannot read the book"));
    EXPECT_EQ(run("--version"), 0);
    EXPECT_EQ(ReadFile(out), "talvero-book 1.0.0\n");
    EXPECT_EQ(run("list"), 2);
}

}  // namespace

namespace {

TEST(Cli, ABookPast32767RecordsIsReportedAndRepairedIntoBookBad) {
    TempDir dir;
    std::string path = (dir / "BIG.DAT").string();
    // Two records past the limit. They start at 32767 * 384 = 12582528, the offset in the repair
    // message, and must reach the .bad file unchanged while the first 32767 stay in the book.
    std::vector<DATAREC> records = NumberedBook(MAX_RECORDS + 2);
    WriteBook(path, records);
    Result check = Book({"check", path});
    EXPECT_EQ(check.code, 1);
    EXPECT_TRUE(Contains(check.out, "32769 records, more than 32767")) << check.out;
    Result repair = Book({"repair", path});
    EXPECT_EQ(repair.code, 0) << repair.err;
    EXPECT_EQ(repair.out, path + ": offset 12582528: 2 records past the 32767th moved to " + path + ".bad\n");
    EXPECT_TRUE(ReadFile(path) == BookBytes(std::vector<DATAREC>(records.begin(), records.begin() + MAX_RECORDS)));
    EXPECT_TRUE(ReadFile(path + ".bad") == BookBytes(std::vector<DATAREC>(records.end() - 2, records.end())));
    EXPECT_EQ(Book({"check", path}).code, 0);
}

}  // namespace

namespace {

// Another program (the program's own save, say) holds the book's folder while
// it rewrites the book: the import waits, reads the book it left, and both land.
TEST(Cli, AnImportWaitsForAnotherProgramsRewriteAndKeepsIt) {
    TempDir dir;
    std::string book = (dir / "BOOK.DAT").string();
    WriteBook(book, {Record("Ann"), Record("Cy")});
    WriteFile(dir / "in.csv", "name\r\nBob\r\n");
    // The pipe carries one byte from the child once it holds the lock. Without that signal the
    // import could run first, and the test would pass without any waiting.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The lock is taken on the folder and not on the book, because a rewrite replaces the book
        // by another file and a lock on the old one would protect nothing.
        int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
        if (::flock(folder, LOCK_EX) != 0) _exit(1);
        if (::write(ready[1], "x", 1) != 1) _exit(1);
        ::usleep(300'000);
        // The new book is written under another name and renamed into place, as a real rewrite
        // does. The pause before it gives the import time to run into the lock while the old book
        // is still there.
        WriteBook(book + ".new", {Record("Ann"), Record("Cy"), Record("Dee")});
        std::filesystem::rename(book + ".new", book);
        _exit(0);  // the lock goes with the process
    }
    char byte;
    // Blocks until the child reports that the lock is held.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    Result r = Book({"import", "-f", "csv", (dir / "in.csv").string(), book});
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(r.code, 0) << r.err;
    std::vector<std::string> names;
    for (const DATAREC &rec : ReadBook(book)) names.push_back(Name(rec));
    // Dee comes from the child and Bob from the import. Had the import read the book before it
    // waited, its own write would have dropped Dee.
    EXPECT_EQ(names, (std::vector<std::string>{"Ann", "Bob", "Cy", "Dee"}));
    ::close(ready[0]);
    ::close(ready[1]);
}

}  // namespace

namespace {

// A book that is a symbolic link is replaced where the link leads, with the
// temp file beside it there, and the link stays; a link to nothing is an
// unreadable book, and nothing is made where it points.
TEST(Cli, ABookThatIsALinkIsReplacedWhereTheLinkLeads) {
    TempDir dir, elsewhere;
    std::string path = (dir / "BOOK.DAT").string();
    std::filesystem::path real = elsewhere / "real.dat";
    // Starts out of order so that the repair after the import has something to rewrite too: both
    // commands have to follow the link.
    WriteFile(real, BookBytes({Record("Bob"), Record("Ann")}));
    std::filesystem::create_symlink(real, path);
    Result imported = Book({"import", "--format", "csv", "-", path}, "name\r\nCy\r\n");
    EXPECT_EQ(imported.code, 0) << imported.err;
    Result repaired = Book({"repair", path});
    EXPECT_EQ(repaired.code, 0) << repaired.err;
    std::vector<std::string> names;
    for (const DATAREC &r : ReadBook(real)) names.push_back(Name(r));
    EXPECT_EQ(names, (std::vector<std::string>{"Ann", "Bob", "Cy"}));
    // Renaming a new file over the link's own path would have turned it into a regular file and
    // left the real book as it was.
    EXPECT_TRUE(std::filesystem::is_symlink(path));
    // Both folders are searched, since a temp file could have been left beside the link or beside
    // the file it leads to.
    for (const TempDir *d : {&dir, &elsewhere})
        for (auto &e : std::filesystem::directory_iterator(d->path()))
            EXPECT_NE(e.path().extension(), ".$$$") << e.path();

    std::filesystem::path gone = elsewhere / "gone.dat";
    std::string dangling = (dir / "GONE.DAT").string();
    std::filesystem::create_symlink(gone, dangling);
    // A path with no file at all would be created by import, but a link that leads nowhere counts
    // as a book that cannot be read.
    EXPECT_EQ(Book({"import", "--format", "csv", "-", dangling}, "name\r\nCy\r\n").code, book::EXIT_INPUT);
    EXPECT_FALSE(std::filesystem::exists(gone));
    EXPECT_TRUE(std::filesystem::is_symlink(dangling));
}

}  // namespace
