// The terminal's scrollback: the rows that scrolled off the top of the
// screen during a call, as they were drawn, and a view of them with the
// screen below them.
#ifndef DIALLER_SCROLLBACK_H
#define DIALLER_SCROLLBACK_H

#include <cstdint>

#include "dialler/overlay.h"

constexpr int SB_ROWS = 10000;  // rows kept; older ones make room for newer

// At the start of a call: keeps rows from now on. 1 when there is no memory
// for them (the call goes on without).
int ScrollbackOpen();
// At the end of a call: what was kept is let go.
void ScrollbackClose();
// Rows kept so far, up to SB_ROWS; row 0 is the oldest.
int ScrollbackCount();
const uint16_t *ScrollbackRow(int n);

// Alt-B: the kept rows and the screen, in the 80 x 25 screen, while
// receiving goes on through `pump`. 1 when the pump ended it, else 0.
int ScrollbackView(t_pump pump);

#endif
