/*
 * Edits a field directly in the screen cells: each key moves the cursor or rewrites cells, and no
 * copy of the text is kept beside them. The caller's buffer is written just once, by SaveStr when
 * a leaving key arrives, so text to be edited must already be on the screen. Deleting pulls in the
 * cell after the field, which therefore has to be blank.
 */
#include "screen/editor.h"

#include "screen/keys.h"
#include "screen/screen.h"
#include "screen/services.h"

namespace {

bool Blank(int row, int col) { return GetScrChar(row, col) == ' '; }

// Removes the character at `at`: the cells after it, up to and including the
// boundary blank after the field, move one cell left.
void DeleteAt(int row, int at, int boundary, int attr) {
    // Left to right, so each neighbour is read before it is itself overwritten.
    for (int c = at; c < boundary; ++c)
        ScrPutc(static_cast<uint8_t>(row), static_cast<uint8_t>(c),
                static_cast<uint8_t>(GetScrChar(row, c + 1)), attr);
}

int EditField(int row, int col, int length, int attr, char *str, bool hide_on_exit) {
    const int last = col + length - 1;
    int cur = col;
    for (;;) {
        CursPos(static_cast<uint8_t>(row), static_cast<uint8_t>(cur));
        uint16_t key = ReadKey();
        switch (key) {
        case KEY_ESC:
        case KEY_TAB:
        case KEY_ENTER:
        case KEY_F5:
        case KEY_UP:
        case KEY_DOWN:
            // CursOff only moves the cursor, so the cells SaveStr reads are unaffected.
            if (hide_on_exit) CursOff();
            SaveStr(row, col, length, str);
            return key;
        case KEY_LEFT:
            if (cur > col) --cur;
            break;
        case KEY_RIGHT:
            if (cur < last) ++cur;
            break;
        case KEY_HOME: cur = col; break;
        case KEY_END: {
            // Just after the last text at or right of the cursor; never left.
            int end = last;
            while (end >= cur && Blank(row, end)) --end;
            // With the field in columns 38 to 61, "ATDT" in 38 to 41 and the cursor on 38, `end`
            // stops at 41 and the cursor goes to 42. If only blanks follow, `end` falls below
            // `cur` and the cursor stays.
            if (end >= cur) cur = end < last ? end + 1 : last;
            break;
        }
        case KEY_CTRL_RIGHT:
            while (cur <= last && !Blank(row, cur)) ++cur;
            while (cur <= last && Blank(row, cur)) ++cur;
            // Both loops may run to last + 1 when no further word follows.
            if (cur > last) cur = last;
            break;
        case KEY_CTRL_LEFT:
            if (cur == col) break;
            // Leaves the start of a word first; otherwise the last loop would stop at once. In "AB
            // CD", from C the cursor passes the blank and ends on A.
            if (!Blank(row, cur)) --cur;
            while (cur > col && Blank(row, cur)) --cur;
            while (cur > col && !Blank(row, cur - 1)) --cur;
            break;
        case KEY_BACKSPACE:
            if (cur == col) break;
            --cur;
            DeleteAt(row, cur, col + length, attr);
            break;
        case KEY_DEL: DeleteAt(row, cur, col + length, attr); break;
        case KEY_INS:
            // The mode is global, so it carries over to the next field edited.
            insert = insert ? 0 : 1;
            if (insert) CursBlk();
            else CursLine();
            break;
        case KEY_CTRL_Y:
        case KEY_ALT_D:
            for (int c = col; c <= last; ++c)
                ScrPutc(static_cast<uint8_t>(row), static_cast<uint8_t>(c), ' ', attr);
            cur = col;
            break;
        default: {
            // Function and cursor keys have a zero low byte and are rejected here.
            uint8_t ch = static_cast<uint8_t>(key & 0xFF);
            if (ch < 0x20 || ch > 0x7E) break;  // not a typing key
            if (insert) {
                // The last cell's character is pushed out of the field.
                for (int c = last; c > cur; --c)
                    ScrPutc(static_cast<uint8_t>(row), static_cast<uint8_t>(c),
                            static_cast<uint8_t>(GetScrChar(row, c - 1)), attr);
            }
            ScrPutc(static_cast<uint8_t>(row), static_cast<uint8_t>(cur), ch, attr);
            // On the last cell the cursor stays, so further typing replaces that character.
            if (cur < last) ++cur;
            break;
        }
        }
    }
}

}  // namespace

int ScrGets(int row, int col, int length, int attr, char *str) {
    return EditField(row, col, length, attr, str, false);
}

int ScrEdits(uint8_t row, uint8_t col, int length, int attr, char *str) {
    return EditField(row, col, length, attr, str, true);
}
