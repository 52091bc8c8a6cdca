// The far end's file name as it is allowed to land in the download folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>
#include <string>
#include <vector>

#include "dialler/downloads.h"
#include "support/harness.h"
#include "talvero.h"

namespace {

// Checks how a name sent by the far end becomes a file in the download folder. SafeName reduces it
// to a plain name or refuses it, LandingName then picks a form that neither the program nor the
// folder has, and MoveDownloads is tried on a real folder with files as rz leaves them. SafeName
// and LandingName return 0 with the name in the caller's buffer, or 1 when they give none.
TEST(SafeName, FarEndNamesLandAsPlainNamesOrAreRefused) {
    const std::string long_name = std::string(300, 'a') + ".zip";
    // What follows the last slash or backslash counts, leading blanks and dots go, and control
    // bytes turn into underscores; a name with nothing left is refused. The long name is cut to
    // 100 characters though the buffer holds 127, and the cut is made before the extension: 96 +
    // 4.
    struct Case {
        std::string far;
        std::string safe;  // empty: refused
    } cases[] = {
        {"notes.txt", "notes.txt"},
        {"../../etc/x", "x"},
        {"/tmp/x", "x"},
        {"dir\\sub\\file.bin", "file.bin"},
        {".bashrc", "bashrc"},
        {"...", ""},
        {"a/", ""},
        {"e\x1b[2Jsc.txt", "e_[2Jsc.txt"},
        {"tab\there\x7f", "tab_here_"},
        {long_name, std::string(96, 'a') + ".zip"},
        {"  .x", "x"},
    };
    for (const Case &c : cases) {
        char out[128];
        int rc = SafeName(c.far.c_str(), out, sizeof out);
        if (c.safe.empty()) {
            EXPECT_EQ(rc, 1) << c.far;
        } else {
            EXPECT_EQ(rc, 0) << c.far;
            EXPECT_EQ(std::string(out), c.safe) << c.far;
            EXPECT_EQ(std::strchr(out, '/'), nullptr) << c.far;
        }
    }
}

TEST(SafeName, ACutNameNeverBeginsWithItsExtensionsDot) {
    // Room for eight characters. ".efghijk" would fill all of them and leave no stem, so that name
    // is simply cut at its end; ".z" takes two and leaves six for the stem.
    char out[9];
    ASSERT_EQ(SafeName("abcd.efghijk", out, sizeof out), 0);
    EXPECT_EQ(std::string(out), "abcd.efg");
    ASSERT_EQ(SafeName("abcdefghij.z", out, sizeof out), 0);
    EXPECT_EQ(std::string(out), "abcdef.z");
}

// A folder that has the names in `names`, in the case given.
int TakenIn(const char *name, void *context) {
    // Compares case for case. The context must be the vector of names handed to LandingName beside
    // this function.
    for (const std::string &n : *static_cast<std::vector<std::string> *>(context))
        if (n == name) return 1;
    return 0;
}

TEST(LandingName, NeverTheProgramsFilesInAnyCaseNorANameTheFolderHas) {
    // The list of books ends with a null pointer. The number goes before the suffix, as in
    // notes.txt.1.part, and counts up until a name is free. With .part added, talvero.dat is no
    // longer the program's name and needs no number.
    const char *const books[] = {"MYBOOK.DAT", nullptr};
    struct Case {
        const char *safe, *suffix;
        std::vector<std::string> folder;
        const char *landed;
    } cases[] = {
        {"notes.txt", "", {}, "notes.txt"},
        {"notes.txt", "", {"notes.txt", "notes.txt.1"}, "notes.txt.2"},
        {"notes.txt", ".part", {"notes.txt.part"}, "notes.txt.1.part"},
        {"talvero.dat", "", {}, "talvero.dat.1"},
        {"Talvero.Cfg", "", {}, "Talvero.Cfg.1"},
        {"special.dat", "", {}, "special.dat.1"},
        {"TALVERO.POS", "", {}, "TALVERO.POS.1"},
        {"talvero.$$$", "", {}, "talvero.$$$.1"},
        {"mybook.dat", "", {"mybook.dat.1"}, "mybook.dat.2"},
        {"talvero.dat", ".part", {}, "talvero.dat.part"},
        {"TALVERO", "", {}, "TALVERO"},
    };
    for (Case &c : cases) {
        char out[64];
        ASSERT_EQ(LandingName(c.safe, c.suffix, books, TakenIn, &c.folder, out, sizeof out), 0) << c.safe;
        EXPECT_STREQ(out, c.landed) << c.safe;
    }
    char small[8];
    // Nine characters and the closing NUL do not fit in eight bytes: the name is refused, not cut.
    EXPECT_EQ(LandingName("notes.txt", "", books, nullptr, nullptr, small, sizeof small), 1);
    EXPECT_EQ(ProgramsFile("talvero.dat", nullptr), 1);
    EXPECT_EQ(ProgramsFile("TALVERO.DAT.1", nullptr), 0);
    EXPECT_EQ(ProgramsFile("", books), 0);
}

// What rz wrote lands in the folder under names the folder and the program
// do not have, also the regular book's while the special one is shown; the
// file that broke off keeps its mark; rz's folder goes.
TEST(MoveDownloads, LandsBesideTheFolderAndTheProgramsFilesInAnyCase) {
    testing_support::TempDir dir;
    testing_support::ResetSystemState();
    testing_support::WriteFile(dir / "TALVERO.CFG", testing_support::ConfigBytes(1, "ATDT", "ATH0", "ATZ", "MYBOOK.DAT"));
    testing_support::WriteFile(dir / "Notes.txt", "the folder's own");
    // MoveDownloads is not given these two paths; they reach it as globals, which is why the test
    // resets the system state before and after.
    std::snprintf(cfg_file_path, sizeof cfg_file_path, "%s", (dir / "TALVERO.CFG").c_str());
    std::snprintf(data_file_path, sizeof data_file_path, "%s", (dir / "SPECIAL.DAT").c_str());
    std::filesystem::path work = dir / ".talvero-rz.work";
    std::filesystem::create_directory(work);
    // Each file holds its own name, so the contents show later which download landed where.
    // Neither MYBOOK.DAT nor SPECIAL.DAT exists in the folder: those names are avoided because
    // they are the program's.
    for (const char *name : {"mybook.dat", "notes.txt", "Special.Dat", "big.bin"})
        testing_support::WriteFile(work / name, name);

    char landed[128];
    MoveDownloads(work.c_str(), dir.path().c_str(), 0, "big.bin", landed, sizeof landed);
    EXPECT_FALSE(std::filesystem::exists(work));
    EXPECT_EQ(testing_support::ReadFile(dir / "Notes.txt"), "the folder's own");
    for (const auto &[name, from] : std::vector<std::pair<std::string, std::string>>{
             {"mybook.dat.1", "mybook.dat"}, {"notes.txt.1", "notes.txt"}, {"Special.Dat.1", "Special.Dat"},
             {"big.bin.part", "big.bin"}})
        EXPECT_EQ(testing_support::ReadFile(dir / name), from) << name;
    int files = 0;
    for (const auto &entry : std::filesystem::directory_iterator(dir.path())) files += entry.is_regular_file();
    EXPECT_EQ(files, 6) << "TALVERO.CFG, Notes.txt and the four downloads";
    EXPECT_NE(std::string(landed), "");
    testing_support::ResetSystemState();
}

}  // namespace
