// The confirmation prompt and the two information boxes, cell by cell.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "screen/keys.h"
#include "support/harness.h"

using namespace testing_support;

namespace {

const std::string kTop = "┌" + Rep("─", 48) + "┐";
const std::string kBottom = "└" + Rep("─", 48) + "┘";
const std::string kDivider = "├" + Rep("─", 48) + "┤";

// The characters of a box's body line between its sides.
std::string Inside(int row) { return Text(row, 16, 48); }

std::string Trim(const std::string &s) {
    size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

std::string Upper(std::string s) {
    for (char &c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

const std::vector<DATAREC> kBook = {Record("Ada Lovelace", "12 Analytical Row"), Record("Charles Babbage")};

TEST(AreYouSure, QuestionStandsInTheMiddleFrameLineAndOnlyItsKeysAnswer) {
    struct Case { uint16_t ask; uint16_t answer; bool deleted; };
    const Case cases[] = {
        {KEY_F3, KEY_Y, true}, {KEY_DEL, KEY_y, true}, {KEY_F3, KEY_N, false},
        {KEY_DEL, KEY_n, false}, {KEY_F3, KEY_ESC, false},
    };
    for (const Case &c : cases) {
        Program p;
        WriteBook(p.File("TALVERO.DAT"), kBook);
        auto question = [&] {
            EXPECT_EQ(Text(10, 29, 20), " Are you sure?  Y/N ");
            EXPECT_EQ(Attrs(10, 29, 20, {{0x9C, 'r'}}), Rep("r", 20));
            EXPECT_EQ(Text(10, 15, 14), "├" + Rep("─", 13)) << "the rest of the line is left alone";
            EXPECT_EQ(Text(10, 49, 16), Rep("─", 15) + "┤");
            EXPECT_EQ(Attr(10, 28), 0x1F);
            EXPECT_EQ(Attr(10, 49), 0x1F);
            EXPECT_EQ(Text(5, 30, 12), "Ada Lovelace");
        };
        p.host.key(c.ask).then(question);
        // Keys that are not answers, including F10, Enter and a Y of another key.
        p.host.keys({KEY_ENTER, KEY_F10, KEY_F3, 0x1519, 0x2C59, 0x314F, KEY_DEL, 0x3100}).then(question);
        p.host.key(c.answer).then([&] {
            EXPECT_EQ(Text(10, 15, 50), kDivider) << "the frame line is back";
            EXPECT_EQ(Attrs(10, 15, 50, {{0x1F, 'w'}, {0x1E, 'y'}}), Rep("w", 14) + Rep("y", 20) + Rep("w", 16))
                << "in yellow over the question's 20 columns";
            EXPECT_EQ(Text(5, 30, 15), c.deleted ? "Charles Babbage" : "Ada Lovelace   ");
        });
        bool still_running = false;
        p.host.then([&] { still_running = true; }).key(KEY_ESC);
        EXPECT_EQ(p.Run(), 0);
        EXPECT_TRUE(still_running) << "Esc at the question does not end the program";
        std::vector<DATAREC> expected = kBook;
        if (c.deleted) expected.erase(expected.begin());
        EXPECT_EQ(ReadFile(p.File("TALVERO.DAT")), BookBytes(expected));
    }
}

TEST(AboutBox, LayoutOverTheMiddleOfTheWorkingScreen) {
    Program p;
    WriteBook(p.File("TALVERO.DAT"), kBook);
    std::string maker_in_about;
    p.host.key(KEY_F8).then([&] {
        EXPECT_EQ(Text(10, 15, 50), kTop);
        EXPECT_EQ(Text(11, 15, 12), "│" + Rep(" ", 11));
        std::string title = Text(11, 27, 26);
        EXPECT_EQ(title.rfind("TALVERO ", 0), 0u) << title;
        EXPECT_NE(title.back(), ' ') << "the title fills its 26 columns: " << title;
        EXPECT_NE(title.find_first_of("0123456789"), std::string::npos) << "a version number";
        EXPECT_EQ(Text(11, 53, 12), Rep(" ", 11) + "│");
        for (int row : {12, 15}) EXPECT_EQ(Text(row, 15, 50), "│" + Rep(" ", 48) + "│") << row;
        for (int row : {13, 14}) {
            std::string inside = Inside(row);
            size_t left = inside.find_first_not_of(' ');
            size_t right = 47 - inside.find_last_not_of(' ');
            ASSERT_NE(left, std::string::npos) << row;
            EXPECT_LE(left > right ? left - right : right - left, 1u) << "centred: " << inside;
            EXPECT_EQ(Text(row, 15, 1) + Text(row, 64, 1), "││");
        }
        EXPECT_NE(Trim(Inside(13)).find("opyright"), std::string::npos) << Inside(13);
        maker_in_about = Trim(Inside(14));
        EXPECT_EQ(maker_in_about.size(), 28u) << maker_in_about;
        EXPECT_EQ(Text(16, 15, 50), kBottom);
        const std::map<uint8_t, char> legend = {{0x2E, 'y'}, {0x2F, 'W'}};
        for (int row = 10; row <= 16; ++row) {
            std::string expected = row == 11 ? Rep("y", 12) + Rep("W", 26) + Rep("y", 12) : Rep("y", 50);
            EXPECT_EQ(Attrs(row, 15, 50, legend), expected) << "row " << row;
        }
        // The address block and the menu bar stay visible around the box.
        EXPECT_EQ(Text(5, 30, 12), "Ada Lovelace");
        EXPECT_EQ(Text(6, 30, 17), "12 Analytical Row");
        EXPECT_EQ(Text(17, 17, 6), "F1-New");
        EXPECT_EQ(Text(19, 19, 3), "QAX");
    });
    // Any key closes the box, F10 included, and the program goes on.
    p.host.key(KEY_F10).then([&] {
        EXPECT_EQ(Text(10, 15, 50), kDivider);
        EXPECT_EQ(Text(11, 17, 5), "Notes");
        EXPECT_EQ(Text(5, 30, 12), "Ada Lovelace") << "the record is drawn again";
    });
    p.host.key(KEY_F9).then([&] {
        EXPECT_EQ(Trim(Inside(13)), maker_in_about) << "the same maker in both boxes";
        EXPECT_EQ(Text(5, 17, 28), Upper(maker_in_about));
    });
    bool still_running = false;
    p.host.key(KEY_ESC).then([&] { still_running = true; }).key(KEY_ESC);
    EXPECT_EQ(p.Run(), 0);
    EXPECT_TRUE(still_running) << "Esc and F10 only close a box";
}

TEST(MakerBox, LayoutOverTheWholeWorkingScreen) {
    Program p;
    WriteBook(p.File("TALVERO.DAT"), kBook);
    p.host.key(KEY_F9).then([&] {
        EXPECT_EQ(Text(4, 15, 50), kTop);
        for (int row : {5, 6}) {
            EXPECT_EQ(Text(row, 15, 2), "│ ");
            EXPECT_EQ(Text(row, 45, 20), Rep(" ", 19) + "│");
        }
        std::string name = Text(5, 17, 28);
        EXPECT_EQ(name, Upper(name)) << "in capitals";
        EXPECT_NE(name.front(), ' ');
        EXPECT_NE(name.back(), ' ');
        EXPECT_EQ(Text(6, 17, 28), Rep("-", 28));
        std::vector<int> text_rows = {7, 8, 9, 10, 11, 13, 14, 15, 16};
        for (int row : text_rows) {
            EXPECT_EQ(Text(row, 15, 6), "│     ") << row;
            EXPECT_NE(Text(row, 21, 1), " ") << "text starts at column 21, row " << row;
            EXPECT_EQ(Text(row, 64, 1), "│") << row;
        }
        EXPECT_EQ(Text(12, 15, 50), "│" + Rep(" ", 48) + "│");
        EXPECT_EQ(Upper(Trim(Text(13, 16, 48))), name) << "the address starts with the maker's name";
        EXPECT_NE(Text(16, 21, 43).find("555"), std::string::npos) << "a fictional telephone number";
        EXPECT_EQ(Text(17, 15, 50), kBottom);
        const std::map<uint8_t, char> legend = {{0x4E, 'y'}, {0x4F, 'W'}};
        for (int row = 4; row <= 17; ++row) {
            std::string expected = row == 5 || row == 6 ? "yy" + Rep("W", 28) + Rep("y", 20) : Rep("y", 50);
            EXPECT_EQ(Attrs(row, 15, 50, legend), expected) << "row " << row;
        }
        EXPECT_EQ(Text(18, 17, 8), "F6-Setup") << "the menu's last rows stay";
    });
    p.host.key('x' | 0x2D00).then([&] {
        EXPECT_EQ(Text(4, 15, 50), kTop);
        EXPECT_EQ(Text(5, 17, 12), "       Name:");
        EXPECT_EQ(Attr(4, 15), 0x1F);
        EXPECT_EQ(Text(5, 30, 12), "Ada Lovelace");
        EXPECT_EQ(Text(17, 15, 50), "│ F1-New    F2-Edit  F3-Delete F4-Search F5-Save │");
    });
    p.host.key(KEY_ESC);
    EXPECT_EQ(p.Run(), 0);
}

TEST(PromptAndBoxes, MonochromeDrawsEverythingInAttribute07) {
    Program p(7);
    WriteBook(p.File("TALVERO.DAT"), kBook);
    auto all_grey = [](int from, int to) {
        for (int row = from; row <= to; ++row)
            EXPECT_EQ(Attrs(row, 15, 50, {{0x07, '.'}}), Rep(".", 50)) << "row " << row;
    };
    p.host.key(KEY_F3).then([&] {
        EXPECT_EQ(Text(10, 29, 20), " Are you sure?  Y/N ");
        all_grey(10, 10);
    });
    p.host.key(KEY_N).then([&] { all_grey(10, 10); });
    p.host.key(KEY_F8).then([&] { all_grey(10, 16); });
    p.host.key(KEY_ENTER).key(KEY_F9).then([&] { all_grey(4, 17); });
    p.host.key(KEY_ENTER).key(KEY_ESC);
    EXPECT_EQ(p.Run(), 0);
    EXPECT_EQ(ReadFile(p.File("TALVERO.DAT")), BookBytes(kBook));
}

}  // namespace
