// The program's files as symbolic links to files elsewhere, as a book kept in
// a synced or shared folder is: every rewrite replaces the file the link
// leads to, in that file's folder and under that folder's lock, and the link
// stays; a link that leads nowhere is a file that cannot be opened.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "real_program.h"
#include "records/record.h"
#include "screen/keys.h"
#include "book_ops.h"
#include "support/harness.h"

using namespace testing_support;

namespace {

bool IsLinkTo(const std::filesystem::path &link, const std::filesystem::path &target) {
    return std::filesystem::is_symlink(link) && std::filesystem::read_symlink(link) == target;
}

std::vector<std::string> Names(const std::filesystem::path &book) {
    std::vector<std::string> names;
    for (const DATAREC &r : ReadBook(book)) names.push_back(Name(r));
    return names;
}

bool NoTempFile(const std::filesystem::path &dir) {
    for (auto &e : std::filesystem::directory_iterator(dir))
        if (e.path().extension() == ".$$$") return false;
    return true;
}

// Save, edit and delete through a linked TALVERO.DAT (with a relative link
// and with an absolute one), and through a linked SPECIAL.DAT; the setup
// screen's save through a linked TALVERO.CFG, and with /R the position
// through a linked TALVERO.POS.
TEST(Links, EveryRewriteReplacesTheTargetAndKeepsTheLink) {
    for (bool relative : {false, true}) {
        Program p;
        TempDir elsewhere;
        std::filesystem::create_directory(elsewhere / "sub");
        const std::filesystem::path book = elsewhere / "sub" / "real.dat", special = elsewhere / "sp.dat",
                                    cfg = elsewhere / "set.cfg", pos = elsewhere / "place.pos";
        WriteBook(book, {Record("Ann"), Record("Cy")});
        WriteBook(special, {Record("Sam")});
        WriteFile(cfg, ConfigBytes(1));
        WriteFile(pos, std::string("\x01\x00", 2));
        struct Link { const char *name; std::filesystem::path target; };
        const Link links[] = {{"TALVERO.DAT", book}, {"SPECIAL.DAT", special}, {"TALVERO.CFG", cfg},
                              {"TALVERO.POS", pos}};
        for (const Link &l : links) {
            std::filesystem::path to = relative ? std::filesystem::relative(l.target, p.dir.path()) : l.target;
            std::filesystem::create_symlink(to, p.File(l.name));
        }
        Seen seen;
        seen.Watch(p);
        p.host.then([] { EXPECT_EQ(Text(5, 30, 2), "Cy") << "the stored position"; });
        p.host.key(KEY_F1).type("Bea").key(KEY_F5).then([&] {
            EXPECT_EQ(Names(book), (std::vector<std::string>{"Ann", "Bea", "Cy"}));
        });
        p.host.key(KEY_HOME).key(KEY_F2).key(KEY_END).type("n").key(KEY_F5).then([&] {
            EXPECT_EQ(Names(book), (std::vector<std::string>{"Annn", "Bea", "Cy"}));
        });
        p.host.key(KEY_END).keys({KEY_F3, KEY_Y}).then([&] {
            EXPECT_EQ(Names(book), (std::vector<std::string>{"Annn", "Bea"}));
        });
        p.host.key(KEY_ALT_S).key(KEY_F1).type("Tom").key(KEY_F5).key(KEY_ALT_R).then([&] {
            EXPECT_EQ(Names(special), (std::vector<std::string>{"Sam", "Tom"}));
        });
        p.host.keys({KEY_F6, KEY_DOWN, KEY_END}).type("9").key(KEY_F5);
        p.host.key(KEY_HOME).key(KEY_ESC);
        EXPECT_EQ(p.Run({"/R"}), 0);
        EXPECT_EQ(seen.messages, std::set<std::string>{});
        EXPECT_EQ(ReadFile(cfg), ConfigBytes(1, "ATDT9", "ATH0", "ATZ", "TALVERO.DAT"));
        EXPECT_EQ(ReadFile(pos), std::string("\x00\x00", 2));
        for (const Link &l : links) {
            std::filesystem::path to = relative ? std::filesystem::relative(l.target, p.dir.path()) : l.target;
            EXPECT_TRUE(IsLinkTo(p.File(l.name), to)) << l.name << " is no longer the link";
        }
        EXPECT_TRUE(NoTempFile(p.dir.path()));
        EXPECT_TRUE(NoTempFile(elsewhere.path()));
        EXPECT_TRUE(NoTempFile(elsewhere / "sub"));
    }
}

// The lock of a rewrite through a link is the target folder's, which a
// program working on the target directly takes too.
TEST(Links, TheLockIsTheTargetFoldersLock) {
    Program p;
    TempDir elsewhere;
    WriteBook(elsewhere / "real.dat", {Record("Ann")});
    std::filesystem::create_symlink(elsewhere / "real.dat", p.File("TALVERO.DAT"));
    Seen seen;
    seen.Watch(p);
    int folder = -1;
    p.host.then([&] {
        folder = ::open(elsewhere.path().c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_EQ(::flock(folder, LOCK_EX), 0);
    });
    p.host.key(KEY_F1).type("Bea").key(KEY_F5).then([&] {
        EXPECT_EQ(seen.messages.count("Unable to lock the data file"), 1u);
        ::close(folder);
        // The link's own folder locked instead does not stand in the way.
        folder = ::open(p.dir.path().c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_EQ(::flock(folder, LOCK_EX), 0);
    });
    p.host.key(KEY_F1).type("Cy").key(KEY_F5).then([&] { ::close(folder); }).key(KEY_ESC);
    EXPECT_EQ(p.Run(), 0);
    EXPECT_EQ(Names(elsewhere / "real.dat"), (std::vector<std::string>{"Ann", "Cy"}));
}

// A link that leads nowhere, to a FIFO, or to a file of the temp file's own
// name: each counts as a file that cannot be opened, and nothing is made or
// written where it leads.
TEST(Links, ALinkToNothingOrToNoFileIsAFileThatCannotBeOpened) {
    struct Case { const char *name; const char *target; std::set<std::string> messages; };
    const Case cases[] = {
        {"TALVERO.DAT", "gone.dat", {"Unable to open the data file"}},
        {"TALVERO.DAT", "fifo", {"Unable to open the data file"}},
        {"TALVERO.DAT", "TALVERO.$$$", {"Unable to open the temp file"}},
        {"SPECIAL.DAT", "gone.dat", {"Unable to open the data file"}},
        {"TALVERO.CFG", "gone.cfg", {"Unable to open file TALVERO.CFG"}},
        {"TALVERO.CFG", "fifo", {"Unable to open file TALVERO.CFG"}},
        {"TALVERO.POS", "gone.pos", {}},
        {"TALVERO.POS", "fifo", {}},
    };
    for (const Case &c : cases) {
        std::string what = std::string(c.name) + " -> " + c.target;
        Program p;
        TempDir elsewhere;
        std::filesystem::path target = elsewhere / c.target;
        if (std::string(c.target) == "fifo") {
            ASSERT_EQ(::mkfifo(target.c_str(), 0666), 0);
        }
        if (std::string(c.target) == "TALVERO.$$$") WriteBook(target, {Record("Ann")});
        std::string before = std::filesystem::exists(target) && std::string(c.target) != "fifo" ? ReadFile(target) : "";
        std::filesystem::create_symlink(target, p.File(c.name));
        if (std::string(c.name) != "TALVERO.DAT") WriteBook(p.File("TALVERO.DAT"), {Record("Ann")});
        if (std::string(c.name) != "TALVERO.CFG") WriteFile(p.File("TALVERO.CFG"), ConfigBytes(1));
        Seen seen;
        seen.Watch(p);
        p.host.key(KEY_F1).type("Zed").key(KEY_F5);
        p.host.keys({KEY_F6, KEY_F5});
        p.host.key(KEY_ALT_S).key(KEY_F1).type("Yan").key(KEY_F5).key(KEY_ALT_R);
        p.host.key(KEY_ESC);
        EXPECT_EQ(p.Run({"/R"}), 0) << what;
        EXPECT_EQ(seen.messages, c.messages) << what;
        EXPECT_TRUE(IsLinkTo(p.File(c.name), target)) << what;
        if (std::string(c.target) == "fifo") {
            struct stat st;
            EXPECT_TRUE(::lstat(target.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) << what;
        } else if (std::string(c.target) == "TALVERO.$$$") {
            EXPECT_EQ(ReadFile(target), before) << what;
        } else {
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(target))) << what << ": made";
        }
        EXPECT_TRUE(NoTempFile(p.dir.path())) << what;
    }
}

std::string Quit(RealProgram &p) {
    p.Type("\x1b");
    int status = p.Reap();
    return WIFEXITED(status) ? std::to_string(WEXITSTATUS(status)) : "signal";
}

// One program's book is a link to another's, in the other program's folder:
// both save at once, round after round, and every record lands.
TEST(Links, TwoProgramsThroughTheLinkAndTheTargetBothLand) {
    ASSERT_TRUE(std::filesystem::exists(ProgramPath()));
    TempDir a_dir, b_dir;
    std::vector<DATAREC> base = NumberedBook(3000);
    const std::filesystem::path book = b_dir / "SHARED.DAT";
    WriteBook(book, base);
    WriteFile(b_dir / "TALVERO.CFG", ConfigBytes(1, "ATDT", "ATH0", "ATZ", "SHARED.DAT"));
    WriteFile(a_dir / "TALVERO.CFG", ConfigBytes(1));
    std::filesystem::create_symlink(book, a_dir / "TALVERO.DAT");
    RealProgram a(a_dir.path()), b(b_dir.path());
    ASSERT_TRUE(a.WaitUntilDrawn());
    ASSERT_TRUE(b.WaitUntilDrawn());
    size_t added = 0;
    for (int r = 0; r < 12; ++r) {
        char name_a[16], name_b[16];
        std::snprintf(name_a, sizeof name_a, "Person %05da", (r * 137) % 3000);
        std::snprintf(name_b, sizeof name_b, "Person %05db", (r * 731) % 3000);
        a.Type(kF1 + name_a);
        b.Type(kF1 + name_b);
        a.Pump(20);
        b.Pump(20);
        a.Type(kF5);
        b.Type(kF5);
        added += 2;
        bool landed = false;
        for (int i = 0; i < 1000 && !landed; ++i) {
            landed = std::filesystem::file_size(book) == (base.size() + added) * sizeof(DATAREC);
            a.Pump(5);
            b.Pump(5);
        }
        ASSERT_TRUE(landed) << "round " << r << ": the book holds "
                            << std::filesystem::file_size(book) / sizeof(DATAREC) << " records";
    }
    EXPECT_EQ(Quit(a), "0");
    EXPECT_EQ(Quit(b), "0");
    EXPECT_TRUE(IsLinkTo(a_dir / "TALVERO.DAT", book));
    std::vector<DATAREC> records = ReadBook(book);
    ASSERT_EQ(records.size(), base.size() + added);
    for (size_t i = 1; i < records.size(); ++i) EXPECT_LE(CompareNames(records[i - 1].name, records[i].name), 0);
    EXPECT_TRUE(NoTempFile(a_dir.path()));
    EXPECT_TRUE(NoTempFile(b_dir.path()));
}

}  // namespace

namespace {

constexpr uid_t kNobody = 65534;

// TALVERO.CFG links to a file the user may write in a folder the user may
// not: the setup screen's save cannot put its temp file beside it, says so,
// and leaves the file and the link as they were.
TEST(Links, ALinkedConfigurationInAFolderThatCannotBeWrittenIsNotSaved) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the program as the user nobody";
    Program p;
    TempDir elsewhere;
    const std::filesystem::path cfg = elsewhere / "set.cfg";
    WriteFile(cfg, ConfigBytes(1));
    ASSERT_EQ(::chmod(cfg.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(elsewhere.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(p.dir.path().c_str(), 0777), 0);
    std::filesystem::create_symlink(cfg, p.File("TALVERO.CFG"));
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) _exit(3);
        Seen seen;
        seen.Watch(p);
        p.host.keys({KEY_F6, KEY_DOWN, KEY_END}).type("9").key(KEY_F5).key(KEY_ESC);
        EXPECT_EQ(p.Run(), 0);
        EXPECT_EQ(seen.messages, std::set<std::string>{"Unable to write to TALVERO.CFG"});
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: cannot become nobody";
    EXPECT_EQ(ReadFile(cfg), ConfigBytes(1));
    EXPECT_TRUE(IsLinkTo(p.File("TALVERO.CFG"), cfg));
}

}  // namespace
