#include "records/edit.h"

#include <cstring>

#include "pc/bios/memory.h"
#include "records/delete.h"
#include "records/save.h"
#include "screen/editor.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "screen/services.h"
#include "shell/working_screen.h"
#include "talvero.h"

namespace {

struct Field {
    int row, col, length;
};

// The ten fields in the order they are walked, in the cells where the working
// screen shows them.
constexpr Field kFields[10] = {
    {5, 30, 33}, {6, 30, 33}, {7, 30, 33}, {8, 30, 33}, {9, 30, 33},
    {11, 23, 40}, {12, 23, 40}, {13, 23, 40}, {14, 23, 40}, {15, 23, 40},
};

char *FieldText(DATAREC *rec, int field) {
    char *address[5] = {rec->name, rec->address1, rec->address2, rec->csz, rec->phone};
    return field < 5 ? address[field] : rec->notes[field - 5];
}

// Walks the fields from the name, Up going back and every other way out going
// on, round from the last to the first, until F5 or Esc; returns that key.
int WalkFields(DATAREC *rec, bool editing, int attr) {
    int field = 0;
    int key;
    do {
        const Field &f = kFields[field];
        char *text = FieldText(rec, field);
        key = editing ? ScrEdits(static_cast<uint8_t>(f.row), static_cast<uint8_t>(f.col), f.length, attr, text)
                      : ScrGets(f.row, f.col, f.length, attr, text);
        field = key == KEY_UP ? (field + 9) % 10 : (field + 1) % 10;
    } while (key != KEY_F5 && key != KEY_ESC);
    return key;
}

}  // namespace

int AddRecord() {
    DATAREC origrec;
    std::memcpy(&origrec, currec, sizeof(DATAREC));
    std::memcpy(newrec, nullrec, sizeof(DATAREC));
    EraseWorkingScreen();
    int key = WalkFields(newrec, false, attr_a);
    CursOff();
    if (key == KEY_ESC || newrec->name[0] == '\0') {
        EraseWorkingScreen();
        std::memcpy(currec, &origrec, sizeof(DATAREC));
        return 1;
    }
    std::memcpy(currec, newrec, sizeof(DATAREC));
    SaveRecord();
    return 0;
}

int EditRecord() {
    auto *editrec = static_cast<DATAREC *>(pc::mem_calloc(sizeof(DATAREC)));
    if (!editrec) {
        StdoutWrite("Memory allocation error: editrec\n");
        return 10;
    }
    DisplayRecord(attr_e);
    DATAREC saverec;
    std::memcpy(&saverec, currec, sizeof(DATAREC));
    std::memcpy(editrec, currec, sizeof(DATAREC));
    int key = WalkFields(editrec, true, attr_e);
    if (key == KEY_ESC || editrec->name[0] == '\0') {
        EraseWorkingScreen();
        std::memcpy(currec, &saverec, sizeof(DATAREC));
        DisplayRecord(attr_n);
    } else {
        std::memcpy(newrec, editrec, sizeof(DATAREC));
        // One rewrite: the book holds the old version or the new one, never
        // neither; when it cannot be done the old one is shown again.
        if (ReplaceRecord() != 0) {
            EraseWorkingScreen();
            std::memcpy(currec, &saverec, sizeof(DATAREC));
        }
    }
    pc::mem_free(editrec);
    return 0;
}
