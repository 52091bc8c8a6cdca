// Something other than a regular file under one of the program's file names,
// and a book the user may read but not write.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "book_ops.h"

using namespace testing_support;

namespace {

enum class Kind { fifo, fifo_with_reader, directory, socket };

// Makes the node; for a FIFO with a reader, returns the reading end, which
// would receive anything the program wrote through the name.
int MakeNode(const std::filesystem::path &path, Kind kind) {
    switch (kind) {
    case Kind::fifo: EXPECT_EQ(::mkfifo(path.c_str(), 0666), 0); return -1;
    case Kind::fifo_with_reader:
        EXPECT_EQ(::mkfifo(path.c_str(), 0666), 0);
        return ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    case Kind::directory: std::filesystem::create_directory(path); return -1;
    case Kind::socket: {
        int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        EXPECT_EQ(::bind(s, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0) << path;
        return s;
    }
    }
    return -1;
}

bool StillThere(const std::filesystem::path &path, Kind kind) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return false;
    switch (kind) {
    case Kind::fifo:
    case Kind::fifo_with_reader: return S_ISFIFO(st.st_mode);
    case Kind::directory: return S_ISDIR(st.st_mode);
    case Kind::socket: return S_ISSOCK(st.st_mode);
    }
    return false;
}

// A save into the book, the setup screen's write, a save into the special
// book and, with /R, the position at the end: each name in its turn is not a
// file. The program never hangs, never writes through the name, and says what
// the failed open of that file says.
TEST(OddFiles, NoOpenHangsOrWritesAndEachTellsItsOpenFailure) {
    struct Case { const char *name; std::set<std::string> messages; };
    const Case cases[] = {
        {"TALVERO.CFG", {"Unable to open file TALVERO.CFG"}},
        {"TALVERO.DAT", {"Unable to open the data file"}},
        {"SPECIAL.DAT", {"Unable to open the data file"}},
        {"TALVERO.POS", {}},
        {"TALVERO.$$$", {"Unable to open the temp file", "Unable to write to TALVERO.CFG"}},
    };
    for (Kind kind : {Kind::fifo, Kind::fifo_with_reader, Kind::directory, Kind::socket}) {
        for (const Case &c : cases) {
            std::string what = std::string(c.name) + " kind " + std::to_string(static_cast<int>(kind));
            Program p;
            if (std::string(c.name) != "TALVERO.DAT") WriteBook(p.File("TALVERO.DAT"), {Record("Ann")});
            if (std::string(c.name) != "SPECIAL.DAT") WriteBook(p.File("SPECIAL.DAT"), {Record("Sam")});
            if (std::string(c.name) != "TALVERO.CFG") WriteFile(p.File("TALVERO.CFG"), ConfigBytes(1));
            int node = MakeNode(p.File(c.name), kind);
            Seen seen;
            seen.Watch(p);
            p.host.key(KEY_F1).type("Zed").key(KEY_F5);
            p.host.keys({KEY_F6, KEY_F5});
            p.host.key(KEY_ALT_S).key(KEY_F1).type("Yan").key(KEY_F5).key(KEY_ALT_R);
            p.host.key(KEY_ESC);
            EXPECT_EQ(p.Run({"/R"}), 0) << what;
            EXPECT_EQ(seen.messages, c.messages) << what;
            EXPECT_TRUE(StillThere(p.File(c.name), kind)) << what;
            if (kind == Kind::fifo_with_reader) {
                char byte;
                EXPECT_LT(::read(node, &byte, 1), 1) << what << ": written into";
            }
            if (node >= 0) ::close(node);
        }
    }
}

}  // namespace

namespace {

constexpr uid_t kNobody = 65534;

// The program run as another user, who may read the book but not write it:
// shown, browsed and searched; a save, an edit and a delete each say that the
// book cannot be opened, and the book stays byte for byte.
TEST(ReadOnlyBook, IsShownBrowsedAndSearchedButNeverChanged) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the program as the user nobody";
    struct Case { const char *what; mode_t folder; mode_t book; uid_t book_owner; };
    const Case cases[] = {
        {"another user's book in a folder the user may not write", 0755, 0644, 0},
        {"the user's own book of mode 0444 in a folder the user may write", 0777, 0444, kNobody},
    };
    const std::vector<DATAREC> book = {Record("Ann", "", "", "", "555-1"), Record("Bob"), Record("Cy", "Oak Lane")};
    for (const Case &c : cases) {
        Program p;
        WriteBook(p.File("TALVERO.DAT"), book);
        WriteFile(p.File("TALVERO.CFG"), ConfigBytes(1));
        ASSERT_EQ(::chown(p.File("TALVERO.DAT").c_str(), c.book_owner, c.book_owner), 0);
        ASSERT_EQ(::chmod(p.File("TALVERO.DAT").c_str(), c.book), 0);
        ASSERT_EQ(::chmod(p.File("TALVERO.CFG").c_str(), 0644), 0);
        ASSERT_EQ(::chmod(p.dir.path().c_str(), c.folder), 0);
        std::string before = ReadFile(p.File("TALVERO.DAT"));
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) _exit(3);
            Seen seen;
            seen.Watch(p);
            p.host.then([] { EXPECT_EQ(Text(5, 30, 3), "Ann"); });
            p.host.key(KEY_END).then([] { EXPECT_EQ(Text(5, 30, 2), "Cy"); });
            p.host.key(KEY_HOME).key(KEY_F4).type("oak").key(KEY_ENTER).then([] {
                EXPECT_EQ(Text(5, 30, 2), "Cy");
                EXPECT_EQ(cur_rec_num, 2);
            }).key(KEY_ESC);
            p.host.key(KEY_F1).type("Dee").key(KEY_F5);
            p.host.key(KEY_HOME).key(KEY_F2).type("x").key(KEY_F5).then([] { EXPECT_EQ(Text(5, 30, 4), "Ann "); });
            p.host.keys({KEY_F3, KEY_Y}).key(KEY_ESC);
            EXPECT_EQ(p.Run(), 0);
            EXPECT_EQ(seen.messages, std::set<std::string>{"Unable to open the data file"});
            _exit(::testing::Test::HasFailure() ? 1 : 0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << c.what;
        EXPECT_EQ(WEXITSTATUS(status), 0) << c.what << " (3: cannot become nobody)";
        EXPECT_EQ(ReadFile(p.File("TALVERO.DAT")), before) << c.what;
        EXPECT_FALSE(std::filesystem::exists(p.File("TALVERO.$$$"))) << c.what;
    }
}

}  // namespace
