/*
 * Draws two boxes of fixed text over the working screen and waits for one key before
 * ShowWorkingScreen paints the frame again. Both are built downwards from BoxTop to BoxBottom at
 * the same left column and width, and text in a second attribute is printed over a line already
 * drawn. The redraw leaves the record fields empty, and the record returns when MainLoop next
 * calls DisplayRecord.
 */
#include "shell/qax.h"

#include <cstring>

#include "screen/box.h"
#include "screen/screen.h"
#include "screen/services.h"
#include "shell/working_screen.h"

namespace {

constexpr int ABOUT = 0x2E00;
constexpr int ABOUT_TITLE = 0x2F00;
constexpr int MAKER = 0x4E00;
constexpr int MAKER_NAME = 0x4F00;

constexpr int INSIDE = 48;  // columns 16 to 63, between the two sides

const char kTitle[] = "TALVERO Phone Book Ver 1.0";          // 26
const char kRights[] = "Copyright (C) 1992, 1993, 1994";
const char kMaker[] = "Quayside Axle Software Works";        // 28
const char kMakerCaps[] = "QUAYSIDE AXLE SOFTWARE WORKS";
const char kUnderline[] = "----------------------------";
static_assert(sizeof kTitle - 1 == 26);
static_assert(sizeof kMaker - 1 == 28 && sizeof kMakerCaps - 1 == 28 && sizeof kUnderline - 1 == 28);

// The paragraph and the address of the maker box, each from column 21.
const char *const kParagraph[] = {
    "Quayside Axle writes programs to order. If",
    "your work needs a program of its own, tell",
    "us what it should do: post your request on",
    "our support bulletin board, and we will",
    "answer it with a plan and a price.",
};
const char *const kAddress[] = {
    kMaker,
    "17 Lantern Quay, Suite 4",
    "Cindervale, ZQ 00999, Valmoria",
    "Support BBS: (555) 555-0142",
};

// A body line with `text` starting `indent` cells inside the left side.
void Body(int row, const char *text, int indent, int attr) { BoxLine(row, 15, INSIDE, text, indent, attr); }

// The left margin is half of what the text leaves free, rounded down. The 30 characters of kRights
// give (48 - 30) / 2 = 9, so it starts at column 25.
void Centred(int row, const char *text, int attr) {
    Body(row, text, (INSIDE - static_cast<int>(std::strlen(text))) / 2, attr);
}

}  // namespace

int About() {
    BoxTop(10, 15, INSIDE, ABOUT);
    Body(11, "", 0, ABOUT);
    // Column 27 centres the 26-character title by hand: (48 - 26) / 2 = 11 cells in from column
    // 16.
    ScrPrintf(11, 27, kTitle, ABOUT_TITLE);
    Body(12, "", 0, ABOUT);
    Centred(13, kRights, ABOUT);
    Centred(14, kMaker, ABOUT);
    Body(15, "", 0, ABOUT);
    BoxBottom(16, 15, INSIDE, ABOUT);
    ReadKey();
    ShowWorkingScreen();
    return 0;
}

int QAX_Tell() {
    BoxTop(4, 15, INSIDE, MAKER);
    Body(5, "", 0, MAKER);
    ScrPrintf(5, 17, kMakerCaps, MAKER_NAME);
    Body(6, "", 0, MAKER);
    ScrPrintf(6, 17, kUnderline, MAKER_NAME);
    int row = 7;
    for (const char *text : kParagraph) Body(row++, text, 5, MAKER);
    Body(row++, "", 0, MAKER);
    for (const char *text : kAddress) Body(row++, text, 5, MAKER);
    BoxBottom(row, 15, INSIDE, MAKER);
    ReadKey();
    ShowWorkingScreen();
    return 0;
}
