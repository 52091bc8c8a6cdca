// Two copies of the real program on one book, each on a terminal of its own.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "real_program.h"
#include "records/record.h"
#include "support/harness.h"

using namespace testing_support;

namespace {

// Reads both programs' output until the book holds `count` records, at most
// 10 s; false when it never did.
bool WaitForCount(RealProgram &a, RealProgram &b, const std::filesystem::path &book, size_t count) {
    for (int i = 0; i < 1000; ++i) {
        if (std::filesystem::file_size(book) == count * sizeof(DATAREC)) return true;
        a.Pump(5);
        b.Pump(5);
    }
    return false;
}

std::string Quit(RealProgram &p) {
    p.Type("\x1b");
    int status = p.Reap();
    return WIFEXITED(status) ? std::to_string(WEXITSTATUS(status)) : "signal";
}

TEST(TwoPrograms, SavingAtOnceBothRecordsLand) {
    ASSERT_TRUE(std::filesystem::exists(ProgramPath()));
    TempDir dir;
    // Large enough that each save takes a while, so that the two overlap.
    std::vector<DATAREC> base = NumberedBook(4000);
    WriteBook(dir / "TALVERO.DAT", base);
    WriteFile(dir / "TALVERO.CFG", ConfigBytes(1));
    RealProgram a(dir.path()), b(dir.path());
    ASSERT_TRUE(a.WaitUntilDrawn());
    ASSERT_TRUE(b.WaitUntilDrawn());
    const int rounds = 30;
    std::set<std::string> added;
    for (int r = 0; r < rounds; ++r) {
        // Names all over the book, so that each rewrite copies a different part.
        char name_a[16], name_b[16];
        std::snprintf(name_a, sizeof name_a, "Person %05da", (r * 137) % 4000);
        std::snprintf(name_b, sizeof name_b, "Person %05db", (r * 731) % 4000);
        a.Type(kF1 + name_a);
        b.Type(kF1 + name_b);
        a.Pump(20);
        b.Pump(20);
        a.Type(kF5);
        b.Type(kF5);
        added.insert(name_a);
        added.insert(name_b);
        ASSERT_TRUE(WaitForCount(a, b, dir / "TALVERO.DAT", base.size() + added.size()))
            << "round " << r << ": a record was lost; the book holds "
            << std::filesystem::file_size(dir / "TALVERO.DAT") / sizeof(DATAREC) << " records";
    }
    EXPECT_EQ(Quit(a), "0");
    EXPECT_EQ(Quit(b), "0");
    std::vector<DATAREC> book = ReadBook(dir / "TALVERO.DAT");
    ASSERT_EQ(book.size(), base.size() + added.size());
    size_t next_base = 0;
    std::set<std::string> found;
    for (size_t i = 0; i < book.size(); ++i) {
        if (i > 0) {
            EXPECT_LE(CompareNames(book[i - 1].name, book[i].name), 0) << "out of order at " << i;
        }
        if (next_base < base.size() && std::memcmp(&book[i], &base[next_base], sizeof(DATAREC)) == 0) {
            ++next_base;
        } else {
            found.insert(Name(book[i]));
        }
    }
    EXPECT_EQ(next_base, base.size()) << "records of the book before were lost";
    EXPECT_EQ(found, added);
}

// A's view is stale: B put a record ahead of the one A shows, so A's record
// number now names the record before it.
TEST(TwoPrograms, AStaleDeleteRemovesTheRecordShownAndNoOther) {
    ASSERT_TRUE(std::filesystem::exists(ProgramPath()));
    TempDir dir;
    WriteBook(dir / "TALVERO.DAT", {Record("Ann"), Record("Bob"), Record("Cy"), Record("Dee")});
    WriteFile(dir / "TALVERO.CFG", ConfigBytes(1));
    RealProgram a(dir.path()), b(dir.path());
    ASSERT_TRUE(a.WaitUntilDrawn());
    ASSERT_TRUE(b.WaitUntilDrawn());
    a.ClearOutput();
    a.Type(kPgDn + kPgDn);
    ASSERT_TRUE(a.Pump(5000, "Cy"));
    b.Type(kF1 + "Abe" + kF5);
    ASSERT_TRUE(WaitForCount(a, b, dir / "TALVERO.DAT", 5));
    a.Type(kF3 + "y");
    ASSERT_TRUE(WaitForCount(a, b, dir / "TALVERO.DAT", 4));
    std::vector<std::string> names;
    for (const DATAREC &r : ReadBook(dir / "TALVERO.DAT")) names.push_back(Name(r));
    EXPECT_EQ(names, (std::vector<std::string>{"Abe", "Ann", "Bob", "Dee"}));
    EXPECT_EQ(Quit(a), "0");
    EXPECT_EQ(Quit(b), "0");
}

}  // namespace
