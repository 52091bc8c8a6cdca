// Round trips through the address books people use, run for real: our
// export read by abook, khard and python-vobject, written again by each,
// and that file imported back. Each peer runs with HOME and its
// configuration in a folder of the test's own.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <functional>
#include <fstream>
#include <sstream>

#include "book/cli.h"
#include "book/convert.h"
#include "records/record.h"
#include "support/harness.h"

using namespace testing_support;

namespace {

// Quoted for the shell.
std::string Q(const std::string &s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

int Shell(const std::string &command) {
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Book {
    int code;
    std::string out, err;
};

Book RunBook(const std::vector<std::string> &args) {
    std::istringstream in;
    std::ostringstream out, err;
    int code = book::BookMain(args, in, out, err);
    return {code, out.str(), err.str()};
}

// A book that uses what the fields can hold: names of both forms, code page
// 437 letters, two address lines, commas, semicolons and backslashes, a host
// to dial, notes over several lines; in name order.
std::vector<DATAREC> PeerBook() {
    return {
        Record("Ann", "", "", "", "+1 (555) 010-0101"),
        Record("M\x81ller, J\x81rgen", "Hauptstra\xE1" "e 5", "", "10115 Berlin", "+49 30 5550199", {"Gr\x81\xE1" "e"}),
        Record("Night Owl BBS", "", "", "", "bbs.board.lan:2323", {"sysop: Ken", "24 hours"}),
        Record("Smith, John", "12 Main St; rear", "Apt 4", "Springfield, IL 62704", "555-0100",
               {"Met at the fair, 1989", "likes \\ backslashes", "", "fourth line"}),
    };
}

class Peers : public testing::Test {
protected:
    void SetUp() override {
        env_ = "HOME=" + Q(dir_.path().string()) + " XDG_CONFIG_HOME=" + Q((dir_ / "config").string()) + " ";
        book_ = (dir_ / "BOOK.DAT").string();
        WriteBook(book_, PeerBook());
    }

    std::string Export(const std::vector<std::string> &options) {
        std::vector<std::string> args = {"export"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(book_);
        Book r = RunBook(args);
        EXPECT_EQ(r.code, 0) << r.err;
        return r.out;
    }

    // Imports the peer's file into a new book; the records it gives.
    std::vector<DATAREC> ImportBack(const std::string &file, const std::vector<std::string> &options) {
        std::string copy = (dir_ / "COPY.DAT").string();
        std::filesystem::remove(copy);
        std::vector<std::string> args = {"import"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(file);
        args.push_back(copy);
        Book r = RunBook(args);
        EXPECT_EQ(r.code, 0) << r.err;
        return r.code == 0 ? ReadBook(copy) : std::vector<DATAREC>{};
    }

    // Every field of every record as it was, but for those `differs` names.
    // Every field of every record as it was, or as `expect` makes the
    // original entry: what the peer's file has no room for.
    void ExpectSameBook(const std::vector<DATAREC> &back, const char *peer,
                        const std::function<void(book::Entry &)> &expect = nullptr) {
        std::vector<DATAREC> original = ReadBook(book_);
        ASSERT_EQ(back.size(), original.size()) << peer;
        for (size_t k = 0; k < back.size(); ++k) {
            book::Entry a = book::RecordEntry(original[k]), b = book::RecordEntry(back[k]);
            if (expect) expect(a);
            EXPECT_EQ(b.name, a.name) << peer;
            EXPECT_EQ(b.address1, a.address1) << peer << ": " << a.name;
            EXPECT_EQ(b.address2, a.address2) << peer << ": " << a.name;
            EXPECT_EQ(b.csz, a.csz) << peer << ": " << a.name;
            EXPECT_EQ(b.phone, a.phone) << peer << ": " << a.name;
            EXPECT_EQ(b.notes, a.notes) << peer << ": " << a.name;
        }
    }

    TempDir dir_;
    std::string env_, book_;
};

TEST_F(Peers, AbookReadsOurVcardAndWritesItBack) {
    WriteFile(dir_ / "our.vcf", Export({"-f", "vcard"}));
    // abook converts between formats through its own book, as its users do.
    ASSERT_EQ(Shell(env_ + "abook --convert --informat vcard --infile " + Q((dir_ / "our.vcf").string()) +
                    " --outformat abook --outfile " + Q((dir_ / "book.abook").string())),
              0);
    ASSERT_EQ(Shell(env_ + "abook --convert --informat abook --infile " + Q((dir_ / "book.abook").string()) +
                    " --outformat vcard --outfile " + Q((dir_ / "their.vcf").string())),
              0);
    ExpectSameBook(ImportBack((dir_ / "their.vcf").string(), {"-f", "vcard"}), "abook vcard");
}

// abook's CSV reader takes fields by position and knows no quoted line
// breaks: the note lines arrive as one line, which import lays out again.
// Its own book holds every field; of its exports, the CSV one ("csv": name,
// e-mail, phone, notes, nickname) comes back, without the addresses it has
// no columns for. (Its "allcsv" export aborts in abook 0.6.1, and its vCard
// export writes what it read from CSV unescaped.)
TEST_F(Peers, AbookReadsOurCsvInItsColumnOrder) {
    WriteFile(dir_ / "our.csv", Export({"-f", "csv", "--csv-layout", "abook"}));
    ASSERT_EQ(Shell(env_ + "abook --convert --informat allcsv --infile " + Q((dir_ / "our.csv").string()) +
                    " --outformat abook --outfile " + Q((dir_ / "book.abook").string())),
              0);
    std::string native = ReadFile(dir_ / "book.abook");
    EXPECT_NE(native.find("\nphone=555-0100\n"), std::string::npos) << native;
    EXPECT_NE(native.find("\naddress2=Apt 4\n"), std::string::npos) << native;
    EXPECT_NE(native.find("\nurl=telnet://bbs.board.lan:2323\n"), std::string::npos) << native;
    EXPECT_NE(native.find("\naddress=12 Main St; rear\n"), std::string::npos) << native;
    EXPECT_NE(native.find("\ncity=Springfield, IL 62704\n"), std::string::npos) << native;
    ASSERT_EQ(Shell(env_ + "abook --convert --informat abook --infile " + Q((dir_ / "book.abook").string()) +
                    " --outformat csv --outfile " + Q((dir_ / "their.csv").string())),
              0);
    std::vector<DATAREC> back = ImportBack((dir_ / "their.csv").string(), {"-f", "csv", "--csv-layout", "abook"});
    ExpectSameBook(back, "abook csv", [](book::Entry &e) {
        e.address1 = e.address2 = e.csz = "";
        if (e.phone.find(':') != std::string::npos) e.phone.clear();  // abook's "csv" has no web page column
        std::string joined;
        for (const std::string &n : e.notes)
            if (!n.empty()) joined += (joined.empty() ? "" : " ") + n;
        // The one line, laid out again in lines of 40 at its blanks.
        book::Entry one;
        one.name = "x";
        if (!joined.empty()) one.notes = {joined};
        e.notes = book::RecordEntry(book::EntriesToRecords({one}).records[0]).notes;
    });
}

// khard keeps one card a file, as vdirsyncer leaves them; its own writer
// makes a new card from what it shows of ours.
TEST_F(Peers, KhardShowsOurCardsAndWritesThemAsNewOnes) {
    std::string ours = Export({"-f", "vcard"});
    std::filesystem::create_directories(dir_ / "config" / "khard");
    std::filesystem::create_directories(dir_ / "in");
    std::filesystem::create_directories(dir_ / "out");
    WriteFile(dir_ / "config" / "khard" / "khard.conf",
              "[addressbooks]\n[[in]]\npath = " + (dir_ / "in").string() + "\n[[out]]\npath = " +
                  (dir_ / "out").string() + "\n[general]\neditor = /bin/true\nmerge_editor = /bin/true\n");
    std::vector<std::string> uids;
    for (size_t at = 0, n = 0; (at = ours.find("BEGIN:VCARD", at)) != std::string::npos; ++n) {
        size_t end = ours.find("END:VCARD\r\n", at) + 11;
        std::string card = ours.substr(at, end - at);
        size_t uid = card.find("\r\nUID:") + 6;
        uids.push_back(card.substr(uid, card.find("\r\n", uid) - uid));
        WriteFile(dir_ / "in" / (uids.back() + ".vcf"), card);
        at = end;
    }
    ASSERT_EQ(uids.size(), 4u);
    for (const std::string &uid : uids) {
        std::string yaml = (dir_ / (uid + ".yaml")).string();
        ASSERT_EQ(Shell(env_ + "khard show --format yaml -a in " + Q("uid:" + uid) + " >" + Q(yaml)), 0) << uid;
        ASSERT_EQ(Shell(env_ + "khard new -a out -i " + Q(yaml) + " >/dev/null"), 0) << uid;
    }
    std::string theirs;
    for (const auto &file : std::filesystem::directory_iterator(dir_ / "out")) theirs += ReadFile(file.path());
    // khard stamps the cards it writes.
    EXPECT_NE(theirs.find("\nREV:"), std::string::npos) << "not khard's own cards:\n" << theirs;
    WriteFile(dir_ / "their.vcf", theirs);
    ExpectSameBook(ImportBack((dir_ / "their.vcf").string(), {"-f", "vcard"}), "khard");
}

TEST_F(Peers, PythonVobjectParsesAndSerialisesOurCards) {
    for (const char *version : {"3.0", "4.0"}) {
        std::vector<std::string> options = {"-f", "vcard"};
        if (std::string(version) == "4.0") options.push_back("--vcard4");
        WriteFile(dir_ / "our.vcf", Export(options));
        ASSERT_EQ(Shell(env_ + "/usr/bin/python3 -c " +
                        Q("import sys, vobject\n"
                          "cards = list(vobject.readComponents(open(sys.argv[1], encoding='utf-8').read()))\n"
                          "assert len(cards) == 4, len(cards)\n"
                          "for c in cards: c.fn.value\n"
                          "open(sys.argv[2], 'w', encoding='utf-8', newline='').write(''.join(c.serialize() for c in cards))\n") +
                        " " + Q((dir_ / "our.vcf").string()) + " " + Q((dir_ / "their.vcf").string())),
                  0)
            << version;
        ExpectSameBook(ImportBack((dir_ / "their.vcf").string(), {"-f", "vcard"}), version);
    }
}

}  // namespace
