// The vCard reader and writer.
#include <gtest/gtest.h>

#include "book/text.h"
#include "book/vcard.h"
#include "read_alike.h"

using namespace book;

namespace {

std::vector<std::string> PhysicalLines(const std::string &text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2)
        lines.push_back(text.substr(start, at - start));
    EXPECT_EQ(start, text.size()) << "every line ends in CR LF";
    return lines;
}

TEST(VcardWrite, EscapesAndLeavesOutEmptyProperties) {
    Entry e;
    e.name = "Smith, John; Jr.";
    e.address2 = "c/o Back\\Slash";
    e.phone = "bbs.example.org:23";
    e.notes = {"first", "", "third", "", ""};
    std::string text;
    AppendVcard(text, e);
    EXPECT_EQ(text,
              "BEGIN:VCARD\r\n"
              "VERSION:4.0\r\n"
              "FN:Smith\\, John\\; Jr.\r\n"
              "ADR:;;,c/o Back\\\\Slash;;;;\r\n"
              "TEL;VALUE=text:bbs.example.org:23\r\n"
              "NOTE:first\\n\\nthird\r\n"
              "END:VCARD\r\n");
    Entry bare;
    bare.name = "Ann";
    text.clear();
    AppendVcard(text, bare);
    EXPECT_EQ(text, "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Ann\r\nEND:VCARD\r\n");
}

TEST(VcardWrite, FoldsAt75OctetsNeverInsideACharacter) {
    Entry e;
    e.name = "Ann";
    // Two- and three-byte characters at every alignment against the fold.
    for (int i = 0; i < 5; ++i) e.notes.push_back(std::string(static_cast<size_t>(i), 'x') + "ÉÉÉ☺☺☺ and some more text to go past seventy-five octets, é");
    std::string text;
    AppendVcard(text, e);
    std::string unfolded;
    int continuations = 0;
    for (const std::string &line : PhysicalLines(text)) {
        EXPECT_LE(line.size(), 75u) << line;
        EXPECT_EQ(FindInvalidUtf8(line), std::string::npos) << "a character was split: " << line;
        if (line[0] == ' ') {
            unfolded += line.substr(1);
            ++continuations;
        } else {
            unfolded += "\n" + line;
        }
    }
    EXPECT_GT(continuations, 3);
    std::vector<Entry> back;
    InputError error;
    ASSERT_TRUE(ReadVcards(text, back, error)) << error.message;
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].notes, e.notes);
}

TEST(VcardRead, ACardFromAnotherProgram) {
    std::string text =
        "begin:vcard\n"
        "version:3.0\n"
        "N:Müller;Jürgen;;;\n"
        "item1.FN:Jürgen\n"
        "  Müller\n"
        "TEL;TYPE=work:+49 30 1234\n"
        "TEL;TYPE=cell,pref:tel:+49-170-555\n"
        "ADR;TYPE=home:PO Box 7;Apt 4;Hauptstr. 1\\nHinterhaus,Eingang B;Berlin;BE;10115;Germany\n"
        "NOTE:Met at\\, the fair\\;\\n\n\tsecond line \\\\ end\n"
        "NOTE:another note\n"
        "EMAIL:j@example.org\n"
        "END:VCARD\n";
    std::vector<Entry> cards;
    InputError error;
    ASSERT_TRUE(ReadVcards(text, cards, error)) << error.where << ": " << error.message;
    ASSERT_EQ(cards.size(), 1u);
    const Entry &e = cards[0];
    EXPECT_EQ(e.where, "card 1 (line 1)");
    EXPECT_EQ(e.name, "Jürgen Müller");
    EXPECT_EQ(e.phone, "+49-170-555");
    EXPECT_EQ(e.address1, "Hauptstr. 1");
    EXPECT_EQ(e.address2, "Hinterhaus, Eingang B, Apt 4, PO Box 7");
    EXPECT_EQ(e.csz, "Berlin, BE 10115, Germany");
    EXPECT_EQ(e.notes, (std::vector<std::string>{"Met at, the fair;", "second line \\ end", "another note"}));
    EXPECT_EQ(e.left_out, 1);
}

TEST(VcardRead, PreferenceDecidesAmongSeveral) {
    std::string text =
        "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Ann\r\n"
        "TEL;PREF=3:333\r\nTEL;VALUE=uri;PREF=1:tel:111\r\nTEL:999\r\n"
        "ADR:;;first;;;;\r\nADR;PREF=2:;;second;;;;\r\n"
        "END:VCARD\r\n";
    std::vector<Entry> cards;
    InputError error;
    ASSERT_TRUE(ReadVcards(text, cards, error));
    EXPECT_EQ(cards[0].phone, "111");
    EXPECT_EQ(cards[0].address1, "second");
    EXPECT_EQ(cards[0].left_out, 3);
}

