/*
 * Draws a box row by row, each row built by CharRun and printed whole; `inner` counts the cells
 * between the sides.
 */
#include "screen/box.h"

#include <cstring>

#include "screen/screen.h"

void BoxTop(int row, int col, int inner, int attr) { ScrPrintf(row, col, CharRun('\xDA', '\xC4', inner, '\xBF'), attr); }

void BoxBottom(int row, int col, int inner, int attr) {
    ScrPrintf(row, col, CharRun('\xC0', '\xC4', inner, '\xD9'), attr);
}

void BoxDivider(int row, int col, int inner, int attr) {
    ScrPrintf(row, col, CharRun('\xC3', '\xC4', inner, '\xB4'), attr);
}

void BoxLine(int row, int col, int inner, const char *text, int indent, int attr) {
    char *line = CharRun('\xB3', ' ', inner, '\xB3');
    if (indent < 0) indent = 0;
    // Clamped before the subtraction below, which could otherwise go negative and become a huge
    // size_t. With inner 10 and indent 8, two bytes of text fit.
    if (indent > inner) indent = inner;
    size_t n = std::strlen(text);
    if (n > static_cast<size_t>(inner - indent)) n = static_cast<size_t>(inner - indent);
    std::memcpy(line + 1 + indent, text, n);  // NOLINT(bugprone-not-null-terminated-result): into a run of cells
    ScrPrintf(row, col, line, attr);
}
