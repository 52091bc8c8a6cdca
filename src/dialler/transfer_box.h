// The box a transfer shows over the terminal's screen: a title, three rows of
// labels and values, and a message row.
#ifndef DIALLER_TRANSFER_BOX_H
#define DIALLER_TRANSFER_BOX_H

#include <cstdint>

#include "dialler/transfer_progress.h"

constexpr int TB_TOP = 10, TB_LEFT = 15, TB_INNER = 48;

void TransferBox(const char *title);
// A row of the box: `label` at its left, `value` (nullptr: none) in the
// value column.
void TransferBoxRow(int row, const char *label, const char *value);
void TransferBoxMessage(const char *text);
// The message alone in a box of one row.
void TransferBoxAlone(const char *text);
void TransferBoxProgress(const t_progress *p, uint32_t ms);
// A name from the far end as it can be shown: control characters as '?'.
void Printable(const char *in, char *out, int size);

#endif
