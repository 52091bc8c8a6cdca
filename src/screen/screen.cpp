/*
 * Draws by storing 16-bit cells, character in the low byte and attribute in the high byte, at an
 * address worked out from row and column, and reads text back from the same cells. The cursor goes
 * through the BIOS instead. GetCursInfo has to run before CursLine or CursBlk, since both choose
 * their shape from the `cursend` it records.
 */
#include "screen/screen.h"

#include "pc/bios/video.h"
#include "talvero.h"

uint8_t cursend = 0;
int insert = 0;

namespace {

// On the monochrome adapter every cell is drawn light grey on black.
int CellAttr(int attr) {
    return scr_address == pc::video_segment(pc::kMonoSegment) ? 0x0700 : attr;
}

// Counts in cells, not bytes: row 2, column 5 is cell 165. Nothing is range-checked.
uint16_t *Cell(int row, int col) { return scr_address + row * 80 + col; }

}  // namespace

void ScrPrintf(int row, int col, const char *string, int attr) {
    attr = CellAttr(attr);
    // No clipping: the cells are consecutive, so text past column 79 goes on
    // at the start of the next row.
    uint16_t *cell = Cell(row, col);
    // Read as unsigned, because a sign-extended code of 0x80 or above would overwrite the
    // attribute bits.
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(string); *p; ++p)
        *cell++ = static_cast<uint16_t>(*p | attr);
}

void ScrPutc(uint8_t row, uint8_t col, uint8_t ch, int attr) {
    *Cell(row, col) = static_cast<uint16_t>(ch | CellAttr(attr));
}

int GetScrChar(int row, int col) { return *Cell(row, col) & 0xFF; }

int SaveStr(int row, int col, int length, char *str) {
    for (int i = 0; i < length; ++i) str[i] = static_cast<char>(GetScrChar(row, col + i));
    str[length] = '\0';
    // Only trailing blanks go; an all-blank field becomes an empty string.
    for (int i = length - 1; i >= 0 && str[i] == ' '; --i) str[i] = '\0';
    return 0;
}

char *CharRun(char left, char fill, int count, char right) {
    // Room for the longest run: 80 characters from `left` and `fill`, then `right` and the NUL.
    static char run[82];
    int n = 0;
    if (left) run[n++] = left;
    for (int i = 0; i < count && n < 80; ++i) run[n++] = fill;
    if (right) run[n++] = right;
    run[n] = '\0';
    return run;
}

void CursPos(uint8_t row, uint8_t col) { pc::bios_set_cursor_pos(origdpage, row, col); }

// Hides the cursor by placing it on row 50, below a 25-row screen.
void CursOff() { CursPos(50, 0); }

void CursLine() {
    switch (cursend) {
    case 7: pc::bios_set_cursor_shape(6, 7); break;
    case 13: pc::bios_set_cursor_shape(10, 12); break;
    case 15: pc::bios_set_cursor_shape(10, 14); break;
    // An end line of 11 gives 10 to 11; the test keeps 0 or 1 from going below zero.
    default: pc::bios_set_cursor_shape(static_cast<uint8_t>(cursend > 1 ? cursend - 1 : 0), cursend); break;
    }
}

void CursBlk() {
    switch (cursend) {
    case 7: pc::bios_set_cursor_shape(4, 7); break;
    case 13:
    case 15: pc::bios_set_cursor_shape(6, 12); break;
    default: pc::bios_set_cursor_shape(static_cast<uint8_t>(cursend / 2), cursend); break;
    }
}

void GetCursInfo() {
    uint8_t row, col, start, end;
    pc::bios_get_cursor(origdpage, row, col, start, end);
    // Must be stored before CursLine, which reads it.
    cursend = end;
    insert = 0;
    CursLine();
    CursOff();
}
