#include "dialler/scrollback.h"

#include <cstdio>
#include <cstring>

#include "pc/bios/console.h"
#include "pc/bios/memory.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "talvero.h"

namespace {

constexpr int COLS = 80;
constexpr int VIEW_ROWS = 24;     // the 25th row tells where the view is
constexpr int STATUS_ATTR = 0x70;
constexpr int FIND_MAX = 40;

struct t_scrollback {
    uint16_t (*rows)[COLS];  // a ring of SB_ROWS rows
    int next;                // where the next row goes
    int count;
    long total;              // rows ever kept: the number of the next one
};

t_scrollback sb = {nullptr, 0, 0, 0};

void KeepRow(const uint16_t *row) {
    std::memcpy(sb.rows[sb.next], row, sizeof sb.rows[0]);
    sb.next = (sb.next + 1) % SB_ROWS;
    if (sb.count < SB_ROWS) ++sb.count;
    ++sb.total;
}

// The view's rows are numbered as the rows were kept: the kept rows from
// `total - count`, then the 25 rows of the screen from `total` on.
long FirstRow() { return sb.total - sb.count; }
long LastTop() { return sb.total + 25 - VIEW_ROWS; }

const uint16_t *RowAt(long n) {
    if (n >= sb.total) return OverlayCells() + (n - sb.total) * COLS;
    return ScrollbackRow(static_cast<int>(n - FirstRow()));
}

int Lower(int c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

// Where the text searched for was found last, shown reversed; row -1: nowhere.
struct t_mark {
    long row;
    int col, len;
};

// The row from `from` up to the first that holds `text` (any letter case),
// and the column there; -1 when none does.
long FindUp(long from, const char *text, int *col) {
    int len = static_cast<int>(std::strlen(text));
    if (len == 0) return -1;
    for (long n = from; n >= FirstRow(); --n) {
        const uint16_t *row = RowAt(n);
        for (int c = 0; c + len <= COLS; ++c) {
            int k = 0;
            while (k < len && Lower(row[c + k] & 0xFF) == Lower(static_cast<uint8_t>(text[k]))) ++k;
            if (k == len) {
                *col = c;
                return n;
            }
        }
    }
    return -1;
}

void Draw(long top, const char *status, const t_mark &mark) {
    uint16_t *screen = scr_address;
    for (int r = 0; r < VIEW_ROWS; ++r) std::memcpy(screen + r * COLS, RowAt(top + r), COLS * sizeof(uint16_t));
    if (mark.row >= top && mark.row < top + VIEW_ROWS) {
        uint16_t *cell = screen + (mark.row - top) * COLS + mark.col;
        for (int i = 0; i < mark.len; ++i, ++cell) {
            int attr = *cell >> 8;
            *cell = static_cast<uint16_t>((attr << 4 & 0x70) | (attr >> 4 & 0x07) | (attr & 0x88)) << 8 | (*cell & 0xFF);
        }
    }
    char text[2 * COLS], line[COLS + 1];
    if (status)
        std::snprintf(text, sizeof text, "%s", status);
    else  // the last row shown, of all there are
        std::snprintf(text, sizeof text, "Scrollback %ld/%ld  PgUp PgDn \x18\x19 Home End  / search  N next  Esc back",
                      top + VIEW_ROWS - FirstRow(), static_cast<long>(sb.count) + 25);
    std::snprintf(line, sizeof line, " %-79.79s", text);
    for (int c = 0; c < COLS; ++c)
        screen[VIEW_ROWS * COLS + c] = static_cast<uint16_t>(STATUS_ATTR << 8 | static_cast<uint8_t>(line[c]));
}

// Typing the search text on the status line; 1 when given, 0 on Esc, -1 when
// the pump ended it.
int AskText(t_pump pump, long top, const t_mark &mark, char *text) {
    char prompt[COLS];
    int len = static_cast<int>(std::strlen(text));
    for (;;) {
        std::snprintf(prompt, sizeof prompt, "Search up for: %s_", text);
        Draw(top, prompt, mark);
        uint16_t key;
        if (OverlayKey(pump, 0, 1, &key) < 0) return -1;
        uint8_t ch = static_cast<uint8_t>(key & 0xFF);
        if (key == KEY_ESC) return 0;
        if (key == KEY_ENTER || ch == '\r') return len > 0;
        if (key == KEY_BACKSPACE || ch == 0x08) {
            if (len > 0) text[--len] = '\0';
        } else if (ch >= 0x20 && len < FIND_MAX) {
            text[len++] = static_cast<char>(ch);
            text[len] = '\0';
        }
    }
}

}  // namespace

int ScrollbackOpen() {
    sb.next = sb.count = 0;
    sb.total = 0;
    if (!sb.rows) sb.rows = static_cast<uint16_t (*)[COLS]>(pc::mem_calloc(sizeof(uint16_t) * COLS * SB_ROWS));
    if (!sb.rows) return 1;
    pc::console_set_scrolled_off(KeepRow);
    return 0;
}

void ScrollbackClose() {
    pc::console_set_scrolled_off(nullptr);
    pc::mem_free(sb.rows);
    sb.rows = nullptr;
    sb.next = sb.count = 0;
    sb.total = 0;
}

int ScrollbackCount() { return sb.count; }

const uint16_t *ScrollbackRow(int n) {
    return sb.rows[(sb.next - sb.count + n + SB_ROWS) % SB_ROWS];
}

int ScrollbackView(t_pump pump) {
    static char text[FIND_MAX + 1];
    OverlayBegin();
    long top = LastTop();
    int at_end = 1;  // the view follows the screen until it is moved
    char message[COLS];
    message[0] = '\0';
    t_mark mark = {-1, 0, 0};
    int result = 0;
    for (;;) {
        if (at_end) top = LastTop();
        if (top < FirstRow()) top = FirstRow();  // what was shown has made room for newer rows
        if (top > LastTop()) top = LastTop();
        Draw(top, message[0] ? message : nullptr, mark);
        uint16_t key;
        if (OverlayKey(pump, 0, 1, &key) < 0) {
            result = 1;
            break;
        }
        message[0] = '\0';
        uint8_t ch = static_cast<uint8_t>(key & 0xFF);
        if (key == KEY_ESC) break;
        at_end = 0;
        if (key == KEY_PGUP) top -= VIEW_ROWS - 1;
        else if (key == KEY_PGDN) top += VIEW_ROWS - 1;
        else if (key == KEY_UP) --top;
        else if (key == KEY_DOWN) ++top;
        else if (key == KEY_HOME) top = FirstRow();
        else if (key == KEY_END) at_end = 1;
        else if (ch == '/' || key == KEY_F4 || ch == 'n' || ch == 'N' || key == KEY_F3) {
            long from = mark.row - 1;  // the next one: further up than the last
            if (ch == '/' || key == KEY_F4 || !text[0] || mark.row < FirstRow()) {
                int fresh = ch == '/' || key == KEY_F4 || !text[0];
                if (fresh) text[0] = '\0';  // a new search begins with no text
                int asked = fresh ? AskText(pump, top, mark, text) : 1;
                if (asked < 0) {
                    result = 1;
                    break;
                }
                if (asked == 0) continue;
                from = top + VIEW_ROWS - 1;  // a new search: from the foot of the view
            }
            int col = 0;
            long found = FindUp(from, text, &col);
            if (found < 0) {
                std::snprintf(message, sizeof message, "%s: %s", from == top + VIEW_ROWS - 1 ? "Not found" : "No more", text);
                mark.row = -1;
            } else {
                top = found;
                mark = t_mark{found, col, static_cast<int>(std::strlen(text))};
            }
        }
        if (top >= LastTop()) at_end = 1;
    }
    OverlayEnd();
    return result;
}
