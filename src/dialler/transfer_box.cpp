/*
 * Paints a transfer's state over text rows 10 to 16 of the screen, or a lone message over rows 10
 * to 12. TransferBox lays down the frame, and the progress and message calls then repaint single
 * rows inside it through TransferBoxRow, so the frame has to be drawn first. Nothing is kept here
 * between calls.
 */
#include "dialler/transfer_box.h"

#include <cstdio>

#include "screen/box.h"
#include "screen/screen.h"
#include "talvero.h"

namespace {

constexpr int FRAME = 0x4E00;  // the setup screen's box
constexpr int VALUE_COL = 26, VALUE_WIDTH = 37;

}  // namespace

void TransferBoxRow(int row, const char *label, const char *value) {
    BoxLine(row, TB_LEFT, TB_INNER, label, 1, FRAME);
    if (value) {
        char v[VALUE_WIDTH + 1];
        // Padded and cut to exactly 37 characters, so a short value wipes out a longer one shown
        // before.
        std::snprintf(v, sizeof v, "%-*.*s", VALUE_WIDTH, VALUE_WIDTH, value);
        ScrPrintf(row, VALUE_COL, v, attr_su);
    }
}

void TransferBox(const char *title) {
    BoxTop(TB_TOP, TB_LEFT, TB_INNER, FRAME);
    TransferBoxRow(TB_TOP + 1, title, nullptr);
    for (int row = TB_TOP + 2; row <= TB_TOP + 5; ++row) TransferBoxRow(row, "", nullptr);
    BoxBottom(TB_TOP + 6, TB_LEFT, TB_INNER, FRAME);
}

void TransferBoxMessage(const char *text) { TransferBoxRow(TB_TOP + 5, text, nullptr); }

void TransferBoxAlone(const char *text) {
    BoxTop(TB_TOP, TB_LEFT, TB_INNER, FRAME);
    TransferBoxRow(TB_TOP + 1, text, nullptr);
    BoxBottom(TB_TOP + 2, TB_LEFT, TB_INNER, FRAME);
}

void TransferBoxProgress(const t_progress *p, uint32_t ms) {
    char value[128];
    Printable(p->name, value, sizeof value);
    TransferBoxRow(TB_TOP + 2, "File:", value);
    std::snprintf(value, sizeof value, "%ld of %ld", p->bytes, p->total);
    TransferBoxRow(TB_TOP + 3, "Bytes:", value);
    long cps, left;
    ProgressRate(p, ms, &cps, &left);
    // 125 seconds left shows as 2:05.
    std::snprintf(value, sizeof value, "%ld cps, %ld:%02ld left", cps, left / 60, left % 60);
    TransferBoxRow(TB_TOP + 4, "Rate:", value);
}

void Printable(const char *in, char *out, int size) {
    int n = 0;
    // The last place is kept for the terminator, so size must be at least 1.
    for (; in[n] && n < size - 1; ++n) {
        unsigned char c = static_cast<unsigned char>(in[n]);
        out[n] = (c < 0x20 || c == 0x7F) ? '?' : static_cast<char>(c);
    }
    out[n] = '\0';
}
