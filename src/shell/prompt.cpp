#include "shell/prompt.h"

#include "screen/keys.h"
#include "screen/screen.h"
#include "screen/services.h"

int AreYouSure() {
    // The question stands inside the frame line between address and notes.
    ScrPrintf(10, 29, " Are you sure?  Y/N ", 0x9C00);
    int answer = -1;
    while (answer < 0) {
        switch (ReadKey()) {
        case KEY_Y:
        case KEY_y: answer = 1; break;
        case KEY_N:
        case KEY_n:
        case KEY_ESC: answer = 0; break;
        default: break;
        }
    }
    // The frame line comes back in yellow until the screen is next redrawn whole.
    ScrPrintf(10, 29, CharRun(0, '\xC4', 20, 0), 0x1E00);
    return answer;
}
