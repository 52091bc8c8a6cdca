#include "dialler/overlay.h"

#include <cstdio>
#include <cstring>

#include "pc/bios/console.h"
#include "pc/machine.h"
#include "screen/screen.h"
#include "screen/services.h"

namespace {

pc::ConsoleScreen aside;
int aside_on = 0;

constexpr int BOX_ATTR = 0x4E00;  // the setup screen's box colours
constexpr int MAX_INNER = 76;
constexpr int MAX_LINES = 12;

}  // namespace

void OverlayBegin() {
    if (aside_on) return;
    pc::console_divert(&aside);
    aside_on = 1;
}

void OverlayEnd() {
    if (!aside_on) return;
    pc::console_divert(nullptr);
    aside_on = 0;
}

const uint16_t *OverlayCells() { return aside.cells; }

int OverlayKey(t_pump pump, unsigned ms, int take, uint16_t *key) {
    uint32_t started = pc::now_ms();
    for (;;) {
        // What the ring holds is taken first, a good deal of it at a time, so
        // that the line never waits on the keyboard.
        int came = 0;
        for (int n = 0; n < 4096; ++n) {
            int r = pump();
            if (r == 2) return -1;
            if (r == 0) break;
            came = 1;
        }
        // Timed, the key test must not sleep past the end of the wait, as it
        // does when nothing but key tests ran since the last one.
        if (ms && !came) {
            if (pc::now_ms() - started >= ms) return 0;
            Delay(1);
        }
        if (KeyReady()) {
            if (take) *key = ReadKey();
            return 1;
        }
        if (ms && pc::now_ms() - started >= ms) return 0;
    }
}

void OverlayBox(const char *title, const char *const *lines, int count) {
    if (count > MAX_LINES) count = MAX_LINES;
    int inner = static_cast<int>(std::strlen(title)) + 2;
    for (int i = 0; i < count; ++i) {
        int len = static_cast<int>(std::strlen(lines[i])) + 2;
        if (len > inner) inner = len;
    }
    if (inner > MAX_INNER) inner = MAX_INNER;
    int top = (25 - (count + 4)) / 2;
    int left = (80 - (inner + 2)) / 2;
    char text[MAX_INNER + 1];
    ScrPrintf(top, left, CharRun('\xDA', '\xC4', inner, '\xBF'), BOX_ATTR);
    for (int i = -1; i <= count; ++i) {
        const char *line = i < 0 ? title : i == 0 ? "" : lines[i - 1];
        std::snprintf(text, sizeof text, " %-*.*s", inner - 1, inner - 2, line);
        ScrPrintf(top + 2 + i, left, "\xB3", BOX_ATTR);
        ScrPrintf(top + 2 + i, left + 1, text, BOX_ATTR);
        ScrPrintf(top + 2 + i, left + 1 + inner, "\xB3", BOX_ATTR);
    }
    ScrPrintf(top + count + 3, left, CharRun('\xC0', '\xC4', inner, '\xD9'), BOX_ATTR);
}
