// The vCard reader and writer.
#include <gtest/gtest.h>

#include "book/text.h"
#include "book/vcard.h"
#include "read_alike.h"

using namespace book;

namespace {

// Splits at CR LF alone and leaves folded lines folded, so a caller can measure the lines as they
// were written. Text after the last CR LF is not returned; it fails the check below instead.
std::vector<std::string> PhysicalLines(const std::string &text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // Each step goes past both bytes of the break: for "a\r\nb\r\n" start runs 0, 3, 6, and 6 is
    // the text's size, which is what the check after the loop wants.
    for (size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2)
        lines.push_back(text.substr(start, at - start));
    EXPECT_EQ(start, text.size()) << "every line ends in CR LF";
    return lines;
}

TEST(VcardWrite, EscapesAndLeavesOutEmptyProperties) {
    Entry e;
    // N takes what stands before the first comma as the family name and the rest as the given
    // name. The semicolon in the rest must be escaped, or it would begin N's next component.
    e.name = "Smith, John; Jr.";
    // With no address1 the street is still a list of two values, the first one empty. The bare
    // comma is that separator and keeps this text in the second line when the card is read back.
    e.address2 = "c/o Back\\Slash";
    e.phone = "bbs.board.lan:23";
    // Empty notes at the end are dropped, but the one in the middle stays as two \n in a row, so
    // "third" keeps its place as the third line.
    e.notes = {"first", "", "third", "", ""};
    std::string text;
    AppendVcard(text, e);
    EXPECT_EQ(text,
              "BEGIN:VCARD\r\n"
              "VERSION:3.0\r\n"
              "FN:Smith\\, John\\; Jr.\r\n"
              "N:Smith;John\\; Jr.;;;\r\n"
              "ADR:;;,c/o Back\\\\Slash;;;;\r\n"
              "URL:telnet://bbs.board.lan:23\r\n"
              "NOTE:first\\n\\nthird\r\n"
              "END:VCARD\r\n");
    // No version or UID was given above, which made a 3.0 card without a UID line. This entry is
    // written with both. Its comma goes into TEL without a backslash, unlike the commas in FN.
    Entry bare;
    bare.name = "Ann";
    bare.phone = "555-0100, ext. 7";
    // AppendVcard adds to what the string already holds, so it has to be emptied before each exact
    // comparison.
    text.clear();
    AppendVcard(text, bare, VcardVersion::v3, "0f1e2d3c-0000-8000-8000-000000000001");
    EXPECT_EQ(text, "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:0f1e2d3c-0000-8000-8000-000000000001\r\nFN:Ann\r\n"
                    "N:Ann;;;;\r\nTEL;TYPE=HOME:555-0100, ext. 7\r\nEND:VCARD\r\n");
    text.clear();
    // The same entry as 4.0 differs in three places: the VERSION line, the urn:uuid: before the
    // UID, and the type home in small letters.
    AppendVcard(text, bare, VcardVersion::v4, "0f1e2d3c-0000-8000-8000-000000000001");
    EXPECT_EQ(text, "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:urn:uuid:0f1e2d3c-0000-8000-8000-000000000001\r\n"
                    "FN:Ann\r\nN:Ann;;;;\r\nTEL;TYPE=home:555-0100, ext. 7\r\nEND:VCARD\r\n");
}

// A phone field the built-in modem dials as a host goes out as its URL, and
// comes back as it was; a telephone number, letters and all, stays a TEL.
TEST(VcardWrite, AHostToDialIsAUrlAndComesBack) {
    struct Case { const char *phone; const char *line; };
    const Case cases[] = {
        {"bbs.board.lan:23", "URL:telnet://bbs.board.lan:23"},
        {"bbs.board.lan", "URL:telnet://bbs.board.lan"},
        {"127.0.0.1:2323", "URL:telnet://127.0.0.1:2323"},
        {"[::1]:2323", "URL:telnet://[::1]:2323"},
        {"ssh:sysop@bbs.board.lan", "URL:ssh:sysop@bbs.board.lan"},
        {"555-0100", "TEL;TYPE=HOME:555-0100"},
        {"1-800-FLOWERS", "TEL;TYPE=HOME:1-800-FLOWERS"},
        {"+1 (555) 010.0100", "TEL;TYPE=HOME:+1 (555) 010.0100"},
        {"555.0100", "TEL;TYPE=HOME:555.0100"},
        {"localhost", "TEL;TYPE=HOME:localhost"},
    };
    for (const Case &c : cases) {
        Entry e;
        e.name = "X";
        e.phone = c.phone;
        std::string text;
        AppendVcard(text, e);
        // The line breaks on both sides make this match a whole line. Without them the case
        // "bbs.board.lan" would also pass on a line that went on with a port.
        EXPECT_NE(text.find(std::string("\r\n") + c.line + "\r\n"), std::string::npos) << c.phone << "\n" << text;
        std::vector<Entry> back;
        std::vector<std::string> warnings;
        InputError error;
        ASSERT_TRUE(ReadVcards(text, back, warnings, error));
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(back[0].phone, c.phone);
    }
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
        // The size is in bytes, without the CR LF but with the blank that opens a continuation
        // line, so that blank counts towards the 75.
        EXPECT_LE(line.size(), 75u) << line;
        // A fold inside a character would leave part of its bytes at the end of one line and the
        // rest at the start of the next, and both lines would fail here.
        EXPECT_EQ(FindInvalidUtf8(line), std::string::npos) << "a character was split: " << line;
        if (line[0] == ' ') {
            unfolded += line.substr(1);
            ++continuations;
        } else {
            unfolded += "\n" + line;
        }
    }
    // Guards against a test that passes because nothing was folded. The five notes share one NOTE
    // property of some 370 bytes, which needs more than three continuation lines.
    EXPECT_GT(continuations, 3);
    std::vector<Entry> back;
    std::vector<std::string> warnings;
    InputError error;
    ASSERT_TRUE(ReadVcards(text, back, warnings, error)) << error.message;
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].notes, e.notes);
}

