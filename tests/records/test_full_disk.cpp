// The real program on a small filesystem that fills up.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cstdlib>

#include "real_program.h"
#include "screen/keys.h"
#include "support/harness.h"

using namespace testing_support;

namespace {

// A tmpfs of `size` mounted on a fresh folder for the test; unmounted after.
class SmallDisk {
public:
    explicit SmallDisk(const char *size) {
        if (::mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) == 0)
            mounted_ = true;
    }
    ~SmallDisk() {
        if (mounted_) ::umount(dir_.path().c_str());
    }
    bool mounted() const { return mounted_; }
    std::filesystem::path operator/(const std::string &name) const { return dir_ / name; }
    const std::filesystem::path &path() const { return dir_.path(); }

private:
    TempDir dir_;
    bool mounted_ = false;
};

// Takes what space is left.
void Fill(const std::filesystem::path &file) {
    FILE *f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::string block(4096, 'x');
    while (std::fwrite(block.data(), 1, block.size(), f) == block.size()) {
    }
    std::fclose(f);
}

TEST(FullDisk, AFailedSaveThenF3RemovesNoRecord) {
    SmallDisk disk("1m");
    if (!disk.mounted()) GTEST_SKIP() << "mount -t tmpfs is not permitted here (needs root and CAP_SYS_ADMIN)";
    // 1 500 records take 576 KB: the temp file of a save does not fit beside them.
    std::vector<DATAREC> base = NumberedBook(1500);
    WriteBook(disk / "TALVERO.DAT", base);
    WriteFile(disk / "TALVERO.CFG", ConfigBytes(1));
    std::string before = ReadFile(disk / "TALVERO.DAT");
    RealProgram program(disk.path());
    ASSERT_TRUE(program.WaitUntilDrawn());
    program.Type(kF1 + "Person 00700a" + kF5);
    ASSERT_TRUE(program.Pump(5000, "Unable to write to temp file")) << "the save did not fail";
    // The unsaved record is shown at the place it would have had (record 701,
    // Person 00701 in the book): the delete must not take that one.
    program.Type(kF3 + "y");
    ASSERT_TRUE(program.Pump(5000, "The record shown is not in the book"));
    program.Type("\x1b");
    int status = program.Reap();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(ReadFile(disk / "TALVERO.DAT") == before);
    EXPECT_FALSE(std::filesystem::exists(disk / "TALVERO.$$$"));
}

TEST(FullDisk, TheFirstStartLeavesNoShortConfigurationFile) {
    SmallDisk disk("256k");
    if (!disk.mounted()) GTEST_SKIP() << "mount -t tmpfs is not permitted here (needs root and CAP_SYS_ADMIN)";
    WriteBook(disk / "TALVERO.DAT", {Record("Ann")});
    Fill(disk / "filler");
    {
        RealProgram program(disk.path());
        ASSERT_TRUE(program.Pump(5000, "Unable to write to TALVERO.CFG"));
        ASSERT_TRUE(program.WaitUntilDrawn());
        program.Type("\x1b");
        program.Reap();
    }
    EXPECT_FALSE(std::filesystem::exists(disk / "TALVERO.CFG")) << "a short file would name an empty book";
    EXPECT_FALSE(std::filesystem::exists(disk / "TALVERO.$$$"));
    // With room again, the next start writes it whole and shows the book.
    std::filesystem::remove(disk / "filler");
    RealProgram program(disk.path());
    ASSERT_TRUE(program.Pump(5000, "Ann"));
    program.Type("\x1b");
    program.Reap();
    EXPECT_EQ(ReadFile(disk / "TALVERO.CFG"), ConfigBytes(1));
}

}  // namespace

namespace {

// The position at the end of a /R run on a disk without room: the file is
// the one stored before, whole, or absent when there was none; never empty.
TEST(FullDisk, ThePositionIsWrittenWholeOrNotAtAll) {
    for (bool stored : {false, true}) {
        Program p;
        if (::mount("tmpfs", p.dir.path().c_str(), "tmpfs", 0, "size=64k") != 0)
            GTEST_SKIP() << "mount -t tmpfs is not permitted here (needs root and CAP_SYS_ADMIN)";
        WriteBook(p.File("TALVERO.DAT"), NumberedBook(5));
        WriteFile(p.File("TALVERO.CFG"), ConfigBytes(1));
        if (stored) WriteFile(p.File("TALVERO.POS"), std::string("\x03\x00", 2));
        Fill(p.File("filler"));
        p.host.then([&] { EXPECT_EQ(cur_rec_num, stored ? 3 : 0); }).key(KEY_PGDN).key(KEY_ESC);
        EXPECT_EQ(p.Run({"/R"}), 0);
        if (stored)
            EXPECT_EQ(ReadFile(p.File("TALVERO.POS")), std::string("\x03\x00", 2));
        else
            EXPECT_FALSE(std::filesystem::exists(p.File("TALVERO.POS"))) << "an empty file was left";
        EXPECT_FALSE(std::filesystem::exists(p.File("TALVERO.$$$")));
        // With room again the position is written.
        std::filesystem::remove(p.File("filler"));
        p.host.key(KEY_ESC);
        EXPECT_EQ(p.Run({"/R"}), 0);
        EXPECT_EQ(ReadFile(p.File("TALVERO.POS")), std::string(stored ? "\x03\x00" : "\x00\x00", 2));
        ::umount(p.dir.path().c_str());
    }
}

}  // namespace
