// Files in the forms other address books write, made here: each imported
// with talvero-book, the book's records read back field by field, and what
// it said checked line by line.
#include <gtest/gtest.h>

#include <cctype>
#include <sstream>

#include "book/cli.h"
#include "book/convert.h"
#include "support/harness.h"
#include "records/record.h"

using namespace testing_support;

namespace {

struct Expected {
    std::string name, address1, address2, csz, phone;
    std::vector<std::string> notes;
};

struct Fixture {
    const char *file;
    std::vector<std::string> options;
    std::vector<Expected> records;  // in the book's name order
    std::vector<std::string> warnings;
    const char *said;
};

class Fixtures : public testing::TestWithParam<Fixture> {};

TEST_P(Fixtures, ImportGivesEveryFieldAndSaysWhatItPassedOver) {
    const Fixture &f = GetParam();
    TempDir dir;
    std::string book = (dir / "BOOK.DAT").string();
    std::string file = std::string(TALVERO_BOOK_FIXTURES) + "/" + f.file;
    std::vector<std::string> args = {"import"};
    args.insert(args.end(), f.options.begin(), f.options.end());
    args.push_back(file);
    args.push_back(book);
    std::istringstream in;
    std::ostringstream out, err;
    ASSERT_EQ(book::BookMain(args, in, out, err), 0) << err.str();
    EXPECT_EQ(out.str(), book + ": " + f.said + "\n");
    std::string said;
    for (const std::string &w : f.warnings) said += "talvero-book: " + file + ": " + w + "\n";
    EXPECT_EQ(err.str(), said);
    std::vector<DATAREC> records = ReadBook(book);
    ASSERT_EQ(records.size(), f.records.size());
    for (size_t k = 0; k < records.size(); ++k) {
        book::Entry e = book::RecordEntry(records[k]);
        const Expected &x = f.records[k];
        EXPECT_EQ(e.name, x.name) << k;
        EXPECT_EQ(e.address1, x.address1) << x.name;
        EXPECT_EQ(e.address2, x.address2) << x.name;
        EXPECT_EQ(e.csz, x.csz) << x.name;
        EXPECT_EQ(e.phone, x.phone) << x.name;
        EXPECT_EQ(e.notes, x.notes) << x.name;
    }
}

const Fixture kFixtures[] = {
    // An Android phone's export: 2.1, quoted-printable UTF-8 with a soft line
    // break inside a character, bare types, a base64 photo over lines of its
    // own, a card without FN, ISO-8859-1, and a card that cannot be read.
    {"android-2.1.vcf", {"-f", "vcard"},
     {{"Björk Åsa", "Storgatan 1, 2 tr", "", "Göteborg, 411 38, Sverige", "+46-70-123-4567",
       {"Ringer helst på kvällen", "Andra raden med en lång text som bryts"}},
      {"Chidi Okafor", "", "", "", "+234 1 555 0100", {}},
      {"René Dupont", "", "", "", "01 23 45 67 89", {}}},
     {"card 1 (line 1) (Björk Åsa): 1 more phone number or address not imported",
      "card 2 (line 11): no FN; the name is taken from N",
      "card 2 (line 11) (Chidi Okafor): 1 more phone number or address not imported",
      "card 4 (line 27): line 31: a content line without a colon; the card is skipped"},
     "3 entries imported, 1 refused; the book holds 3 records"},
    // abook's own vCard export (written by abook 0.6.1 here): no VERSION, its
    // address with the extended address, a telnet board as its URL.
    {"abook-export.vcf", {"--format=vcard"},
     {{"Maria Lindqvist", "Sveavägen 12", "c/o Berg", "Stockholm, 113 50, Sweden", "+46 8 555 0101",
       {"Met at the user group"}},
      {"Night Owl BBS", "", "", "", "nightowl.example.net:2323", {"sysop: Ken"}}},
     {"card 1 (line 1): no VERSION; read as 3.0",
      "card 1 (line 1) (Maria Lindqvist): 1 more phone number or address not imported",
      "1 more card without VERSION was read as 3.0"},
     "2 entries imported; the book holds 2 records"},
    // A CardDAV server's 3.0 as vdirsyncer keeps it for khard: the preferred
    // of two addresses and phones, grouped properties, a folded note, base64 text.
    {"khard-3.0.vcf", {"-f", "vcard"},
     {{"Anna Schmidt", "", "", "", "+49 221 5550123", {"Grüße aus Köln"}},
      {"Dr. Jürgen Müller", "Gartenweg 2", "Hinterhaus", "Potsdam, BB 14467, Germany", "+49 30 5550199",
       {"Trifft man meist abends, am Stammtisch;", "bringt Kuchen mit und erzählt von", "früher."}}},
     {"card 1 (line 1) (Dr. Jürgen Müller): 2 more phone numbers or addresses not imported"},
     "2 entries imported; the book holds 2 records"},
    // 4.0 as Google writes it: a tel: URI preferred by PREF=1, a quoted LABEL.
    {"google-4.0.vcf", {"-f", "vcard"},
     {{"Priya Natarajan", "1 Market St", "", "San Francisco, CA 94105, USA", "+1-415-555-0134",
       {"Prefers text messages"}},
      {"Retro Board", "", "", "", "retro.example.com:2323", {}}},
     {"card 1 (line 1) (Priya Natarajan): 1 more phone number or address not imported"},
     "2 entries imported; the book holds 2 records"},
    // Google Contacts' CSV, told by its header: name parts and suffix, " ::: "
    // between numbers of one label, a street of two lines, an organisation
    // alone, an address given only formatted, a telnet web page.
    {"google-contacts.csv", {"-f", "csv"},
     {{"Acme Widgets", "", "", "", "+1 212 555 0142", {}},
      {"José Luis García, Jr.", "Calle Mayor 3", "2º B", "Madrid, 28013, ES", "+34 600 555 010",
       {"Call after 6pm", "Speaks Spanish"}},
      {"Lee", "5 Elm Road", "", "Leeds LS1 4AB", "bbs.board.lan:23", {}}},
     {"line 1: 11 columns are not imported: Phonetic First Name, Phonetic Middle Name, Phonetic Last Name, "
      "Nickname, Organization Title, Organization Department, Birthday, Photo, Labels, E-mail 1 - Label, "
      "E-mail 1 - Value",
      "line 2 (José Luis García, Jr.): 2 more phone numbers or addresses not imported"},
     "3 entries imported; the book holds 3 records"},
};

INSTANTIATE_TEST_SUITE_P(Files, Fixtures, testing::ValuesIn(kFixtures), [](const auto &info) {
    std::string name;
    for (const char *c = info.param.file; *c && *c != '.'; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name + (std::string(info.param.file).find(".csv") != std::string::npos ? "_csv" : "_vcf");
});

}  // namespace