TEST(VcardRead, ACardFromAnotherProgram) {
    // Everything here departs from what our writer produces: small letters in BEGIN and VERSION,
    // bare LF line ends, a group name before FN, folds made with a blank or with a tab, and two
    // NOTE properties.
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
    std::vector<std::string> warnings;
    InputError error;
    ASSERT_TRUE(ReadVcards(text, cards, warnings, error)) << error.where << ": " << error.message;
    // EMAIL has no field in an Entry, and it is passed over without a warning. The second phone
    // number gives none here either; it is only counted in left_out.
    EXPECT_TRUE(warnings.empty());
    ASSERT_EQ(cards.size(), 1u);
    const Entry &e = cards[0];
    EXPECT_EQ(e.where, "card 1 (line 1)");
    // FN wins over N. Its continuation line begins with two blanks: the fold takes one and the
    // other parts the two names.
    EXPECT_EQ(e.name, "Jürgen Müller");
    // The cell number comes second but carries pref, so it is chosen over the work number, and its
    // tel: prefix is removed.
    EXPECT_EQ(e.phone, "+49-170-555");
    EXPECT_EQ(e.address1, "Hauptstr. 1");
    // The street's first line fills address1. Whatever else there is gathers here, joined with
    // commas: the rest of the street, then the extended address, then the post office box.
    EXPECT_EQ(e.address2, "Hinterhaus, Eingang B, Apt 4, PO Box 7");
    EXPECT_EQ(e.csz, "Berlin, BE 10115, Germany");
    // The escaped line break splits the first NOTE in two, and the second NOTE is added after it
    // as a further line.
    EXPECT_EQ(e.notes, (std::vector<std::string>{"Met at, the fair;", "second line \\ end", "another note"}));
    EXPECT_EQ(e.left_out, 1);
}

