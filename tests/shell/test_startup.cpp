// Start-up, the display check, the main loop's keys and the way out.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "pc/bios/memory.h"
#include "pc/bios/video.h"
#include "screen/keys.h"
#include "support/harness.h"

using namespace testing_support;

namespace {

std::string ShownName() { return Text(5, 30, 12); }

TEST(Startup, FortyColumnModesOnlyWriteTheMessageAndEndWith10) {
    for (uint8_t mode : {0, 1}) {
        Program p(mode);
        EXPECT_EQ(p.Run(), 10);
        EXPECT_EQ(p.host.stdout_text(), "\n80 x 25 character display required\n");
        EXPECT_EQ(pc::display().mode, mode);
        EXPECT_EQ(Cell(4, 15), 0x0720) << "the screen is not touched";
        EXPECT_TRUE(std::filesystem::is_empty(p.dir.path())) << "no file is made";
    }
}

TEST(Startup, EveryOtherModeRunsInTextAndIsRestoredOnlyWhenItWasChanged) {
    for (int m = 2; m <= 255; ++m) {
        uint8_t mode = static_cast<uint8_t>(m);
        Program p(mode);
        bool text_mode = mode == 2 || mode == 3 || mode == 7;
        uint8_t running_mode = 0;
        p.host.then([&] {
            running_mode = pc::display().mode;
            EXPECT_EQ(Text(19, 19, 3), "QAX") << "mode " << m;
        }).key(KEY_ESC);
        ASSERT_EQ(p.Run(), 0) << "mode " << m;
        EXPECT_EQ(running_mode, text_mode ? mode : 3) << "mode " << m;
        EXPECT_EQ(pc::display().mode, mode) << "mode " << m;
        if (text_mode)
            EXPECT_EQ(Text(19, 19, 3), "QAX") << "the working screen stays after the end, mode " << m;
        else
            EXPECT_EQ(pc::display().cells[19 * 80 + 19], 0x0720) << "setting the mode again clears, mode " << m;
        EXPECT_EQ(pc::display().cursor_row, 19);
        EXPECT_EQ(pc::display().cursor_col, 0);
    }
}

TEST(Startup, EscAndF10EndAtOnceWithoutTouchingTheBook) {
    for (uint16_t key : {KEY_ESC, KEY_F10}) {
        Program p;
        WriteBook(p.File("TALVERO.DAT"), {Record("Ann"), Record("Bob")});
        std::string before = ReadFile(p.File("TALVERO.DAT"));
        p.host.key(key);
        EXPECT_EQ(p.Run(), 0);
        EXPECT_EQ(ReadFile(p.File("TALVERO.DAT")), before);
        EXPECT_EQ(p.host.steps_left(), 0u);
    }
}

TEST(Startup, AllocationFailuresReportAndEndWith10) {
    const char *messages[] = {"newrec", "currec", "nullrec", "data_chunk", "setup"};
    for (int n = 1; n <= 5; ++n) {
        Program p;
        p.at_start = [n] { pc::mem_fail_allocation(n); };
        EXPECT_EQ(p.Run({"/R"}), 10);
        std::string expected = std::string("Memory allocation error: ") + messages[n - 1];
        // Written on the bottom row; its line end scrolls it up one.
        EXPECT_EQ(Text(23, 0, static_cast<int>(expected.size())), expected);
        EXPECT_FALSE(std::filesystem::exists(p.File("TALVERO.POS"))) << "no position without a configuration";
        EXPECT_EQ(pc::display().cursor_row, 19);
    }
}

TEST(Startup, FilesLieBesideTheProgramWhateverItsName) {
    for (const char *name : {"talvero", "PhoneBook"}) {
        Program p;
        p.program_name = name;
        p.host.key(KEY_ESC);
        EXPECT_EQ(p.Run(), 0);
        EXPECT_TRUE(std::filesystem::exists(p.File("TALVERO.CFG"))) << name;
        EXPECT_TRUE(std::filesystem::exists(p.File("TALVERO.DAT"))) << name;
    }
}

TEST(Startup, AProgramPathWithoutASlashUsesTheCurrentDirectory) {
    Program p;
    p.program_name = "talvero";
    auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(p.dir.path());
    p.program_name = "";  // an empty program path too
    p.host.key(KEY_ESC);
    EXPECT_EQ(p.Run(), 0);
    std::filesystem::current_path(cwd);
    EXPECT_TRUE(std::filesystem::exists(p.File("TALVERO.CFG")));
}

TEST(Startup, ADirectoryTooLongForThePathsOpensNothing) {
    Program p;
    std::filesystem::path deep = p.dir.path();
    while (deep.string().size() < 140) deep /= "dddddddddddddddddddd";
    std::filesystem::create_directories(deep);
    p.program_name = (deep / "talvero").string();
    p.host.then([&] { EXPECT_EQ(ShownName(), std::string(12, ' ')); }).key(KEY_ESC);
    EXPECT_EQ(p.Run(), 0);
    for (auto &entry : std::filesystem::recursive_directory_iterator(p.dir.path()))
        EXPECT_TRUE(entry.is_directory()) << entry.path();
}

TEST(Startup, TheSwitchIsTakenFromArgumentsOnlyInAnyCase) {
    struct Case { std::vector<std::string> args; bool remembers; };
    const Case cases[] = {
        {{"/R"}, true}, {{"/r"}, true}, {{"/rx"}, true}, {{"a/r"}, true}, {{"x", "x/ry"}, true},
        {{"/x"}, false}, {{"r"}, false}, {{}, false},
    };
    for (const Case &c : cases) {
        Program p;
        p.host.key(KEY_ESC);
        EXPECT_EQ(p.Run(c.args), 0);
        EXPECT_EQ(std::filesystem::exists(p.File("TALVERO.POS")), c.remembers)
            << (c.args.empty() ? "(none)" : c.args.back());
    }
    // A program path of its own with "/r" in it does not turn the switch on.
    Program p;
    std::filesystem::create_directory(p.File("run"));
    p.program_name = (p.File("run") / "talvero").string();
    p.host.key(KEY_ESC);
    EXPECT_EQ(p.Run(), 0);
    EXPECT_FALSE(std::filesystem::exists(p.File("run") / "TALVERO.POS"));
}

TEST(MainLoop, MovementKeysAndIgnoredKeys) {
    Program p;
    WriteBook(p.File("TALVERO.DAT"), {Record("Ann"), Record("Bob"), Record("Cy")});
    struct Step { uint16_t key; const char *shown; };
    const Step steps[] = {
        {KEY_PGDN, "Bob"}, {KEY_ENTER, "Cy"}, {KEY_PLUS, "Ann"}, {KEY_GREY_PLUS, "Bob"},
        {KEY_PGUP, "Ann"}, {KEY_BACKSPACE, "Cy"}, {KEY_MINUS, "Bob"}, {KEY_GREY_MINUS, "Ann"},
        {KEY_END, "Cy"}, {KEY_HOME, "Ann"}, {KEY_END, "Cy"},
        // Not bound: the record is only drawn again.
        {KEY_F5, "Cy"}, {0x1E61, "Cy"}, {0x5400, "Cy"}, {0x0F00, "Cy"}, {0x2308, "Cy"}, {0x4838, "Cy"},
    };
    p.host.then([] { EXPECT_EQ(ShownName().substr(0, 3), "Ann"); });
    for (const Step &s : steps) {
        p.host.key(s.key).then([s] {
            std::string shown = s.shown;
            EXPECT_EQ(ShownName(), shown + std::string(12 - shown.size(), ' ')) << "after key " << std::hex << s.key;
        });
    }
    p.host.key(KEY_ESC);
    EXPECT_EQ(p.Run(), 0);
}

TEST(MainLoop, LostInputEndsTheProgramLikeTheWayOut) {
    Program p;
    WriteBook(p.File("TALVERO.DAT"), {Record("Ann"), Record("Bob")});
    p.host.key(KEY_PGDN).lose_input();
    EXPECT_EQ(p.Run({"/R"}), 0);
    EXPECT_EQ(ReadFile(p.File("TALVERO.POS")), std::string("\x01\x00", 2));
}

}  // namespace
