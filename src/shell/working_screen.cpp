/*
 * Paints the main screen in two layers: ShowWorkingScreen draws the frame, labels and menu with
 * the field areas blank, and DisplayRecord writes the text of currec into those areas. A full
 * redraw therefore wipes the record until DisplayRecord runs again. The row and column numbers in
 * both layers have to agree, since each positions its text independently.
 */
#include "shell/working_screen.h"

#include <cstring>
#include <initializer_list>

#include "records/record.h"
#include "screen/box.h"
#include "screen/screen.h"
#include "talvero.h"

namespace {

constexpr int FRAME = 0x1F00;
constexpr int LABEL = 0x1B00;
constexpr int DESCR = 0x1E00;
constexpr int TITLE = 0x1700;

// Draws a field's text up to its NUL, never past the field's area on screen.
void DrawField(int row, int col, const char *field, int size, int attr) {
    // Sized for the longer kind of field, the note line, plus a NUL.
    char text[NOTE_SIZE + 1];
    CopyField(text, field, size);
    // Drops the last byte of a field that has no NUL. A 34-byte field then ends at column 62 when
    // drawn from 30, and a 41-byte note line also ends at 62 when drawn from 23.
    text[size - 1] = '\0';
    ScrPrintf(row, col, text, attr);
}

}  // namespace

int ShowWorkingScreen() {
    BoxTop(4, 15, 48, FRAME);
    struct Label { int row; int col; const char *text; };
    // Row 7 continues the address, so it has just a colon, at column 28 under the colon of
    // "Address:" (17 + 11).
    static const Label labels[] = {
        {5, 17, "       Name:"},
        {6, 17, "    Address:"},
        {7, 28, ":"},
        {8, 17, "City ST Zip:"},
        {9, 17, "      Phone:"},
    };
    for (const Label &l : labels) {
        BoxLine(l.row, 15, 48, "", 0, FRAME);
        ScrPrintf(l.row, l.col, l.text, LABEL);
    }
    BoxDivider(10, 15, 48, FRAME);
    BoxLine(11, 15, 48, "", 0, FRAME);
    ScrPrintf(11, 17, "Notes", LABEL);
    for (int row = 12; row <= 15; ++row) BoxLine(row, 15, 48, "", 0, FRAME);
    BoxDivider(16, 15, 48, FRAME);
    WSMenu();
    return 0;
}

void WSMenu() {
    struct Item { int col; const char *key; const char *text; };
    static const Item row17[] = {
        {17, "F1", "-New    "}, {27, "F2", "-Edit  "}, {36, "F3", "-Delete "},
        {46, "F4", "-Search "}, {56, "F5", "-Save "},
    };
    static const Item row18[] = {
        {17, "F6", "-Setup  "}, {27, "F7", "-Dial  "}, {36, "F8", "-About  "},
        {46, "F9", "-QAX   "}, {55, "F10", "-Quit "},
    };
    int row = 17;
    // The arrays decay to pointers here and lose their length, so both rows must hold exactly the
    // 5 items the inner loop counts.
    for (const auto *items : {row17, row18}) {
        BoxLine(row, 15, 48, "", 0, FRAME);
        for (int i = 0; i < 5; ++i) {
            const Item &it = items[i];
            ScrPrintf(row, it.col, it.key, LABEL);
            // The text follows its key whatever the key's length: F10 at column 55 and F5 at 56
            // both put theirs at 58.
            ScrPrintf(row, it.col + static_cast<int>(std::strlen(it.key)), it.text, DESCR);
        }
        ++row;
    }
    WSBottomLine();
}

void WSBottomLine() {
    BoxBottom(19, 15, 48, FRAME);
    ScrPrintf(19, 18, " ", FRAME);
    ScrPrintf(19, 19, "QAX", TITLE);
    ScrPrintf(19, 22, " ", FRAME);
}

int DisplayRecord(int attr) {
    const char *fields[] = {currec->name, currec->address1, currec->address2, currec->csz, currec->phone};
    for (int i = 0; i < 5; ++i) DrawField(5 + i, 30, fields[i], NAME_SIZE, attr);
    for (int i = 0; i < 5; ++i) DrawField(11 + i, 23, currec->notes[i], NOTE_SIZE, attr);
    return 0;
}

void EraseWorkingScreen() {
    std::memcpy(currec, nullrec, sizeof(DATAREC));
    DisplayRecord(attr_n);
}