// In 4.0 the lowest PREF wins and a property without PREF ranks last, wherever it stands. So 111
// beats 333 and 999, and the second address beats the first.
TEST(VcardRead, PreferenceDecidesAmongSeveral) {
    std::string text =
        "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Ann\r\n"
        "TEL;PREF=3:333\r\nTEL;VALUE=uri;PREF=1:tel:111\r\nTEL:999\r\n"
        "ADR:;;first;;;;\r\nADR;PREF=2:;;second;;;;\r\n"
        "END:VCARD\r\n";
    std::vector<Entry> cards;
    std::vector<std::string> warnings;
    InputError error;
    ASSERT_TRUE(ReadVcards(text, cards, warnings, error));
    EXPECT_EQ(cards[0].phone, "111");
    EXPECT_EQ(cards[0].address1, "second");
    // Two phones and one address lost to the preferred ones: 2 + 1 = 3.
    EXPECT_EQ(cards[0].left_out, 3);
}

TEST(VcardRead, WrittenCardsReadBackAsTheyWere) {
    std::vector<Entry> entries(4);
    entries[0].name = "A, B; C \\ D";
    entries[0].address1 = "1, Main St; rear";
    entries[0].address2 = "Suite 5, floor 2";
    entries[0].csz = "Springfield, IL 62704";
    entries[0].phone = "555-0100, ext. 7";
    // Blanks at the start of a line and a line of nothing but blanks are content: neither writing
    // nor folding nor reading may trim them.
    entries[0].notes = {"one, two; three", "", "  indented", std::string(40, ' ')};
    entries[1].name = "Only second line";
    // address1 stays empty here, and reading must not move the second line up into it.
    entries[1].address2 = "second";
    entries[2].name = "Blanks";
    entries[2].address1 = std::string(33, ' ');
    entries[2].csz = std::string(33, ' ');
    entries[3].name = "☺ ÄÖÜ ñ";
    for (VcardVersion version : {VcardVersion::v3, VcardVersion::v4}) {
    std::string text;
    // The four cards go into one text, so the reader also has to find where each ends and the next
    // begins.
    for (const Entry &e : entries) AppendVcard(text, e, version);
    std::vector<Entry> back;
    std::vector<std::string> warnings;
    InputError error;
    ASSERT_TRUE(ReadVcards(text, back, warnings, error)) << error.message;
    EXPECT_TRUE(warnings.empty());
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
}

// A card that cannot be read is passed over with its card and line number;
// the cards around it are read. Only a text with no card at all is refused.
TEST(VcardRead, ACardThatCannotBeReadIsSkippedNotTheFile) {
    const std::string good = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Good\r\nEND:VCARD\r\n";  // 4 lines
    struct Case { const char *what; std::string bad; const char *warning; bool skipped = true; };
    const Case cases[] = {
        {"a line without a colon", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN\r\nEND:VCARD\r\n",
         "card 2 (line 5): line 7: a content line without a colon; the card is skipped"},
        {"no END before the next card", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Lost\r\n",
         "card 2 (line 5): no END:VCARD; the card is skipped"},
        {"version 5.0", "BEGIN:VCARD\r\nVERSION:5.0\r\nFN:Lost\r\nEND:VCARD\r\n",
         "card 2 (line 5): vCard version 5.0 is not read (2.1, 3.0 and 4.0 are); the card is skipped"},
        {"not UTF-8", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:\xFF\r\nEND:VCARD\r\n",
         "card 2 (line 5): line 7: FN is not UTF-8, and no CHARSET names its character set; the card is skipped"},
        {"not text in its CHARSET", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN;CHARSET=UTF-8:\xC3\x28\r\nEND:VCARD\r\n",
         "card 2 (line 5): line 7: FN is not text in UTF-8; the card is skipped"},
        {"an unknown CHARSET", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN;CHARSET=X-NONE:a\r\nEND:VCARD\r\n",
         "card 2 (line 5): line 7: FN is not text in X-NONE; the card is skipped"},
        {"a CHARSET that is more than a name", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN;CHARSET=ISO-8859-1//IGNORE:\xE9\r\nEND:VCARD\r\n",
         "card 2 (line 5): line 7: FN is not text in ISO-8859-1//IGNORE; the card is skipped"},
        {"bad base64", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:A\r\nNOTE;ENCODING=b:a*b\r\nEND:VCARD\r\n",
         "card 2 (line 5): line 8: NOTE is a base64 value that is not base64; the card is skipped"},
        {"text between cards", "FN:stray\r\nmore stray\r\n", "line 5: text outside a card is passed over", false},
    };
    for (const Case &c : cases) {
        std::vector<Entry> cards;
        std::vector<std::string> warnings;
        InputError error;
        // A good card on each side shows that reading picks up again after the bad one. Where END
        // is missing, the next BEGIN has to close the bad card without being lost itself.
        ASSERT_TRUE(ReadVcards(good + c.bad + good, cards, warnings, error)) << c.what << ": " << error.message;
        // A skipped card is handed on, marked, for import to count as refused.
        ASSERT_EQ(cards.size(), c.skipped ? 3u : 2u) << c.what;
        EXPECT_EQ(cards.front().name, "Good");
        EXPECT_EQ(cards.back().name, "Good");
        if (c.skipped) {
            EXPECT_TRUE(cards[1].unreadable) << c.what;
            EXPECT_EQ(cards[1].where, "card 2 (line 5)");
        }
        // The whole list is compared, so each case gives one warning and no more. The two stray
        // lines share one, which names the first of them.
        EXPECT_EQ(warnings, std::vector<std::string>{c.warning}) << c.what;
    }
    // An unnamed property of a card that is not read, even one not UTF-8, is no reason to skip it.
    std::vector<Entry> cards;
    std::vector<std::string> warnings;
    InputError error;
    ASSERT_TRUE(ReadVcards("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ok\r\nX-JUNK:\xFF\r\nEND:VCARD\r\n", cards, warnings, error));
    EXPECT_EQ(cards.size(), 1u);
    EXPECT_TRUE(warnings.empty());

    EXPECT_FALSE(ReadVcards("\r\nname,phone\r\nAnn,1\r\n", cards, warnings, error));
    EXPECT_EQ(error.where, "line 2");
    EXPECT_EQ(error.offset, 2u);
    EXPECT_EQ(error.message, "no BEGIN:VCARD: not a vCard file");
    EXPECT_TRUE(ReadVcards("\r\n\r\n", cards, warnings, error)) << "nothing but blank lines: no cards, no error";
}

// The forms of phones and older programs: 2.1's bare parameters and its
// quoted-printable values with soft line breaks and their CHARSET, base64
// text, folding that keeps its blank in 2.1, a card without VERSION, the
// name from N when FN is missing.
TEST(VcardRead, TheFormsOfOlderCards) {
    // The last line of the PHOTO has neither a leading blank nor a colon. It must be taken as more
    // base64 up to the blank line, or the card would be skipped for a content line without a
    // colon.
    std::string text =
        "BEGIN:VCARD\r\nVERSION:2.1\r\n"
        "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=C3=85sa;Bj=C3=B6rk;Maria;Dr.;PhD\r\n"
        "TEL;CELL:111\r\nTEL;HOME;PREF:222\r\n"
        "ADR;HOME;QUOTED-PRINTABLE:;;Main St 1, back=0D=0ASecond line;Town;;12=\r\n345;\r\n"
        "NOTE;ENCODING=QUOTED-PRINTABLE;CHARSET=ISO-8859-1:caf=E9 =3D=\r\n ok=\r\n\r\n"
        "PHOTO;ENCODING=BASE64;TYPE=JPEG:/9j/4AAQ\r\n SkZJRg\r\nAAAA==\r\n\r\n"
        "FN:\r\n"
        "NOTE:a 2.1 fold\r\n keeps its blank\r\n"
        "END:VCARD\r\n"
        "BEGIN:VCARD\r\n"
        "FN;ENCODING=b;CHARSET=windows-1252:QmVydGlsIJZib2Jv\r\n"
        "TEL;TYPE=work;VALUE=text:1\\, 2\r\n"
        "NOTE:a 3.0 fold takes\r\n  one blank\r\n"
        "END:VCARD\r\n"
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:Bj=C3=B6rk =C3=85sa\r\nEND:VCARD\r\n";
    std::vector<Entry> cards;
    std::vector<std::string> warnings;
    InputError error;
    ASSERT_TRUE(ReadVcards(text, cards, warnings, error)) << error.message;
    ASSERT_EQ(cards.size(), 3u);
    // FN is there but empty, which counts as missing. N's parts are put in speaking order: prefix,
    // given name, middle name, family name, then the suffix after a comma.
    EXPECT_EQ(cards[0].name, "Dr. Björk Maria Åsa, PhD");
    EXPECT_EQ(cards[2].name, "Björk Åsa") << "quoted-printable in 3.0 as well";
    EXPECT_EQ(cards[0].phone, "222");
    // The encoded =0D=0A is a line break within the street and splits it over the two address
    // lines. The lone = at a line's end is a soft break and vanishes, so 12 and 345 join to 12345
    // in csz.
    EXPECT_EQ(cards[0].address1, "Main St 1, back");
    EXPECT_EQ(cards[0].address2, "Second line");
    EXPECT_EQ(cards[0].csz, "Town, 12345");
    // =E9 is é in ISO-8859-1 and =3D is a plain equals sign. The = after ok joins on an empty line
    // and adds nothing.
    EXPECT_EQ(cards[0].notes, (std::vector<std::string>{"café = ok", "a 2.1 fold keeps its blank"}));
    // The base64 is undone first and the bytes are then read as windows-1252, which has the dash
    // U+2013 that ISO-8859-1 lacks.
    EXPECT_EQ(cards[1].name, "Bertil \u2013bobo");
    EXPECT_EQ(cards[1].phone, "1, 2");
    EXPECT_EQ(cards[1].notes, (std::vector<std::string>{"a 3.0 fold takes one blank"}));
    EXPECT_EQ(warnings, (std::vector<std::string>{"card 1 (line 1): no FN; the name is taken from N",
                                                  "card 2 (line 19): no VERSION; read as 3.0"}));
}

// Read a piece at a time, the input gives what it gives read whole: folded
// lines and UTF-8 characters across the pieces' seams, and a CR LF split
// between two pieces, which stays one line break.
TEST(VcardRead, APieceAtATimeAsReadWhole) {
    std::string body;
    // The remainders of k by 7 and by 5 vary the cards' lengths, so the seams do not keep falling
    // on the same spot of a card.
    for (int k = 0; body.size() < 3 * Chunks::kPiece; ++k) {
        body += "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Person \u00e9" + std::string(k % 7, 'x') + "\r\n";
        body += "NOTE:" + std::string(60, 'n') + "\r\n " + std::string(k % 5, 'm') + "\u263a\\nsecond\r\n";
        body += "TEL:" + std::to_string(k) + "\r\nEND:VCARD\r\n";
    }
    // Finds a line break shortly before the first seam. It must lie below kPiece, because the
    // padding length worked out from it is unsigned and would wrap round to a huge number.
    size_t cr = body.find("\r\n", Chunks::kPiece - 100);
    ASSERT_LT(cr, Chunks::kPiece);
    for (const std::string &tail : {std::string(), std::string("stray text\r\n")}) {
        // The padding moves that CR to the last byte of the first piece and its LF to the start of
        // the second. With cr at kPiece - 40, 39 newlines bring it to kPiece - 1. Blank lines
        // before a card are harmless to the reader.
        std::string text = std::string(Chunks::kPiece - 1 - cr, '\n') + body + tail;
        ASSERT_EQ(text.substr(Chunks::kPiece - 1, 2), "\r\n");
        std::vector<std::string> warnings;
        ExpectReadAlike(text, true, 1000, [&](Chunks &input, const EntrySink &take, InputError &error) {
            return ReadVcards(input, take, warnings, error);
        });
    }
}

}  // namespace
