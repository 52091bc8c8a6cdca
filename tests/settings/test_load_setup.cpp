// The configuration file, its defaults and the switch between the two books.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "pc/bios/dos.h"
#include "screen/keys.h"
#include "support/harness.h"

using namespace testing_support;

namespace {

// Each test fills a Program's own directory with configuration and book files, queues keys and
// checks on p.host, and only then calls Run, which plays the queue. The checks therefore run
// inside the program, where setup, cur_rec_num and the path globals are live, while file contents
// are compared after Run has returned. The queue must end with a key that quits, and whatever a
// queued check captures by reference must outlive Run. The book tests share SwitchBooks, which
// plays a table of keys with the name and index expected after each.
std::string Shown() { return Text(5, 30, 12); }

TEST(LoadSetup, FirstStartWritesTheDefaults) {
    Program p;
    p.host.then([&] {
        EXPECT_EQ(std::string(data_file_path), (p.dir.path() / "TALVERO.DAT").string());
        EXPECT_EQ(std::string(temp_file_path), (p.dir.path() / "TALVERO.$$$").string());
        EXPECT_EQ(std::string(cfg_file_path), (p.dir.path() / "TALVERO.CFG").string());
        // Messages are shown on the dividing line of the working screen, so ten line characters
        // here mean that none covers it.
        EXPECT_EQ(Text(10, 26, 10), "──────────") << "no message";
    }).key(KEY_ESC);
    EXPECT_EQ(p.Run(), 0);
    EXPECT_EQ(ReadFile(p.File("TALVERO.CFG")), ConfigBytes(1, "ATDT", "ATH0", "ATZ", "TALVERO.DAT"));
}

TEST(LoadSetup, CaretMEndsAModemStringInMemoryOnly) {
    struct Case { const char *stored; const char *used; };
    // The cut is made at the two characters caret and capital M. A real carriage return and a
    // small m are left alone, and a string that starts with the pair becomes empty.
    const Case cases[] = {{"ATDT^M", "ATDT"}, {"AT^MZ", "AT"}, {"AT\rZ", "AT\rZ"}, {"^M", ""}, {"AT^m", "AT^m"}};
    for (const Case &c : cases) {
        Program p;
        // Port 2 differs from the default 1, which shows that the record came from the file and
        // not from the defaults.
        std::string cfg = ConfigBytes(2, c.stored, c.stored, c.stored, "TALVERO.DAT");
        WriteFile(p.File("TALVERO.CFG"), cfg);
        p.host.then([&] {
            EXPECT_STREQ(setup->dial_str, c.used);
            EXPECT_STREQ(setup->hangup_str, c.used);
            EXPECT_STREQ(setup->reset_str, c.used);
            EXPECT_EQ(setup->comm_port, 2);
        }).key(KEY_ESC);
        EXPECT_EQ(p.Run(), 0);
        EXPECT_EQ(ReadFile(p.File("TALVERO.CFG")), cfg) << "the file keeps what was typed";
    }
}

// The empty name is no book's: the default book stands for it.
TEST(LoadSetup, AnEmptyFileLeavesTheZeroRecord) {
    Program p;
    WriteFile(p.File("TALVERO.CFG"), "");
    p.host.then([&] {
        EXPECT_EQ(setup->comm_port, 0);
        EXPECT_STREQ(setup->dial_str, "");
        EXPECT_EQ(std::string(data_file_path), (p.dir.path() / "TALVERO.DAT").string());
        EXPECT_EQ(Shown(), std::string(12, ' '));
    }).key(KEY_ESC);
    EXPECT_EQ(p.Run(), 0);
    // Only a missing file is filled with the defaults; an empty one counts as read and stays
    // empty.
    EXPECT_EQ(ReadFile(p.File("TALVERO.CFG")), "");
}

TEST(LoadSetup, OnlyTheFirst90BytesCount) {
    Program p;
    // The name has 12 letters and its NUL is the 13th byte, so from offset 77 it fills the record
    // to its last byte, 89. The extra text starts right behind it and must not run into the name.
    WriteFile(p.File("TALVERO.CFG"), ConfigBytes(3, "ATDT", "ATH0", "ATZ", "ABCDEFGH.IJK") + "trailing bytes");
    p.host.then([&] {
        EXPECT_EQ(std::string(data_file_path), (p.dir.path() / "ABCDEFGH.IJK").string());
        EXPECT_EQ(setup->comm_port, 3);
    }).key(KEY_ESC);
    EXPECT_EQ(p.Run(), 0);
}

// A stored name that is one of the program's own files, or no plain DOS file
// name (a name without its NUL among them), stands for the default book at
// every load; the file keeps it, and nothing is made under it.
TEST(LoadSetup, ANameThatCannotBeABookStandsForTheDefault) {
    // Thirteen letters take up the whole name field and leave no place for the NUL.
    std::string no_nul(13, 'A');
    const std::string names[] = {"TALVERO.$$$", "talvero.$$$", "TALVERO.CFG", "talvero.cfg", "Talvero.Pos",
                                 "../BOOK.DAT", "SUB/BOOK",    "\001BOOK.DAT", "BOOK\r",       "A B",
                                 "\x7f",        "NAME.",       ".DAT",        "TOOLONGNAME", no_nul};
    for (const std::string &name : names) {
        Program p;
        std::string cfg = ConfigBytes(2, "ATDT", "ATH0", "ATZ", "");
        // The name is copied in raw at offset 77 because the 13-letter case has to reach the file
        // without a terminator. A longer entry in the table would run past the record.
        std::memcpy(cfg.data() + 77, name.data(), name.size());
        WriteFile(p.File("TALVERO.CFG"), cfg);
        WriteBook(p.File("TALVERO.DAT"), {Record("Ann")});
        WriteBook(p.File("SPECIAL.DAT"), {Record("Sam")});
        p.host.then([&] {
            EXPECT_EQ(std::string(data_file_path), (p.dir.path() / "TALVERO.DAT").string()) << name;
            // The name is replaced in memory as well as in the path, while the file comparison
            // after the run expects the stored bytes unchanged.
            EXPECT_STREQ(setup->data_file_name, "TALVERO.DAT") << name;
            EXPECT_EQ(Shown().substr(0, 3), "Ann") << name;
        });
        p.host.key(KEY_ALT_S).then([] { EXPECT_EQ(Shown().substr(0, 3), "Sam"); });
        // Returning from the special book must lead to the default book again, not to the refused
        // name that is still in the file.
        p.host.key(KEY_ALT_R).then([&] {
            EXPECT_EQ(std::string(data_file_path), (p.dir.path() / "TALVERO.DAT").string()) << name;
        });
        // Saving a new record shows where writes go: the default book must grow from Ann alone to
        // two records.
        p.host.key(KEY_F1).type("Bob").key(KEY_F5).key(KEY_ESC);
        EXPECT_EQ(p.Run({"/R"}), 0) << name;
        EXPECT_EQ(ReadFile(p.File("TALVERO.CFG")), cfg) << name;
        EXPECT_EQ(ReadBook(p.File("TALVERO.DAT")).size(), 2u) << name;
        // The run with /R leaves a 16-bit index here. Had Talvero.Pos been taken as the book,
        // records would be in this file and its size would not be 2.
        EXPECT_EQ(ReadFile(p.File("TALVERO.POS")).size(), 2u) << name << ": the position is a position";
        size_t files = 0;
        // Folders are counted too, so a SUB made for the name with a slash would raise the total.
        for (auto &e : std::filesystem::directory_iterator(p.dir.path())) files += e.is_regular_file() || e.is_directory();
        EXPECT_EQ(files, 4u) << name << ": CFG, POS and the two books, nothing else";
    }
}

TEST(LoadSetup, AConfiguredBookNameIsUsed) {
    Program p;
    WriteFile(p.File("TALVERO.CFG"), ConfigBytes(1, "ATDT", "ATH0", "ATZ", "OTHER.DAT"));
    WriteBook(p.File("OTHER.DAT"), {Record("Otto")});
    p.host.then([] { EXPECT_EQ(Shown().substr(0, 4), "Otto"); }).key(KEY_ESC);
    EXPECT_EQ(p.Run(), 0);
    // The default book is not made on the side when another one is configured.
    EXPECT_FALSE(std::filesystem::exists(p.File("TALVERO.DAT")));
}

TEST(LoadSetup, ReadFailureShowsItsMessageAndUsesTheDefaults) {
    Program p;
    std::string cfg = ConfigBytes(4, "X", "Y", "Z", "OTHER.DAT");
    WriteFile(p.File("TALVERO.CFG"), cfg);
    // The fault is set before the program does its first read, so it strikes the loading of the
    // configuration.
    p.at_start = [] { pc::dos_fail(pc::DosFault::read, 1); };
    p.host.then([&] {
        // Port 1 and ATDT are the defaults; the file holds 4 and X, so nothing of it was used.
        EXPECT_EQ(setup->comm_port, 1);
        EXPECT_STREQ(setup->dial_str, "ATDT");
        // The message is held for two seconds before the first queued step gets its turn.
        EXPECT_GE(p.host.elapsed_ms(), 2000);
        EXPECT_EQ(std::string(data_file_path), (p.dir.path() / "TALVERO.DAT").string());
    }).key(KEY_ESC);
    EXPECT_EQ(p.Run(), 0);
    EXPECT_EQ(ReadFile(p.File("TALVERO.CFG")), cfg) << "not rewritten";
}

TEST(LoadSetup, WriteFailureOfANewFileShowsItsMessage) {
    Program p;
    bool seen = false;
    // With no configuration file present, the start tries to write the defaults, and that write is
    // the one that fails.
    p.at_start = [] { pc::dos_fail(pc::DosFault::write, 1); };
    p.host.then([&] {
        EXPECT_EQ(setup->comm_port, 1);
        EXPECT_GE(p.host.elapsed_ms(), 2000);
        // Without this flag the test would also pass if the queued step never ran.
        seen = true;
    }).key(KEY_ESC);
    EXPECT_EQ(p.Run(), 0);
    EXPECT_TRUE(seen);
    // Whole or not at all: no short file for the next start to read as empty.
    EXPECT_FALSE(std::filesystem::exists(p.File("TALVERO.CFG")));
    EXPECT_FALSE(std::filesystem::exists(p.File("TALVERO.$$$")));
}

// One key and what must be true right after it: the start of the name on screen and the value of
// cur_rec_num.
struct BookStep {
    uint16_t key;
    const char *shown;  // first letters of the name shown
    int position;
};

// Plays the steps over two books of ten records each, numbered 00000 to 00009, whose prefixes tell
// which book is on screen. The arguments decide whether the run has /R.
void SwitchBooks(const std::vector<std::string> &args, std::initializer_list<BookStep> steps) {
    Program p;
    WriteBook(p.File("TALVERO.DAT"), NumberedBook(10, "Reg "));
    WriteBook(p.File("SPECIAL.DAT"), NumberedBook(10, "Spc "));
    std::string cfg_before;
    // The start creates the configuration, so its bytes can first be taken in a queued step;
    // before Run there is no file to read.
    p.host.then([&] { cfg_before = ReadFile(p.File("TALVERO.CFG")); });
    for (const BookStep &s : steps) {
        // The step is captured by value because the loop variable is gone by the time Run plays
        // the queue.
        p.host.key(s.key).then([s] {
            EXPECT_EQ(Shown().substr(0, std::strlen(s.shown)), s.shown) << "key " << std::hex << s.key;
            EXPECT_EQ(cur_rec_num, s.position) << "key " << std::hex << s.key;
        });
    }
    p.host.key(KEY_ESC);
    EXPECT_EQ(p.Run(args), 0);
    EXPECT_EQ(ReadFile(p.File("TALVERO.CFG")), cfg_before) << "switching never changes the file";
}

TEST(BookSwitch, WithoutTheSwitchEachBookStartsAtItsFirstRecord) {
    // The regular book is left at 9 and comes back at 0, so no index is carried over without /R.
    SwitchBooks({}, {{KEY_END, "Reg 00009", 9}, {KEY_ALT_S, "Spc 00000", 0}, {KEY_PGDN, "Spc 00001", 1},
                     {KEY_ALT_R, "Reg 00000", 0}, {KEY_ALT_S, "Spc 00000", 0}});
}

TEST(BookSwitch, WithTheSwitchEachBookKeepsItsPlace) {
    // The regular book is left at 2 and the special one at 5, and each comes back at its own
    // index.
    SwitchBooks({"/R"}, {{KEY_PGDN, "Reg 00001", 1}, {KEY_PGDN, "Reg 00002", 2}, {KEY_ALT_S, "Spc 00000", 0},
                         {KEY_END, "Spc 00009", 9}, {KEY_MINUS, "Spc 00008", 8}, {KEY_MINUS, "Spc 00007", 7},
                         {KEY_MINUS, "Spc 00006", 6}, {KEY_MINUS, "Spc 00005", 5},
                         {KEY_ALT_R, "Reg 00002", 2}, {KEY_ALT_S, "Spc 00005", 5}});
}

TEST(BookSwitch, AltSTwiceStoresTheSpecialIndexAsTheRegularOne) {
    // The first Alt-S keeps 1 for the regular book. The second is pressed at special index 3 and
    // overwrites that 1 with 3, so Alt-R shows Reg 00003, while the special book itself starts
    // again at 0.
    SwitchBooks({"/R"}, {{KEY_PGDN, "Reg 00001", 1}, {KEY_ALT_S, "Spc 00000", 0}, {KEY_PGDN, "Spc 00001", 1},
                         {KEY_PGDN, "Spc 00002", 2}, {KEY_PGDN, "Spc 00003", 3},
                         {KEY_ALT_S, "Spc 00000", 0}, {KEY_ALT_R, "Reg 00003", 3}});
}

TEST(BookSwitch, AltSWithoutAConfigurationCreatesItAndKeepsTheDefaultBook) {
    Program p;
    WriteBook(p.File("TALVERO.DAT"), {Record("Reg")});
    WriteBook(p.File("SPECIAL.DAT"), {Record("Spc")});
    // The file is removed after the start has loaded it, so Alt-S is the first to find it missing.
    p.host.then([&] { std::filesystem::remove(p.File("TALVERO.CFG")); })
        .key(KEY_ALT_S)
        .then([&] {
            EXPECT_EQ(Shown().substr(0, 3), "Reg");
            EXPECT_EQ(ReadFile(p.File("TALVERO.CFG")), ConfigBytes(1, "ATDT", "ATH0", "ATZ", "TALVERO.DAT"));
        })
        .key(KEY_ESC);
    EXPECT_EQ(p.Run(), 0);
}

TEST(BookSwitch, TheSpecialBookIsCreatedWhenFirstUsed) {
    Program p;
    WriteBook(p.File("TALVERO.DAT"), {Record("Reg")});
    p.host.key(KEY_ALT_S).then([&] {
        EXPECT_EQ(Shown(), std::string(12, ' '));
        EXPECT_STREQ(setup->data_file_name, "SPECIAL.DAT");
    }).key(KEY_ESC);
    EXPECT_EQ(p.Run(), 0);
    EXPECT_TRUE(std::filesystem::exists(p.File("SPECIAL.DAT")));
}

TEST(DosNames, BooksAreFoundWithoutRegardToLetterCase) {
    Program p;
    WriteBook(p.File("talvero.dat"), {Record("Lower")});
    p.host.then([] { EXPECT_EQ(Shown().substr(0, 5), "Lower"); }).key(KEY_ESC);
    EXPECT_EQ(p.Run(), 0);
    // This fails only if both spellings exist as two different files. Where the file system
    // ignores case, both names exist but are equivalent, and that passes.
    EXPECT_FALSE(std::filesystem::exists(p.File("TALVERO.DAT")) &&
                 std::filesystem::exists(p.File("talvero.dat")) &&
                 !std::filesystem::equivalent(p.File("TALVERO.DAT"), p.File("talvero.dat")))
        << "the book is never held twice";
}

}  // namespace