TEST(VcardRead, WrittenCardsReadBackAsTheyWere) {
    std::vector<Entry> entries(4);
    entries[0].name = "A, B; C \\ D";
    entries[0].address1 = "1, Main St; rear";
    entries[0].address2 = "Suite 5, floor 2";
    entries[0].csz = "Springfield, IL 62704";
    entries[0].phone = "555-0100, ext. 7";
    entries[0].notes = {"one, two; three", "", "  indented", std::string(40, ' ')};
    entries[1].name = "Only second line";
    entries[1].address2 = "second";
    entries[2].name = "Blanks";
    entries[2].address1 = std::string(33, ' ');
    entries[2].csz = std::string(33, ' ');
    entries[3].name = "☺ ÄÖÜ ñ";
    std::string text;
    for (const Entry &e : entries) AppendVcard(text, e);
    std::vector<Entry> back;
    InputError error;
    ASSERT_TRUE(ReadVcards(text, back, error)) << error.message;
    ASSERT_EQ(back.size(), entries.size());
    for (size_t k = 0; k < entries.size(); ++k) {
        EXPECT_EQ(back[k].name, entries[k].name);
        EXPECT_EQ(back[k].address1, entries[k].address1) << k;
        EXPECT_EQ(back[k].address2, entries[k].address2) << k;
        EXPECT_EQ(back[k].csz, entries[k].csz) << k;
        EXPECT_EQ(back[k].phone, entries[k].phone) << k;
        EXPECT_EQ(back[k].notes, entries[k].notes) << k;
    }
}

TEST(VcardRead, InvalidTextIsRefusedWithItsLineAndOffset) {
    const std::string card = "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:A\r\nEND:VCARD\r\n";  // 43 bytes, 4 lines
    struct Case { const char *what; std::string text; const char *where; size_t offset; const char *message; };
    const Case cases[] = {
        {"a line without a colon", card + "BEGIN:VCARD\r\nVERSION:4.0\r\nFN\r\n", "line 7", 69,
         "a content line without a colon"},
        {"a property outside a card", card + "FN:B\r\n", "line 5", 43, "FN outside a card"},
        {"a card inside a card", "BEGIN:VCARD\r\nBEGIN:VCARD\r\n", "line 2", 13, "a card inside a card"},
        {"no END", card + "BEGIN:VCARD\r\nVERSION:4.0\r\n", "line 5", 43, "card 2 (line 5) has no END:VCARD"},
        {"no VERSION", "BEGIN:VCARD\r\nFN:A\r\nEND:VCARD\r\n", "line 1", 0, "card 1 (line 1) has no VERSION"},
        {"version 2.1", "BEGIN:VCARD\r\nVERSION:2.1\r\n", "line 2", 13,
         "vCard version 2.1 is not read (only 4.0 and 3.0)"},
        {"not UTF-8", card + "BEGIN:VCARD\r\nFN:\xFF\r\n", "line 6", 59, "not UTF-8"},
    };
    for (const Case &c : cases) {
        std::vector<Entry> cards;
        InputError error;
        EXPECT_FALSE(ReadVcards(c.text, cards, error)) << c.what;
        EXPECT_EQ(error.where, c.where) << c.what;
        EXPECT_EQ(error.offset, c.offset) << c.what;
        EXPECT_EQ(error.message, c.message) << c.what;
    }
}

// Read a piece at a time, the input gives what it gives read whole: folded
// lines and UTF-8 characters across the pieces' seams, and a CR LF split
// between two pieces, which stays one line break.
TEST(VcardRead, APieceAtATimeAsReadWhole) {
    std::string body;
    for (int k = 0; body.size() < 3 * Chunks::kPiece; ++k) {
        body += "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Person \u00e9" + std::string(k % 7, 'x') + "\r\n";
        body += "NOTE:" + std::string(60, 'n') + "\r\n " + std::string(k % 5, 'm') + "\u263a\\nsecond\r\n";
        body += "TEL:" + std::to_string(k) + "\r\nEND:VCARD\r\n";
    }
    size_t cr = body.find("\r\n", Chunks::kPiece - 100);
    ASSERT_LT(cr, Chunks::kPiece);
    for (const std::string &tail : {std::string(), std::string("BEGIN:VCARD\r\nFN\r\n")}) {
        std::string text = std::string(Chunks::kPiece - 1 - cr, '\n') + body + tail;
        ASSERT_EQ(text.substr(Chunks::kPiece - 1, 2), "\r\n");
        ExpectReadAlike(text, tail.empty(), 1000, [](Chunks &input, const EntrySink &take, InputError &error) {
            return ReadVcards(input, take, error);
        });
    }
}

}  // namespace
