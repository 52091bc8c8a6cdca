/*
 * Prints straight onto row 10 and keeps no copy of what it covers, so ShowMessagePause clears its
 * text by redrawing the whole screen.
 */
#include "shell/message.h"

#include "screen/screen.h"
#include "screen/services.h"
#include "shell/working_screen.h"

void ShowMessage(const char *text) { ScrPrintf(10, 26, text, 0x9C00); }

void ShowMessagePause(const char *text) {
    ShowMessage(text);
    Delay(2000);
    ShowWorkingScreen();
}
