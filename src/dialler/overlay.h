// What the terminal shows over the far end's screen (a box, the scrollback):
// the far end's output goes on being received and drawn, off the screen, and
// the screen comes back as it would have been.
#ifndef DIALLER_OVERLAY_H
#define DIALLER_OVERLAY_H

#include <cstdint>

// One receiving pass of the terminal: 0 when nothing came, 1 when something
// came, 2 when the overlay must give way (the carrier is lost, or the far end
// starts a transfer).
typedef int (*t_pump)();

// The terminal's screen goes aside; the screen is free to draw on.
void OverlayBegin();
// The terminal's screen comes back, as the far end's output left it.
void OverlayEnd();
// The terminal's screen while it is aside, 80 x 25 cells.
const uint16_t *OverlayCells();

// Receives until a key is ready. With `take`, the key is read into `*key`;
// otherwise it stays for the terminal. `ms` bounds the wait (0: none).
// 1 with a key, 0 when `ms` passed, -1 when the pump said to give way.
int OverlayKey(t_pump pump, unsigned ms, int take, uint16_t *key);

// A framed box in the middle of the screen: a title and up to 12 lines.
void OverlayBox(const char *title, const char *const *lines, int count);

#endif
